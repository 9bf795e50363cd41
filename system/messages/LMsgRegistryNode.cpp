#include "system/messages/LMsgRegistryNode.h"

#include "system/base/CaseFolding.h"
#include "system/messages/LChangeListenersInterface.h"

#include <new>

namespace {

// The hash of a name or path segment of `length` characters, folded as names compare
// (FNV-1a).
uint64_t HashOfSegment(const char* text, int32_t length) noexcept {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (int32_t i = 0; i < length; ++i) {
        hash = (hash ^ static_cast<uint8_t>(FoldCase(text[i]))) * 0x100000001B3ull;
    }
    return hash;
}

// The length of the segment at the start of `path` (not empty): up to the next '.' after its
// first character, or the end. A child's name is such a segment, and only a child whose name
// has exactly that length can match the path (no other character folds to '.' or to the end).
int32_t SegmentLength(const char* path) noexcept {
    int32_t length = 1;
    while (path[length] != '\0' && path[length] != '.') {
        ++length;
    }
    return length;
}

uint64_t HashOfName(const LMsgRegistryNode* node) noexcept {
    return HashOfSegment(node->GetName().CStr(), node->GetName().GetLength());
}

} // namespace

LMsgRegistryNode::~LMsgRegistryNode() {
    m_dying = true;
    if (m_parent != nullptr) {
        LMsgRegistryNode* parent = m_parent;
        m_parent = nullptr;
        // The parent may prune itself in turn.
        static_cast<void>(parent->RemoveChild(this));
    }
    for (LMsgRegistryNode* child : m_children) {
        if (child != nullptr) {
            child->m_parent = nullptr;
            child->m_slotInParent = -1;
        }
    }
    static_cast<void>(m_children.SetSize(0));
    m_childCount = 0;
    m_childIndex.Clear();
    m_keepAlive.Reset();
    m_name = XAString<char>();
    LMsgDistributor::DisconnectAll();
    LMsgReceiverMS::DisconnectAll();
}

bool LMsgRegistryNode::Receive(LMsg& message) {
    // A receiver may remove the node's last user during the delivery; the pin keeps the node
    // until the delivery is over.
    const XRef<LMsgRegistryNode> pin = Pin();
    if (!LRegisterValueDependantsMsgDecoder::Receive(message)) {
        Send(message);
    }
    return true;
}

void LMsgRegistryNode::OnRegisterDependants(LRegisterValueDependantsMsg& message) {
    JoinAncestorsAsListeners(message.context);
}

void LMsgRegistryNode::JoinAncestorsAsListeners(LChangeListenersInterface* context) {
    if (context == nullptr) {
        return;
    }
    // What reaches this node itself comes from its handler's own notifications.
    for (LMsgRegistryNode* node = m_parent; node != nullptr; node = node->m_parent) {
        if (!context->AddListener(node)) {
            return;
        }
    }
}

bool LMsgRegistryNode::OnConnect(LMsgSourceInterface* source) {
    const XRef<LMsgRegistryNode> pin = Pin();
    const bool accepted = LMsgReceiverMS::OnConnect(source);
    UpdateKeepAlive();
    return accepted;
}

void LMsgRegistryNode::OnDisconnect(LMsgSourceInterface* source) {
    const XRef<LMsgRegistryNode> pin = Pin();
    LMsgReceiverMS::OnDisconnect(source);
    UpdateKeepAlive();
}

bool LMsgRegistryNode::ConnectReceiver(LMsgReceiverInterface* receiver, int32_t priority) {
    // Moving a receiver to another priority disconnects it first, which may leave the node
    // empty for a moment.
    const XRef<LMsgRegistryNode> pin = Pin();
    const bool connected = LMsgDistributor::Connect(receiver, priority);
    UpdateKeepAlive();
    return connected;
}

bool LMsgRegistryNode::DisconnectReceiver(LMsgReceiverInterface* receiver) {
    const XRef<LMsgRegistryNode> pin = Pin();
    const bool disconnected = LMsgDistributor::Disconnect(receiver);
    UpdateKeepAlive();
    return disconnected;
}

