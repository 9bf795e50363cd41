#pragma once

// The owner's side of the controller list (CZdvListBox): the list tells it after every rebuild,
// so that the owner can select again what it had chosen.

class CZdvListBoxParentInterface {
public:
    virtual ~CZdvListBoxParentInterface() = default;

    /// Called on the user-interface thread after the list emptied itself and added the entries
    /// of a new snapshot; nothing is selected then.
    virtual void OnListChanged() = 0;
};
