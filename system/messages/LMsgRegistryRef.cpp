/*
 * Connects objects to registry nodes by path and keeps a resolved flag in step with those
 * connections. SetPath stores the start node and path, and the virtual Resolve then asks that node
 * to connect the sending side, the receiving side or both. Messages leave through an inner source,
 * while arriving ones go through Forward to a single receiver. BindDirect makes the same
 * connections without a path lookup. Losing a connection clears the flag, so a later Resolve
 * connects again.
 */
#include "system/messages/LMsgRegistryRef.h"

#include "system/base/StrHelpers.h"
#include "system/messages/LMsgRegistryNode.h"

bool LMsgRegistryRef::SetPath(const char* path, LMsgRegistryNode* node) {
    if (node == nullptr) {
        node = GetMsgRegistryRoot();
    }
    // After "Converter.max", a call with "converter.MAX" and the same node keeps the connection
    // and the stored spelling.
    if (m_resolved && node == m_node && StrEqualNoCase(m_path.CStr(), path)) {
        return Resolve();
    }
    // Must come before the new path is stored: a Resolve that still finds the flag set returns
    // true without leaving the old node.
    Unresolve();
    m_path = path;
    m_node = node;
    return Resolve();
}

bool LMsgRegistryRefSourceSR::Disconnect(LMsgReceiverInterface* receiver) {
    if (!LMsgSourceSR::Disconnect(receiver)) {
        return false;
    }
    m_owner->MarkUnresolved();
    return true;
}

LMsgRegistryToRef::~LMsgRegistryToRef() {
    // Runs while m_out still exists; in a destructor the virtual call reaches this class's own
    // version.
    Unresolve();
}

void LMsgRegistryToRef::Unresolve() {
    m_out.Drop();
    MarkUnresolved();
}

bool LMsgRegistryToRef::Resolve() {
    if (IsResolved()) {
        return true;
    }
    if (GetNode() == nullptr || !GetNode()->ConnectSourceAt(&m_out, GetPath().CStr())) {
        return false;
    }
    MarkResolved();
    return true;
}

void LMsgRegistryToRef::Deliver(LMsg& message) {
    m_out.Deliver(message);
}

void LMsgRegistryToRef::Send(LMsg& message) {
    SendStamped(message, *this);
}

bool LMsgRegistryToRef::BindDirect(LMsgReceiverInterface* receiver) {
    if (!m_out.Connect(receiver, 0)) {
        Unresolve();
        return false;
    }
    MarkResolved();
    return true;
}

LMsgRegistryFromRef::~LMsgRegistryFromRef() {
    m_out.Drop();
    Unresolve();
}

void LMsgRegistryFromRef::Unresolve() {
    if (LMsgSourceInterface* source = GetSource()) {
        static_cast<void>(source->Disconnect(this));
    }
    MarkUnresolved();
}

bool LMsgRegistryFromRef::Resolve() {
    if (IsResolved()) {
        return true;
    }
    if (GetNode() == nullptr || !GetNode()->ConnectReceiverAt(this, GetPath().CStr(), 0)) {
        return false;
    }
    MarkResolved();
    return true;
}

void LMsgRegistryFromRef::OnDisconnect(LMsgSourceInterface* source) {
    // Compared before the base call, which forgets the source.
    const bool current = source != nullptr && source == GetSource();
    LMsgReceiverSS::OnDisconnect(source);
    if (current) {
        MarkUnresolved();
    }
}

bool LMsgRegistryFromRef::Forward(LMsg& message) {
    LMsgStampScope stamp(message, this);
    m_out.Deliver(message);
    return true;
}

bool LMsgRegistryFromRef::Connect(LMsgReceiverInterface* receiver, const char* path,
                                  LMsgRegistryNode* node) {
    // A refused receiver does not stop the path from being connected; the result reports the path
    // only.
    static_cast<void>(SetReceiver(receiver));
    return SetPath(path, node);
}

bool LMsgRegistryFromRef::SetReceiver(LMsgReceiverInterface* receiver) {
    if (receiver == nullptr) {
        m_out.Drop();
        return true;
    }
    return m_out.Connect(receiver, 0);
}

bool LMsgRegistryFromRef::BindDirect(LMsgSourceInterface* source, int32_t priority) {
    if (source == nullptr || !source->Connect(this, priority)) {
        Unresolve();
        return false;
    }
    MarkResolved();
    return true;
}

LMsgRegistryBiRef::~LMsgRegistryBiRef() {
    LMsgRegistryFromRef::SetReceiver(nullptr);
    Unresolve();
}

void LMsgRegistryBiRef::Unresolve() {
    m_sendOut.Drop();
    LMsgRegistryFromRef::Unresolve();
}

bool LMsgRegistryBiRef::Resolve() {
    if (GetNode() == nullptr) {
        return false;
    }
    if (!GetNode()->ConnectBothAt(&m_sendOut, this, GetPath().CStr(), 0)) {
        Unresolve();
        return false;
    }
    MarkResolved();
    return true;
}

void LMsgRegistryBiRef::Deliver(LMsg& message) {
    m_sendOut.Deliver(message);
}

void LMsgRegistryBiRef::Send(LMsg& message) {
    SendStamped(message, *this);
}

bool LMsgRegistryBiRef::BindDirect(LMsgSourceInterface* source, LMsgReceiverInterface* receiver,
                                   int32_t priority) {
    // The base call sets the flag before the sending direction is connected, so a failure of the
    // second step has to undo both directions.
    if (!LMsgRegistryFromRef::BindDirect(source, priority) || !m_sendOut.Connect(receiver, 0)) {
        Unresolve();
        return false;
    }
    MarkResolved();
    return true;
}
