#pragma once

// Class descriptors: how a plug-in tells the host about each of its classes (what kind of thing
// it is, its names, how to make one, its action tables, its own data in scenes), and the
// descriptors with parameter blocks (ClassDesc2), which make their objects' blocks and open their
// rollouts.
//
// Names a descriptor gives may be null (a plug-in whose string resource is missing passes the
// null on): the host reads a null name as the empty one (ClassDescName).
//
// Rollouts: there are no windows yet, so an open rollout is a record (IParamMap2) of the block
// and the rollout it shows, kept by the descriptor from BeginEditParams to EndEditParams.

#include "platform/host/Chunks.h"
#include "platform/host/ParamBlock.h"

#include <memory>
#include <vector>

#pragma GCC visibility push(default)

class ActionTable;

/// The window-system message arguments of a dialog procedure.
using WPARAM = uintptr_t;
using LPARAM = intptr_t;

class ClassDesc {
public:
    virtual ~ClassDesc() = default;

    virtual int IsPublic() = 0;
    /// A new object of the class (allocated on the host's heap), or null.
    virtual void* Create(BOOL loading = FALSE) = 0;
    virtual const char* ClassName() = 0;
    virtual SClass_ID SuperClassID() = 0;
    virtual Class_ID ClassID() = 0;
    virtual const char* Category() = 0;
    virtual void ResetClassParams(BOOL) {}
    virtual int NumActionTables() { return 0; }
    /// Action table i of the class; the host takes over a table it registers.
    virtual ActionTable* GetActionTable(int) { return nullptr; }
    /// Whether the class keeps data of its own in scenes (Save, Load).
    virtual BOOL NeedsToSave() { return FALSE; }
    virtual IOResult Save(ISave*) { return IO_OK; }
    virtual IOResult Load(ILoad*) { return IO_OK; }
    /// The name scripts and scene descriptions use for the class.
    virtual const char* InternalName() { return nullptr; }
    virtual HINSTANCE HInstance() { return nullptr; }
};

/// Host: a name a descriptor gave, with null read as empty.
inline const char* ClassDescName(const char* name) {
    return name ? name : "";
}

class IParamMap2;

/// A plug-in's part of a rollout's dialog procedure.
class ParamMap2UserDlgProc {
public:
    virtual ~ParamMap2UserDlgProc() = default;
    virtual INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam,
                            LPARAM lParam) = 0;
    virtual void DeleteThis() {}
};

/// An open rollout: the block it shows and its place in the block's description.
class IParamMap2 {
public:
    IParamMap2(IParamBlock2* block, ReferenceMaker* object, const ParamRollout& rollout)
        : block(block), object(object), rollout(rollout) {}

    IParamBlock2* GetParamBlock() const { return block; }
    ReferenceMaker* GetObject() const { return object; }
    MapID GetMapID() const { return rollout.map; }
    const ParamRollout& GetRollout() const { return rollout; }
    ParamMap2UserDlgProc* GetUserDlgProc() const { return rollout.proc; }

private:
    IParamBlock2* block;
    ReferenceMaker* object;
    ParamRollout rollout;
};

class ClassDesc2 : public ClassDesc {
public:
    /// Called by a description with this class as owner; the descriptor keeps the pointer.
    void AddParamBlockDesc(ParamBlockDesc2* desc);
    ParamBlockDesc2* GetParamBlockDescByID(BlockID id) const;
    /// The description that has a parameter whose internal name is `name` (without regard to
    /// case), or null.
    ParamBlockDesc2* GetParamBlockDescByParamName(const char* name) const;

    /// Makes a block with the defaults for each description flagged P_AUTO_CONSTRUCT and puts it
    /// into the owner's reference slot of the description (ReplaceReference).
    void MakeAutoParamBlocks(ReferenceMaker* owner);
    /// Opens the rollouts of every description flagged P_AUTO_UI for `object`'s blocks.
    void BeginEditParams(Interface* ip, ReferenceMaker* object, ULONG flags, Animatable* previous);
    /// Closes the rollouts opened for `object`.
    void EndEditParams(Interface* ip, ReferenceMaker* object, ULONG flags, Animatable* next);
    /// Host: the open rollouts, in the order they were opened.
    int NumParamMaps() const { return static_cast<int>(maps.size()); }
    IParamMap2* GetParamMap(int i) const;

private:
    std::vector<ParamBlockDesc2*> descs;
    std::vector<std::unique_ptr<IParamMap2>> maps;
};

#pragma GCC visibility pop
