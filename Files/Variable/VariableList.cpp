#include "Files/Variable/VariableList.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Buffer/BufferInt32.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Option/Option.h"
#include "Files/Support/TextMeasure.h"
#include "Files/Variable/VariableAccess.h"
#include "Files/Variable/VariableNames.h"
#include "Platform/CRC32.h"
#include "Platform/MemoryManager.h"

namespace {

// What an unset variable reads as when the game asks to see them.
constexpr double kUnsetMarker = 12345678.9;

// Lists this long and longer find their nodes through an index; shorter
// ones look along their few nodes, which costs less than an index's upkeep.
constexpr int32_t kIndexFrom = 8;
constexpr uint32_t kSmallestIndex = 16;
// An index made for this many nodes or more also keeps the first node of
// each bucket; below, a new node finds its place by a walk of the list.
constexpr int32_t kBucketsFrom = 64;

int32_t BucketOf(const CVariableListNode* n) { return n->hash & (CVariableList::kBuckets - 1); }

// ---- nodes: slabs and the free list ----

// Nodes are made a slab at a time and never given back one by one: a node
// costs its own size, not a heap block's header besides.
struct NodeSlab {
    NodeSlab* next;
    int64_t count;
    CVariableListNode* Nodes() { return reinterpret_cast<CVariableListNode*>(this + 1); }
};
static_assert(sizeof(NodeSlab) % alignof(CVariableListNode) == 0, "nodes follow the slab header");

constexpr int64_t kFirstSlab = 64;
constexpr int64_t kLargestSlab =
    int64_t((MemoryManager::kLargestSlab + sizeof(CVariableListNode) - 1) / sizeof(CVariableListNode));

CVariableListNode* g_VariableListFreeNodes = nullptr;
NodeSlab* g_NodeSlabs = nullptr;
int64_t g_NodesMade = 0;

// The newest slab's nodes never taken: a slab's memory is first written
// by whoever takes its nodes, its pages made a span ahead of them.
CVariableListNode* g_FreshNodes = nullptr;
CVariableListNode* g_FreshNodesEnd = nullptr;
CVariableListNode* g_FreshNodesMade = nullptr;

void MakeSlab() {
    // Slabs grow with what the game holds: a few nodes' worth for a game of
    // few variables, up to kLargestSlab for a dictionary of millions (on
    // large pages).
    int64_t n = std::clamp(g_NodesMade / 2, kFirstSlab, kLargestSlab);
    const size_t bytes = sizeof(NodeSlab) + sizeof(CVariableListNode) * size_t(n);
    auto* slab = static_cast<NodeSlab*>(MEM_ALLOC(bytes));
    MemoryManager::AdviseLargePages(slab, bytes);
    slab->next = g_NodeSlabs;
    slab->count = n;
    g_NodeSlabs = slab;
    g_NodesMade += n;
    g_FreshNodes = slab->Nodes();
    g_FreshNodesEnd = g_FreshNodes + n;
    g_FreshNodesMade = g_FreshNodes;
}

CVariableListNode* TakeNode() {
    CVariableListNode* node = g_VariableListFreeNodes;
    if (node) {
        g_VariableListFreeNodes = node->next;
    } else {
        if (g_FreshNodes == g_FreshNodesEnd) MakeSlab();
        if (g_FreshNodes >= g_FreshNodesMade) {
            constexpr ptrdiff_t kSpan = MemoryManager::kMakePagesSpan / sizeof(CVariableListNode);
            g_FreshNodesMade = g_FreshNodesEnd - g_FreshNodes > kSpan ? g_FreshNodes + kSpan : g_FreshNodesEnd;
            MemoryManager::MakePages(g_FreshNodes, sizeof(CVariableListNode) * size_t(g_FreshNodesMade - g_FreshNodes));
        }
        node = g_FreshNodes++;
        RValue_InitUndefined(&node->key);
        RValue_InitUndefined(&node->value);
    }
    node->next = nullptr;
    node->prev = nullptr;
    node->slot = -1;
    return node;
}

void ReleaseNode(CVariableListNode* node) {
    RValue_Free(&node->key);
    RValue_Free(&node->value);
    node->prev = nullptr;
    node->next = g_VariableListFreeNodes;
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

int64_t WholeNumberName(const char* name);  // below

// The names of the numbers below kNamedNumbers (the integer keys of a
// script's objects, which a game adds by the thousand and which recur from
// object to object) share one key string each, made with its hash 256 at a
// time in a page, where each new key would otherwise take a heap block for
// its text and hash it. A page holds two references to each of its strings,
// so that none ever reaches a count that would free it or grow its text in
// place; it goes at game end once nothing else holds any of them.
constexpr int64_t kNumberPage = 256;
constexpr int64_t kNamedNumbers = int64_t(1) << 24;
constexpr int32_t kPageHolds = 2;

struct NumberName {
    RefString record;  // its text is `text` below
    char text[12];
    uint32_t hash;
};
struct NumberNamePage {
    NumberName names[kNumberPage];
};

NumberNamePage** g_NumberPages = nullptr;
int64_t g_NumberPageCount = 0;  // entries of g_NumberPages

NumberNamePage* MakeNumberPage(int64_t first) {
    auto* page = static_cast<NumberNamePage*>(MEM_ALLOC(sizeof(NumberNamePage)));
    for (int64_t i = 0; i < kNumberPage; ++i) {
        NumberName& name = page->names[i];
        const int32_t length =
            int32_t(std::to_chars(name.text, name.text + sizeof name.text - 1, first + i).ptr - name.text);
        name.text[length] = '\0';
        name.record.text = name.text;
        name.record.count = kPageHolds;
        name.record.length = length;
        name.record.measure = nullptr;
        name.hash = CRC32_OfData(name.text, size_t(length));
    }
    return page;
}

// The shared key string of a name that is a whole number below
// kNamedNumbers (a reference for the caller) and its hash, else null.
RefString* NumberKeyString(const char* name, uint32_t* hash) {
    const int64_t n = WholeNumberName(name);
    if (n < 0 || n >= kNamedNumbers) return nullptr;
    const int64_t at = n / kNumberPage;
    if (at >= g_NumberPageCount) {
        int64_t count = std::max<int64_t>(g_NumberPageCount * 2, 16);
        while (count <= at) count *= 2;
        count = std::min(count, kNamedNumbers / kNumberPage);
        g_NumberPages = static_cast<NumberNamePage**>(MEM_REALLOC(g_NumberPages, sizeof(NumberNamePage*) * size_t(count)));
        std::fill(g_NumberPages + g_NumberPageCount, g_NumberPages + count, nullptr);
        g_NumberPageCount = count;
    }
    NumberNamePage*& page = g_NumberPages[at];
    if (!page) page = MakeNumberPage(at * kNumberPage);
    NumberName& found = page->names[n % kNumberPage];
    *hash = found.hash;
    return RefString_AddRef(&found.record);
}

// Gives back every page none of whose strings is held elsewhere.
void FreeNumberPages() {
    bool any = false;
    for (int64_t i = 0; i < g_NumberPageCount; ++i) {
        NumberNamePage*& page = g_NumberPages[i];
        if (!page) continue;
        bool held = false;
        for (const NumberName& name : page->names) held = held || name.record.count != kPageHolds;
        if (held) {
            any = true;
            continue;
        }
        for (NumberName& name : page->names)
            if (name.record.measure) TextMeasure_Free(name.record.measure);
        MEM_FREE(page);
        page = nullptr;
    }
    if (!any) {
        MEM_FREE(g_NumberPages);
        g_NumberPages = nullptr;
        g_NumberPageCount = 0;
    }
}

bool HoldsId(const CVariableListNode* n, int32_t id) { return n->key.Kind() == VALUE_INT32 && n->key.val.v32 == id; }

bool HoldsName(const CVariableListNode* n, const char* name) {
    if (n->key.Kind() != VALUE_STRING) return false;
    const char* text = RValue_GetString(&n->key);
    return text && std::strcmp(text, name) == 0;
}

// A name that is a whole number written the one way ("0", "17"; not "017",
// "-1" or "1e3"), below a billion: its number, else -1.
int64_t WholeNumberName(const char* name) {
    if (!name || name[0] < '0' || name[0] > '9' || (name[0] == '0' && name[1])) return -1;
    int64_t n = 0;
    for (int32_t i = 0; name[i]; ++i) {
        if (i >= 9 || name[i] < '0' || name[i] > '9') return -1;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

int64_t WholeNumberName(const CVariableListNode* n) {
    return n->key.Kind() == VALUE_STRING ? WholeNumberName(RValue_GetString(&n->key)) : -1;
}

// ---- cursors ----

CVariableListCursor* g_Cursors = nullptr;  // the newest walk first

}  // namespace

// The first node of each bucket in use, and the list's last node: where a
// new node goes without a walk.
struct CVariableListBuckets {
    uint64_t inUse;
    CVariableListNode* last;
    CVariableListNode* heads[CVariableList::kBuckets];
};

// Open addressing with linear probing over the nodes' hashes, at most three
// quarters full; removal shifts later members of a probe run back, so there
// are no tombstones. Nodes of one hash keep the list's order along their
// run (the newest first), as a find must meet the newest of two nodes with
// the same key.
//
// Beside it, the nodes named by whole numbers ("0", "1", ...: the integer
// keys of a script's objects) sit in a table by number instead, so that
// finding one reads one entry where the slots would be read at a random
// place of a table as big as the list, and adding one moves no slots. The
// table answers for every number below its size (a null entry: no such
// node) with the newest node of the name (older ones are in the slots);
// it grows while the numbers stay dense, a name far beyond it closes it,
// and the nodes of numbers beyond it are in the slots.
struct CVariableListIndex {
    uint32_t mask;
    uint32_t shift;
    uint32_t held;                  // the nodes in the slots
    CVariableListBuckets* buckets;  // null for an index of fewer than kBucketsFrom nodes
    CVariableListNode** numbered;   // the newest node of each whole-number name below numberedSize
    uint32_t numberedSize;
    bool numberedClosed;  // a node is named by a number at or beyond numberedSize
    uint32_t Size() const { return mask + 1; }
    CVariableListNode** Slots() { return reinterpret_cast<CVariableListNode**>(this + 1); }
    uint32_t Home(int32_t hash) const { return (static_cast<uint32_t>(hash) * 2654435761u) >> shift; }

    static CVariableListIndex* Make(uint32_t size) {
        auto* index = static_cast<CVariableListIndex*>(
            MEM_ALLOC_CLEAR(sizeof(CVariableListIndex) + sizeof(CVariableListNode*) * size));
        index->mask = size - 1;
        index->shift = 32;
        for (uint32_t s = size; s > 1; s >>= 1) --index->shift;
        index->held = 0;
        index->buckets = nullptr;
        index->numbered = nullptr;
        index->numberedSize = 0;
        index->numberedClosed = false;
        return index;
    }
    static void Free(CVariableListIndex* index) {
        if (!index) return;
        MEM_FREE(index->buckets);
        MEM_FREE(index->numbered);
        MEM_FREE(index);
    }

    // The entry that answers for the name, null where the table does not.
    CVariableListNode** NumberedEntry(const char* name) const {
        if (!numberedSize || !name || name[0] < '0' || name[0] > '9') return nullptr;
        int64_t n = WholeNumberName(name);
        return n >= 0 && n < numberedSize ? &numbered[n] : nullptr;
    }

    // Whether the table holds the node.
    bool Holds(const CVariableListNode* node) const {
        if (!numberedSize) return false;
        int64_t n = WholeNumberName(node);
        return n >= 0 && n < numberedSize && numbered[n] == node;
    }

    // Puts a node named by number n, of a list of count nodes, in the table:
    // false where the table does not take it (it goes in the slots). A newer
    // node of a name takes the entry of the older, given in *displaced.
    bool Number(CVariableListNode* node, int64_t n, bool oldest, int32_t count, CVariableListNode** displaced) {
        *displaced = nullptr;
        if (n >= numberedSize) {
            // Dense: the numbers lie within twice the list's count.
            if (numberedClosed || n > int64_t(count) * 2 + 16) {
                numberedClosed = true;
                return false;
            }
            uint32_t size = numberedSize ? numberedSize : 16;
            while (size <= n) size *= 2;
            numbered = static_cast<CVariableListNode**>(MEM_REALLOC(numbered, sizeof(CVariableListNode*) * size));
            std::memset(numbered + numberedSize, 0, sizeof(CVariableListNode*) * (size - numberedSize));
            numberedSize = size;
        }
        if (numbered[n]) {
            // An older node of the name linked later stays behind the newer.
            if (oldest) return false;
            *displaced = numbered[n];
        }
        numbered[n] = node;
        return true;
    }

    // Every node of the list, met in its order (the newest of a name first).
    void NumberAll(CVariableListNode* first, int32_t count) {
        MEM_FREE(numbered);
        numbered = nullptr;
        numberedSize = 0;
        numberedClosed = false;
        CVariableListNode* displaced;
        for (CVariableListNode* n = first; n; n = n->next)
            if (int64_t k = WholeNumberName(n); k >= 0) Number(n, k, true, count, &displaced);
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

    // Behind every node already indexed: used when the nodes arrive in the list's order.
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

CVariableList::CVariableList() : m_first(nullptr), m_index(nullptr), m_count(0), m_slotNamesFirst(false) {}

CVariableList::~CVariableList() {
    FreeNodes();
    CVariableListIndex::Free(m_index);
}

void CVariableList::Clear() {
    FreeNodes();
    // A small index stays for the next use of the list (pooled objects are
    // filled again at once); a big one goes with the entries it served.
    if (m_index && (m_index->Size() > kSmallestIndex || m_index->buckets)) {
        CVariableListIndex::Free(m_index);
        m_index = nullptr;
    } else if (m_index) {
        std::memset(m_index->Slots(), 0, sizeof(CVariableListNode*) * m_index->Size());
        m_index->held = 0;
        m_index->NumberAll(nullptr, 0);
    }
}

void CVariableList::FreeNodes() {
    // A walk over the nodes ends with them.
    for (CVariableListCursor* c = g_Cursors; c; c = c->m_older)
        if (c->m_list == this) c->m_node = nullptr;
    CVariableListNode* node = m_first;
    while (node) {
        CVariableListNode* next = node->next;
        ReleaseNode(node);
        node = next;
    }
    m_first = nullptr;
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
    uint32_t hash;
    RefString* key = NumberKeyString(name, &hash);
    if (!key) {
        size_t length = std::strlen(name);
        hash = CRC32_OfData(name, length);
        key = KeyString(name, length, hash);
    }
    CVariableListNode* node = TakeNode();
    RValue_InitUndefined(&node->key);
    node->key.val.str = key;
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

CVariableListNode* CVariableList::FirstInBuckets() const {
    if (m_index && m_index->buckets) {
        uint64_t inUse = m_index->buckets->inUse;
        return inUse ? m_index->buckets->heads[__builtin_ctzll(inUse)] : nullptr;
    }
    CVariableListNode* n = m_first;
    while (n && n->slot >= 0) n = n->next;
    return n;
}

CVariableListNode* CVariableList::FirstInBucket(int32_t bucket) const {
    if (bucket < 0 || bucket >= kBuckets) return nullptr;
    if (m_index && m_index->buckets) return m_index->buckets->heads[bucket];
    for (CVariableListNode* n = m_first; n; n = n->next)
        if (n->slot < 0 && BucketOf(n) >= bucket) return BucketOf(n) == bucket ? n : nullptr;
    return nullptr;
}

CVariableListNode* CVariableList::FirstAfterBucket(int32_t bucket) const {
    if (bucket < 0) return FirstInBuckets();
    if (bucket >= kBuckets - 1) return nullptr;
    if (m_index && m_index->buckets) {
        uint64_t above = m_index->buckets->inUse >> (bucket + 1) << (bucket + 1);
        return above ? m_index->buckets->heads[__builtin_ctzll(above)] : nullptr;
    }
    for (CVariableListNode* n = m_first; n; n = n->next)
        if (n->slot < 0 && BucketOf(n) > bucket) return n;
    return nullptr;
}

// Links node after `after` (null: first).
void CVariableList::InsertBefore(CVariableListNode* node, CVariableListNode* at, CVariableListNode* after) {
    node->prev = after;
    node->next = at;
    if (after) after->next = node;
    else m_first = node;
    if (at) at->prev = node;
    else if (m_index && m_index->buckets) m_index->buckets->last = node;
}

void CVariableList::PlaceNode(CVariableListNode* node, bool oldest) {
    CVariableListBuckets* buckets = m_index ? m_index->buckets : nullptr;
    if (node->slot < 0 && buckets) {
        const int32_t b = BucketOf(node);
        CVariableListNode* at = oldest ? nullptr : buckets->heads[b];
        if (!at) {
            // The first node of the next bucket in use, else the end.
            uint64_t above = b + 1 < kBuckets ? buckets->inUse >> (b + 1) << (b + 1) : 0;
            at = above ? buckets->heads[__builtin_ctzll(above)] : nullptr;
        }
        InsertBefore(node, at, at ? at->prev : buckets->last);
        if (!oldest || !buckets->heads[b]) buckets->heads[b] = node;
        buckets->inUse |= uint64_t(1) << b;
        return;
    }
    // A walk: past the names that stand for cells of a lower slot (or of
    // any slot, for a node that stands for none), then, for a bucket node,
    // past the buckets below its own. The newest of equals goes first, the
    // oldest last.
    CVariableListNode* after = nullptr;
    CVariableListNode* at = m_first;
    if (node->slot >= 0) {
        while (at && at->slot >= 0 && (at->slot < node->slot || (oldest && at->slot == node->slot)))
            after = at, at = at->next;
    } else {
        const int32_t b = BucketOf(node);
        while (at && (at->slot >= 0 || BucketOf(at) < b || (oldest && BucketOf(at) == b))) after = at, at = at->next;
    }
    InsertBefore(node, at, after);
}

void CVariableList::RebuildIndex(uint32_t size) {
    // The bucket heads and the numbered table do not depend on the index's
    // size: a resized index takes them over, and only a first index walks
    // the list for them.
    CVariableListIndex* old = m_index;
    m_index = CVariableListIndex::Make(size);
    bool renumber = !old;
    if (old) {
        std::swap(m_index->buckets, old->buckets);
        std::swap(m_index->numbered, old->numbered);
        m_index->numberedSize = old->numberedSize;
        m_index->numberedClosed = old->numberedClosed;
        CVariableListIndex::Free(old);
        // A table far bigger than the list it served is made again for it.
        renumber = m_index->numberedSize > static_cast<uint32_t>(m_count) * 8 + 64;
    }
    if (renumber) m_index->NumberAll(m_first, m_count);
    MakeBuckets();
    for (CVariableListNode* n = m_first; n; n = n->next)
        if (!m_index->Holds(n)) {
            m_index->Append(n);
            ++m_index->held;
        }
}

void CVariableList::MakeBuckets() {
    // A list whose nodes are all in the numbered table keeps its first
    // index, yet grows past the count from which a walk to each new node's
    // place would cost more than the heads.
    if (!m_index->buckets && m_count >= kBucketsFrom) {
        auto* buckets = static_cast<CVariableListBuckets*>(MEM_ALLOC_CLEAR(sizeof(CVariableListBuckets)));
        for (CVariableListNode* n = m_first; n; n = n->next) {
            if (n->slot < 0 && !(buckets->inUse & (uint64_t(1) << BucketOf(n)))) {
                buckets->heads[BucketOf(n)] = n;
                buckets->inUse |= uint64_t(1) << BucketOf(n);
            }
            buckets->last = n;
        }
        m_index->buckets = buckets;
    }
}

void CVariableList::SetSlot(CVariableListNode* node) const {
    node->slot = -1;
    if (m_slotNamesFirst && node->key.Kind() == VALUE_STRING) {
        // Slot 0 is the "prototype" cell and slot 1 the element storage,
        // which the object keeps: neither is stood for here.
        int32_t slot = Variable_FindInstanceName(RValue_GetString(&node->key));
        if (slot >= 2) node->slot = slot;
    }
}

void CVariableList::Linked(CVariableListNode* node, bool oldest) {
    ++m_count;
    if (!m_index) {
        if (m_count >= kIndexFrom) RebuildIndex(kSmallestIndex);
        return;
    }
    MakeBuckets();
    if (int64_t n = WholeNumberName(node); n >= 0) {
        CVariableListNode* displaced;
        if (m_index->Number(node, n, oldest, m_count, &displaced)) {
            if (!displaced) return;
            // The older node of the name goes to the slots, newer than any there.
            node = displaced;
            oldest = false;
        }
    }
    if ((m_index->held + 1) * 4 > m_index->Size() * 3) {
        RebuildIndex(m_index->Size() * 2);
        return;
    }
    if (oldest) m_index->Append(node);
    else m_index->Insert(node);
    ++m_index->held;
}

void CVariableList::LinkNode(CVariableListNode* node) {
    SetSlot(node);
    PlaceNode(node, false);
    Linked(node, false);
}

void CVariableList::LinkNodeAsOldest(CVariableListNode* node) {
    SetSlot(node);
    PlaceNode(node, true);
    Linked(node, true);
}

CVariableListNode* CVariableList::FindById(int32_t id) const {
    auto match = [id](const CVariableListNode* n) { return HoldsId(n, id); };
    if (m_index) return m_index->Find(id, match);
    for (CVariableListNode* n = m_first; n; n = n->next)
        if (n->hash == id && match(n)) return n;
    return nullptr;
}

int32_t CVariableList::NameHash(const char* name) { return static_cast<int32_t>(CRC32_OfString(name)); }

CVariableListNode* CVariableList::FindByName(const char* name) const {
    if (!name) return nullptr;
    if (CVariableListNode** entry = m_index ? m_index->NumberedEntry(name) : nullptr) return *entry;
    return FindByName(name, NameHash(name));
}

CVariableListNode* CVariableList::FindByName(const char* name, int32_t hash) const {
    if (!name) return nullptr;
    if (CVariableListNode** entry = m_index ? m_index->NumberedEntry(name) : nullptr) return *entry;
    auto match = [name](const CVariableListNode* n) { return HoldsName(n, name); };
    if (m_index) return m_index->Find(hash, match);
    for (CVariableListNode* n = m_first; n; n = n->next)
        if (n->hash == hash && match(n)) return n;
    return nullptr;
}

CVariableListNode* CVariableList::FindByKey(const RValue* key) const {
    if (m_index && key->Kind() == VALUE_STRING && key->val.str && key->val.str->text &&
        std::strlen(key->val.str->text) == size_t(key->val.str->length))
        if (CVariableListNode** entry = m_index->NumberedEntry(key->val.str->text)) return *entry;
    int32_t hash = RValue_Hash(key);
    auto match = [key](const CVariableListNode* n) { return RValue_Equals(&n->key, key); };
    if (m_index) return m_index->Find(hash, match);
    for (CVariableListNode* n = m_first; n; n = n->next)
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
    if (m_index && m_index->Holds(node)) {
        // An older node of the same name, if any, leaves the slots for its entry.
        const char* name = RValue_GetString(&node->key);
        CVariableListNode* older =
            m_index->Find(node->hash, [name](const CVariableListNode* n) { return HoldsName(n, name); });
        if (older) {
            m_index->Remove(older);
            --m_index->held;
        }
        m_index->numbered[WholeNumberName(node)] = older;
    } else if (m_index) {
        if (!m_index->Remove(node)) return;
        --m_index->held;
    } else {
        CVariableListNode* n = m_first;
        while (n && n != node) n = n->next;
        if (!n) return;
    }
    // A walk about to give this node moves on as though it had given it.
    for (CVariableListCursor* c = g_Cursors; c; c = c->m_older)
        if (c->m_node == node) c->MoveOnFrom(node);
    if (CVariableListBuckets* buckets = m_index ? m_index->buckets : nullptr) {
        const int32_t b = BucketOf(node);
        if (node->slot < 0 && buckets->heads[b] == node) {
            CVariableListNode* next = node->next;
            bool sameBucket = next && next->slot < 0 && BucketOf(next) == b;
            buckets->heads[b] = sameBucket ? next : nullptr;
            if (!sameBucket) buckets->inUse &= ~(uint64_t(1) << b);
        }
        if (buckets->last == node) buckets->last = node->prev;
    }
    if (node->prev) node->prev->next = node->next;
    else m_first = node->next;
    if (node->next) node->next->prev = node->prev;
    node->next = node->prev = nullptr;
    --m_count;
    // An index much bigger than its list shrinks with it.
    if (m_index && ((m_index->Size() > kSmallestIndex && m_index->held * 8 < m_index->Size()) ||
                    m_index->numberedSize > static_cast<uint32_t>(m_count) * 8 + 64)) {
        uint32_t size = kSmallestIndex;
        while (size < m_index->held * 2) size *= 2;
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
    for (const CVariableListNode* n = other.m_first; n; n = n->next) {
        CVariableListNode* copy = TakeNode();
        RValue_Copy(&copy->key, &n->key);
        RValue_Copy(&copy->value, &n->value);
        copy->hash = n->hash;
        LinkNode(copy);
    }
}

void CVariableList::Save(IBuffer* buffer) const {
    Buffer_WriteInt32(buffer, m_count);
    for (const CVariableListNode* n = m_first; n; n = n->next) {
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
    for (const CVariableListNode* n = m_first; n; n = n->next) {
        char* key = n->key.Kind() == VALUE_INT32 ? nullptr : RValue_ToText(&n->key);
        char* value = RValue_ToText(&n->value);
        console->Output("%s=%s\n", key ? key : Variable_GetName(nullptr, -1, n->key.val.v32), value ? value : "");
        MEM_FREE(key);
        MEM_FREE(value);
    }
}

void CVariableListCursor::Start(const CVariableList* list, CVariableListNode* at) {
    if (!m_started) {
        m_older = g_Cursors;
        m_newer = nullptr;
        if (g_Cursors) g_Cursors->m_newer = this;
        g_Cursors = this;
        m_started = true;
    }
    m_list = list;
    m_node = at;
    m_tails = 0;
    m_tailBucket = -1;
    m_tailAt = 0;
}

void CVariableListCursor::Stop() {
    if (!m_started) return;
    if (m_newer) m_newer->m_older = m_older;
    else g_Cursors = m_older;
    if (m_older) m_older->m_newer = m_newer;
    m_older = m_newer = nullptr;
    m_list = nullptr;
    m_node = nullptr;
    m_tailBucket = -1;
    m_started = false;
}

namespace {
// The buckets from `from` up to (not including) `to`.
uint64_t BucketsBetween(int32_t from, int32_t to) {
    if (from >= to || from >= CVariableList::kBuckets) return 0;
    uint64_t upTo = to >= CVariableList::kBuckets ? ~uint64_t(0) : (uint64_t(1) << to) - 1;
    return upTo & ~((uint64_t(1) << from) - 1);
}
}  // namespace

void CVariableListCursor::MoveOnFrom(const CVariableListNode* node) {
    CVariableListNode* next = node->next;
    m_node = next;
    if (node->slot >= 0 || !m_tails) return;
    // Past the last node of its bucket: that bucket's tail, else the tail
    // of a bucket before the next node's, comes first.
    const int32_t bucket = BucketOf(node);
    const int32_t nextBucket = next ? BucketOf(next) : CVariableList::kBuckets;
    if (nextBucket == bucket) return;
    if (uint64_t tails = m_tails & BucketsBetween(bucket, nextBucket)) {
        m_tailBucket = __builtin_ctzll(tails);
        m_tailAt = 0;
        m_node = nullptr;
    }
}

CVariableListNode* CVariableListCursor::Take() {
    CVariableListNode* n = m_node;
    if (n) MoveOnFrom(n);
    return n;
}

void CVariableListCursor::GoAfterBucket(int32_t bucket) {
    m_tailBucket = -1;
    m_tailAt = 0;
    m_node = m_list ? m_list->FirstAfterBucket(bucket) : nullptr;
    const int32_t nextBucket = m_node ? BucketOf(m_node) : CVariableList::kBuckets;
    if (uint64_t tails = m_tails & BucketsBetween(bucket + 1, nextBucket)) {
        m_tailBucket = __builtin_ctzll(tails);
        m_node = nullptr;
    }
}

void CVariableListCursor::LeaveTail() { GoAfterBucket(m_tailBucket); }

void CVariableListCursor::StartInBuckets(const CVariableList* list, uint64_t tails) {
    Start(list, nullptr);
    m_tails = tails;
    GoAfterBucket(-1);
}

void VariableList_FreeNodePool() {
    for (RefString*& name : g_SharedNames) name = RefString_ReleaseOrNull(name);
    FreeNumberPages();
    if (!g_NodeSlabs) return;
    // Nodes never taken count as free ones.
    for (; g_FreshNodes < g_FreshNodesEnd; ++g_FreshNodes) {
        RValue_InitUndefined(&g_FreshNodes->key);
        RValue_InitUndefined(&g_FreshNodes->value);
        g_FreshNodes->prev = nullptr;
        g_FreshNodes->next = g_VariableListFreeNodes;
        g_VariableListFreeNodes = g_FreshNodes;
    }
    // Each free node counts for its slab; a slab all of whose nodes are
    // free goes, and the free list keeps the nodes of the others.
    std::vector<NodeSlab*> slabs;
    for (NodeSlab* s = g_NodeSlabs; s; s = s->next) slabs.push_back(s);
    std::sort(slabs.begin(), slabs.end());
    std::vector<int64_t> free(slabs.size(), 0);
    auto slabOf = [&](const CVariableListNode* node) {
        auto it = std::upper_bound(slabs.begin(), slabs.end(), node,
                                   [](const CVariableListNode* n, NodeSlab* s) { return static_cast<const void*>(n) < s; });
        return size_t(it - slabs.begin()) - 1;
    };
    for (CVariableListNode* n = g_VariableListFreeNodes; n; n = n->next) ++free[slabOf(n)];
    CVariableListNode* kept = nullptr;
    for (CVariableListNode* n = g_VariableListFreeNodes; n;) {
        CVariableListNode* next = n->next;
        size_t s = slabOf(n);
        if (free[s] != slabs[s]->count) {
            n->next = kept;
            kept = n;
        }
        n = next;
    }
    g_VariableListFreeNodes = kept;
    g_NodeSlabs = nullptr;
    for (size_t i = slabs.size(); i > 0; --i) {
        NodeSlab* s = slabs[i - 1];
        if (free[i - 1] == s->count) {
            g_NodesMade -= s->count;
            MEM_FREE(s);
        } else {
            s->next = g_NodeSlabs;
            g_NodeSlabs = s;
        }
    }
}
