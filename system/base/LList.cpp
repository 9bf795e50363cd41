#include "system/base/LList.h"

LNode* ListInsertBefore(LNode* node, LNode* before) noexcept {
    node->next = before;
    node->prev = before->prev;
    before->prev->next = node;
    before->prev = node;
    return node;
}

LNode* ListMoveBefore(LNode* node, LNode* before) noexcept {
    if (node->IsLinked()) {
        node->Unhook();
    }
    return ListInsertBefore(node, before);
}

LList::~LList() {
    DetachAll();
    // The empty header's pseudo-nodes point at each other; clear them so that their own
    // destructors find them unlinked.
    m_head.ClearLink();
    m_tail.ClearLink();
}

void LList::Init() noexcept {
    m_head.next = &m_tail;
    m_head.prev = nullptr;
    m_tail.next = nullptr;
    m_tail.prev = &m_head;
}

LNode* LList::AddTail(LNode* node) noexcept {
    node->next = &m_tail;
    node->prev = m_tail.prev;
    m_tail.prev->next = node;
    m_tail.prev = node;
    return node;
}

LNode* LList::MoveToTail(LNode* node) noexcept {
    if (node->IsLinked()) {
        node->Unhook();
    }
    return AddTail(node);
}

LNode* LList::RemoveHead() noexcept {
    if (IsEmpty()) {
        return nullptr;
    }
    LNode* first = m_head.next;
    first->Unhook();
    return first;
}

void LList::DetachAll() noexcept {
    LNode* node = m_head.next;
    while (node != nullptr && node->next != nullptr) {
        LNode* following = node->next;
        node->ClearLink();
        node = following;
    }
    // The header would otherwise still point at former members, which may be destroyed before
    // the list is used or destroyed again.
    Init();
}
