#include "Files/Support/DS_Map.h"

#include <cstring>

#include "Files/Support/DS_Value.h"
#include "Platform/CRC32.h"
#include "Platform/MemoryManager.h"

// The entry comes first so that an entry pointer is its node's address.
struct CDS_Map::Node {
    DsMapEntry entry;
    Node* prev;
    Node* next;
    uint32_t hash;
};

namespace {

// Exact identity of two keys: the same kind and the same value bit for bit
// (strings by text). Unlike the lookup's equality it tells 0 from -0 and
// finds NaN, int32 and bool keys, so every stored key can be located.
bool SameKey(const RValue* stored, const RValue* key) {
    if (stored->Kind() != key->Kind()) return false;
    switch (key->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
    case VALUE_INT64:
        return stored->val.v64 == key->val.v64;
    case VALUE_INT32:
        return stored->val.v32 == key->val.v32;
    case VALUE_PTR:
    case VALUE_OBJECT:
    case VALUE_ITERATOR:
        return stored->val.ptr == key->val.ptr;
    case VALUE_STRING: {
        const char* a = RValue_GetString(stored);
        const char* b = RValue_GetString(key);
        return strcmp(a != nullptr ? a : "", b != nullptr ? b : "") == 0;
    }
    case VALUE_ARRAY:
        return stored->val.arr == key->val.arr;
    default:
        return true;
    }
}

}  // namespace

int32_t DsMap_BucketCountFor(int32_t requested) {
    int32_t n = 1;
    while (n < requested && n < DS_MAP_MAX_BUCKETS) n <<= 1;
    return n;
}

namespace {

// The CRC-32 of a string key's text, read over the length its record keeps
// (no search for the end); a missing text hashes like the empty one.
uint32_t StringKeyHash(const RValue* key) {
    const RefString* s = key->val.str;
    if (s == nullptr || s->text == nullptr) return CRC32_OfData(nullptr, 0);
    return CRC32_OfData(s->text, static_cast<size_t>(s->length));
}

}  // namespace

uint32_t DsMap_KeyHash(const RValue* key) {
    if (key->kind == VALUE_STRING) return StringKeyHash(key);
    // By value, never by payload bytes a copy did not write: an int32 key
    // hashes as its 4 bytes followed by 4 zero bytes.
    uint64_t bits = 0;
    switch (key->Kind()) {
    case VALUE_INT32:
        bits = static_cast<uint32_t>(key->val.v32);
        break;
    case VALUE_REAL:
    case VALUE_BOOL:
    case VALUE_INT64:
    case VALUE_PTR:
    case VALUE_OBJECT:
    case VALUE_ITERATOR:
    case VALUE_ARRAY:
        bits = static_cast<uint64_t>(key->val.v64);
        break;
    case VALUE_STRING:  // a string key whose kind word carries extra bits
        return StringKeyHash(key);
    default:
        break;
    }
    return CRC32_OfData(&bits, sizeof bits);
}

CDS_Map::CDS_Map(int32_t buckets) {
    int32_t n = DsMap_BucketCountFor(buckets);
    m_buckets = static_cast<Bucket*>(MEM_ALLOC_CLEAR(sizeof(Bucket) * static_cast<size_t>(n)));
    m_mask = n - 1;
}

CDS_Map::~CDS_Map() {
    Clear();
    MEM_FREE(m_buckets);
}

// Entries with one hash share a bucket, in insertion order; the index names
// the first of them, so the search finds the same entry a walk from the
// bucket's head would.
CDS_Map::Node* CDS_Map::FindNode(const RValue* key, uint32_t hash) const {
    Node* start = m_index.Active() ? static_cast<Node*>(m_index.Find(hash))
                                   : m_buckets[hash & static_cast<uint32_t>(m_mask)].first;
    for (Node* n = start; n != nullptr; n = n->next) {
        if (n->hash == hash && RValue_Equals(&n->entry.key, key)) return n;
    }
    return nullptr;
}

