#include "Files/Variable/VariableList.h"

#include <cstring>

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

CVariableListNode* TakeNode() {
    CVariableListNode* node = g_VariableListFreeNodes;
    if (node) {
        g_VariableListFreeNodes = node->link;
    } else {
        node = static_cast<CVariableListNode*>(MEM_ALLOC(sizeof(CVariableListNode)));
        RValue_InitUndefined(&node->key);
        RValue_InitUndefined(&node->value);
    }
    node->next = nullptr;
    node->link = nullptr;
    return node;
}

void ReleaseNode(CVariableListNode* node) {
    RValue_Free(&node->key);
    RValue_Free(&node->value);
    node->next = nullptr;
    node->link = g_VariableListFreeNodes;
    g_VariableListFreeNodes = node;
}

}  // namespace

CVariableList::CVariableList() : m_buckets(nullptr), m_lastAdded(nullptr), m_count(0) {}

CVariableList::~CVariableList() {
    FreeNodes();
    MEM_FREE(m_buckets);
}

void CVariableList::Clear() { FreeNodes(); }

void CVariableList::FreeNodes() {
    for (int32_t b = 0; m_buckets && b < kBuckets; ++b) {
        CVariableListNode* node = m_buckets[b];
        while (node) {
            CVariableListNode* next = node->next;
            ReleaseNode(node);
            node = next;
        }
        m_buckets[b] = nullptr;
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
    CVariableListNode* node = TakeNode();
    RValue_InitString(&node->key, name ? name : "");
    RValue_InitReal(&node->value, 0.0);
    node->hash = static_cast<int32_t>(CRC32_OfString(name ? name : ""));
    return node;
}

CVariableListNode* CVariableList::AllocNodeByValue(const RValue* key) {
    CVariableListNode* node = TakeNode();
    RValue_Copy(&node->key, key);
    RValue_InitUndefined(&node->value);
    node->hash = RValue_Hash(key);
    return node;
}

void CVariableList::LinkNode(CVariableListNode* node) {
    if (!m_buckets) m_buckets = static_cast<CVariableListNode**>(MEM_ALLOC_CLEAR(sizeof(CVariableListNode*) * kBuckets));
    CVariableListNode*& head = m_buckets[node->hash & (kBuckets - 1)];
    node->next = head;
    head = node;
    node->link = m_lastAdded;
    m_lastAdded = node;
    ++m_count;
}

CVariableListNode* CVariableList::FindById(int32_t id) const {
    for (CVariableListNode* n = BucketFor(id); n; n = n->next)
        if (n->key.Kind() == VALUE_INT32 && n->key.val.v32 == id) return n;
    return nullptr;
}

CVariableListNode* CVariableList::FindByName(const char* name) const {
    if (!name) return nullptr;
    int32_t hash = static_cast<int32_t>(CRC32_OfString(name));
    for (CVariableListNode* n = BucketFor(hash); n; n = n->next) {
        if (n->hash != hash || n->key.Kind() != VALUE_STRING) continue;
        const char* text = RValue_GetString(&n->key);
        if (text && std::strcmp(text, name) == 0) return n;
    }
    return nullptr;
}

CVariableListNode* CVariableList::FindByKey(const RValue* key) const {
    int32_t hash = RValue_Hash(key);
    for (CVariableListNode* n = BucketFor(hash); n; n = n->next)
        if (n->hash == hash && RValue_Equals(&n->key, key)) return n;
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

void CVariableList::RemoveNode(CVariableListNode* node) {
    if (!m_buckets) return;
    for (CVariableListNode** p = &m_buckets[node->hash & (kBuckets - 1)]; *p; p = &(*p)->next) {
        if (*p != node) continue;
        *p = node->next;
        // The chain of link fields is walked by nothing, so it is not
        // repaired; only the list's own entry point must not dangle.
        if (m_lastAdded == node) m_lastAdded = node->link;
        --m_count;
        ReleaseNode(node);
        return;
    }
}

void CVariableList::CopyFrom(const CVariableList& other) {
    if (&other == this) return;
    Clear();
    for (int32_t b = 0; b < kBuckets; ++b) {
        for (CVariableListNode* n = other.Bucket(b); n; n = n->next) {
            CVariableListNode* copy = TakeNode();
            RValue_Copy(&copy->key, &n->key);
            RValue_Copy(&copy->value, &n->value);
            copy->hash = n->hash;
            LinkNode(copy);
        }
    }
}

void CVariableList::Save(IBuffer* buffer) const {
    Buffer_WriteInt32(buffer, m_count);
    for (int32_t b = 0; b < kBuckets; ++b) {
        for (CVariableListNode* n = Bucket(b); n; n = n->next) {
            // A node keyed by name (the object runtime's) is saved under that name.
            const char* name = n->key.Kind() == VALUE_INT32    ? Variable_GetName(nullptr, -1, n->key.val.v32)
                               : n->key.Kind() == VALUE_STRING ? RValue_GetString(&n->key)
                                                               : nullptr;
            buffer->WriteString(name ? name : "<unknown variable>");
            RValue_Serialise(&n->value, buffer);
        }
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

CVariableListIterator::CVariableListIterator(const CVariableList& list) : m_list(list), m_node(nullptr), m_bucket(-1) {
    Next();
}

CVariableListNode* CVariableListIterator::Next() {
    if (m_node && m_node->next) return m_node = m_node->next;
    m_node = nullptr;
    while (++m_bucket < CVariableList::kBuckets)
        if ((m_node = m_list.Bucket(m_bucket))) break;
    return m_node;
}

void VariableList_FreeNodePool() {
    while (CVariableListNode* node = g_VariableListFreeNodes) {
        g_VariableListFreeNodes = node->link;
        MEM_FREE(node);
    }
}
