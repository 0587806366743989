#include "Files/Object/InstanceGrid.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "Files/Object/CollisionSprite.h"
#include "Files/Object/GridCells.h"
#include "Files/Object/GridFarCells.h"
#include "Files/Object/Instance.h"
#include "Files/Object/InstanceBBox.h"
#include "Files/Object/Object.h"

namespace {

// Level L's cells are 2^(kBaseShift + L) pixels; a box as large as 2^32
// pixels (the whole range of a box edge) still finds a level.
constexpr int32_t kBaseShift = 5;
constexpr int32_t kBoxLevels = 28;
constexpr int32_t kPointShift = 5;
constexpr uint32_t kPointLevel = 31;
// Positions further out than this are not filed but tried by every search
// over positions: their cells would leave the range the keys hold.
constexpr double kPointReach = 1073741824.0;
// A search for the furthest positions from a point further out than this
// walks: its squared distances could overflow single precision, where all
// the far positions would tie.
constexpr double kFarQueryReach = 1099511627776.0;
// Lists this short are walked: the grid would not do less.
constexpr int32_t kWalkAtMost = 16;
// The cell index standing for "tried by every search".
constexpr int32_t kEverywhere = -2;

// A member as a cell files it: with its box, or its position, beside it,
// so that a search reads the cell alone until a member may answer.
struct BoxEntry {
    CInstance* instance;
    int32_t left, top, right, bottom;
};
struct PointEntry {
    CInstance* instance;
    float x, y;
};

struct Grid {
    CInstanceList* list = nullptr;
    std::vector<CInstance*> members;
    std::vector<CInstance*> pending;
    std::vector<CInstance*> everywhere;  // boxes from skeletons
    std::vector<CInstance*> outliers;    // positions too far out to file
    // Most boxes are small: the finest level has the window.
    GridCells<BoxEntry, 2> boxes{0};
    GridCells<PointEntry, 3> points{kPointLevel};
    int32_t levelCount[kBoxLevels] = {};
    int32_t misshapen = 0;  // filed boxes that Misshapen calls so
    // The positions filed so far lie within this extent (it only grows).
    bool hasExtent = false;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    // The occupied cells of points, made on the room's first search for the
    // furthest position and kept from then on.
    GridFarCells far{kPointShift};
    bool farKept = false;
    // Instances in an object's lists that are not members: while there are
    // any, the object lists are walked.
    int64_t linkedOutside = 0;
};

Grid g_grid;
// Arrivals are counted for the whole run, so that every list's order
// agrees with them.
uint64_t g_arrivals = 0;

// ---- filing ----

int32_t& BoxSlot(CInstance* i) { return i->grid.slot; }
int32_t& PointSlot(CInstance* i) { return i->grid.pointSlot; }
int32_t& PendingSlot(CInstance* i) { return i->grid.pending; }
int32_t& MemberSlot(CInstance* i) { return i->grid.member; }

template <typename Array, typename T>
void PushSlot(Array& array, const T& item, int32_t& slot) {
    slot = int32_t(array.size());
    array.push_back(item);
}

CInstance* InstanceOf(CInstance* i) { return i; }
CInstance* InstanceOf(const BoxEntry& e) { return e.instance; }
CInstance* InstanceOf(const PointEntry& e) { return e.instance; }

// The array's last item takes the slot's place.
template <typename Array>
void PopSlot(Array& array, int32_t& slot, int32_t& (*slotOf)(CInstance*)) {
    const size_t at = size_t(slot);
    slot = -1;
    if (at + 1 != array.size()) {
        array[at] = array.back();
        slotOf(InstanceOf(array[at])) = int32_t(at);
    }
    array.pop_back();
}

// A box whose right or bottom edge lies more than a pixel before its left
// or top one (a box rounds to at most that, but a saved game's is as read).
bool Misshapen(const int32_t* b) { return int64_t(b[2]) < int64_t(b[0]) - 1 || int64_t(b[3]) < int64_t(b[1]) - 1; }

int32_t BoxLevel(const int32_t* b) {
    int64_t w = int64_t(b[2]) - b[0] + 1, h = int64_t(b[3]) - b[1] + 1;
    uint64_t size = uint64_t(std::max<int64_t>({w, h, 1}));
    int32_t bits = size <= 1 ? 0 : 64 - std::countl_zero(size - 1);
    return std::clamp(bits - kBaseShift, 0, kBoxLevels - 1);
}

bool PointFileable(const CInstance* i) {
    return std::fabs(double(i->i_x)) < kPointReach && std::fabs(double(i->i_y)) < kPointReach;
}

int64_t PointCell(double v) { return int64_t(std::floor(v)) >> kPointShift; }

void FileBox(CInstance* i) {
    InstanceGridPlace& p = i->grid;
    if (InstanceGrid_TriedEverywhere(i)) {
        p.cell = kEverywhere;
        PushSlot(g_grid.everywhere, i, p.slot);
        return;
    }
    Instance_RefreshBoundingBox(i);
    const int32_t* b = i->i_bbox;
    const int32_t level = BoxLevel(b);
    const int32_t shift = kBaseShift + level;
    if (Misshapen(b)) ++g_grid.misshapen;
    p.cell = g_grid.boxes.FindOrAdd(uint32_t(level), int64_t(b[0]) >> shift, int64_t(b[1]) >> shift);
    PushSlot(g_grid.boxes.CellEntriesOf(p.cell), BoxEntry{i, b[0], b[1], b[2], b[3]}, p.slot);
    ++g_grid.levelCount[level];
}

void FilePoint(CInstance* i) {
    InstanceGridPlace& p = i->grid;
    if (!PointFileable(i)) {
        p.pointCell = kEverywhere;
        PushSlot(g_grid.outliers, i, p.pointSlot);
        return;
    }
    const double x = i->i_x, y = i->i_y;
    Grid& g = g_grid;
    p.pointCell = g.points.FindOrAdd(kPointLevel, PointCell(x), PointCell(y));
    auto& entries = g.points.CellEntriesOf(p.pointCell);
    PushSlot(entries, PointEntry{i, i->i_x, i->i_y}, p.pointSlot);
    if (g.farKept && entries.size() == 1) g.far.Occupied(PointCell(x), PointCell(y));
    if (!g.hasExtent) {
        g.minX = g.maxX = x;
        g.minY = g.maxY = y;
        g.hasExtent = true;
    }
    g.minX = std::min(g.minX, x);
    g.maxX = std::max(g.maxX, x);
    g.minY = std::min(g.minY, y);
    g.maxY = std::max(g.maxY, y);
}

void Unfile(CInstance* i) {
    InstanceGridPlace& p = i->grid;
    if (p.cell == kEverywhere) {
        PopSlot(g_grid.everywhere, p.slot, BoxSlot);
    } else if (p.cell >= 0) {
        // The box as filed tells the cell's level and place.
        auto& entries = g_grid.boxes.CellEntriesOf(p.cell);
        const BoxEntry& e = entries[size_t(p.slot)];
        const int32_t filed[4] = {e.left, e.top, e.right, e.bottom};
        const int32_t level = BoxLevel(filed), shift = kBaseShift + level;
        --g_grid.levelCount[level];
        if (Misshapen(filed)) --g_grid.misshapen;
        PopSlot(entries, p.slot, BoxSlot);
        if (entries.empty())
            g_grid.boxes.Drop(p.cell, uint32_t(level), int64_t(filed[0]) >> shift, int64_t(filed[1]) >> shift);
    }
    p.cell = -1;
    if (p.pointCell == kEverywhere) {
        PopSlot(g_grid.outliers, p.pointSlot, PointSlot);
    } else if (p.pointCell >= 0) {
        auto& entries = g_grid.points.CellEntriesOf(p.pointCell);
        const PointEntry e = entries[size_t(p.pointSlot)];
        PopSlot(entries, p.pointSlot, PointSlot);
        if (entries.empty()) {
            g_grid.points.Drop(p.pointCell, kPointLevel, PointCell(e.x), PointCell(e.y));
            if (g_grid.farKept) g_grid.far.Vacated(PointCell(e.x), PointCell(e.y));
        }
    }
    p.pointCell = -1;
}

void Pend(CInstance* i) {
    if (i->grid.pending == -1) PushSlot(g_grid.pending, i, i->grid.pending);
}

// Files every member noted since the last search but the one kept
// pending. Filing refreshes boxes, which notes nothing.
void Flush(const CInstance* keep) {
    std::vector<CInstance*>& pending = g_grid.pending;
    CInstance* kept = nullptr;
    for (CInstance* i : pending) {
        if (i == keep) {
            kept = i;
            continue;
        }
        i->grid.pending = -1;
        Unfile(i);
        FileBox(i);
        FilePoint(i);
    }
    pending.clear();
    if (kept) PushSlot(pending, kept, kept->grid.pending);
}

bool Listed(const CInstance* i) { return i->grid.listedObject != nullptr; }

void Register(CInstance* i) {
    PushSlot(g_grid.members, i, i->grid.member);
    if (Listed(i)) --g_grid.linkedOutside;
    Pend(i);
}

void Unregister(CInstance* i) {
    InstanceGridPlace& p = i->grid;
    Unfile(i);
    if (p.pending != -1) PopSlot(g_grid.pending, p.pending, PendingSlot);
    PopSlot(g_grid.members, p.member, MemberSlot);
    if (Listed(i)) ++g_grid.linkedOutside;
}

void SetListed(CInstance* i, CObject* object) {
    bool outsideBefore = Listed(i) && i->grid.member == -1;
    i->grid.listedObject = object;
    bool outsideAfter = Listed(i) && i->grid.member == -1;
    g_grid.linkedOutside += int64_t(outsideAfter) - int64_t(outsideBefore);
}

// ---- membership and order in the list a search stands for ----

bool Belongs(GridList list, const CObject* object, const CInstance* i) {
    const CObject* o = i->grid.listedObject;
    switch (list) {
    case GridList::Active: return true;
    case GridList::OwnOf: return o == object;
    case GridList::AllOf:
        // The all-instances lists follow the parent links, as joining them does.
        for (int32_t steps = 0; o && steps <= g_ObjectCount; ++steps, o = o->parent)
            if (o == object) return true;
        return false;
    }
    return false;
}

int32_t WalkLength(GridList list, const CObject* object) {
    switch (list) {
    case GridList::Active: return g_grid.list->count;
    case GridList::AllOf: return object->allInstances.Count();
    case GridList::OwnOf: return object->instances.Count();
    }
    return 0;
}

// Whether the grid may answer for the list at all.
bool Usable(GridList list, const CObject* object) {
    if (!g_grid.list || (list != GridList::Active && (!object || g_grid.linkedOutside > 0))) return false;
    return WalkLength(list, object) > kWalkAtMost;
}

int64_t Clamp(int64_t v) {
    return std::clamp<int64_t>(v, int64_t(INT32_MIN) - 1, int64_t(INT32_MAX) + 1);
}

// Columns cx0..cx1 and rows cy0..cy1 of one level's cells.
struct CellSpan {
    int64_t cx0, cx1, cy0, cy1;
};

// Calls visit on every entry of the span's cells, counting each cell and
// entry as work; false once the work passes the budget (the walk would do
// less) or when visit answers false.
template <typename Cells, typename Visit>
bool VisitCells(Cells& cells, uint32_t level, const CellSpan& span, int64_t budget, int64_t& work, Visit visit) {
    work += (span.cx1 - span.cx0 + 1) * (span.cy1 - span.cy0 + 1);
    if (work > budget) return false;
    for (int64_t cx = span.cx0; cx <= span.cx1; ++cx) {
        for (int64_t cy = span.cy0; cy <= span.cy1; ++cy) {
            const int32_t cell = cells.Find(level, cx, cy);
            if (cell < 0) continue;
            const auto& entries = cells.CellEntriesOf(cell);
            work += int64_t(entries.size());
            if (work > budget) return false;
            for (size_t k = 0; k < entries.size(); ++k)
                if (!visit(entries[k])) return false;
        }
    }
    return true;
}

// Its place in the list can be compared: an instance appended out of
// order has none.
bool Ordered(GridList list, const CInstance* i) { return list != GridList::Active || !std::isnan(i->listedDepth); }

}  // namespace

