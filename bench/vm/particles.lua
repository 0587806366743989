-- A particle-style update: 1000 particles moved for 1000 frames, with
-- gravity and a bounce (as particles.asm does over arrays).
local px, py, vx, vy = {}, {}, {}, {}
for k = 0, 999 do
  px[k] = k; py[k] = k % 100; vx[k] = (k % 7) * 0.5; vy[k] = 0
end
for _ = 1, 1000 do
  for k = 0, 999 do
    local v = vy[k] + 0.1
    local y = py[k] + v
    if y > 100 then
      y = 100
      v = -v * 0.8
    end
    vy[k] = v
    py[k] = y
    px[k] = px[k] + vx[k]
  end
end
local sum = 0
for k = 0, 999 do sum = sum + px[k] + py[k] end
print(sum)
