// A doubly linked chain kept in place: its owner holds head, tail and count,
// each node its next and previous. The chain links nodes; it owns none.
#pragma once

// Links node in front of at; a null at appends.
template <typename Chain, typename Node>
void Chain_InsertBefore(Chain& chain, Node* at, Node* node) {
    node->next = at;
    node->previous = at ? at->previous : chain.tail;
    if (node->previous) node->previous->next = node;
    else chain.head = node;
    if (at) at->previous = node;
    else chain.tail = node;
    ++chain.count;
}

template <typename Chain, typename Node>
void Chain_Append(Chain& chain, Node* node) {
    Chain_InsertBefore(chain, static_cast<Node*>(nullptr), node);
}

// Unlinks a node of the chain and clears its links.
template <typename Chain, typename Node>
void Chain_Remove(Chain& chain, Node* node) {
    if (node->previous) node->previous->next = node->next;
    else chain.head = node->next;
    if (node->next) node->next->previous = node->previous;
    else chain.tail = node->previous;
    node->next = node->previous = nullptr;
    --chain.count;
}