// ---- hooks ----

void InstanceGrid_SetActiveList(CInstanceList* list) {
    Grid& g = g_grid;
    if (list == g.list) return;
    for (CInstance* i : g.members) {
        InstanceGridPlace& p = i->grid;
        p.member = p.pending = p.cell = p.slot = p.pointCell = p.pointSlot = -1;
        if (Listed(i)) ++g.linkedOutside;
    }
    g.members.clear();
    g.pending.clear();
    g.everywhere.clear();
    g.outliers.clear();
    g.boxes.Clear();
    g.points.Clear();
    g.far.Clear();
    g.farKept = false;
    std::fill(std::begin(g.levelCount), std::end(g.levelCount), 0);
    g.misshapen = 0;
    g.hasExtent = false;
    g.list = list;
    for (CInstance* i = list ? list->head : nullptr; i; i = i->next) Register(i);
}

void InstanceGrid_ListInsert(const CInstanceList* list, CInstance* i) {
    i->grid.arrival = ++g_arrivals;
    if (list == g_grid.list && i->grid.member == -1) Register(i);
}

void InstanceGrid_ListRemove(const CInstanceList* list, CInstance* i) {
    if (list == g_grid.list && i->grid.member != -1) Unregister(i);
}

void InstanceGrid_Moved(CInstance* i) {
    if (i->grid.member != -1) Pend(i);
}

