/*
 * Turns the state of the running game into the words of a debugger reply, and writes single
 * container entries back on the debugger's request. Sections carry no tags, so the reader depends
 * on their fixed order, and a section that was not asked for still leaves a zero or a marker in
 * its place. VMDebug_WriteRunningState and VMDebug_WriteStopState put a whole reply together from
 * the smaller writers, and nearly all variable data ends up in VMDebug_WriteValue. Where the
 * number of entries is known only after the walk, a placeholder word is reserved first and patched
 * with the count afterwards. Containers and arrays are sent in windows, so that a large one costs
 * only its size until the debugger asks for a part of it.
 */
#include "Files/Debug/Debug_Records.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMInstructions.h"
#include "Files/Debug/DebugWire.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Surface.h"
#include "Files/javascript/JSProperty.h"
#include "Files/Graphics_API/RenderStateCache.h"
#include "Files/Graphics_API/Transform3D.h"
#include "Files/Object/CollisionSprite.h"
#include "Files/Object/Instance.h"
#include "Files/Object/InstanceBBox.h"
#include "Files/Object/QBObjectBase.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomTable.h"
#include "Files/Run/RunState.h"
#include "Files/Support/DS_Grid.h"
#include "Files/Support/DS_List.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Priority.h"
#include "Files/Support/DS_Queue.h"
#include "Files/Support/DS_Stack.h"
#include "Files/Support/DS_Tables.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Files/Variable/BuiltinVariables_GlobalState.h"
#include "Files/Variable/VariableAccess.h"
#include "Files/Variable/VariableNames.h"
#include "Platform/MemoryManager.h"

namespace {
// Added to a local's slot to form its id on the wire: the local in slot 3 goes out as 200003.
// Globals are sent with the bare slot, so the two ranges stay apart below 200000 globals.
constexpr int32_t kLocalIdBase = 200000;
constexpr int32_t kPageLimit = 50;
constexpr int32_t kArrayRowLimit = 10;
// A grid of 20 by 20 cells is still sent whole when no column is named; one of 21 by 20 has 420
// cells and sends only its dimensions.
constexpr int64_t kGridAllColumnsCells = 400;
// Stands where a count or size would be and says there is no record at all, which 0 could not, as
// 0 is a valid size of an empty one.
constexpr uint32_t kMissing = 0xFFFFFFFFu;
// The 32 queued render states, the draw colour, the draw alpha and the 3D flag.
constexpr uint32_t kGraphicsStateWords = 35;

// Wire kinds 0 list .. 5 grid, to the tables' own order.
DsKind TableKind(int32_t kind) {
    // Indexed without a range check, so callers must test that kind is 0 to 5 first.
    static const DsKind kinds[6] = {DS_KIND_LIST, DS_KIND_MAP, DS_KIND_STACK, DS_KIND_QUEUE, DS_KIND_PRIORITY,
                                    DS_KIND_GRID};
    return kinds[kind];
}

uint32_t Bool(bool b) { return b ? 1u : 0u; }
}  // namespace

// The kind word comes first and tells the reader how many bytes follow: eight for numbers, 64-bit
// integers and handles, four for a 32-bit integer, a string for a string. Kinds without a case,
// unset among them, are the kind word alone.
void VMDebug_WriteValue(DebugWriter& w, const RValue* v) {
    w.U32(v->kind & KIND_MASK);
    switch (v->Kind()) {
        case VALUE_REAL:
        // A bool is held in the real member, so it travels as a double like a real.
        case VALUE_BOOL:
            w.F64(v->val.real);
            break;
        case VALUE_STRING:
            w.String(RValue_GetString(v));
            break;
        case VALUE_ARRAY:
        case VALUE_PTR:
        case VALUE_OBJECT:
            // References go out as a handle and not as contents, which keeps the record short and
            // cannot loop on structures that contain themselves. For an array, VMDebug_WriteArray
            // takes the handle back and sends the rows.
            w.U64(Debug_ValueHandle(v));
            break;
        case VALUE_INT32:
            w.S32(v->val.v32);
            break;
        case VALUE_INT64:
            w.U64(uint64_t(v->val.v64));
            break;
        default:
            break;
    }
}

