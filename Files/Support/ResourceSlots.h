// ResourceSlots<T>: the slots of a resource table: one owned T per index
// (null for an empty slot) with a parallel owned name. The table only grows:
// an emptied slot keeps its index, which is never handed out again.
#pragma once

#include <cstdio>
#include <cstdint>
#include <cstring>

#include "Files/Code/Code.h"
#include "Platform/MemoryManager.h"

template <typename T>
struct ResourceSlots {
    int32_t count = 0;
    T** items = nullptr;
    char** names = nullptr;

    bool InRange(int32_t index) const { return index >= 0 && index < count; }
    bool Exists(int32_t index) const { return InRange(index) && items[index] != nullptr; }
    T* Data(int32_t index) const { return InRange(index) ? items[index] : nullptr; }

    const char* Name(int32_t index) const {
        if (!Exists(index) || names[index] == nullptr) return "<undefined>";
        return names[index];
    }

    // The first filled slot with that name; -1 for none.
    int32_t Find(const char* name) const {
        if (name == nullptr) return -1;
        for (int32_t i = 0; i < count; ++i)
            if (items[i] && names[i] && std::strcmp(names[i], name) == 0) return i;
        return -1;
    }

    // Grows the table to newCount slots; the new ones are empty.
    void Grow(int32_t newCount) {
        if (newCount <= count) return;
        items = static_cast<T**>(MEM_REALLOC(items, sizeof(T*) * size_t(newCount)));
        names = static_cast<char**>(MEM_REALLOC(names, sizeof(char*) * size_t(newCount)));
        for (int32_t i = count; i < newCount; ++i) {
            items[i] = nullptr;
            names[i] = nullptr;
        }
        count = newCount;
    }

    // Replaces the name of a slot with a copy of text.
    void SetName(int32_t index, const char* text) {
        MEM_FREE(names[index]);
        names[index] = VM_StrDup(text);
    }

    // Appends item named prefix and its index ("__newpath3"); returns the index.
    int32_t Append(T* item, const char* prefix) {
        int32_t index = count;
        Grow(index + 1);
        char name[48];
        std::snprintf(name, sizeof name, "%s%d", prefix, int(index));
        names[index] = VM_StrDup(name);
        items[index] = item;
        return index;
    }

    // Takes back the last slot appended (an addition that failed), so that
    // the next addition gets its index again.
    void DropLast() {
        if (count <= 0) return;
        Empty(count - 1);
        --count;
    }

    // Deletes the item and the name of a slot and leaves it empty.
    void Empty(int32_t index) {
        MEM_DELETE(items[index]);
        MEM_FREE(names[index]);
        items[index] = nullptr;
        names[index] = nullptr;
    }

    // Deletes every item and name, then the slots themselves.
    void FreeAll() {
        for (int32_t i = 0; i < count; ++i) Empty(i);
        MEM_FREE(items);
        MEM_FREE(names);
        items = nullptr;
        names = nullptr;
        count = 0;
    }
};
