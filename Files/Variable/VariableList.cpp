#include "Files/Variable/VariableList.h"

#include <cstring>
#include <utility>

#include "Files/Base/Console.h"
#include "Files/Buffer/BufferInt32.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Option/Option.h"
#include "Files/Variable/VariableAccess.h"
#include "Files/Variable/VariableNames.h"
#include "Platform/CRC32.h"
#include "Platform/MemoryManager.h"

namespace {

CVariableListNode* g_VariableListFreeNodes = nullptr;

// What an unset variable reads as when the game asks to see them.
constexpr double kUnsetMarker = 12345678.9;

// Lists this long and longer find their nodes through an index; shorter
// ones look along their few nodes, which costs less than an index's upkeep.
constexpr int32_t kIndexFrom = 8;
constexpr uint32_t kSmallestIndex = 16;

CVariableListNode* TakeNode() {
    CVariableListNode* node = g_VariableListFreeNodes;
    if (node) {
        g_VariableListFreeNodes = node->link;
    } else {
        node = static_cast<CVariableListNode*>(MEM_ALLOC(sizeof(CVariableListNode)));
        RValue_InitUndefined(&node->key);
        RValue_InitUndefined(&node->value);
    }
    node->link = nullptr;
    node->newer = nullptr;
    return node;
}

void ReleaseNode(CVariableListNode* node) {
    RValue_Free(&node->key);
    RValue_Free(&node->value);
    node->newer = nullptr;
    node->link = g_VariableListFreeNodes;
    g_VariableListFreeNodes = node;
}

// Names linked again and again (the object runtime's internal names, the
// properties every object of a kind has) share one key string: a node then
// costs no string of its own. The last name of each slot is kept.
constexpr uint32_t kSharedNames = 256;
constexpr size_t kLongestSharedName = 48;
RefString* g_SharedNames[kSharedNames] = {};

RefString* KeyString(const char* name, size_t length, uint32_t hash) {
    if (length > kLongestSharedName) return RefString_New(name);
    RefString*& kept = g_SharedNames[(hash * 2654435761u) >> 24];
    if (!kept || size_t(kept->length) != length || std::memcmp(kept->text, name, length) != 0) {
        RefString_ReleaseOrNull(kept);
        kept = RefString_New(name);
    }
    return RefString_AddRef(kept);
}

bool HoldsId(const CVariableListNode* n, int32_t id) { return n->key.Kind() == VALUE_INT32 && n->key.val.v32 == id; }

bool HoldsName(const CVariableListNode* n, const char* name) {
    if (n->key.Kind() != VALUE_STRING) return false;
    const char* text = RValue_GetString(&n->key);
    return text && std::strcmp(text, name) == 0;
}

}  // namespace

// Open addressing with linear probing over the nodes' hashes, at most half
// full; removal shifts later members of a probe run back, so there are no
// tombstones. Nodes of one hash keep the newest first along their run, as
// a find must meet the newest of two nodes with the same key.
struct CVariableListIndex {
    uint32_t mask;
    uint32_t shift;
    uint32_t Size() const { return mask + 1; }
    CVariableListNode** Slots() { return reinterpret_cast<CVariableListNode**>(this + 1); }
    uint32_t Home(int32_t hash) const { return (static_cast<uint32_t>(hash) * 2654435761u) >> shift; }

    static CVariableListIndex* Make(uint32_t size) {
        auto* index = static_cast<CVariableListIndex*>(
            MEM_ALLOC_CLEAR(sizeof(CVariableListIndex) + sizeof(CVariableListNode*) * size));
        index->mask = size - 1;
        index->shift = 32;
        for (uint32_t s = size; s > 1; s >>= 1) --index->shift;
        return index;
    }

    template <typename Match>
    CVariableListNode* Find(int32_t hash, Match match) {
        CVariableListNode** slots = Slots();
        for (uint32_t i = Home(hash);; i = (i + 1) & mask) {
            CVariableListNode* n = slots[i];
            if (!n) return nullptr;
            if (n->hash == hash && match(n)) return n;
        }
    }

    // Before any older node of the same hash.
    void Insert(CVariableListNode* node) {
        CVariableListNode** slots = Slots();
        uint32_t i = Home(node->hash);
        for (; slots[i]; i = (i + 1) & mask)
            if (slots[i]->hash == node->hash) std::swap(node, slots[i]);
        slots[i] = node;
    }

    // Behind every node already indexed: used when the nodes arrive newest first.
    void Append(CVariableListNode* node) {
        CVariableListNode** slots = Slots();
        uint32_t i = Home(node->hash);
        while (slots[i]) i = (i + 1) & mask;
        slots[i] = node;
    }

    // False when the node is not indexed here.
    bool Remove(const CVariableListNode* node) {
        CVariableListNode** slots = Slots();
        uint32_t hole = Home(node->hash);
        for (; slots[hole] != node; hole = (hole + 1) & mask)
            if (!slots[hole]) return false;
        for (uint32_t i = (hole + 1) & mask; slots[i]; i = (i + 1) & mask) {
            uint32_t home = Home(slots[i]->hash);
            if (((i - home) & mask) >= ((i - hole) & mask)) {
                slots[hole] = slots[i];
                hole = i;
            }
        }
        slots[hole] = nullptr;
        return true;
    }
};