// Writes a count, then an id and a value for each set cell. Unset cells are skipped, which is why
// every value needs its id: with firstId 200000 and three cells of which the middle one is unset,
// the count is 2 and the ids are 200000 and 200002. Null values, a section not wanted or a count
// of zero or less give a single 0.
void VMDebug_WriteValueArray(DebugWriter& w, const RValue* values, bool wanted, int32_t firstId, int32_t count) {
    if (!values || !wanted || count <= 0) {
        w.U32(0);
        return;
    }
    const size_t at = w.Placeholder();
    uint32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (values[i].Kind() == VALUE_UNSET) continue;
        w.S32(firstId + i);
        VMDebug_WriteValue(w, &values[i]);
        ++n;
    }
    w.Patch(at, n);
}

void VMDebug_WriteGlobals(DebugWriter& w, bool wanted) {
    if (!wanted || !g_GlobalObject) {
        w.U32(0);
        return;
    }
    const size_t at = w.Placeholder();
    uint32_t n = 0;
    for (int32_t slot = 0; slot < g_GlobalObject->count; ++slot) {
        const RValue* v = g_GlobalObject->Cell(slot);
        // The count patched in below covers only the slots written here, so it can be smaller than
        // the number of globals.
        if (!v || v->Kind() == VALUE_UNSET) continue;
        w.S32(slot);
        VMDebug_WriteValue(w, v);
        ++n;
    }
    w.Patch(at, n);
}

void VMDebug_WriteObjectProperties(DebugWriter& w, QBObjectBase* object) {
    const size_t at = w.Placeholder();
    uint32_t n = 0;
    JSPropertyIterator it;
    it.internalNames = true;
    JS_PropertyIterator_Init(&it, object, 0);
    for (std::string name; JS_PropertyIterator_Next(&it, &name);) {
        // A name without a stored value, or with an unset one, is left out before anything is
        // written for it, so that names and values stay paired and the count matches.
        const RValue* value = JS_OwnStoredValue(object, name.c_str());
        if (!value || value->Kind() == VALUE_UNSET) continue;
        w.String(name);
        VMDebug_WriteValue(w, value);
        ++n;
    }
    w.Patch(at, n);
}

// A negative firstRow asks for the whole array if it is small: 10 rows are all sent, 11 rows give
// only the row count. Otherwise up to 10 rows go out from firstRow: with 11 rows and firstRow 8,
// three rows. A handle that resolves to nothing counts as 0 rows, so the loop never touches the
// null array.
void VMDebug_WriteArray(DebugWriter& w, uint64_t handle, int32_t firstRow) {
    const RefArray* array = Debug_ResolveArray(handle);
    const int32_t rows = array ? array->rowCount : 0;
    int32_t first = firstRow, sent;
    if (first < 0) {
        first = 0;
        sent = rows <= kArrayRowLimit ? rows : 0;
    } else {
        // The lower bound of 0 covers a firstRow past the end, where the difference is negative.
        sent = std::clamp(rows - first, 0, kArrayRowLimit);
    }
    w.U64(handle);
    w.U32(uint32_t(rows));
    w.U32(uint32_t(first));
    w.U32(uint32_t(sent));
    for (int32_t r = first; r < first + sent; ++r) {
        const ArrayRow& row = array->rows[r];
        // The length is sent per row because rows may differ in length.
        w.U32(uint32_t(row.length));
        for (int32_t c = 0; c < row.length; ++c) VMDebug_WriteValue(w, &row.items[c]);
    }
}

