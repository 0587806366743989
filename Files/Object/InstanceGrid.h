// InstanceGrid: the broad phase of the instance searches and of the
// collision stage. The searches answer in the order of the lists they
// stand for (the room's active list: by depth, then by arrival at that
// depth; an object's instance lists: in the order their members joined),
// and that order stays as it is: the grid only says which few members may
// answer, and those are tried in list order with the instance's own tests.
//
// It holds every member of the current room's active list twice: by the
// bounding box the collision tests use (a hierarchy of uniform grids whose
// cells are 32, 64, 128 ... pixels, each box filed once, in the one cell of
// the level as large as the box that holds its top-left corner) and by its
// position (a grid of 32-pixel cells). Instances whose box comes from a
// skeleton at each test are not filed but tried by every search.
// Instances that move, change sprite, mask, scale or angle are noted as
// they change and filed again when the next search comes. Once a room
// asks for the furthest position from a point, which of the positions'
// cells are occupied is kept beside them too (GridFarCells.h).
//
// Cost: joining, leaving and noting a change, O(1); a search, O(the cells
// its region covers at each level in use + the members filed there +
// those noted since the last search); the furthest, O(the blocks of 1,024
// pixels that hold a position + the cells and members that may lie as far
// as the furthest); a search that would look at more than about twice
// what the plain walk looks at walks instead. Memory: a cell per occupied
// square, a slot per member.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;
class CObject;
struct CInstanceList;

// Where an instance stands, kept in the instance itself.
struct InstanceGridPlace {
    // Its place in a depth-ordered list: beside the depth it was placed by
    // (the instance's listedDepth), its arrival among equals.
    uint64_t arrival = 0;
    // The object whose own instance list holds it (none: it is in no
    // object's lists), and when it joined the lists of its object and its
    // ancestors; when its object's parent changes, it comes again in the
    // order of the object's all-instances list, which keeps its place among
    // its fellows' and puts it after those of its new ancestors.
    CObject* listedObject = nullptr;
    uint64_t joined = 0;
    // The grid's own bookkeeping.
    int32_t member = -1;   // slot among the members; -1: not a member
    int32_t pending = -1;  // slot among the changed, awaiting filing
    int32_t cell = -1, slot = -1;
    int32_t pointCell = -1, pointSlot = -1;
};

// The list whose members the grid holds (the current room's active list).
void InstanceGrid_SetActiveList(CInstanceList* list);
// A list gained a member (its listedDepth set), or lost one.
void InstanceGrid_ListInsert(const CInstanceList* list, CInstance* instance);
void InstanceGrid_ListRemove(const CInstanceList* list, CInstance* instance);
// The instance's box or position may have changed.
void InstanceGrid_Moved(CInstance* instance);
// The instance is being deleted.
void InstanceGrid_Forget(CInstance* instance);
// The instance joined the object's lists, or left them.
void InstanceGrid_Linked(CInstance* instance, CObject* object);
void InstanceGrid_Unlinked(CInstance* instance, const CObject* object);
// The object's instances were appended to the all-instances lists of its
// new ancestors, in the order of its own all-instances list.
void InstanceGrid_Reparented(CObject* object);
// Whether instances take their box from a skeleton may have changed for any
// of them: each is looked at again by the next search.
void InstanceGrid_SkeletonsChanged();

// The list a search stands for.
enum class GridList {
    Active,  // the room's active list
    AllOf,   // an object's instances and its descendants'
    OwnOf,   // an object's own instances
};

// A region of the room, inclusive pixels; boxes that overlap it may answer.
struct GridRegion {
    int64_t left, top, right, bottom;
};

// The pixels a test between two corners at these coordinates may touch
// (the corners in any order), one to either side; false for a coordinate
// that is not a number, which no region bounds.
bool GridRegion_Span(float x1, float y1, float x2, float y2, GridRegion* region);

// A search: the list it stands for and the region within which an answer's
// box lies.
struct GridQuery {
    GridList list = GridList::Active;
    const CObject* object = nullptr;  // of AllOf and OwnOf
    GridRegion region = {0, 0, -1, -1};
    // Only those after this member (at or after it when inclusive).
    const CInstance* after = nullptr;
    bool inclusive = false;
    // In list order; otherwise in no order, and any member may answer.
    bool sorted = true;
    // A member that cannot answer this search (the instance placed for an
    // instance test): when it moved, it is filed anew by a later search.
    const CInstance* asker = nullptr;
    // The search measures gaps between boxes, which a box whose edges lie
    // the wrong way round by more than a pixel does not keep within the
    // region: with such a box filed, the grid cannot tell.
    bool wellFormed = false;
};

// The members of the query's list that may answer: those filed where
// their boxes overlap the region and those tried by every search. False
// when the grid cannot tell (no list, an order it cannot know, more work
// than the walk): the caller walks the list instead.
bool InstanceGrid_Candidates(const GridQuery& query, std::vector<CInstance*>& out);
// A member by its position, as filed.
struct GridPoint {
    CInstance* instance;
    float x, y;
};
// The members whose position lies within the square of half size r around
// (x, y), with those too far out to be filed, in no order and whatever
// list they are in (InstanceGrid_Belongs tells); *coversAll tells whether
// the square held every position. False as above.
bool InstanceGrid_PointsNear(const GridQuery& query, double x, double y, double r, std::vector<GridPoint>& out,
                             bool* coversAll);
// What a search for the furthest positions does with each it is given
// (any member, as for InstanceGrid_PointsNear): it answers the squared
// distance, in single precision, that a position must reach, at least, to
// matter any more (-1 before any).
class GridFarVisitor {
public:
    virtual double Visit(const GridPoint& point) = 0;

protected:
    ~GridFarVisitor() = default;
};
// Gives the visitor the members whose position may lie at least as far
// from (x, y) as it asks, from the cells furthest from the point inward,
// and those too far out to be filed; the cells nearer than what it asks
// are passed over. False as above.
bool InstanceGrid_PointsFurthestFirst(const GridQuery& query, double x, double y, GridFarVisitor& visitor);
// The member is in the query's list.
bool InstanceGrid_Belongs(const GridQuery& query, const CInstance* instance);
// a comes before b in the list.
bool InstanceGrid_Before(GridList list, const CInstance* a, const CInstance* b);
// Whether the instance's box comes from a skeleton at each test, so that
// the grid cannot say where it is.
bool InstanceGrid_TriedEverywhere(const CInstance* instance);