LMsgRegistryNode* LMsgRegistryNode::FindOrCreate(const char* path, XRef<LMsgRegistryNode>& out) {
    if (!MatchSegment(path)) {
        return nullptr;
    }
    if (path == nullptr) {
        out = Pin();
        return this;
    }
    // The walk goes down one segment per turn. `hold` keeps a node created on the way alive
    // until its child (or the caller's reference) does.
    LMsgRegistryNode* node = this;
    XRef<LMsgRegistryNode> hold;
    const char* rest = path;
    for (;;) {
        rest += node->m_name.GetLength();
        if (*rest == '.') {
            ++rest;
        }
        if (*rest == '\0') {
            out = node->Pin();
            return node;
        }
        LMsgRegistryNode* next = node->FindChild(rest);
        if (next == nullptr) {
            XRef<LMsgRegistryNode> created = NewMsgRegistryNode();
            if (!created) {
                return nullptr;
            }
            // The name takes at least the first character, even a '.'.
            const int32_t length = SegmentLength(rest);
            created->m_name = XAString<char>(rest, length);
            // A node without its name would match every path.
            if (created->m_name.GetLength() != length || !node->AddChild(created.Get())) {
                return nullptr;
            }
            next = created.Get();
            hold.MoveFrom(created);
        }
        node = next;
    }
}

bool LMsgRegistryNode::ConnectReceiverAt(LMsgReceiverInterface* receiver, const char* path,
                                         int32_t priority) {
    XRef<LMsgRegistryNode> hold;
    LMsgRegistryNode* node = FindOrCreate(path, hold);
    return node != nullptr && node->ConnectReceiver(receiver, priority);
}

bool LMsgRegistryNode::ConnectSourceAt(LMsgSourceInterface* source, const char* path) {
    if (source == nullptr) {
        return false;
    }
    XRef<LMsgRegistryNode> hold;
    LMsgRegistryNode* node = FindOrCreate(path, hold);
    return node != nullptr && source->Connect(node, 0);
}

bool LMsgRegistryNode::ConnectBothAt(LMsgSourceInterface* source, LMsgReceiverInterface* receiver,
                                     const char* path, int32_t priority) {
    if (source == nullptr || receiver == nullptr) {
        return false;
    }
    XRef<LMsgRegistryNode> hold;
    LMsgRegistryNode* node = FindOrCreate(path, hold);
    if (node == nullptr || !node->ConnectReceiver(receiver, priority)) {
        return false;
    }
    if (!source->Connect(node, 0)) {
        static_cast<void>(node->DisconnectReceiver(receiver));
        return false;
    }
    return true;
}

bool LMsgRegistryNode::MatchSegment(const char* path) const noexcept {
    const int32_t length = m_name.GetLength();
    if (length == 0) {
        return true;
    }
    if (path == nullptr) {
        return false;
    }
    const char* name = m_name.CStr();
    for (int32_t i = 0; i < length; ++i) {
        // The path's terminator differs from every character of a name.
        if (FoldCase(path[i]) != FoldCase(name[i])) {
            return false;
        }
    }
    return path[length] == '\0' || path[length] == '.';
}

LMsgRegistryNode* LMsgRegistryNode::FindChild(const char* rest) const noexcept {
    if (m_childIndex.GetCount() > 0) {
        return m_childIndex.Find(
            HashOfSegment(rest, SegmentLength(rest)),
            [rest](const LMsgRegistryNode* child) { return child->MatchSegment(rest); });
    }
    for (int32_t i = m_children.GetCount() - 1; i >= 0; --i) {
        LMsgRegistryNode* child = m_children[i];
        if (child != nullptr && child->MatchSegment(rest)) {
            return child;
        }
    }
    return nullptr;
}

LMsgRegistryNode* LMsgRegistryNode::GetChild(int32_t index) const noexcept {
    if (index < 0 || index >= m_childCount) {
        return nullptr;
    }
    for (LMsgRegistryNode* child : m_children) {
        if (child != nullptr && index-- == 0) {
            return child;
        }
    }
    return nullptr;
}

