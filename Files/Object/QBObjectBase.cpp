#include "Files/Object/QBObjectBase.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "Files/Code/VM.h"
#include "Files/Object/Instance.h"
#include "Files/Object/InstanceSlab.h"
#include "Files/Variable/VariableAccess.h"
#include "Files/Variable/VariableList.h"
#include "Files/Variable/VariableNames.h"
#include "Platform/MemoryManager.h"

SlotTable g_ObjectSlotTable = {
    // 128 empty entries before anything runs.
    static_cast<QBObjectBase**>(MEM_ALLOC_CLEAR(sizeof(QBObjectBase*) * 128)), 128, 0, 0};
int32_t g_GCMarkGeneration = 0;

namespace {

QBObjectBase* g_ObjectPool = nullptr;
int32_t g_ObjectPoolCount = 0;

void SetKinds(RValue* cells, int32_t n, uint32_t kind) {
    for (int32_t i = 0; i < n; ++i) cells[i].kind = kind;
}

// Blocks of one size built in slots of shared slabs: a slot costs its size
// and no heap block's header besides, which for the runtime's small objects
// is a good part of what they hold. Freed slots are taken again; a slab
// goes back to the heap only once every slot of it is free again (checked
// when the object pool is drained, at game end).
class FixedSlabs {
public:
    explicit FixedSlabs(size_t size) : m_size(size) {}

    // Freed slots first, then the newest slab's untouched ones in turn:
    // a slab's memory is first written by whoever takes its slots, its
    // pages made a span ahead of them.
    void* Take() {
        if (FreeSlot* slot = m_free) {
            m_free = slot->next;
            return slot;
        }
        if (m_fresh == m_freshEnd) Grow();
        if (m_fresh >= m_madePages) {
            m_madePages = std::min(m_fresh + MemoryManager::kMakePagesSpan, m_freshEnd);
            MemoryManager::MakePages(m_fresh, size_t(m_madePages - m_fresh));
        }
        void* slot = m_fresh;
        m_fresh += m_size;
        return slot;
    }
    void Give(void* p) {
        auto* slot = static_cast<FreeSlot*>(p);
        slot->next = m_free;
        m_free = slot;
    }
    bool Holds(const void* p) const { return SlabOf(p) >= 0; }
    size_t Size() const { return m_size; }

    void FreeEmpty() {
        if (m_slabs.empty()) return;
        // Untouched slots count as free ones.
        for (; m_fresh < m_freshEnd; m_fresh += m_size) Give(m_fresh);
        std::vector<int64_t> free(m_slabs.size(), 0);
        for (FreeSlot* s = m_free; s; s = s->next) ++free[size_t(SlabOf(s))];
        FreeSlot* kept = nullptr;
        for (FreeSlot* s = m_free; s;) {
            FreeSlot* next = s->next;
            const size_t k = size_t(SlabOf(s));
            if (free[k] != m_slabs[k]->count) {
                s->next = kept;
                kept = s;
            }
            s = next;
        }
        m_free = kept;
        std::vector<Slab*> left;
        for (size_t k = 0; k < m_slabs.size(); ++k) {
            if (free[k] == m_slabs[k]->count) {
                m_made -= m_slabs[k]->count;
                MEM_FREE(m_slabs[k]);
            } else {
                left.push_back(m_slabs[k]);
            }
        }
        m_slabs.swap(left);
        if (m_slabs.empty()) std::vector<Slab*>().swap(m_slabs);
    }

private:
    struct Slab {
        int64_t count;
        int64_t reserved;  // slots start 16 bytes in
        unsigned char* Slots() { return reinterpret_cast<unsigned char*>(this + 1); }
    };
    struct FreeSlot {
        FreeSlot* next;
    };
    static constexpr int64_t kFirstSlab = 64;

