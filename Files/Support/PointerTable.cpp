/*
 * Keeps addresses as integers in one hash set built on first use, so adding twice counts once;
 * null is never stored, so looking it up gives false.
 */
#include "Files/Support/PointerTable.h"

#include <unordered_set>

namespace {

std::unordered_set<uintptr_t>& Table() {
    static std::unordered_set<uintptr_t> table;
    return table;
}

}  // namespace

void PointerTable_Add(const void* address) {
    if (address != nullptr) Table().insert(reinterpret_cast<uintptr_t>(address));
}

void PointerTable_Remove(const void* address) { Table().erase(reinterpret_cast<uintptr_t>(address)); }

bool PointerTable_Contains(const void* address) {
    return Table().count(reinterpret_cast<uintptr_t>(address)) != 0;
}
