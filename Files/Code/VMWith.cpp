// The with-statement's two instructions and the target lists they keep.
#include "Files/Code/VMWith.h"

#include <cstddef>

#include "Files/Code/ScriptError.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMHandlers.h"
#include "Files/Code/VMInstructions.h"
#include "Files/Code/VMStack.h"
#include "Files/Code/VMWithTargets.h"
#include "Files/Object/Instance.h"
#include "Platform/MemoryManager.h"

namespace {

// Three or more targets: null, then the first to the second-to-last target.
// The lists of every running statement are chained, so that a run that ends
// at once can give its lists back.
struct WithList {
    WithList* next;
    const VMExecContext* owner;
    int32_t count;
};
CInstance** Items(WithList* list) { return reinterpret_cast<CInstance**>(list + 1); }

WithList* g_LiveLists = nullptr;

enum WithForm : int64_t {
    FORM_LIST = -1,     // cursor walks the list down to its null entry
    FORM_SINGLE = 0,    // the block runs for self as it is
    FORM_PENDING = 1,   // one more target waits in pending
};

struct WithRecord {
    int64_t form;
    CInstance* pending;
    WithList* list;
    int64_t cursor;
    CInstance* savedOther;
    CInstance* savedSelf;
};
static_assert(sizeof(WithRecord) == VM_WITH_RECORD_SIZE, "the verifier sizes the record by this constant");

WithList* NewList(const VMExecContext* owner, const WithTargets& targets) {
    int32_t n = targets.Count();
    WithList* list = static_cast<WithList*>(MEM_ALLOC(sizeof(WithList) + sizeof(CInstance*) * size_t(n)));
    list->owner = owner;
    list->count = n;
    CInstance** items = Items(list);
    items[0] = nullptr;
    for (int32_t i = 0; i + 1 < n; ++i) items[i + 1] = targets.Get(i);
    list->next = g_LiveLists;
    g_LiveLists = list;
    return list;
}

void FreeList(WithList* list) {
    // Statements nest, so the list is nearly always the newest.
    for (WithList** link = &g_LiveLists; *link; link = &(*link)->next) {
        if (*link != list) continue;
        *link = list->next;
        MEM_FREE(list);
        return;
    }
}

int32_t BranchTarget(uint32_t word, const VMExecContext* context) {
    return context->instructionOffset + 4 * VM_BRANCH_OFFSET(word);
}

}  // namespace

uint8_t* DoPushEnv(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* context) {
    CInstance* self = context->self;
    CInstance* other = context->other;
    WithTargets targets;
    if (word & VM_WITH_OBJECT_FORM) {
        RValue value = VM_Read<RValue>(sp);
        sp += 16;
        if (value.Kind() != VALUE_OBJECT || !targets.GatherObject(value.val.obj)) VM_Error(context, "FOo");
        RValue_Free(&value);
    } else {
        int32_t specifier = VM_Read<int32_t>(sp);
        sp += 4;
        if (specifier == INSTANCE_LOCAL) VM_Error(context, "Cannot use local in with statement");
        else if (specifier == INSTANCE_GLOBAL) VM_Error(context, "Cannot use global in with statement");
        else targets.GatherSpecifier(specifier, self, other);
    }

    WithRecord record = {FORM_SINGLE, nullptr, nullptr, 0, other, self};
    sp -= VM_WITH_RECORD_SIZE;
    int32_t n = targets.Count();
    if (n == 0) {
        // Nothing to run for: straight to the popenv, which restores and pops.
        VM_Write(sp, record);
        context->pc = BranchTarget(word, context);
        return sp;
    }
    // Exactly two run in the order gathered; three or more from the last
    // gathered to the first.
    if (n == 2) {
        record.form = FORM_PENDING;
        record.pending = targets.Get(1);
    } else if (n > 2) {
        record.form = FORM_LIST;
        record.list = NewList(context, targets);
        record.cursor = n;
    }
    VM_Write(sp, record);
    context->other = self;
    context->self = n == 2 ? targets.Get(0) : targets.Get(n - 1);
    return sp;
}

uint8_t* DoPopEnv(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* context) {
    WithRecord record = VM_Read<WithRecord>(sp);
    if (!VM_WithIsExitForm(word)) {
        CInstance* next = nullptr;
        if (record.form == FORM_LIST && record.cursor > 0 && record.cursor <= record.list->count) {
            next = Items(record.list)[--record.cursor];
        } else if (record.form == FORM_PENDING) {
            next = record.pending;
            record.form = FORM_SINGLE;
            record.pending = nullptr;
        }
        if (next) {
            VM_Write(sp, record);
            context->self = next;
            context->pc = BranchTarget(word, context);
            return sp;
        }
    }
    if (record.form == FORM_LIST) FreeList(record.list);
    context->self = record.savedSelf;
    context->other = record.savedOther;
    return sp + VM_WITH_RECORD_SIZE;
}

uint8_t* VM_WithDiscard(uint8_t* at) {
    WithRecord record = VM_Read<WithRecord>(at);
    if (record.form == FORM_LIST) FreeList(record.list);
    return at + VM_WITH_RECORD_SIZE;
}

void VM_WithReleaseRun(const VMExecContext* context) {
    for (WithList** link = &g_LiveLists; *link;) {
        WithList* list = *link;
        if (list->owner != context) {
            link = &list->next;
            continue;
        }
        *link = list->next;
        MEM_FREE(list);
    }
}

int32_t VM_WithLiveLists() {
    int32_t n = 0;
    for (const WithList* list = g_LiveLists; list; list = list->next) ++n;
    return n;
}