    void Grow() {
        // Slabs grow with what the game holds, the largest on large pages (a
        // million objects made faulted in 4 KB at a time).
        const int64_t n =
            std::clamp(m_made / 2, kFirstSlab, int64_t((MemoryManager::kLargestSlab + m_size - 1) / m_size));
        const size_t bytes = sizeof(Slab) + m_size * size_t(n);
        auto* slab = static_cast<Slab*>(MEM_ALLOC(bytes));
        MemoryManager::AdviseLargePages(slab, bytes);
        slab->count = n;
        m_slabs.insert(std::upper_bound(m_slabs.begin(), m_slabs.end(), slab), slab);
        m_made += n;
        m_fresh = slab->Slots();
        m_freshEnd = m_fresh + m_size * size_t(n);
        m_madePages = m_fresh;
    }
    // The slab a slot lies in, or -1.
    int64_t SlabOf(const void* p) const {
        auto it = std::upper_bound(m_slabs.begin(), m_slabs.end(), p,
                                   [](const void* q, Slab* slab) { return q < static_cast<const void*>(slab); });
        if (it == m_slabs.begin()) return -1;
        Slab* slab = *--it;
        const auto* at = static_cast<const unsigned char*>(p);
        return at >= slab->Slots() && at < slab->Slots() + m_size * size_t(slab->count) ? it - m_slabs.begin() : -1;
    }

    size_t m_size;
    FreeSlot* m_free = nullptr;
    unsigned char* m_fresh = nullptr;  // the newest slab's slots never taken
    unsigned char* m_freshEnd = nullptr;
    unsigned char* m_madePages = nullptr;  // the fresh slots' pages are made up to here
    std::vector<Slab*> m_slabs;  // by address
    int64_t m_made = 0;
};

// The slab sets below are made once and never destroyed: objects that
// other files' statics hold (instances, layers) are destroyed at exit after
// this file's statics would be, and give their cells back here then.
//
// The objects QBObjectBase_Alloc makes (the runtime's objects, locals
// objects), and the two cells of the runtime's own objects. Cells from
// here never grow: an object gives them back when it is pooled, so that
// whoever takes it again gets cells of the manager's, which may.
FixedSlabs& g_ObjectSlots = *new FixedSlabs((sizeof(QBObjectBase) + alignof(QBObjectBase) - 1) /
                                            alignof(QBObjectBase) * alignof(QBObjectBase));
// Blocks of 1 to kSlabCellLimit cells, one slab set a size: the two cells
// of the runtime's own objects and the elements of small arrays.
std::array<FixedSlabs, kSlabCellLimit>& g_CellBlocks = *new std::array<FixedSlabs, kSlabCellLimit>{
    FixedSlabs(1 * sizeof(RValue)), FixedSlabs(2 * sizeof(RValue)), FixedSlabs(3 * sizeof(RValue)),
    FixedSlabs(4 * sizeof(RValue)), FixedSlabs(5 * sizeof(RValue)), FixedSlabs(6 * sizeof(RValue)),
    FixedSlabs(7 * sizeof(RValue)), FixedSlabs(8 * sizeof(RValue)),
};
static_assert(kSlabCellLimit == 8, "one slab set for each size up to the limit");
FixedSlabs& g_CellPairs = g_CellBlocks[1];
// Records of classes derived from QBObjectBase that a game makes by the
// hundred thousand (the object runtime's element storages), by size.
std::vector<FixedSlabs>& DerivedSlots() {
    static std::vector<FixedSlabs>& slabs = *[] {
        auto* made = new std::vector<FixedSlabs>;
        made->reserve(4);  // never moved once in use
        return made;
    }();
    return slabs;
}

void FreeCells(QBObjectBase* object) {
    if (g_CellPairs.Holds(object->cells)) g_CellPairs.Give(object->cells);
    else MEM_FREE(object->cells);
    object->cells = nullptr;
    object->count = object->capacity = 0;
}

// Objects are built in slab slots or manager blocks (a derived object's
// block starts at its most-derived address); instances may sit in the
// instance slabs instead.
void DeleteObject(QBObjectBase* object) {
    if (object->objectKind == OBJECT_KIND_INSTANCE) {
        InstanceSlab_Delete(static_cast<CInstance*>(object));
        return;
    }
    void* block = dynamic_cast<void*>(object);
    object->~QBObjectBase();
    if (block == static_cast<void*>(object) && g_ObjectSlots.Holds(block)) {
        g_ObjectSlots.Give(block);
        return;
    }
    for (FixedSlabs& slabs : DerivedSlots())
        if (slabs.Holds(block)) {
            slabs.Give(block);
            return;
        }
    MEM_FREE(block);
}

void MarkValue(const RValue& v, char* markBytes, int32_t length) {
    uint32_t kind = v.Kind();
    if ((kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) && v.val.obj) v.val.obj->Mark(markBytes, length);
}

}  // namespace

