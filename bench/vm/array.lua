-- Fills a 10^6-element array with its indices, then sums it (as array.asm),
-- as idiomatic Lua: a sequence from 1.
local n = 1000000
local a = {}
for i = 1, n do
  a[i] = i - 1
end
local sum = 0
for i = 1, n do
  sum = sum + a[i]
end
print(sum)
