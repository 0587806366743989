#include "Files/Support/DS_Map.h"

#include <cstring>

#include "Files/Support/DS_Value.h"
#include "Platform/CRC32.h"
#include "Platform/MemoryManager.h"

// The entry comes first so that an entry pointer is its node's address.
// prev and next link the whole map in iteration order; sameNext links the
// entries of one hash in the same order, and sameBack goes back one among
// them, the first entry's going round to the last. Entries of one hash share
// a bucket, so a new entry is always the last of its hash.
struct CDS_Map::Node {
    DsMapEntry entry;
    Node* prev;
    Node* next;
    Node* sameNext;
    Node* sameBack;
    uint32_t hash;
    int32_t position;  // the slot in m_positions, once it is active

    bool FirstOfHash() const { return sameBack->sameNext == nullptr; }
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

CDS_Map::Node* CDS_Map::HashFirst(uint32_t hash) const {
    if (m_firstOfHash.Active()) return static_cast<Node*>(m_firstOfHash.Find(hash));
    Node* n = m_first;
    while (n != nullptr && n->hash != hash) n = n->next;
    return n;
}

// The first entry in iteration order with the hash and the same key: the
// entry a walk of the key's bucket from its head would meet first. A key
// that is not equal to itself (NaN, the infinities, booleans) finds none.
CDS_Map::Node* CDS_Map::FindNode(const RValue* key, uint32_t hash) const {
    if (!RValue_Equals(key, key)) return nullptr;
    for (Node* n = HashFirst(hash); n != nullptr; n = n->sameNext) {
        if (RValue_Equals(&n->entry.key, key)) return n;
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
    Node* first = indexed ? static_cast<Node*>(m_firstOfHash.FindOrInsert(node->hash, node)) : HashFirst(node->hash);
    node->sameNext = nullptr;
    if (first != nullptr) {
        node->sameBack = first->sameBack;
        first->sameBack->sameNext = node;
        first->sameBack = node;
    } else {
        node->sameBack = node;
    }
    node->prev = after;
    node->next = after != nullptr ? after->next : m_first;
    if (node->next != nullptr) node->next->prev = node; else m_last = node;
    if (after != nullptr) after->next = node; else m_first = node;
    ++m_count;
    if (m_positions != nullptr)
        node->position = m_positions->InsertAfter(after != nullptr ? after->position : DsMapPositions::kNone, &node->entry);
    if (!indexed && m_count > kUnindexedEntries) BuildIndexes();
}

void CDS_Map::BuildIndexes() {
    for (Node* n = m_first; n != nullptr; n = n->next) {
        if (n->FirstOfHash()) m_firstOfHash.Insert(n->hash, n);
        if (n->next == nullptr || BucketOf(n->next) != BucketOf(n)) m_lastOfBucket.Insert(BucketOf(n), n);
    }
}

void CDS_Map::Unlink(Node* node) {
    if (m_positions != nullptr) m_positions->Remove(node->position);
    const uint32_t bucket = BucketOf(node);
    const bool indexed = m_firstOfHash.Active();
    if (node->FirstOfHash()) {
        if (Node* second = node->sameNext) {
            second->sameBack = node->sameBack;
            if (indexed) m_firstOfHash.Replace(node->hash, second);
        } else if (indexed) {
            m_firstOfHash.Remove(node->hash);
        }
    } else {
        node->sameBack->sameNext = node->sameNext;
        Node* after = node->sameNext != nullptr ? node->sameNext : HashFirst(node->hash);
        after->sameBack = node->sameBack;
    }
    if (indexed && m_lastOfBucket.Find(bucket) == node) {
        if (node->prev != nullptr && BucketOf(node->prev) == bucket) {
            m_lastOfBucket.Replace(bucket, node->prev);
        } else {
            m_lastOfBucket.Remove(bucket);
        }
    }
    if (node->prev != nullptr) node->prev->next = node->next; else m_first = node->next;
    if (node->next != nullptr) node->next->prev = node->prev; else m_last = node->prev;
    if (m_walked == node) m_walked = nullptr;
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

DsMapEntry* CDS_Map::Handed(Node* node) const {
    m_walked = node;
    return node != nullptr ? &node->entry : nullptr;
}

DsMapEntry* CDS_Map::FindFirst() const { return Handed(m_first); }

DsMapEntry* CDS_Map::FindLast() const { return Handed(m_last); }

DsMapEntry* CDS_Map::Next(const DsMapEntry* entry) const {
    Node* n = reinterpret_cast<const Node*>(entry)->next;
    return n != nullptr ? &n->entry : nullptr;
}

DsMapEntry* CDS_Map::EntryAt(int32_t position) const {
    if (position < 0 || position >= m_count) return nullptr;
    if (m_positions == nullptr) {
        m_positions = MEM_NEW(DsMapPositions);
        m_positions->Reserve(m_count);
        for (Node* n = m_first; n != nullptr; n = n->next) n->position = m_positions->Append(&n->entry);
        m_positions->Finish();
    }
    return static_cast<DsMapEntry*>(m_positions->At(position));
}

namespace {

// The entry of the exact key among those of its hash: the last one with it
// or the first.
template <typename Node>
Node* SameKeyAmong(Node* first, const RValue* key, bool last) {
    Node* found = nullptr;
    for (Node* n = first; n != nullptr; n = n->sameNext) {
        if (!SameKey(&n->entry.key, key)) continue;
        found = n;
        if (!last) break;
    }
    return found;
}

}  // namespace

// Where find_next (last: true) and find_previous of a key step from. The
// entry the walk's last step gave wins when it holds the key; else the
// key's own entry, the last or first of them when it is there more than
// once; else, for a zero, the entry of the other zero, which has the same
// number and another hash. A key stored once is the usual case: one entry
// of its hash, found at once.
CDS_Map::Node* CDS_Map::OwnEntry(const RValue* key, bool last) const {
    if (m_walked != nullptr && SameKey(&m_walked->entry.key, key)) return m_walked;
    if (Node* own = SameKeyAmong(HashFirst(DsMap_KeyHash(key)), key, last)) return own;
    if (key->Kind() != VALUE_REAL || key->val.real != 0) return nullptr;
    RValue twin;
    RValue_InitReal(&twin, -key->val.real);
    return SameKeyAmong(HashFirst(DsMap_KeyHash(&twin)), &twin, last);
}

DsMapEntry* CDS_Map::FindNext(const RValue* key) const {
    Node* own = OwnEntry(key, true);
    return own != nullptr ? Handed(own->next) : nullptr;
}

DsMapEntry* CDS_Map::FindPrevious(const RValue* key) const {
    Node* own = OwnEntry(key, false);
    return own != nullptr ? Handed(own->prev) : nullptr;
}

void CDS_Map::RemoveAll() {
    Node* n = m_first;
    m_walked = nullptr;
    m_first = nullptr;
    m_last = nullptr;
    m_count = 0;
    m_firstOfHash.Clear();
    m_lastOfBucket.Clear();
    MEM_DELETE(m_positions);
    m_positions = nullptr;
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
    m_walked = nullptr;
    other->m_walked = nullptr;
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
    MEM_DELETE(m_positions);
    m_positions = other->m_positions;
    other->m_positions = nullptr;
}
