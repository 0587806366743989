-- Fills a 10^6-element array with its indices, then sums it (as array.asm).
local a = {}
local i = 0
while i < 1000000 do
  a[i] = i
  i = i + 1
end
local sum = 0
i = 0
while i < 1000000 do
  sum = sum + a[i]
  i = i + 1
end
print(sum)
