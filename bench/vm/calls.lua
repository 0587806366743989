-- 10^7 calls of a five-argument function that reads an element of the
-- array it is given (as calls.asm does with a script).
local a = {}
for k = 0, 99 do a[k] = k end
local function madd(arr, k, scale, offset, acc)
  return acc + arr[k] * scale + offset
end
local s = 0
for i = 0, 9999999 do
  s = madd(a, i % 100, 2, 1, s)
end
print(s)