CVariableList::CVariableList() : m_lastAdded(nullptr), m_index(nullptr), m_count(0) {}

CVariableList::~CVariableList() {
    FreeNodes();
    MEM_FREE(m_index);
}

void CVariableList::Clear() {
    FreeNodes();
    // A small index stays for the next use of the list (pooled objects are
    // filled again at once); a big one goes with the entries it served.
    if (m_index && m_index->Size() > kSmallestIndex) {
        MEM_FREE(m_index);
        m_index = nullptr;
    } else if (m_index) {
        std::memset(m_index->Slots(), 0, sizeof(CVariableListNode*) * m_index->Size());
    }
}

void CVariableList::FreeNodes() {
    CVariableListNode* node = m_lastAdded;
    while (node) {
        CVariableListNode* older = node->link;
        ReleaseNode(node);
        node = older;
    }
    m_lastAdded = nullptr;
    m_count = 0;
}

CVariableListNode* CVariableList::AllocNodeById(int32_t id) {
    CVariableListNode* node = TakeNode();
    RValue_InitInt32(&node->key, id);
    RValue_InitReal(&node->value, 0.0);
    node->hash = id;
    return node;
}

CVariableListNode* CVariableList::AllocNodeByName(const char* name) {
    if (!name) name = "";
    size_t length = std::strlen(name);
    uint32_t hash = CRC32_OfData(name, length);
    CVariableListNode* node = TakeNode();
    RValue_InitUndefined(&node->key);
    node->key.val.str = KeyString(name, length, hash);
    node->key.kind = VALUE_STRING;
    RValue_InitReal(&node->value, 0.0);
    node->hash = static_cast<int32_t>(hash);
    return node;
}

CVariableListNode* CVariableList::AllocNodeByValue(const RValue* key) {
    CVariableListNode* node = TakeNode();
    RValue_Copy(&node->key, key);
    RValue_InitUndefined(&node->value);
    node->hash = RValue_Hash(key);
    return node;
}

void CVariableList::RebuildIndex(uint32_t size) {
    MEM_FREE(m_index);
    m_index = CVariableListIndex::Make(size);
    for (CVariableListNode* n = m_lastAdded; n; n = n->link) m_index->Append(n);
}

void CVariableList::IndexNode(CVariableListNode* node) {
    if (static_cast<uint32_t>(m_count) * 2 > m_index->Size()) {
        // Grown from the nodes already linked, this one among them.
        RebuildIndex(m_index->Size() * 2);
        return;
    }
    m_index->Insert(node);
}

void CVariableList::LinkNode(CVariableListNode* node) {
    node->link = m_lastAdded;
    node->newer = nullptr;
    if (m_lastAdded) m_lastAdded->newer = node;
    m_lastAdded = node;
    ++m_count;
    if (m_index) IndexNode(node);
    else if (m_count >= kIndexFrom) RebuildIndex(kSmallestIndex);
}

CVariableListNode* CVariableList::FindById(int32_t id) const {
    auto match = [id](const CVariableListNode* n) { return HoldsId(n, id); };
    if (m_index) return m_index->Find(id, match);
    for (CVariableListNode* n = m_lastAdded; n; n = n->link)
        if (n->hash == id && match(n)) return n;
    return nullptr;
}

CVariableListNode* CVariableList::FindByName(const char* name) const {
    if (!name) return nullptr;
    int32_t hash = static_cast<int32_t>(CRC32_OfString(name));
    auto match = [name](const CVariableListNode* n) { return HoldsName(n, name); };
    if (m_index) return m_index->Find(hash, match);
    for (CVariableListNode* n = m_lastAdded; n; n = n->link)
        if (n->hash == hash && match(n)) return n;
    return nullptr;
}

CVariableListNode* CVariableList::FindByKey(const RValue* key) const {
    int32_t hash = RValue_Hash(key);
    auto match = [key](const CVariableListNode* n) { return RValue_Equals(&n->key, key); };
    if (m_index) return m_index->Find(hash, match);
    for (CVariableListNode* n = m_lastAdded; n; n = n->link)
        if (n->hash == hash && match(n)) return n;
    return nullptr;
}

bool CVariableList::GetById(int32_t id, int32_t arrayIndex, RValue* out) {
    g_ArrayIndexError.flag = false;
    g_VariableInstanceMissing = false;
    if (CVariableListNode* node = FindById(id)) return RValue_ArrayGet(out, &node->value, arrayIndex);
    RValue_Free(out);
    if (g_GameOptions.unsetVariableError) {
        RValue_InitReal(out, kUnsetMarker);
        return false;
    }
    RValue_InitReal(out, 0.0);
    return true;
}

void CVariableList::SetById(int32_t id, int32_t arrayIndex, const RValue* value) {
    g_ArrayIndexError.flag = false;
    CVariableListNode* node = FindById(id);
    if (!node) {
        node = AllocNodeById(id);
        LinkNode(node);
    }
    RValue_ArraySet(&node->value, value, arrayIndex);
}

