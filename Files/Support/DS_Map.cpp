#include "Files/Support/DS_Map.h"

#include <cmath>
#include <cstring>

#include "Files/Support/DS_Value.h"
#include "Platform/CRC32.h"
#include "Platform/MemoryManager.h"

// The entry comes first so that an entry pointer is its node's address.
// prev and next link the whole map in iteration order.
struct CDS_Map::Node {
    DsMapEntry entry;
    Node* prev;
    Node* next;
    uint32_t hash;
    int32_t position;  // the slot in m_positions, once it is active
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

CDS_Map::CDS_Map(int32_t buckets) : m_mask(buckets > 1 ? buckets - 1 : 0) {}

CDS_Map::~CDS_Map() { Clear(); }

namespace {

// Up to this many entries a map keeps no indexes: a lookup walks its list.
constexpr int32_t kUnindexedEntries = 8;

}  // namespace

uint32_t CDS_Map::BucketOf(const Node* node) const { return node->hash & static_cast<uint32_t>(m_mask); }

// The first entry in iteration order with the hash and the same key: the
// entry a walk of the key's bucket from its head would meet first.
CDS_Map::Node* CDS_Map::FindNode(const RValue* key, uint32_t hash) const {
    Node* n = m_firstOfHash.Active() ? static_cast<Node*>(m_firstOfHash.Find(hash)) : m_first;
    const uint32_t bucket = hash & static_cast<uint32_t>(m_mask);
    for (; n != nullptr; n = n->next) {
        if (n->hash == hash && RValue_Equals(&n->entry.key, key)) return n;
        // The list runs bucket by bucket: past the key's bucket nothing matches.
        if (BucketOf(n) > bucket) return nullptr;
    }
    return nullptr;
}

CDS_Map::Node* CDS_Map::BucketLast(uint32_t bucket) const {
    if (m_lastOfBucket.Active()) return static_cast<Node*>(m_lastOfBucket.Find(bucket));
    Node* n = m_last;
    while (n != nullptr && BucketOf(n) > bucket) n = n->prev;
    return n != nullptr && BucketOf(n) == bucket ? n : nullptr;
}

// The last entry of the buckets below an empty one, or null when they are
// all empty. The buckets below are looked up one by one (cheap where the
// buckets in use lie close together) while a walk goes back from the end
// (cheap where the map holds few entries); the first to meet an entry wins.
CDS_Map::Node* CDS_Map::LastBelow(uint32_t bucket) const {
    const bool probe = m_lastOfBucket.Active();
    Node* n = m_last;
    for (uint32_t below = bucket;;) {
        if (n == nullptr || BucketOf(n) < bucket) return n;
        n = n->prev;
        if (probe) {
            if (below == 0) return nullptr;
            --below;
            if (Node* last = static_cast<Node*>(m_lastOfBucket.Find(below))) return last;
        }
    }
}

void CDS_Map::Link(Node* node) {
    const uint32_t bucket = BucketOf(node);
    const bool indexed = m_lastOfBucket.Active();
    Node* after = indexed ? static_cast<Node*>(m_lastOfBucket.Exchange(bucket, node)) : BucketLast(bucket);
    if (after == nullptr) after = LastBelow(bucket);
    node->prev = after;
    node->next = after != nullptr ? after->next : m_first;
    if (node->next != nullptr) node->next->prev = node; else m_last = node;
    if (after != nullptr) after->next = node; else m_first = node;
    ++m_count;
    if (m_positions.Active())
        node->position = m_positions.InsertAfter(after != nullptr ? after->position : DsMapPositions::kNone, &node->entry);
    if (indexed) {
        m_firstOfHash.FindOrInsert(node->hash, node);
    } else if (m_count > kUnindexedEntries) {
        BuildIndexes();
    }
}

void CDS_Map::BuildIndexes() {
    for (Node* n = m_first; n != nullptr; n = n->next) {
        if (m_firstOfHash.Find(n->hash) == nullptr) m_firstOfHash.Insert(n->hash, n);
        if (n->next == nullptr || BucketOf(n->next) != BucketOf(n)) m_lastOfBucket.Insert(BucketOf(n), n);
    }
}

void CDS_Map::Unlink(Node* node) {
    if (m_positions.Active()) m_positions.Remove(node->position);
    const uint32_t bucket = BucketOf(node);
    if (m_firstOfHash.Active()) {
        if (m_firstOfHash.Find(node->hash) == node) {
            Node* same = node->next;
            while (same != nullptr && BucketOf(same) == bucket && same->hash != node->hash) same = same->next;
            if (same != nullptr && same->hash == node->hash) {
                m_firstOfHash.Replace(node->hash, same);
            } else {
                m_firstOfHash.Remove(node->hash);
            }
        }
        if (m_lastOfBucket.Find(bucket) == node) {
            if (node->prev != nullptr && BucketOf(node->prev) == bucket) {
                m_lastOfBucket.Replace(bucket, node->prev);
            } else {
                m_lastOfBucket.Remove(bucket);
            }
        }
    }
    if (node->prev != nullptr) node->prev->next = node->next; else m_first = node->next;
    if (node->next != nullptr) node->next->prev = node->prev; else m_last = node->prev;
    if (--m_count == 0) {
        m_firstOfHash.Clear();
        m_lastOfBucket.Clear();
    }
}

DsMapEntry* CDS_Map::Find(const RValue* key) const {
    Node* n = FindNode(key, DsMap_KeyHash(key));
    return n != nullptr ? &n->entry : nullptr;
}

// A copy hashes as its original: the hash is by value.
void CDS_Map::AppendHashed(const RValue* key, const RValue* value, uint32_t hash) {
    Node* node = static_cast<Node*>(MEM_ALLOC(sizeof(Node)));
    RValue_Copy(&node->entry.key, key);
    RValue_Copy(&node->entry.value, value);
    node->hash = hash;
    Link(node);
}

void CDS_Map::Append(const RValue* key, const RValue* value) { AppendHashed(key, value, DsMap_KeyHash(key)); }

bool CDS_Map::Add(const RValue* key, const RValue* value) {
    const uint32_t hash = DsMap_KeyHash(key);
    if (FindNode(key, hash) != nullptr) return false;
    AppendHashed(key, value, hash);
    return true;
}

void CDS_Map::Set(const RValue* key, const RValue* value, RValue* previous) {
    const uint32_t hash = DsMap_KeyHash(key);
    Node* n = FindNode(key, hash);
    if (n == nullptr) {
        if (previous != nullptr) RValue_Assign(previous, value);
        AppendHashed(key, value, hash);
        return;
    }
    if (previous != nullptr) RValue_Assign(previous, &n->entry.value);
    // The stored key stays: a key equal within the tolerance but with other
    // bits would no longer match the hash the node is filed under.
    DsSlot_Store(&n->entry.value, value);
}

bool CDS_Map::Replace(const RValue* key, const RValue* value) {
    const uint32_t hash = DsMap_KeyHash(key);
    Node* n = FindNode(key, hash);
    if (n == nullptr) {
        AppendHashed(key, value, hash);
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

DsMapEntry* CDS_Map::FindFirst() const { return m_first != nullptr ? &m_first->entry : nullptr; }

DsMapEntry* CDS_Map::FindLast() const { return m_last != nullptr ? &m_last->entry : nullptr; }

DsMapEntry* CDS_Map::Next(const DsMapEntry* entry) const {
    Node* n = reinterpret_cast<const Node*>(entry)->next;
    return n != nullptr ? &n->entry : nullptr;
}

DsMapEntry* CDS_Map::EntryAt(int32_t position) const {
    if (position < 0 || position >= m_count) return nullptr;
    if (!m_positions.Active()) {
        m_positions.Reserve(m_count);
        for (Node* n = m_first; n != nullptr; n = n->next) n->position = m_positions.Append(&n->entry);
        m_positions.Finish();
    }
    return static_cast<DsMapEntry*>(m_positions.At(position));
}

// Where find_next and find_previous of a key start: the first entry in
// iteration order that matches it. A real key matches a real key of the
// same number, so -0 finds the entry of 0 (and 0 that of -0) when that
// entry comes first, and NaN matches nothing. Other keys match by exact
// identity (strings by text), so that a walk passes int32 and bool keys
// too. Entries of one key share its hash and so its bucket: the search
// stays in that bucket, and for a zero in the buckets of both zeros.
CDS_Map::Node* CDS_Map::FirstMatch(const RValue* key) const {
    Node* first = nullptr;
    if (key->Kind() != VALUE_REAL) {
        const uint32_t bucket = DsMap_KeyHash(key) & static_cast<uint32_t>(m_mask);
        for (Node* n = BucketLast(bucket); n != nullptr && BucketOf(n) == bucket; n = n->prev) {
            if (SameKey(&n->entry.key, key)) first = n;
        }
        return first;
    }
    const double number = key->val.real;
    if (std::isnan(number)) return nullptr;
    // Equal numbers have the same bits, but for the two zeros.
    RValue keys[2];
    RValue_InitReal(&keys[0], number);
    RValue_InitReal(&keys[1], -number);
    for (int k = 0; k < (number == 0 ? 2 : 1); ++k) {
        const uint32_t bucket = DsMap_KeyHash(&keys[k]) & static_cast<uint32_t>(m_mask);
        if (first != nullptr && BucketOf(first) < bucket) continue;  // one comes earlier already
        for (Node* n = BucketLast(bucket); n != nullptr && BucketOf(n) == bucket; n = n->prev) {
            if (n->entry.key.Kind() == VALUE_REAL && n->entry.key.val.real == number) first = n;
        }
    }
    return first;
}

// Next steps on from the last entry of the key it found, so a walk through
// a key that is there more than once ends: a key the text form names twice,
// or one that no lookup finds (the infinities, booleans), which every add
// adds again. Such a walk steps over whatever lies between the key's first
// and last entry: a bucket holding x, a, b, x, c walks x then c.
DsMapEntry* CDS_Map::FindNext(const RValue* key) const {
    Node* last = FirstMatch(key);
    if (last == nullptr) return nullptr;
    const uint32_t bucket = BucketOf(last);
    for (Node* n = last->next; n != nullptr && BucketOf(n) == bucket; n = n->next) {
        if (SameKey(&n->entry.key, &last->entry.key)) last = n;
    }
    return last->next != nullptr ? &last->next->entry : nullptr;
}

DsMapEntry* CDS_Map::FindPrevious(const RValue* key) const {
    Node* first = FirstMatch(key);
    return first != nullptr && first->prev != nullptr ? &first->prev->entry : nullptr;
}

void CDS_Map::RemoveAll() {
    Node* n = m_first;
    m_first = nullptr;
    m_last = nullptr;
    m_count = 0;
    m_firstOfHash.Clear();
    m_lastOfBucket.Clear();
    m_positions.Clear();
    while (n != nullptr) {
        Node* next = n->next;
        DsSlot_Release(&n->entry.key);
        DsSlot_Release(&n->entry.value);
        MEM_FREE(n);
        n = next;
    }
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
    m_firstOfHash.Clear();
    m_lastOfBucket.Clear();
    m_first = other->m_first;
    m_last = other->m_last;
    m_count = other->m_count;
    other->m_first = nullptr;
    other->m_last = nullptr;
    other->m_count = 0;
    m_firstOfHash.Swap(other->m_firstOfHash);
    m_lastOfBucket.Swap(other->m_lastOfBucket);
    m_positions.Swap(other->m_positions);
    other->m_positions.Clear();
}