void InstanceGrid_Forget(CInstance* i) {
    if (i->grid.member != -1) Unregister(i);
    SetListed(i, nullptr);
}

void InstanceGrid_Linked(CInstance* i, CObject* object) {
    SetListed(i, object);
    i->grid.joined = ++g_arrivals;
}

void InstanceGrid_Unlinked(CInstance* i, const CObject* object) {
    if (i->grid.listedObject == object) SetListed(i, nullptr);
}

void InstanceGrid_Reparented(CObject* object) {
    for (auto* n = object->allInstances.First(); n; n = n->next)
        if (n->item) n->item->grid.joined = ++g_arrivals;
}

void InstanceGrid_SkeletonsChanged() {
    for (CInstance* i : g_grid.members) Pend(i);
}

// ---- searches ----

bool InstanceGrid_TriedEverywhere(const CInstance* i) {
    const CollisionSkeletonServices* skeletons = CollisionSkeleton_Services();
    if (!skeletons) return false;
    if (i->skeletonInstance) return true;
    // Without the call that makes skeletons only a stored one counts.
    if (!skeletons->of || i->i_spriteindex < 0) return false;
    // A sprite that does not exist yet may come as a skeleton.
    CollisionSpriteInfo info;
    return !CollisionSprite_Info(i->i_spriteindex, &info) || info.skeleton;
}

