-- Sums 1 .. 10^7 in a loop over two locals (the same loop as sum.asm).
local i, sum = 1, 0
while i <= 10000000 do
  sum = sum + i
  i = i + 1
end
print(sum)
