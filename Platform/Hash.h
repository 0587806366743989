// Hash<T>: integer keys to T* values, chained buckets kept in insertion order.
// Keys are not unique: inserting an existing key adds a second node and
// lookups find the oldest one. Not locked: main thread only.
#pragma once

#include <cstdint>
#include <type_traits>

#include "Platform/MemoryManager.h"

template <typename T>
class Hash {
public:
    struct Node {
        Node* prev;
        Node* next;
        int32_t key;
        T* value;
    };
    struct Bucket {
        Node* first;
        Node* last;
    };

    // How Delete disposes of the value before the node goes.
    enum DeleteMode : int {
        kKeepValue = 0,
        kDeleteObject = 1,   // the object's deleting destructor (delete)
        kFreeBlock = 2,      // released as a manager block
        kDestroyAndFree = 3  // destructor, then released as a manager block
    };

    Hash() = default;
    explicit Hash(int32_t bucketCount) { Init(bucketCount); }
    ~Hash() { Release(); }
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;

    // bucketCount is rounded up to a power of two (at least 1). Entries of an
    // earlier Init are dropped (their values left alone).
    void Init(int32_t bucketCount) {
        Release();
        int32_t n = 1;
        while (n < bucketCount && n < (1 << 30)) n <<= 1;
        m_buckets = static_cast<Bucket*>(MemoryManager::Alloc(sizeof(Bucket) * n, __FILE__, __LINE__, true));
        m_mask = n - 1;
        m_count = 0;
    }

    Node* Insert(int32_t key, T* value) {
        if (m_buckets == nullptr) Init(kDefaultBuckets);
        Bucket& b = m_buckets[key & m_mask];
        Node* node = static_cast<Node*>(MemoryManager::Alloc(sizeof(Node), __FILE__, __LINE__, false));
        node->prev = b.last;
        node->next = nullptr;
        node->key = key;
        node->value = value;
        if (b.last != nullptr) b.last->next = node; else b.first = node;
        b.last = node;
        ++m_count;
        return node;
    }

    T* Find(int32_t key) const {
        Node* node = FindNode(key);
        return node != nullptr ? node->value : nullptr;
    }

    Node* FindNode(int32_t key) const {
        if (m_buckets == nullptr) return nullptr;
        for (Node* n = m_buckets[key & m_mask].first; n != nullptr; n = n->next) {
            if (n->key == key) return n;
        }
        return nullptr;
    }

    // Unlinks and releases the oldest node with key; the value is left alone.
    bool Remove(int32_t key) {
        Node* node = FindNode(key);
        if (node == nullptr) return false;
        Unlink(node);
        return true;
    }

    // Unlinks and releases the node that holds exactly value under key: of
    // several nodes with that key, the one for this value, whatever its age.
    // The value is left alone.
    bool RemoveValue(int32_t key, const T* value) {
        if (m_buckets == nullptr) return false;
        for (Node* n = m_buckets[key & m_mask].first; n != nullptr; n = n->next) {
            if (n->key != key || n->value != value) continue;
            Unlink(n);
            return true;
        }
        return false;
    }

    // As Remove, disposing of the value first by mode (see DeleteMode).
    bool Delete(int32_t key, int mode) {
        Node* node = FindNode(key);
        if (node == nullptr) return false;
        T* value = node->value;
        // The node goes before the value so that a destructor which looks the
        // key up again (or removes it itself) finds nothing to dispose of twice.
        Unlink(node);
        DisposeValue(value, mode);
        return true;
    }

    // Removes every node, disposing of each value by mode; keeps the buckets.
    void Clear(int mode = kKeepValue) {
        if (m_buckets == nullptr) return;
        for (int32_t i = 0; i <= m_mask; ++i) {
            while (Node* node = m_buckets[i].first) {
                T* value = node->value;
                Unlink(node);
                DisposeValue(value, mode);
            }
        }
    }

    // Spreads the entries over bucketCount buckets (rounded up to a power
    // of two) without making new nodes. Entries of one key keep their
    // order, so lookups still find the oldest.
    void Rehash(int32_t bucketCount) {
        if (m_buckets == nullptr) {
            Init(bucketCount);
            return;
        }
        Bucket* old = m_buckets;
        int32_t oldCount = m_mask + 1;
        int32_t n = 1;
        while (n < bucketCount && n < (1 << 30)) n <<= 1;
        m_buckets = static_cast<Bucket*>(MemoryManager::Alloc(sizeof(Bucket) * n, __FILE__, __LINE__, true));
        m_mask = n - 1;
        for (int32_t i = 0; i < oldCount; ++i) {
            for (Node* node = old[i].first, *next = nullptr; node != nullptr; node = next) {
                next = node->next;
                Bucket& b = m_buckets[node->key & m_mask];
                node->prev = b.last;
                node->next = nullptr;
                if (b.last != nullptr) b.last->next = node; else b.first = node;
                b.last = node;
            }
        }
        MemoryManager::Free(old);
    }

    int32_t Count() const { return m_count; }
    int32_t BucketCount() const { return m_buckets != nullptr ? m_mask + 1 : 0; }
    int32_t Mask() const { return m_mask; }
    Node* BucketFirst(int32_t bucket) const {
        return (m_buckets != nullptr && bucket >= 0 && bucket <= m_mask) ? m_buckets[bucket].first : nullptr;
    }

    // Calls f(key, value) for every entry, bucket by bucket, older entries
    // of a bucket first. f must not change the table.
    template <typename F>
    void ForEach(F&& f) const {
        for (int32_t i = 0; i < BucketCount(); ++i) {
            for (Node* n = m_buckets[i].first; n != nullptr; n = n->next) f(n->key, n->value);
        }
    }

private:
    static constexpr int32_t kDefaultBuckets = 64;

    void Unlink(Node* node) {
        Bucket& b = m_buckets[node->key & m_mask];
        if (node->prev != nullptr) node->prev->next = node->next; else b.first = node->next;
        if (node->next != nullptr) node->next->prev = node->prev; else b.last = node->prev;
        MemoryManager::Free(node);
        --m_count;
    }

    static void DisposeValue(T* value, int mode) {
        if (value == nullptr) return;
        switch (mode) {
            case kDeleteObject:
                if constexpr (!std::is_void_v<T>) delete value;
                break;
            case kFreeBlock:
                MemoryManager::Free(const_cast<void*>(static_cast<const void*>(value)));
                break;
            case kDestroyAndFree:
                if constexpr (!std::is_void_v<T>) value->~T();
                MemoryManager::Free(const_cast<void*>(static_cast<const void*>(value)));
                break;
            default:
                break;
        }
    }

    void Release() {
        if (m_buckets == nullptr) return;
        Clear(kKeepValue);
        MemoryManager::Free(m_buckets);
        m_buckets = nullptr;
        m_mask = 0;
        m_count = 0;
    }

    Bucket* m_buckets = nullptr;
    int32_t m_mask = 0;
    int32_t m_count = 0;
};