namespace {
// The physics block of an instance record: the phy_* variables as their
// getters give them, by the builtin table (which owns them); 0 where a
// getter has nothing to say (no world).
struct PhysicsField {
    const char* name;
    // Chooses the encoding only; both forms take four bytes, so the block has the same size
    // whatever the values are.
    bool word;  // u32, else f32
};
// The order of the entries is the order on the wire, so moving, adding or removing one shifts
// everything the instance record holds after it.
constexpr PhysicsField kPhysicsFields[] = {
    {"phy_active", true},          {"phy_fixed_rotation", true},    {"phy_angular_velocity", false},
    {"phy_linear_velocity_x", false}, {"phy_linear_velocity_y", false}, {"phy_speed_x", false},
    {"phy_speed_y", false},        {"phy_position_x", false},       {"phy_position_y", false},
    {"phy_rotation", false},       {"phy_bullet", true},            {"phy_com_x", false},
    {"phy_com_y", false},          {"phy_dynamic", true},           {"phy_kinematic", true},
    {"phy_inertia", false},        {"phy_mass", false},             {"phy_sleeping", true},
};

void WritePhysics(DebugWriter& w, CInstance* i) {
    for (const PhysicsField& f : kPhysicsFields) {
        RValue value;
        // Starting from a real 0 gives the getter an initialised value to overwrite, and the free
        // below releases whatever it put there, once per field.
        RValue_InitReal(&value, 0);
        // Without a physics object the id is -1, which skips the read and leaves 0 for the field.
        const int32_t id = i->physicsObject ? BuiltinVariable_Find(f.name) : -1;
        double d = 0;
        if (id >= 0 && BuiltinVariable_Read(id, i, ARRAY_INDEX_NONE, &value)) d = RValue_ToReal(&value);
        RValue_Free(&value);
        // The step through int64_t matters for negative numbers, since converting a negative
        // double straight to an unsigned type is undefined. This way -1 becomes 0xFFFFFFFF.
        if (f.word) w.U32(uint32_t(int64_t(d)));
        else w.F32(float(d));
    }
}
}  // namespace

// A run of fields at fixed places followed by the instance's own variables, the only part whose
// length varies. Each branch therefore has to write as many words as its alternative. The instance
// must not be null.
void VMDebug_WriteInstance(DebugWriter& w, CInstance* i) {
    w.U32(uint32_t(i->i_id));
    w.U32(uint32_t(i->i_objindex));
    for (float f : {i->i_x, i->i_y, i->i_direction, i->i_friction, i->i_gravity, i->i_gravitydir, i->i_hspeed,
                    i->i_vspeed, i->i_speed, i->i_xprevious, i->i_yprevious})
        w.F32(f);
    w.U32(uint32_t(i->i_spriteindex));
    w.F32(i->i_imagealpha);
    w.F32(i->i_imageangle);
    w.U32(i->i_imageblend);
    w.F32(i->i_imageindex);
    CollisionSpriteInfo sprite{};
    const bool hasSprite = CollisionSprite_Info(i->i_spriteindex, &sprite);
    w.U32(hasSprite ? uint32_t(sprite.frameCount) : 0);
    w.F32(i->i_imagespeed);
    w.F32(i->i_imagescalex);
    w.F32(i->i_imagescaley);
    for (int32_t a = 0; a < 12; ++a) w.U32(uint32_t(i->GetAlarm(a)));
    w.U32(uint32_t(i->i_pathindex));
    w.F32(i->i_pathposition);
    w.F32(i->i_pathpositionprevious);
    w.U32(uint32_t(i->i_pathend));
    w.F32(i->i_pathscale);
    w.F32(i->i_pathspeed);
    w.F32(i->i_pathorientation);
    w.F32(i->i_xstart);
    w.F32(i->i_ystart);
    w.U32(Bool(i->i_persistent));
    w.F32(i->i_depth);
    w.U32(Bool(i->i_visible));
    w.S32(i->i_maskindex);
    w.U32(Bool(i->i_solid));
    // The stored box is out of date while the dirty flag is set, so it is recomputed before its
    // edges are read. They go out as elements 1, 3, 0, 2, not in the array's order.
    if (i->dirty) Instance_ComputeBoundingBox(i);
    w.S32(i->i_bbox[1]);
    w.S32(i->i_bbox[3]);
    w.S32(i->i_bbox[0]);
    w.S32(i->i_bbox[2]);
    if (hasSprite) {
        // Size and origin are sent as scaled, sign included: a sprite 32 wide with an x scale of
        // -1 gives -32.
        w.F32(float(sprite.width) * i->i_imagescalex);
        w.F32(float(sprite.height) * i->i_imagescaley);
        w.F32(float(sprite.originX) * i->i_imagescalex);
        w.F32(float(sprite.originY) * i->i_imagescaley);
    } else {
        // Four zeros take the place of width, height and origin, so that the physics block starts
        // at the same offset with or without a sprite.
        for (int k = 0; k < 4; ++k) w.F32(0);
    }
    // Without a body, 18 zero words.
    WritePhysics(w, i);
    w.U32(uint32_t(i->i_timelineindex));
    w.U32(Bool(i->i_timelinerunning));
    w.F32(i->i_timelinespeed);
    w.F32(i->i_timelineposition);
    w.U32(Bool(i->i_timelineloop));
    VMDebug_WriteValueArray(w, i->cells, true, kVariableIdFirstNamed, i->count);
}

