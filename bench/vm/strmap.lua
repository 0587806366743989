-- String keys: 10^5 keys "x" .. i stored in a table, then each looked up
-- by a key built again and compared (as strmap.asm does with a ds_map).
local m = {}
for i = 0, 99999 do
  m["x" .. i] = i
end
local hits = 0
for i = 0, 99999 do
  if m["x" .. i] == i then hits = hits + 1 end
end
print(hits)