QBObjectBase::QBObjectBase(int32_t n, uint32_t initialKind) : properties(&m_properties) {
    if (n < 1) return;
    cells = static_cast<RValue*>(MEM_ALLOC_CLEAR(sizeof(RValue) * size_t(n)));
    count = capacity = n;
    SetKinds(cells, n, initialKind);
}

QBObjectBase::~QBObjectBase() {
    for (int32_t i = 0; i < count; ++i) RValue_Free(&cells[i]);
    FreeCells(this);
    m_properties.Clear();
}

int32_t SlotTable::AddSearching(QBObjectBase* object) {
    if (count >= capacity) {
        int32_t grown = capacity * 3 / 2;
        if (grown <= capacity) grown = capacity + 1;
        entries = static_cast<QBObjectBase**>(MEM_REALLOC(entries, sizeof(QBObjectBase*) * size_t(grown)));
        capacity = grown;
    }
    for (int32_t k = 0, i = hint; k < capacity; ++k, i = (i + 1) % capacity) {
        if (entries[i]) continue;
        entries[i] = object;
        ++count;
        hint = i;
        return i;
    }
    ++count;
    return -1;
}

QBObjectBase* QBObjectBase_Alloc(int32_t n, uint32_t initialKind) {
    QBObjectBase* object = g_ObjectPool;
    if (!object) {
        object = new (g_ObjectSlots.Take()) QBObjectBase(n, initialKind);
    } else {
        g_ObjectPool = object->poolLink;
        object->poolLink = nullptr;
        --g_ObjectPoolCount;
        if (n < 0) n = 0;
        if (object->capacity < n) {
            object->cells = static_cast<RValue*>(MEM_REALLOC(object->cells, sizeof(RValue) * size_t(n)));
            object->capacity = n;
        }
        object->count = n;
        if (initialKind != VALUE_UNDEFINED) SetKinds(object->cells, n, initialKind);
    }
    object->slotIndex = g_ObjectSlotTable.Add(object);
    return object;
}

void QBObjectBase_Free(QBObjectBase* object) {
    if (!object) return;
    g_ObjectSlotTable.Remove(object->slotIndex);
    object->slotIndex = -1;
    if (object->objectKind != OBJECT_KIND_PLAIN) {
        DeleteObject(object);
        return;
    }
    // Every cell the object ever had is released: a reuse with a smaller
    // count must not hide a reference in the cells beyond it.
    for (int32_t i = 0; i < object->capacity; ++i) RValue_Free(&object->cells[i]);
    if (g_CellPairs.Holds(object->cells)) FreeCells(object);
    if (object->properties->Count() > 0) object->properties->Clear();
    object->properties->PutSlotNamesFirst(false);
    object->ForgetInternals();
    object->outerScope = nullptr;
    object->poolLink = g_ObjectPool;
    g_ObjectPool = object;
    ++g_ObjectPoolCount;
}

void QBObjectBase_DrainPool() {
    while (QBObjectBase* object = g_ObjectPool) {
        g_ObjectPool = object->poolLink;
        // The destructor releases count cells; a pooled object's are all undefined.
        object->count = object->capacity;
        DeleteObject(object);
    }
    g_ObjectPoolCount = 0;
    g_ObjectSlots.FreeEmpty();
    for (FixedSlabs& slabs : g_CellBlocks) slabs.FreeEmpty();
    for (FixedSlabs& slabs : DerivedSlots()) slabs.FreeEmpty();
}

RValue* QBObjectBase_TakeCells(int32_t n) {
    if (n <= 0) return nullptr;
    if (n <= kSlabCellLimit) return static_cast<RValue*>(g_CellBlocks[n - 1].Take());
    return static_cast<RValue*>(MEM_ALLOC(sizeof(RValue) * size_t(n)));
}

void QBObjectBase_GiveCells(RValue* cells, int32_t n) {
    if (!cells) return;
    if (n > 0 && n <= kSlabCellLimit) g_CellBlocks[n - 1].Give(cells);
    else MEM_FREE(cells);
}