namespace {
// A missing context or missing locals end up as null values, which VMDebug_WriteValueArray turns
// into a count of 0.
void WriteLocals(DebugWriter& w, const VMExecContext* context, bool wanted) {
    const VMLocals* locals = context ? context->locals : nullptr;
    VMDebug_WriteValueArray(w, locals ? locals->cells : nullptr, wanted, kLocalIdBase, locals ? locals->count : 0);
}

// Arguments carry no id: the position is the argument's index, so unset ones are written too and
// not skipped as in VMDebug_WriteValueArray.
void WriteArguments(DebugWriter& w, const RValue* args, int32_t argc) {
    w.U32(uint32_t(argc > 0 && args ? argc : 0));
    for (int32_t k = 0; args && k < argc; ++k) VMDebug_WriteValue(w, &args[k]);
}
}  // namespace

// Writes the running code's arguments, a frame count and then the frames. When not wanted it sends
// the missing marker, because a 0 here would read as an argument count of none with a frame count
// to follow.
void VMDebug_WriteCallStack(DebugWriter& w, const VMExecContext* context, bool wanted) {
    if (!wanted) {
        w.U32(kMissing);
        return;
    }
    // The running code's arguments are in these globals; those of the callers were saved in the
    // frames and are taken from there.
    WriteArguments(w, g_ScriptArguments, g_ScriptArgCount);
    const size_t at = w.Placeholder();
    uint32_t frames = 0;
    // The running code and place are the stop state's own; the frames are
    // the callers, innermost first, each where it will go on, with its own
    // arguments and locals.
    const VMCallFrame* frame = context && context->stackBlock ? context->frame : nullptr;
    // The call depth bounds the walk, and a null frame or one without caller code ends it sooner.
    // The count is therefore patched in from the frames really written and not taken from
    // callDepth.
    for (int32_t depth = frame ? context->callDepth : 0; depth > 0 && frame && frame->callerCode; --depth) {
        w.U64(Debug_CodeHandle(frame->callerCode));
        w.U32(uint32_t(frame->callerPc));
        w.U32(frame->callerSelf ? uint32_t(frame->callerSelf->i_id) : 0);
        w.U32(frame->callerOther ? uint32_t(frame->callerOther->i_id) : 0);
        WriteArguments(w, frame->callerArguments, frame->callerArgCount);
        const VMLocals* locals = frame->callerLocals;
        // Callers' locals are sent whenever the call stack is; the flag for locals in
        // VMDebug_WriteStopState concerns only the running code.
        VMDebug_WriteValueArray(w, locals ? locals->cells : nullptr, true, kLocalIdBase, locals ? locals->count : 0);
        ++frames;
        frame = frame->callerFrame;
    }
    w.Patch(at, frames);
}

