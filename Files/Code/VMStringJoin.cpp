#include "Files/Code/VMStringJoin.h"

#include <cstring>

#include "Files/Code/RefStringAdopt.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMBreakpoints.h"
#include "Files/Code/VMVariables.h"
#include "Platform/MemoryManager.h"

namespace {

// Longer results than this are refused: a count from the game's code must
// not ask the memory manager for more than a string can hold.
constexpr size_t kMaxStringBytes = size_t(1) << 30;

// A string's length, from its record when the record's text agrees.
size_t TextLength(const RefString* s) {
    if (!s || !s->text) return 0;
    if (s->length >= 0 && s->text[s->length] == '\0' && (s->length == 0 || s->text[s->length - 1] != '\0')) {
        return static_cast<size_t>(s->length);
    }
    return strlen(s->text);
}

// Whether a's text may take b's at its end: nothing but the add holds a, or
// only the variable that the instruction at next stores the sum into.
bool GrowsInPlace(const RefString* a, const RefString* b, const VMExecContext* context, const uint8_t* next) {
    if (a == nullptr || a == b || a->text == nullptr || TextLength(a) != size_t(a->length)) return false;
    if (a->count == 1) return true;
    if (a->count != 2 || context == nullptr || g_VMStep.mode >= 0) return false;
    const RValue* cell = VM_PlainStoreCell(next, context);
    return cell != nullptr && cell->Kind() == VALUE_STRING && cell->val.str == a;
}

// The text block grows by doubling; a text that follows its record in the
// record's own block moves into a block of its own first.
void Append(RefString* a, const char* more, size_t n) {
    const size_t length = size_t(a->length), total = length + n;
    if (a->text == reinterpret_cast<char*>(a + 1)) {
        char* block = static_cast<char*>(MEM_ALLOC(total + 1 > 2 * (length + 1) ? total + 1 : 2 * (length + 1)));
        std::memcpy(block, a->text, length);
        a->text = block;
    } else if (MemoryManager::BlockSize(a->text) < total + 1) {
        a->text = static_cast<char*>(MemoryManager::ReAllocGeometric(a->text, total + 1, __FILE__, __LINE__));
    }
    if (n) std::memcpy(a->text + length, more, n);
    a->text[total] = '\0';
    a->length = static_cast<int32_t>(total);
}

}  // namespace

RefString* VM_JoinStrings(RefString* a, const RefString* b, const VMExecContext* context, const uint8_t* next) {
    size_t na = TextLength(a), nb = TextLength(b);
    if (na + nb >= kMaxStringBytes) return nullptr;
    if (GrowsInPlace(a, b, context, next)) {
        Append(a, b ? b->text : nullptr, nb);
        return RefString_AddRef(a);
    }
    RefString* r = RefString_NewOfLength(static_cast<int32_t>(na + nb));
    if (na) std::memcpy(r->text, a->text, na);
    if (nb) std::memcpy(r->text + na, b->text, nb);
    return r;
}
