#include "Files/Object/ObjectInstanceList.h"

#include "Files/Object/Instance.h"
#include "Files/Object/LiveOrderIndex.h"
#include "Platform/MemoryManager.h"

namespace {

uint64_t g_NodeSequence = 0;

bool IsLive(const CInstance* i) { return !i->i_marked && !i->i_deactivated; }
LiveOrderIndex::Key KeyOf(const ObjectListNode* n) { return {0.0f, n->sequence}; }

}  // namespace

ObjectListNode* ObjectInstanceList::Add(CInstance* item) {
    auto* node = static_cast<Node*>(MemoryManager::Alloc(sizeof(Node), __FILE__, __LINE__, false));
    *node = Node{nullptr, m_tail, item, this, nullptr, ++g_NodeSequence};
    if (m_tail) m_tail->next = node;
    else m_head = node;
    m_tail = node;
    ++m_count;
    if (item) {
        node->nextOfItem = item->objectNodes;
        item->objectNodes = node;
        if (IsLive(item)) {
            ++m_liveCount;
            if (m_live) m_live->Insert(KeyOf(node), item);
        }
    }
    return node;
}

bool ObjectInstanceList::Remove(const CInstance* item) {
    if (!item) {
        for (Node* n = m_head; n; n = n->next)
            if (!n->item) {
                Unlink(n);
                return true;
            }
        return false;
    }
    // The item's own nodes: the first of this list is the one of least
    // sequence.
    Node* first = nullptr;
    for (Node* n = item->objectNodes; n; n = n->nextOfItem)
        if (n->list == this && (!first || n->sequence < first->sequence)) first = n;
    if (!first) return false;
    Unlink(first);
    return true;
}

void ObjectInstanceList::Unlink(Node* node) {
    if (CInstance* item = node->item) {
        for (Node** link = &item->objectNodes; *link; link = &(*link)->nextOfItem)
            if (*link == node) {
                *link = node->nextOfItem;
                break;
            }
        if (IsLive(item)) {
            --m_liveCount;
            if (m_live) m_live->Erase(KeyOf(node));
        }
    }
    if (node->prev) node->prev->next = node->next;
    else m_head = node->next;
    if (node->next) node->next->prev = node->prev;
    else m_tail = node->prev;
    --m_count;
    MemoryManager::Free(node);
}

void ObjectInstanceList::Clear() {
    while (m_head) Unlink(m_head);
    delete m_live;
    m_live = nullptr;
    m_liveCount = 0;
}

CInstance* ObjectInstanceList::NthLive(int32_t n) {
    if (n < 0 || n >= m_liveCount) return nullptr;
    if (!m_live) {
        m_live = new LiveOrderIndex;
        for (Node* node = m_head; node; node = node->next)
            if (node->item && IsLive(node->item)) m_live->Insert(KeyOf(node), node->item);
    }
    return m_live->Nth(n);
}

void ObjectInstanceList::LivenessChanged(CInstance* item, bool live) {
    for (Node* node = item->objectNodes; node; node = node->nextOfItem) {
        ObjectInstanceList* list = node->list;
        list->m_liveCount += live ? 1 : -1;
        if (!list->m_live) continue;
        if (live) list->m_live->Insert(KeyOf(node), item);
        else list->m_live->Erase(KeyOf(node));
    }
}
