-- String keys in a game's loop (as strkeys.asm does with a ds_map): 1000
-- keys "x" .. i hold "on" in a table; then 10^6 times a key
-- "x" .. (i % 2000) is built, looked up (half are absent) and the value
-- compared with a constant string.
local m = {}
for i = 0, 999 do
  m["x" .. i] = "on"
end
local hits = 0
for i = 0, 999999 do
  if m["x" .. (i % 2000)] == "on" then hits = hits + 1 end
end
print(hits)
