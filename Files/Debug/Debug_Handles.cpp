#include "Files/Debug/Debug_Handles.h"

#include <cstring>
#include <unordered_set>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMGarbage.h"
#include "Files/Code/VMInstructions.h"
#include "Files/Object/QBObjectBase.h"
#include "Files/Variable/VariableAccess.h"
#include "Files/Variable/VariableList.h"

namespace {

// The top byte tells the kinds apart; no handle is ever 0 (the null value).
constexpr uint64_t kValueTag = uint64_t(0xD0) << 56;
constexpr uint64_t kObjectTag = uint64_t(0xD1) << 56;
constexpr uint64_t kTagMask = uint64_t(0xFF) << 56;

uint64_t Mix(const void* p) {
    uint64_t x = uint64_t(reinterpret_cast<uintptr_t>(p));
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    return x;
}

uint64_t ArrayHandle(const RefArray* array) { return kValueTag | (Mix(array) & ~kTagMask); }

// Which object held the slot: a slot freed and given to another object
// does not answer for the old handle.
uint32_t ObjectCheck(const QBObjectBase* object) { return uint32_t(Mix(object)) & 0x00FFFFFFu; }

// A breadth-first walk over every value the game holds, stopping at the
// array wanted. Arrays are visited once each, so shared rows and arrays
// that hold themselves end.
struct ArraySearch {
    explicit ArraySearch(uint64_t handle) : wanted(handle) {}
    uint64_t wanted;
    const RefArray* found = nullptr;
    std::vector<const RefArray*> pending;
    std::unordered_set<const RefArray*> seen;

    void Visit(const RValue* v) {
        if (found || !v || v->Kind() != VALUE_ARRAY || !v->val.arr) return;
        const RefArray* a = v->val.arr;
        if (!seen.insert(a).second) return;
        if (ArrayHandle(a) == wanted) found = a;
        else pending.push_back(a);
    }
    void VisitObject(const QBObjectBase* o) {
        if (!o) return;
        for (int32_t i = 0; i < o->count && !found; ++i) Visit(&o->cells[i]);
        if (!o->properties || o->properties->Count() == 0) return;
        for (CVariableListNode* n = o->properties->First(); n && !found; n = n->next) Visit(&n->value);
    }
    void VisitArguments(const RValue* arguments, int32_t count) {
        for (int32_t k = 0; arguments && k < count && !found; ++k) Visit(&arguments[k]);
    }
    void Drain() {
        while (!found && !pending.empty()) {
            const RefArray* a = pending.back();
            pending.pop_back();
            for (int32_t r = 0; r < a->rowCount && !found; ++r)
                for (int32_t c = 0; c < a->rows[r].length && !found; ++c) Visit(&a->rows[r].items[c]);
        }
    }
};

}  // namespace

uint64_t Debug_CodeHandle(const CCode* code) { return code ? (uint64_t(uint32_t(code->codeIndex)) + 1) << 32 : 0; }

bool Debug_ResolveInstruction(uint64_t handle, CCode** out, int32_t* offset) {
    const uint64_t index = (handle >> 32) - 1;
    const uint64_t at = handle & 0xFFFFFFFFu;
    for (CCode* code = g_CodeList; code; code = code->next) {
        if (uint64_t(uint32_t(code->codeIndex)) != index || !code->bytecode || !code->bytecode->data) continue;
        // Only an instruction's first word may become a break word: an
        // operand swapped for one would change what the code does.
        const VMBuffer* b = code->bytecode;
        for (int64_t pc = code->startOffset; pc + 4 <= b->size;) {
            if (uint64_t(pc) == at) {
                *out = code;
                *offset = int32_t(pc);
                return true;
            }
            if (uint64_t(pc) > at) break;
            uint32_t word;
            std::memcpy(&word, b->data + pc, 4);
            const int32_t size = VM_InstructionSize(word);
            if (size <= 0) break;
            pc += size;
        }
        return false;
    }
    return false;
}

uint64_t Debug_ValueHandle(const RValue* value) {
    if (value->Kind() == VALUE_OBJECT && value->val.obj && value->val.obj->slotIndex >= 0) {
        const QBObjectBase* o = value->val.obj;
        return kObjectTag | (uint64_t(ObjectCheck(o)) << 32) | uint32_t(o->slotIndex);
    }
    if (value->Kind() == VALUE_ARRAY && value->val.arr) return ArrayHandle(value->val.arr);
    return kValueTag | (Mix(value->val.ptr) & ~kTagMask);
}

QBObjectBase* Debug_ResolveObject(uint64_t handle) {
    if ((handle & kTagMask) != kObjectTag) return nullptr;
    const uint32_t slot = uint32_t(handle);
    if (slot >= uint32_t(g_ObjectSlotTable.capacity) || !g_ObjectSlotTable.entries) return nullptr;
    QBObjectBase* o = g_ObjectSlotTable.entries[slot];
    return o && ObjectCheck(o) == uint32_t(handle >> 32 & 0x00FFFFFFu) ? o : nullptr;
}

const RefArray* Debug_ResolveArray(uint64_t handle) {
    if ((handle & kTagMask) != kValueTag) return nullptr;
    ArraySearch search(handle);
    search.VisitObject(g_GlobalObject);
    for (int32_t i = 0; i < g_ObjectSlotTable.capacity && g_ObjectSlotTable.entries && !search.found; ++i)
        search.VisitObject(g_ObjectSlotTable.entries[i]);
    // The running script's arguments, then every frame of every run: the
    // arguments above it (those of the code running at its depth), the
    // callers' arguments and locals, and in each run's entry frame the
    // arguments of the run it interrupted; and the arguments of the builtin
    // a run is inside (the one that started the run above it), which a
    // started script may have let go of.
    search.VisitArguments(g_ScriptArguments, g_ScriptArgCount);
    for (const VMExecContext* c = g_VMCurrentContext; c && !search.found; c = c->outer) {
        search.VisitObject(c->locals);
        int32_t builtinArgCount = 0;
        const RValue* builtinArguments = VM_BuiltinArguments(c, &builtinArgCount);
        search.VisitArguments(builtinArguments, builtinArgCount);
        const uint8_t* end = c->stackBlock ? c->stackBlock + c->stackSize : nullptr;
        for (const VMCallFrame* f = end ? c->frame : nullptr; f && !search.found;) {
            const uint8_t* own = reinterpret_cast<const uint8_t*>(f + 1);
            const uint8_t* ownEnd = f->argumentsEnd;
            if (own < ownEnd && ownEnd <= end)
                search.VisitArguments(reinterpret_cast<const RValue*>(own), int32_t((ownEnd - own) / 16));
            search.VisitArguments(f->callerArguments, f->callerArgCount);
            if (!f->callerCode) break;
            search.VisitObject(f->callerLocals);
            f = f->callerFrame;
        }
    }
    VM_ForEachContainerValue([](const RValue* v, void* s) { static_cast<ArraySearch*>(s)->Visit(v); }, &search);
    search.Drain();
    return search.found;
}
