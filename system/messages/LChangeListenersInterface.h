#pragma once

// The listeners of a change transaction as the message registry sees them: a node that hears a
// handler below it being applied enrols its ancestors here. The change context of the values
// implements it; the registry knows nothing more of the transaction, so the messages do not
// depend on the values.

class LMsgRegistryNode;

class LChangeListenersInterface {
public:
    virtual ~LChangeListenersInterface() = default;

    /// Adds `node` to the pending listeners of the transaction; false when it takes no more (not
    /// active, the node listens already, or memory short), which ends the enrolment.
    virtual bool AddListener(LMsgRegistryNode* node) = 0;
};