void VMDebug_WriteRoomInstances(DebugWriter& w, bool wanted) {
    CInstanceList* active = Instance_ActiveList();
    if (!wanted || !active) {
        w.U32(0);
        return;
    }
    const size_t at = w.Placeholder();
    uint32_t n = 0;
    for (CInstance* i = active->head; i; i = i->next, ++n) {
        w.U32(uint32_t(i->i_id));
        w.U32(uint32_t(i->i_objindex));
    }
    w.Patch(at, n);
}

// This order is not that of the wire kinds: stack comes before map here, while VMDebug_WriteDsPage
// has map as 1 and stack as 2.
void VMDebug_WriteDsCounts(DebugWriter& w) {
    for (DsKind kind : {DS_KIND_LIST, DS_KIND_STACK, DS_KIND_MAP, DS_KIND_QUEUE, DS_KIND_PRIORITY, DS_KIND_GRID})
        w.U32(uint32_t(DsTable_Count(kind)));
}

void VMDebug_WriteGraphicsState(DebugWriter& w, bool wanted) {
    if (!wanted) {
        w.U32(0);
        return;
    }
    std::vector<uint8_t> states;
    g_RenderStateCache.WriteStates(states);
    // The count is a constant and not derived from the buffer, so it holds only while WriteStates
    // yields 32 words, 128 bytes. With the three words below that makes 140 bytes.
    w.U32(kGraphicsStateWords);
    w.Raw(states.data(), states.size());
    w.U32(g_DrawColour);
    w.U32(uint32_t(g_DrawAlpha));
    w.U32(g_3DMode ? 1u : 0u);
}

// A first word of 0 ends the section, whether it was not wanted or there are no textures; the
// application surface and the id list follow only after a positive count.
void Debug_WriteSurfaceList(DebugWriter& w, bool wanted) {
    if (!wanted) {
        w.U32(0);
        return;
    }
    w.U32(uint32_t(g_TextureCount));
    if (g_TextureCount < 1) return;
    w.U32(uint32_t(g_ApplicationSurface));
    const size_t at = w.Placeholder();
    uint32_t n = 0;
    g_Surfaces.ForEach([&](int32_t, const SurfaceRecord* surface) {
        w.U32(uint32_t(surface->id));
        ++n;
    });
    w.Patch(at, n);
}

// Writes the size and the page length, and returns the length so that the caller writes exactly
// that many entries. A negative start means all or nothing: 50 entries are sent whole, 51 give a
// page of 0. With size 120, start 50 gives 50 entries and start 100 gives the last 20.
int32_t VMDebug_WritePageWindow(DebugWriter& w, int32_t size, int32_t start, int32_t* first) {
    int32_t page;
    if (start < 0) {
        start = 0;
        page = size <= kPageLimit ? size : 0;
    } else {
        page = size - start;
        if (page > kPageLimit) page = kPageLimit;
    }
    w.U32(uint32_t(size));
    w.U32(uint32_t(page));
    *first = start;
    return page;
}

