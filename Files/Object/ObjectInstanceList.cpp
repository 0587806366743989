/*
 * Keeps each node on two chains: the list's own next and prev links, and its instance's chain
 * starting at objectNodes. Add and Unlink update both, the two counts and, once NthLive has built
 * it, the counted order. LivenessChanged and IdChanged start from the instance and walk its chain
 * to reach the lists holding it.
 */
#include "Files/Object/ObjectInstanceList.h"

#include "Files/Object/CountedSequence.h"
#include "Files/Object/Instance.h"
#include "Platform/MemoryManager.h"

namespace {

// One counter serves the lists together, so numbers rise along each list but may have gaps.
uint64_t g_NodeSequence = 0;

bool IsLive(const CInstance* i) { return i && !i->i_marked && !i->i_deactivated; }
int32_t IdOf(const CInstance* i) { return i ? i->i_id : 0; }

}  // namespace

// The nodes in order, answering with their instances' ids.
class NodeOrder : public CountedSequence<ObjectListNode, &ObjectListNode::orderChunk> {};

ObjectListNode* ObjectInstanceList::Add(CInstance* item) {
    auto* node = static_cast<Node*>(MemoryManager::Alloc(sizeof(Node), __FILE__, __LINE__, false));
    *node = Node{nullptr, m_tail, item, this, nullptr, ++g_NodeSequence, nullptr};
    if (m_tail) m_tail->next = node;
    else m_head = node;
    m_tail = node;
    ++m_count;
    if (item) {
        node->nextOfItem = item->objectNodes;
        item->objectNodes = node;
    }
    if (IsLive(item)) ++m_liveCount;
    if (m_order) m_order->Insert(node, IdOf(item), nullptr, IsLive(item));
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
    // Add puts new nodes at the front of this chain, so an item added twice, with sequences 5 and
    // 9, shows 9 first; the search goes on to 5.
    for (Node* n = item->objectNodes; n; n = n->nextOfItem)
        if (n->list == this && (!first || n->sequence < first->sequence)) first = n;
    if (!first) return false;
    Unlink(first);
    return true;
}

bool ObjectInstanceList::Holds(const CInstance* item) const {
    for (const Node* n = item ? item->objectNodes : nullptr; n; n = n->nextOfItem)
        if (n->list == this) return true;
    return false;
}

void ObjectInstanceList::Unlink(Node* node) {
    if (CInstance* item = node->item) {
        for (Node** link = &item->objectNodes; *link; link = &(*link)->nextOfItem)
            if (*link == node) {
                *link = node->nextOfItem;
                break;
            }
        // Reads the flags as they are now, so a flag changed without LivenessChanged would leave
        // the count wrong.
        if (IsLive(item)) --m_liveCount;
    }
    if (m_order) m_order->Erase(node);
    if (node->prev) node->prev->next = node->next;
    else m_head = node->next;
    if (node->next) node->next->prev = node->prev;
    else m_tail = node->prev;
    --m_count;
    MemoryManager::Free(node);
}

void ObjectInstanceList::Clear() {
    // With the order gone first, Unlink has no Erase to do for each node.
    delete m_order;
    m_order = nullptr;
    while (m_head) Unlink(m_head);
    m_liveCount = 0;
}

bool ObjectInstanceList::NthLive(int32_t n, int32_t& id) {
    // With ids 10, 11 and 12 where 11 is marked, n = 1 gives 12 and n = 2 returns false.
    if (n < 0 || n >= m_liveCount) return false;
    if (!m_order) {
        m_order = new NodeOrder;
        m_order->Build([this](auto add) {
            for (Node* node = m_head; node; node = node->next) add(node, IdOf(node->item), IsLive(node->item));
        });
    }
    return m_order->NthLive(n, id);
}

// The former state is not checked, so this must be called once per real change.
void ObjectInstanceList::LivenessChanged(CInstance* item, bool live) {
    for (Node* node = item->objectNodes; node; node = node->nextOfItem) {
        ObjectInstanceList* list = node->list;
        list->m_liveCount += live ? 1 : -1;
        if (list->m_order) list->m_order->SetLive(node, live);
    }
}

void ObjectInstanceList::IdChanged(CInstance* item) {
    for (Node* node = item->objectNodes; node; node = node->nextOfItem)
        if (node->list->m_order) node->list->m_order->SetId(node, item->i_id);
}