void CDS_Map::Link(Node* node) {
    Bucket& b = m_buckets[node->hash & static_cast<uint32_t>(m_mask)];
    node->prev = b.last;
    node->next = nullptr;
    if (b.last != nullptr) {
        b.last->next = node;
    } else {
        b.first = node;
    }
    b.last = node;
    ++m_count;
    IndexAdded(node);
}

namespace {

// Average chain length at which a map starts its lookup index.
constexpr int32_t kIndexChainLength = 4;
constexpr int32_t kIndexMinimumEntries = 64;

}  // namespace

void CDS_Map::IndexAdded(Node* node) {
    if (m_index.Active()) {
        if (m_index.Find(node->hash) == nullptr) m_index.Insert(node->hash, node);
        return;
    }
    if (m_count < kIndexMinimumEntries || m_count <= kIndexChainLength * (m_mask + 1)) return;
    for (DsMapEntry* e = FindFirst(); e != nullptr; e = Next(e)) {
        Node* n = reinterpret_cast<Node*>(e);
        if (m_index.Find(n->hash) == nullptr) m_index.Insert(n->hash, n);
    }
}

void CDS_Map::IndexRemoving(Node* node) {
    if (!m_index.Active() || m_index.Find(node->hash) != node) return;
    for (Node* n = node->next; n != nullptr; n = n->next) {
        if (n->hash == node->hash) {
            m_index.Replace(node->hash, n);
            return;
        }
    }
    m_index.Remove(node->hash);
}

void CDS_Map::Unlink(Node* node) {
    IndexRemoving(node);
    Bucket& b = m_buckets[node->hash & static_cast<uint32_t>(m_mask)];
    if (node->prev != nullptr) node->prev->next = node->next; else b.first = node->next;
    if (node->next != nullptr) node->next->prev = node->prev; else b.last = node->prev;
    --m_count;
}

DsMapEntry* CDS_Map::Find(const RValue* key) const {
    Node* n = FindNode(key, DsMap_KeyHash(key));
    return n != nullptr ? &n->entry : nullptr;
}

void CDS_Map::Append(const RValue* key, const RValue* value) {
    Node* node = static_cast<Node*>(MEM_ALLOC(sizeof(Node)));
    RValue_Copy(&node->entry.key, key);
    RValue_Copy(&node->entry.value, value);
    node->hash = DsMap_KeyHash(&node->entry.key);
    Link(node);
}

bool CDS_Map::Add(const RValue* key, const RValue* value) {
    if (FindNode(key, DsMap_KeyHash(key)) != nullptr) return false;
    Append(key, value);
    return true;
}

void CDS_Map::Set(const RValue* key, const RValue* value, RValue* previous) {
    Node* n = FindNode(key, DsMap_KeyHash(key));
    if (n == nullptr) {
        if (previous != nullptr) RValue_Assign(previous, value);
        Append(key, value);
        return;
    }
    if (previous != nullptr) RValue_Assign(previous, &n->entry.value);
    // The stored key stays: a key equal within the tolerance but with other
    // bits would no longer match the hash the node is filed under.
    DsSlot_Store(&n->entry.value, value);
}

bool CDS_Map::Replace(const RValue* key, const RValue* value) {
    Node* n = FindNode(key, DsMap_KeyHash(key));
    if (n == nullptr) {
        Append(key, value);
        return false;
    }
    DsSlot_Store(&n->entry.value, value);
    return true;
}

void CDS_Map::Delete(const RValue* key) {
    Node* n = FindNode(key, DsMap_KeyHash(key));
    if (n == nullptr) return;
    Unlink(n);
    DsSlot_Release(&n->entry.key);
    DsSlot_Release(&n->entry.value);
    MEM_FREE(n);
}

bool CDS_Map::AddKeyValue(const char* name, double number, const char* text) {
    RValue key, value;
    RValue_InitString(&key, name);
    if (text != nullptr) RValue_InitString(&value, text); else RValue_InitReal(&value, number);
    bool added = Add(&key, &value);
    RValue_Free(&key);
    RValue_Free(&value);
    return added;
}