// Sends one window of a container, or the missing marker if the kind is out of range or the index
// has no container. The range test has to come before TableKind, which indexes its table
// unchecked. For a grid, start is a column and not an entry.
void VMDebug_WriteDsPage(DebugWriter& w, int32_t kind, int32_t index, int32_t start) {
    void* ds = kind >= 0 && kind < 6 ? DsTable_Get(TableKind(kind), index) : nullptr;
    if (!ds) {
        w.U32(kMissing);
        return;
    }
    int32_t first = 0;
    switch (kind) {
        case 0: {
            auto* list = static_cast<CDS_List*>(ds);
            const int32_t page = VMDebug_WritePageWindow(w, list->Size(), start, &first);
            for (int32_t k = 0; k < page; ++k) VMDebug_WriteValue(w, list->GetValue(first + k));
            break;
        }
        case 1: {
            auto* map = static_cast<CDS_Map*>(ds);
            const int32_t page = VMDebug_WritePageWindow(w, map->Size(), start, &first);
            // Only the first entry is looked up by position; the others are reached by stepping
            // from it.
            DsMapEntry* e = map->EntryAt(first);
            for (int32_t k = 0; e && k < page; ++k, e = map->Next(e)) {
                VMDebug_WriteValue(w, &e->key);
                VMDebug_WriteValue(w, &e->value);
            }
            break;
        }
        case 2: {
            auto* stack = static_cast<CDS_Stack*>(ds);
            const int32_t size = stack->Size();
            const int32_t page = VMDebug_WritePageWindow(w, size, start, &first);
            // Position 0 is the top of the stack: with five entries the slots go out as 4, 3, 2,
            // 1, 0.
            for (int32_t k = 0; k < page; ++k) VMDebug_WriteValue(w, stack->Slot(size - 1 - first - k));
            break;
        }
        case 3: {
            auto* queue = static_cast<CDS_Queue*>(ds);
            const int32_t page = VMDebug_WritePageWindow(w, queue->Size(), start, &first);
            // Positions count from the head, so the head index is added to reach the slot.
            for (int32_t k = 0; k < page; ++k) VMDebug_WriteValue(w, queue->Slot(queue->HeadIndex() + first + k));
            break;
        }
        case 4: {
            auto* pq = static_cast<CDS_Priority*>(ds);
            const int32_t page = VMDebug_WritePageWindow(w, pq->Size(), start, &first);
            for (int32_t k = 0; k < page; ++k) {
                VMDebug_WriteValue(w, pq->ValueAt(first + k));
                RValue priority = *pq->PriorityAt(first + k);
                // The priority follows its value as a bare double without a kind word, and one
                // that is not a real is sent as 0.
                w.F64(priority.Kind() == VALUE_REAL ? priority.val.real : 0.0);
            }
            break;
        }
        case 5: {
            auto* grid = static_cast<CDS_Grid*>(ds);
            const int32_t width = grid->Width(), height = grid->Height();
            w.U32(uint32_t(width));
            w.U32(uint32_t(height));
            int32_t from = 0, columns = 0;
            if (start >= 0) {
                // A column beyond the grid has nothing to send.
                from = start;
                columns = start < width ? 1 : 0;
            } else if (int64_t(width) * height <= kGridAllColumnsCells) {
                // The product above is taken in 64 bits, so that large dimensions cannot overflow
                // and pass for a small grid. A grid over the limit leaves columns at 0, and the
                // debugger can then ask for one column at a time.
                columns = width;
            }
            w.U32(uint32_t(columns));
            // Cells go column by column, each from top to bottom, so the reader needs the height
            // sent above to split them.
            for (int32_t x = from; x < from + columns; ++x)
                for (int32_t y = 0; y < height; ++y) VMDebug_WriteValue(w, grid->Cell(x, y));
            break;
        }
        default:
            break;
    }
}

namespace {
bool Replace(RValue* cell, const RValue* value) {
    if (!cell) return false;
    RValue_Assign(cell, value);
    return true;
}
}  // namespace