void* QBObjectBase_TakeSlot(size_t size) {
    size = (size + alignof(QBObjectBase) - 1) / alignof(QBObjectBase) * alignof(QBObjectBase);
    std::vector<FixedSlabs>& all = DerivedSlots();
    for (FixedSlabs& slabs : all)
        if (slabs.Size() == size) return slabs.Take();
    if (all.size() == all.capacity()) return MEM_ALLOC(size);
    all.emplace_back(size);
    return all.back().Take();
}

QBObjectBase* QBObjectBase_AllocTwoCells(uint32_t initialKind) {
    QBObjectBase* object = QBObjectBase_Alloc(0, initialKind);
    if (object->capacity < 2) {
        // A new record has none to give back.
        if (object->cells) FreeCells(object);
        object->cells = static_cast<RValue*>(g_CellPairs.Take());
        std::memset(object->cells, 0, 2 * sizeof(RValue));
        object->capacity = 2;
    }
    object->count = 2;
    SetKinds(object->cells, 2, initialKind);
    return object;
}

int32_t QBObjectBase_PoolCount() { return g_ObjectPoolCount; }

void QBObjectBase::Mark(char* markBytes, int32_t length) {
    if (markGeneration >= g_GCMarkGeneration) return;
    markGeneration = g_GCMarkGeneration;
    if (slotIndex >= 0 && slotIndex < length) markBytes[slotIndex] = 1;
    for (int32_t i = 0; i < count; ++i) MarkValue(cells[i], markBytes, length);
    if ((jsHeld & kHeldPrototype) && jsPrototype) jsPrototype->Mark(markBytes, length);
    if (properties->Count() == 0) return;
    for (CVariableListNode* n = properties->First(); n; n = n->next) {
        const RValue& v = n->value;
        if (v.Kind() == VALUE_OBJECT && v.val.obj) v.val.obj->Mark(markBytes, length);
    }
}

bool QBObjectBase::IsExtensible() const {
    // The object runtime keeps "[[Extensible]]" here or as a named property.
    if (jsHeld & kHeldExtensible) return jsExtensible != 0;
    CVariableListNode* node = properties->FindByName("[[Extensible]]");
    if (!node || node->value.Kind() == VALUE_UNSET) return true;
    return RValue_ToReal(&node->value) != 0.0;
}

RValue* QBObjectBase::FindOrCreateProperty(const char* name) {
    int32_t slot = Variable_FindSlotForObject(this, name);
    // The object runtime's own objects keep their element storage in cell
    // 1: a name with that slot is a named property there.
    bool storageCell = slot == 1 && g_ObjectRuntimeMode && objectKind == OBJECT_KIND_PLAIN && this != g_GlobalObject;
    if (slot >= 0 && slot < count && !storageCell) return &cells[slot];
    CVariableListNode* node = properties->FindByName(name);
    if (!node) {
        node = CVariableList::AllocNodeByName(name);
        properties->LinkNode(node);
    }
    return &node->value;
}

RValue* QBObjectBase::PropertyForWrite(const char* name, uint32_t flags) {
    if (!IsExtensible()) return nullptr;
    RValue* cell = FindOrCreateProperty(name);
    RValue_Free(cell);
    cell->flags = flags;
    return cell;
}

void QBObjectBase::AddPropertyObject(const char* name, QBObjectBase* object, uint32_t flags) {
    if (RValue* c = PropertyForWrite(name, flags)) c->val.obj = object, c->kind = VALUE_OBJECT;
}
void QBObjectBase::AddPropertyReal(const char* name, double value, uint32_t flags) {
    if (RValue* c = PropertyForWrite(name, flags)) c->val.real = value, c->kind = VALUE_REAL;
}
void QBObjectBase::AddPropertyString(const char* name, const char* value, uint32_t flags) {
    if (RValue* c = PropertyForWrite(name, flags)) c->val.str = RefString_New(value), c->kind = VALUE_STRING;
}
void QBObjectBase::AddPropertyPointer(const char* name, void* value, uint32_t flags) {
    if (RValue* c = PropertyForWrite(name, flags)) c->val.ptr = value, c->kind = VALUE_PTR;
}
void QBObjectBase::AddPropertyValue(const char* name, const RValue* value, uint32_t flags) {
    RValue* c = PropertyForWrite(name, flags);
    if (!c) return;
    RValue_Copy(c, value);
    c->flags = flags;
}