void CVariableList::UnlinkNode(CVariableListNode* node) {
    if (!node) return;
    if (m_index) {
        if (!m_index->Remove(node)) return;
    } else {
        CVariableListNode* n = m_lastAdded;
        while (n && n != node) n = n->link;
        if (!n) return;
    }
    if (node->newer) node->newer->link = node->link;
    else m_lastAdded = node->link;
    if (node->link) node->link->newer = node->newer;
    node->link = node->newer = nullptr;
    --m_count;
    // An index much bigger than its list shrinks with it.
    if (m_index && m_index->Size() > kSmallestIndex && static_cast<uint32_t>(m_count) * 8 < m_index->Size()) {
        uint32_t size = kSmallestIndex;
        while (size < static_cast<uint32_t>(m_count) * 4) size *= 2;
        RebuildIndex(size);
    }
}

void CVariableList::RemoveNode(CVariableListNode* node) {
    int32_t before = m_count;
    UnlinkNode(node);
    if (m_count != before) ReleaseNode(node);
}

void CVariableList::CopyFrom(const CVariableList& other) {
    if (&other == this) return;
    Clear();
    for (CVariableListIterator it(other); it.Current(); it.Next()) {
        const CVariableListNode* n = it.Current();
        CVariableListNode* copy = TakeNode();
        RValue_Copy(&copy->key, &n->key);
        RValue_Copy(&copy->value, &n->value);
        copy->hash = n->hash;
        LinkNode(copy);
    }
}

void CVariableList::Save(IBuffer* buffer) const {
    Buffer_WriteInt32(buffer, m_count);
    for (CVariableListIterator it(*this); it.Current(); it.Next()) {
        const CVariableListNode* n = it.Current();
        // A node keyed by name (the object runtime's) is saved under that name.
        const char* name = n->key.Kind() == VALUE_INT32    ? Variable_GetName(nullptr, -1, n->key.val.v32)
                           : n->key.Kind() == VALUE_STRING ? RValue_GetString(&n->key)
                                                           : nullptr;
        buffer->WriteString(name ? name : "<unknown variable>");
        RValue_Serialise(&n->value, buffer);
    }
}

bool CVariableList::Load(IBuffer* buffer) {
    Clear();
    int32_t count = 0;
    if (!Buffer_ReadInt32(buffer, &count)) return false;
    for (int32_t i = 0; i < count; ++i) {
        char* name = buffer->ReadString();
        if (!name) return false;
        int32_t id = Variable_FindInstanceVarId(name);
        RValue value;
        RValue_InitUndefined(&value);
        bool ok = RValue_Deserialise(&value, buffer);
        if (ok && id < 0) {
            g_OutputConsole.Output("WARNING: Load game failed to find variable \"%s\"\n", name);
            RValue_Free(&value);
        } else if (ok) {
            CVariableListNode* node = AllocNodeById(id);
            node->value = value;  // moved: the node takes the reference
            LinkNode(node);
        }
        MEM_FREE(name);
        if (!ok) return false;
    }
    return true;
}

void CVariableList::Dump(tagIConsole* console) const {
    if (!console) return;
    for (CVariableListIterator it(*this); it.Current(); it.Next()) {
        const CVariableListNode* n = it.Current();
        char* key = n->key.Kind() == VALUE_INT32 ? nullptr : RValue_ToText(&n->key);
        char* value = RValue_ToText(&n->value);
        console->Output("%s=%s\n", key ? key : Variable_GetName(nullptr, -1, n->key.val.v32), value ? value : "");
        MEM_FREE(key);
        MEM_FREE(value);
    }
}

CVariableListIterator::CVariableListIterator(const CVariableList& list)
    : m_order(m_inline), m_count(0), m_position(0) {
    // A counting sort by bucket of the nodes taken newest first: each
    // bucket's nodes stay newest first.
    int32_t start[CVariableList::kBuckets + 1] = {};
    for (CVariableListNode* n = list.LastAdded(); n; n = n->link) {
        ++start[(n->hash & (CVariableList::kBuckets - 1)) + 1];
        ++m_count;
    }
    if (m_count > kInline) m_order = static_cast<CVariableListNode**>(MEM_ALLOC(sizeof(CVariableListNode*) * size_t(m_count)));
    for (int32_t b = 0; b < CVariableList::kBuckets; ++b) start[b + 1] += start[b];
    for (CVariableListNode* n = list.LastAdded(); n; n = n->link) m_order[start[n->hash & (CVariableList::kBuckets - 1)]++] = n;
}

CVariableListIterator::~CVariableListIterator() {
    if (m_order != m_inline) MEM_FREE(m_order);
}

void VariableList_FreeNodePool() {
    for (RefString*& name : g_SharedNames) name = RefString_ReleaseOrNull(name);
    while (CVariableListNode* node = g_VariableListFreeNodes) {
        g_VariableListFreeNodes = node->link;
        MEM_FREE(node);
    }
}