CDS_Map::Node* CDS_Map::NodeAfter(const Node* node) const {
    if (node->next != nullptr) return node->next;
    for (int32_t b = static_cast<int32_t>(node->hash & static_cast<uint32_t>(m_mask)) + 1; b <= m_mask; ++b) {
        if (m_buckets[b].first != nullptr) return m_buckets[b].first;
    }
    return nullptr;
}

CDS_Map::Node* CDS_Map::NodeBefore(const Node* node) const {
    if (node->prev != nullptr) return node->prev;
    for (int32_t b = static_cast<int32_t>(node->hash & static_cast<uint32_t>(m_mask)) - 1; b >= 0; --b) {
        if (m_buckets[b].last != nullptr) return m_buckets[b].last;
    }
    return nullptr;
}

DsMapEntry* CDS_Map::FindFirst() const {
    for (int32_t b = 0; b <= m_mask; ++b) {
        if (m_buckets[b].first != nullptr) return &m_buckets[b].first->entry;
    }
    return nullptr;
}

DsMapEntry* CDS_Map::FindLast() const {
    for (int32_t b = m_mask; b >= 0; --b) {
        if (m_buckets[b].last != nullptr) return &m_buckets[b].last->entry;
    }
    return nullptr;
}

DsMapEntry* CDS_Map::Next(const DsMapEntry* entry) const {
    Node* n = NodeAfter(reinterpret_cast<const Node*>(entry));
    return n != nullptr ? &n->entry : nullptr;
}

// Entries of one key share its hash and so its bucket: the search stays in
// that bucket. Next steps from the key's last entry and Previous from its
// first, so walking either way visits each key once and always ends.
DsMapEntry* CDS_Map::FindNext(const RValue* key) const {
    const Bucket& b = m_buckets[DsMap_KeyHash(key) & static_cast<uint32_t>(m_mask)];
    for (Node* n = b.last; n != nullptr; n = n->prev) {
        if (SameKey(&n->entry.key, key)) {
            Node* after = NodeAfter(n);
            return after != nullptr ? &after->entry : nullptr;
        }
    }
    return nullptr;
}

DsMapEntry* CDS_Map::FindPrevious(const RValue* key) const {
    const Bucket& b = m_buckets[DsMap_KeyHash(key) & static_cast<uint32_t>(m_mask)];
    for (Node* n = b.first; n != nullptr; n = n->next) {
        if (SameKey(&n->entry.key, key)) {
            Node* before = NodeBefore(n);
            return before != nullptr ? &before->entry : nullptr;
        }
    }
    return nullptr;
}

void CDS_Map::RemoveAll() {
    for (int32_t b = m_mask; b >= 0; --b) {
        Node* n = m_buckets[b].first;
        while (n != nullptr) {
            Node* next = n->next;
            DsSlot_Release(&n->entry.key);
            DsSlot_Release(&n->entry.value);
            MEM_FREE(n);
            n = next;
        }
        m_buckets[b].first = nullptr;
        m_buckets[b].last = nullptr;
    }
    m_count = 0;
    m_index.Clear();
}

void CDS_Map::Clear() {
    for (DsMapEntry* e = FindFirst(); e != nullptr; e = Next(e)) DsValue_DestroyMarkedChild(&e->value);
    RemoveAll();
}

void CDS_Map::Copy(const CDS_Map* source) {
    if (source == this) return;
    RemoveAll();
    if (source == nullptr) return;
    for (DsMapEntry* e = source->FindFirst(); e != nullptr; e = source->Next(e)) Append(&e->key, &e->value);
}

void CDS_Map::TakeEntries(CDS_Map* other) {
    if (other->m_mask != m_mask || m_count != 0) return;
    Bucket* mine = m_buckets;
    m_buckets = other->m_buckets;
    m_count = other->m_count;
    other->m_buckets = mine;
    other->m_count = 0;
    m_index.Swap(other->m_index);
}