// Positions mean the same as in VMDebug_WriteDsPage, so the debugger can send back the position it
// was shown. Row matters for grids only, where position is the column. False means that nothing
// was changed: no such container, or a place outside it.
bool VMDebug_SetDsValue(int32_t kind, int32_t index, int32_t position, int32_t row, const RValue* value) {
    void* ds = kind >= 0 && kind < 6 ? DsTable_Get(TableKind(kind), index) : nullptr;
    if (!ds || position < 0) return false;
    switch (kind) {
        case 0: {
            auto* list = static_cast<CDS_List*>(ds);
            return position < list->Size() && Replace(list->GetValue(position), value);
        }
        case 1: {
            auto* map = static_cast<CDS_Map*>(ds);
            // There is no size test as in the other cases; the null check on the entry takes its
            // place.
            DsMapEntry* e = map->EntryAt(position);
            return e && Replace(&e->value, value);
        }
        case 2: {
            auto* stack = static_cast<CDS_Stack*>(ds);
            if (position >= stack->Size()) return false;
            // Mirrors the page writer's order: in a stack of five, position 0 changes slot 4. Slot
            // gives a const pointer, and the cast allows the cell to be changed in place.
            return Replace(const_cast<RValue*>(stack->Slot(stack->Size() - 1 - position)), value);
        }
        case 3: {
            auto* queue = static_cast<CDS_Queue*>(ds);
            if (position >= queue->Size()) return false;
            return Replace(const_cast<RValue*>(queue->Slot(queue->HeadIndex() + position)), value);
        }
        case 4: {
            auto* pq = static_cast<CDS_Priority*>(ds);
            if (position >= pq->Size()) return false;
            pq->ReplaceValueAt(position, value);
            return true;
        }
        case 5: {
            auto* grid = static_cast<CDS_Grid*>(ds);
            if (position >= grid->Width() || row < 0 || row >= grid->Height()) return false;
            grid->SetCell(position, row, value);
            return true;
        }
        default:
            return false;
    }
}

uint32_t Debug_MemoryInUse() {
    const int64_t bytes = MemoryManager::BytesInUse();
    // A negative total is sent as 0, as the cast would turn -1 into 4294967295.
    return bytes > 0 ? uint32_t(bytes) : 0;
}

// The short record, without code position, locals or call stack. Flag 8 asks for the globals and
// flag 1 for the room's instances; the container counts are always sent.
void VMDebug_WriteRunningState(DebugWriter& w, int32_t flags) {
    VMDebug_WriteGlobals(w, (flags & 8) != 0);
    VMDebug_WriteDsCounts(w);
    VMDebug_WriteRoomInstances(w, (flags & 1) != 0);
}

// Flags choose the costly parts: 1 room instances, 2 graphics state, 4 surfaces, 8 globals, 16
// locals, 32 the full record of self, 64 the call stack. Console output, container counts and
// error text are sent regardless.
void VMDebug_WriteStopState(DebugWriter& w, int32_t flags) {
    const VMExecContext* context = g_VMCurrentContext;
    if (context && context->code) {
        w.U64(Debug_CodeHandle(context->code));
        w.U32(uint32_t(context->instructionOffset));
        w.U32(context->self ? uint32_t(context->self->i_id) : 0);
        w.U32(context->other ? uint32_t(context->other->i_id) : 0);
        WriteLocals(w, context, (flags & 16) != 0);
        if ((flags & 32) && context->self) {
            w.U32(1);
            // The record has no length of its own, so the 1 or 0 before it tells the reader
            // whether to expect it.
            VMDebug_WriteInstance(w, context->self);
        } else {
            w.U32(0);
        }
        VMDebug_WriteCallStack(w, context, (flags & 64) != 0);
    } else {
        // With no code running, an all-ones handle replaces the code handle, and everything up to
        // the call stack is left out. The reader has to go straight on to the globals.
        w.U64(~uint64_t(0));
    }
    VMDebug_WriteGlobals(w, (flags & 8) != 0);
    w.String(Debug_TakeOutput());
    VMDebug_WriteDsCounts(w);
    VMDebug_WriteRoomInstances(w, (flags & 1) != 0);
    VMDebug_WriteGraphicsState(w, (flags & 2) != 0);
    Debug_WriteSurfaceList(w, (flags & 4) != 0);
    w.String(Debug_TakeErrorText());
}
