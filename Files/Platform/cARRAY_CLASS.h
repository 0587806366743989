// cARRAY_CLASS<T>: a growable array of owned objects (null slots allowed).
// Elements are made with MEM_NEW; emptying the array deletes them
// (destructor, then release to the memory manager). Not locked.
#pragma once

#include <cstdint>

#include "Platform/MemoryManager.h"
#include "Files/Platform/cARRAY_SLOTS.h"

struct cARRAY_DeleteObject {
    template <typename T>
    static void Free(T* p) {
        MemoryManager_Delete(p);
    }
};

// An owner that deletes an element itself first takes it out with Detach or
// Forget, so that emptying cannot delete it again.
template <typename T>
class cARRAY_CLASS : public cARRAY_SLOTS<T, cARRAY_DeleteObject> {
public:
    // Takes the element out of its slot without deleting it; the caller owns it.
    T* Detach(int32_t index) {
        T* p = this->Get(index);
        if (p != nullptr) this->m_items[index] = nullptr;
        return p;
    }

    // Clears every slot that holds p, without deleting it: for an owner that
    // deletes the element itself.
    void Forget(const T* p) {
        if (p == nullptr) return;
        for (int32_t i = 0; i < this->m_length; ++i) {
            if (this->m_items[i] == p) this->m_items[i] = nullptr;
        }
    }

    // Deletes the element at index (once, whatever other slots hold it) and clears its slot.
    void Delete(int32_t index) {
        T* p = this->Get(index);
        if (p == nullptr) return;
        Forget(p);
        MemoryManager_Delete(p);
    }
};
