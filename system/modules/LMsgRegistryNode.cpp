#include "system/defines/LMsgRegistryNode.h"

#include "system/defines/CaseFolding.h"
#include "system/defines/LChangeListenersInterface.h"

#include <new>

LMsgRegistryNode::~LMsgRegistryNode() {
    m_dying = true;
    if (m_parent != nullptr) {
        LMsgRegistryNode* parent = m_parent;
        m_parent = nullptr;
        // The parent may prune itself in turn.
        (void)parent->RemoveChild(this);
    }
    for (LMsgRegistryNode* child : m_children) {
        child->m_parent = nullptr;
    }
    (void)m_children.SetSize(0);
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
        LMsgRegistryNode* next = nullptr;
        for (int32_t i = node->m_children.GetCount() - 1; i >= 0; --i) {
            if (node->m_children[i]->MatchSegment(rest)) {
                next = node->m_children[i];
                break;
            }
        }
        if (next == nullptr) {
            XRef<LMsgRegistryNode> created = NewMsgRegistryNode();
            if (!created) {
                return nullptr;
            }
            // The name takes at least the first character, even a '.'.
            int32_t length = 1;
            while (rest[length] != '\0' && rest[length] != '.') {
                ++length;
            }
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
        (void)node->DisconnectReceiver(receiver);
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

LMsgRegistryNode* LMsgRegistryNode::GetChild(int32_t index) const noexcept {
    return index >= 0 && index < m_children.GetCount() ? m_children[index] : nullptr;
}

XRef<LMsgRegistryNode> LMsgRegistryNode::Pin() noexcept {
    if (m_selfRef == nullptr || m_dying) {
        return XRef<LMsgRegistryNode>();
    }
    return XRef<LMsgRegistryNode>::FromPayload(m_selfRef);
}

bool LMsgRegistryNode::AddChild(LMsgRegistryNode* child) {
    for (LMsgRegistryNode* existing : m_children) {
        if (existing == child) {
            child->m_parent = this;
            return true;
        }
    }
    child->m_parent = this;
    if (!m_children.Append(child)) {
        child->m_parent = nullptr;
        return false;
    }
    UpdateKeepAlive();
    return true;
}

bool LMsgRegistryNode::RemoveChild(LMsgRegistryNode* child) {
    for (int32_t i = m_children.GetCount() - 1; i >= 0; --i) {
        if (m_children[i] == child) {
            (void)m_children.Remove(m_children.ItorAt(i), 1);
            UpdateKeepAlive();
            return true;
        }
    }
    return false;
}

void LMsgRegistryNode::UpdateKeepAlive() noexcept {
    if (m_selfRef == nullptr || m_dying) {
        return;
    }
    const bool used = !m_children.IsEmpty() || GetSourceCount() > 0 || GetReceiverCount() > 0;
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
