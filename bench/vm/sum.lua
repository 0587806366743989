-- Sums 1 .. 10^7 (the same sum as sum.asm), as idiomatic Lua.
local sum = 0
for i = 1, 10000000 do
  sum = sum + i
end
print(sum)
