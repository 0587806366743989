// SLinkedList<T>: a doubly linked list of T*, appended at the tail.
// Not locked: main thread only.
#pragma once

#include <cstdint>
#include <type_traits>

#include "Platform/MemoryManager.h"

template <typename T>
class SLinkedList {
public:
    struct Node {
        Node* next;
        Node* prev;
        T* item;
    };

    // How Clear disposes of the items.
    enum ClearMode : int {
        kKeepItems = 0,
        kDeleteItems = 1,  // each item's deleting destructor (delete)
        kFreeItems = 2     // each item released as a manager block
    };

    SLinkedList() = default;
    ~SLinkedList() { Clear(kKeepItems); }
    SLinkedList(const SLinkedList&) = delete;
    SLinkedList& operator=(const SLinkedList&) = delete;

    Node* Add(T* item) {
        Node* node = static_cast<Node*>(MemoryManager::Alloc(sizeof(Node), __FILE__, __LINE__, false));
        node->next = nullptr;
        node->prev = m_tail;
        node->item = item;
        if (m_tail != nullptr) m_tail->next = node; else m_head = node;
        m_tail = node;
        ++m_count;
        return node;
    }

    // Unlinks the first node holding item; the item is left alone.
    bool Remove(const T* item) {
        for (Node* n = m_head; n != nullptr; n = n->next) {
            if (n->item == item) {
                Unlink(n);
                return true;
            }
        }
        return false;
    }

    // Releases every node, disposing of the items by mode. Each node leaves
    // the list before its item is disposed of, so a destructor that walks or
    // edits the list never meets it again.
    void Clear(int mode = kKeepItems) {
        while (Node* n = m_head) {
            T* item = n->item;
            Unlink(n);
            if (item == nullptr) continue;
            if (mode == kDeleteItems) {
                if constexpr (!std::is_void_v<T>) delete item;
            } else if (mode == kFreeItems) {
                MemoryManager::Free(const_cast<void*>(static_cast<const void*>(item)));
            }
        }
    }

    Node* First() const { return m_head; }
    Node* Last() const { return m_tail; }
    int32_t Count() const { return m_count; }

private:
    void Unlink(Node* n) {
        if (n->prev != nullptr) n->prev->next = n->next; else m_head = n->next;
        if (n->next != nullptr) n->next->prev = n->prev; else m_tail = n->prev;
        MemoryManager::Free(n);
        --m_count;
    }

    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    int32_t m_count = 0;
};