bool GridRegion_Span(float x1, float y1, float x2, float y2, GridRegion* region) {
    for (float v : {x1, y1, x2, y2})
        if (std::isnan(v)) return false;
    // Held far beyond any box edge, so that infinities stay in range.
    auto low = [](float a, float b) { return int64_t(std::clamp(std::floor(double(std::min(a, b))), -4e9, 4e9)) - 1; };
    auto high = [](float a, float b) { return int64_t(std::clamp(std::ceil(double(std::max(a, b))), -4e9, 4e9)) + 1; };
    *region = {low(x1, x2), low(y1, y2), high(x1, x2), high(y1, y2)};
    return true;
}

bool InstanceGrid_Before(GridList list, const CInstance* a, const CInstance* b) {
    const InstanceGridPlace &p = a->grid, &q = b->grid;
    switch (list) {
    case GridList::Active:
        return a->listedDepth < b->listedDepth || (a->listedDepth == b->listedDepth && p.arrival < q.arrival);
    case GridList::AllOf:
    case GridList::OwnOf: return p.joined < q.joined;
    }
    return false;
}

bool InstanceGrid_Candidates(const GridQuery& q, std::vector<CInstance*>& out) {
    out.clear();
    if (!Usable(q.list, q.object)) return false;
    if (q.after && !Ordered(q.list, q.after)) return false;
    Flush(q.asker);
    if (q.wellFormed && g_grid.misshapen > 0) return false;
    const int64_t budget = 2 * int64_t(WalkLength(q.list, q.object)) + 64;
    int64_t work = 0;
    const int64_t left = Clamp(q.region.left), right = Clamp(q.region.right);
    const int64_t top = Clamp(q.region.top), bottom = Clamp(q.region.bottom);
    auto take = [&](CInstance* i) {
        if (!Belongs(q.list, q.object, i)) return true;
        if ((q.sorted || q.after) && !Ordered(q.list, i)) return false;
        if (q.after && (q.inclusive ? InstanceGrid_Before(q.list, i, q.after) : !InstanceGrid_Before(q.list, q.after, i)))
            return true;
        out.push_back(i);
        return true;
    };
    for (int32_t level = 0; level < kBoxLevels; ++level) {
        if (g_grid.levelCount[level] == 0) continue;
        const int32_t shift = kBaseShift + level;
        // A box filed at a cell reaches at most one cell further right and down.
        const CellSpan span = {(left >> shift) - 1, right >> shift, (top >> shift) - 1, bottom >> shift};
        const bool told = VisitCells(g_grid.boxes, uint32_t(level), span, budget, work, [&](const BoxEntry& e) {
            return !(e.left <= right && e.right >= left && e.top <= bottom && e.bottom >= top) || take(e.instance);
        });
        if (!told) return false;
    }
    for (CInstance* i : g_grid.everywhere)
        if (!take(i)) return false;
    if (q.sorted)
        std::sort(out.begin(), out.end(),
                  [&q](const CInstance* a, const CInstance* b) { return InstanceGrid_Before(q.list, a, b); });
    return true;
}

