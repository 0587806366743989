-- The worlds of InstanceSearchBench in lua5.4, for comparison: N boxes of
-- 16 x 16 pixels at random places, one box to 1,024 square pixels, in a
-- uniform grid of 32-pixel cells made again each frame.
--   collide: each box moves 0.5 pixels in its direction, the grid is made,
--            and every pair of overlapping boxes is found once (ms a frame);
--   query:   the first box that a 16 x 16 box at a random place meets
--            (µs a query).
-- Usage: lua5.4 instance_grid.lua N
local n = tonumber(arg[1]) or 1000
local side = math.floor(math.sqrt(n * 1024))
local cell = 32
math.randomseed(7)

local xs, ys, dxs, dys = {}, {}, {}, {}
for i = 1, n do
  xs[i], ys[i] = math.random() * side, math.random() * side
  local d = math.random() * 2 * math.pi
  dxs[i], dys[i] = math.cos(d) * 0.5, math.sin(d) * 0.5
end

local floor = math.floor
local grid

local function key(cx, cy) return cx * 1048576 + cy end

local function build()
  grid = {}
  for i = 1, n do
    local x0, y0 = floor(xs[i] / cell), floor(ys[i] / cell)
    local x1, y1 = floor((xs[i] + 15) / cell), floor((ys[i] + 15) / cell)
    for cx = x0, x1 do
      for cy = y0, y1 do
        local k = key(cx, cy)
        local list = grid[k]
        if not list then list = {}; grid[k] = list end
        list[#list + 1] = i
      end
    end
  end
end

local function overlaps(i, x, y)
  return xs[i] < x + 16 and x < xs[i] + 16 and ys[i] < y + 16 and y < ys[i] + 16
end

local function pairs_once()
  local count = 0
  for i = 1, n do
    local x, y = xs[i], ys[i]
    local seen = {}
    for cx = floor(x / cell), floor((x + 15) / cell) do
      for cy = floor(y / cell), floor((y + 15) / cell) do
        local list = grid[key(cx, cy)]
        if list then
          for _, j in ipairs(list) do
            if j > i and not seen[j] and overlaps(j, x, y) then
              seen[j] = true
              count = count + 1
            end
          end
        end
      end
    end
  end
  return count
end

local function query(x, y)
  for cx = floor(x / cell), floor((x + 15) / cell) do
    for cy = floor(y / cell), floor((y + 15) / cell) do
      local list = grid[key(cx, cy)]
      if list then
        for _, j in ipairs(list) do
          if overlaps(j, x, y) then return j end
        end
      end
    end
  end
  return nil
end

local frames = 20
local t = os.clock()
for _ = 1, frames do
  for i = 1, n do
    xs[i], ys[i] = xs[i] + dxs[i], ys[i] + dys[i]
  end
  build()
  pairs_once()
end
local frame_ms = (os.clock() - t) * 1000 / frames

local queries = 100000
t = os.clock()
for _ = 1, queries do query(math.random() * side, math.random() * side) end
local query_us = (os.clock() - t) * 1e6 / queries

print(string.format("%7d  lua5.4 grid: collide %.3f ms a frame, a box query %.3f µs", n, frame_ms, query_us))
