-- Builds a string from 10^5 concatenations (as concat.asm), as idiomatic Lua.
local s = ""
for _ = 1, 100000 do
  s = s .. "x"
end
print(#s)