bool InstanceGrid_Belongs(const GridQuery& q, const CInstance* i) { return Belongs(q.list, q.object, i); }

bool InstanceGrid_PointsNear(const GridQuery& q, double x, double y, double r, std::vector<GridPoint>& out,
                             bool* coversAll) {
    out.clear();
    *coversAll = false;
    if (!Usable(q.list, q.object) || std::isnan(x) || std::isnan(y) || std::isnan(r)) return false;
    Flush(q.asker);
    const int64_t budget = 2 * int64_t(WalkLength(q.list, q.object)) + 64;
    auto cellOf = [](double v) { return PointCell(std::clamp(v, -kPointReach, kPointReach)); };
    const CellSpan span = {cellOf(x - r), cellOf(x + r), cellOf(y - r), cellOf(y + r)};
    int64_t work = 0;
    const bool told = VisitCells(g_grid.points, kPointLevel, span, budget, work, [&](const PointEntry& e) {
        if (std::fabs(double(e.x) - x) <= r && std::fabs(double(e.y) - y) <= r) out.push_back({e.instance, e.x, e.y});
        return true;
    });
    if (!told) return false;
    for (CInstance* i : g_grid.outliers) out.push_back({i, i->i_x, i->i_y});
    const Grid& g = g_grid;
    *coversAll = !g.hasExtent || (x - r <= g.minX && x + r >= g.maxX && y - r <= g.minY && y + r >= g.maxY);
    return true;
}

bool InstanceGrid_PointsFurthestFirst(const GridQuery& q, double x, double y, GridFarVisitor& visitor) {
    if (!Usable(q.list, q.object) || !(std::fabs(x) < kFarQueryReach) || !(std::fabs(y) < kFarQueryReach))
        return false;
    Flush(q.asker);
    Grid& g = g_grid;
    if (!g.farKept) {
        // From the positions as filed: each cell once, by its first entry.
        for (CInstance* i : g.members) {
            const InstanceGridPlace& p = i->grid;
            if (p.pointCell < 0 || p.pointSlot != 0) continue;
            const PointEntry& e = g.points.CellEntriesOf(p.pointCell)[0];
            g.far.Occupied(PointCell(e.x), PointCell(e.y));
        }
        g.farKept = true;
    }
    const int64_t budget = 2 * int64_t(WalkLength(q.list, q.object)) + 64;
    int64_t work = int64_t(g.outliers.size());
    double least = -1;
    for (CInstance* i : g.outliers) least = visitor.Visit({i, i->i_x, i->i_y});
    return g.far.FurthestFirst(x, y, least, budget, work, [&](int64_t cx, int64_t cy) {
        const int32_t cell = g.points.Find(kPointLevel, cx, cy);
        if (cell < 0) return least;
        const auto& entries = g.points.CellEntriesOf(cell);
        work += int64_t(entries.size());
        for (size_t k = 0; k < entries.size(); ++k) least = visitor.Visit({entries[k].instance, entries[k].x, entries[k].y});
        return least;
    });
}