XRef<LMsgRegistryNode> LMsgRegistryNode::Pin() noexcept {
    if (m_selfRef == nullptr || m_dying) {
        return XRef<LMsgRegistryNode>();
    }
    return XRef<LMsgRegistryNode>::FromPayload(m_selfRef);
}

bool LMsgRegistryNode::AddChild(LMsgRegistryNode* child) {
    if (child->m_parent == this && child->m_slotInParent >= 0) {
        return true;
    }
    const int32_t slot = m_children.GetCount();
    if (slot == m_children.GetCapacity()) {
        // A full block grows by half its count, so that many children cost no copy of all of
        // them every few additions.
        static_cast<void>(m_children.SetSizeAndReserve(slot, slot / 2));
    }
    if (!m_children.Append(child)) {
        return false;
    }
    bool indexed = true;
    if (m_childIndex.GetCount() > 0) {
        indexed = m_childIndex.Insert(child, HashOfName(child));
    } else if (m_childCount + 1 >= kIndexedFrom) {
        // The children have just become many enough: all of them enter the index.
        for (LMsgRegistryNode* existing : m_children) {
            if (existing != nullptr && indexed) {
                indexed = m_childIndex.Insert(existing, HashOfName(existing));
            }
        }
        if (!indexed) {
            m_childIndex.Clear();
        }
    }
    if (!indexed) {
        static_cast<void>(m_children.Remove(m_children.ItorAt(slot), 1));
        return false;
    }
    child->m_parent = this;
    child->m_slotInParent = slot;
    ++m_childCount;
    UpdateKeepAlive();
    return true;
}

bool LMsgRegistryNode::RemoveChild(LMsgRegistryNode* child) {
    const int32_t slot = child->m_slotInParent;
    if (slot < 0 || slot >= m_children.GetCount() || m_children[slot] != child) {
        return false;
    }
    m_children[slot] = nullptr;
    child->m_slotInParent = -1;
    --m_childCount;
    if (m_childIndex.GetCount() > 0) {
        m_childIndex.Erase(child, HashOfName(child));
    }
    if (m_childCount == 0) {
        m_childIndex.Clear();
        static_cast<void>(m_children.SetSizeAndReserve(0, 0));
    } else if (m_children.GetCount() - m_childCount >= m_childCount) {
        // As many removed slots as children: the children close up, in order.
        int32_t kept = 0;
        for (int32_t i = 0; i < m_children.GetCount(); ++i) {
            if (LMsgRegistryNode* remaining = m_children[i]) {
                remaining->m_slotInParent = kept;
                m_children[kept++] = remaining;
            }
        }
        static_cast<void>(m_children.SetSize(kept));
    }
    UpdateKeepAlive();
    return true;
}

void LMsgRegistryNode::UpdateKeepAlive() noexcept {
    if (m_selfRef == nullptr || m_dying) {
        return;
    }
    const bool used = m_childCount > 0 || GetSourceCount() > 0 || GetReceiverCount() > 0;
    if (used) {
        if (!m_keepAlive) {
            m_keepAlive = XRef<LMsgRegistryNode>::FromPayload(m_selfRef);
        }
    } else if (m_keepAlive) {
        // The last reference may go here, and the node with it; nothing of it is touched after.
        m_keepAlive.Reset();
    }
}

LMsgRegistryNode* GetMsgRegistryRoot() noexcept {
    // Built in place on the first call and never destroyed: references and handlers that are
    // destroyed while the program unloads still find it, whatever the order of destruction.
    alignas(LMsgRegistryNode) static unsigned char storage[sizeof(LMsgRegistryNode)];
    static LMsgRegistryNode* const root = ::new (static_cast<void*>(storage)) LMsgRegistryNode();
    return root;
}

XRef<LMsgRegistryNode> NewMsgRegistryNode() noexcept {
    XRef<LMsgRegistryNode> node;
    if (node.New() != nullptr) {
        node->m_selfRef = node.Get();
    }
    return node;
}
