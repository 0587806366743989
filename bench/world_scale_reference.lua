-- The same questions as WorldScaleBench asks the runner, answered by plain
-- Lua structures, for a figure to set beside the runner's: a new depth for
-- every instance and a stable sort of them all; the n-th of a list kept in
-- an array; a position on a polyline by binary search over its cumulative
-- lengths; a tile by id in a table. Each line: what, size, ns per operation
-- (per instance for the sort).
--   lua5.4 bench/world_scale_reference.lua
local clock = os.clock
local calls = 200000

local function spread(k, n) return (k * 7919) % n end

for _, n in ipairs({1000, 10000, 100000}) do
    -- Depths: set and sort, as a step that moves every instance does.
    local items = {}
    for i = 1, n do items[i] = {depth = spread(i, 65521), order = i} end
    local start = clock()
    for i = 1, n do items[i].depth = items[i].depth + 1 end
    table.sort(items, function(a, b)
        if a.depth ~= b.depth then return a.depth < b.depth end
        return a.order < b.order
    end)
    print(string.format("depth set and sort  %7d  %8.1f ns an instance", n, (clock() - start) * 1e9 / n))

    -- The n-th of a list: an array index.
    local list = {}
    for i = 1, n do list[i] = 100000 + i end
    local sum = 0
    start = clock()
    for k = 1, calls do sum = sum + list[spread(k, n) + 1] end
    print(string.format("n-th of a list      %7d  %8.1f ns a call", n, (clock() - start) * 1e9 / calls))

    -- A polyline's cumulative lengths, searched for a distance.
    local lengths, total = {}, 0
    for i = 1, n do
        total = total + 5 + spread(i, 7)
        lengths[i] = total
    end
    start = clock()
    for k = 1, calls do
        local d = total * (spread(k, 65521) / 65521)
        local lo, hi = 1, n
        while lo < hi do
            local mid = (lo + hi) // 2
            if d >= lengths[mid] then lo = mid + 1 else hi = mid end
        end
        sum = sum + lo
    end
    print(string.format("position on a path  %7d  %8.1f ns a call", n, (clock() - start) * 1e9 / calls))

    -- Tiles by id.
    local tiles = {}
    for i = 1, n do tiles[10000000 + i] = {x = (i % 256) * 16, y = (i // 256) * 16} end
    start = clock()
    for k = 1, calls do sum = sum + tiles[10000001 + spread(k, n)].x end
    print(string.format("tile by id          %7d  %8.1f ns a call", n, (clock() - start) * 1e9 / calls))
end
