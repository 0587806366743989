// The base of everything a script can hold a reference to (instances, the
// interpreter's locals objects, the global-variable object, the object
// runtime's objects): value cells by variable slot plus a variable list of
// named properties. Kind-0 objects are pooled when freed so that the
// locals objects of script calls cost no heap traffic once warm.
//
// What an object of the object runtime costs: its record (88 bytes, a slot
// of a shared slab), its two cells (32 bytes, likewise), its entry in the
// slot table (8 bytes and the table's slack): 133 bytes as a game keeping
// 300,000 of them measures it. Each property is an entry of its list,
// 56 bytes and more from eight on (VariableList.h has the figures), so n
// properties cost about 133 + 56 n bytes. An array adds, once an element
// is stored, a storage object (96 bytes) and 16 bytes an element (its cells
// grow by half): an empty array 190 bytes, ten elements about 30 each.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"
#include "Files/Variable/VariableList.h"

class CInstanceBase {
public:
    CInstanceBase() = default;
    virtual ~CInstanceBase() = default;
};

enum QBObjectKind : int32_t {
    OBJECT_KIND_PLAIN = 0,     // pooled when freed
    OBJECT_KIND_INSTANCE = 1,
    OBJECT_KIND_ACCESSOR = 2,
    OBJECT_KIND_ELEMENTS = 3,  // an array's element storage (JSElementStorage)
};

// Which of the object runtime's internal properties an object holds in its
// own fields (QBObjectBase::jsHeld).
enum QBObjectHeld : uint8_t {
    kHeldPrototype = 1,
    kHeldClass = 2,
    kHeldExtensible = 4,
    kHeldGetOwnProperty = 8,
    kHeldDefineOwnProperty = 16,
    kHeldDelete = 32,
};

class QBObjectBase : public CInstanceBase {
public:
    // count cells whose kind words are initialKind; no cells below 1.
    QBObjectBase(int32_t count, uint32_t initialKind);
    ~QBObjectBase() override;
    QBObjectBase(const QBObjectBase&) = delete;
    QBObjectBase& operator=(const QBObjectBase&) = delete;

    // The cell for slot index, null outside the cells.
    RValue* Cell(int32_t index) { return index >= 0 && index < count ? &cells[index] : nullptr; }

    void Mark(char* markBytes, int32_t length);
    bool IsExtensible() const;
    // The cell of a slot named so, else the property list's node (made
    // when missing).
    RValue* FindOrCreateProperty(const char* name);

    void AddPropertyObject(const char* name, QBObjectBase* object, uint32_t flags);
    void AddPropertyReal(const char* name, double value, uint32_t flags);
    void AddPropertyString(const char* name, const char* value, uint32_t flags);
    void AddPropertyPointer(const char* name, void* value, uint32_t flags);
    void AddPropertyValue(const char* name, const RValue* value, uint32_t flags);

    RValue* cells = nullptr;
    // A pooled object has no scope (the pools clear it before they link
    // one) and a live one is in no pool: one field serves both.
    union {
        QBObjectBase* outerScope = nullptr;  // the next object outwards on the scope chain, while live
        QBObjectBase* poolLink;              // the next object of its pool, while pooled
    };
    int32_t count = 0;
    int32_t capacity = 0;
    CVariableList* properties;  // the object's own list below: one block per object fewer
    int32_t markGeneration = 0;
    int32_t slotIndex = -1;
    int32_t objectKind = OBJECT_KIND_PLAIN;
    // The object runtime's six commonest internal properties ("[[Prototype]]",
    // "[[Class]]", "[[Extensible]]" and the three routines every object has),
    // held here rather than as entries of the list: which are held (one bit
    // each, JSObject.cpp), the class as an index of the runtime's class
    // names, the routines as an index of its routine sets, and the prototype.
    uint8_t jsHeld = 0;
    uint8_t jsClass = 0;
    uint8_t jsRoutines = 0;
    uint8_t jsExtensible = 0;
    QBObjectBase* jsPrototype = nullptr;

    // Back to a new object's state: no cells' values, no properties, none of the above.
    void ForgetInternals() {
        jsHeld = jsClass = jsRoutines = jsExtensible = 0;
        jsPrototype = nullptr;
    }

private:
    CVariableList m_properties;
    // The property's cell with its old value released, or null when the
    // object takes no new properties.
    RValue* PropertyForWrite(const char* name, uint32_t flags);
};

// Every registered object by slot; the slot is also its mark-byte index.
struct SlotTable {
    QBObjectBase** entries;
    int32_t capacity;
    int32_t count;
    int32_t hint;

    // The slot last freed is taken at once when it is still free (a locals
    // object per script call comes and goes there).
    int32_t Add(QBObjectBase* object) {
        if (count < capacity && hint >= 0 && hint < capacity && !entries[hint]) {
            entries[hint] = object;
            ++count;
            return hint;
        }
        return AddSearching(object);
    }
    void Remove(int32_t slot) {
        if (slot < 0 || slot >= capacity) return;
        entries[slot] = nullptr;
        --count;
        hint = slot;
    }

private:
    int32_t AddSearching(QBObjectBase* object);
};
extern SlotTable g_ObjectSlotTable;
extern int32_t g_GCMarkGeneration;

// From the pool when it has one, else new; registered in the slot table.
QBObjectBase* QBObjectBase_Alloc(int32_t count, uint32_t initialKind);
// The same with two cells that never grow (the object runtime's own
// objects): they cost a slot of a shared slab.
QBObjectBase* QBObjectBase_AllocTwoCells(uint32_t initialKind);
// Blocks of n cells, their values not set: up to kSlabCellLimit a slot of shared slabs
// (no heap block's header: for the elements of small arrays, a game's
// commonest), else a manager block. A block goes back with the n it was
// taken with.
constexpr int32_t kSlabCellLimit = 8;
RValue* QBObjectBase_TakeCells(int32_t n);
void QBObjectBase_GiveCells(RValue* cells, int32_t n);
// Room for a record of a class derived from QBObjectBase of that size (the
// object runtime's element storages), a slot of shared slabs: no heap
// block's header. Deleting the record gives the slot back.
void* QBObjectBase_TakeSlot(size_t size);
// Unregisters; kind 0 goes back to the pool (cells undefined, properties
// cleared), any other kind is deleted.
void QBObjectBase_Free(QBObjectBase* object);
void QBObjectBase_DrainPool();
int32_t QBObjectBase_PoolCount();
