// The addresses a script may hold as pointer values. Numbers and texts that
// scripts turn into pointers (ptr()) are checked against this table, so a
// script can only name an address the runtime handed out; it can never
// forge one. Code that hands a pointer to scripts registers it here and
// removes it when the pointee goes away. Main thread only.
#pragma once

#include <cstdint>

void PointerTable_Add(const void* address);
void PointerTable_Remove(const void* address);
bool PointerTable_Contains(const void* address);
