#pragma once

// Animatables and references: the base of every host object a plug-in derives from or meets in
// the scene.
//
// Ownership through references. A reference maker (a node, a multi material, a plug-in's
// modifier) holds its targets through ReplaceReference, which counts the holders of each target.
// A target that loses its last holder deletes itself (DeleteThis): a node's object, material and
// modifiers live as long as some node (or other maker) refers to them, so instances share them.
// Object states (Object.h) hold their object the same way. A target that was never held belongs
// to whoever made it, who deletes it with DeleteThis. A held target must never be deleted
// directly.
//
// The host sends no reference messages: NotifyRefChanged is never called by this layer. The
// node tree, not references, owns the nodes (Node.h).

#include "platform/host/ClassId.h"
#include "platform/host/Time.h"

#include <utility>
#include <vector>

#pragma GCC visibility push(default)

class ReferenceTarget;
class IParamBlock2;
class Interface;
class ISave;
class ILoad;
enum IOResult : int;

// Animatable flags (Animatable::SetAFlag and the rest).
inline constexpr DWORD A_MOD_BEING_EDITED = 0x00000040; ///< the host shows the modifier's UI
inline constexpr DWORD A_WORK1 = 0x10000000;            ///< free for a walk over the scene

/// The result of reference operations.
using RefResult = int;
inline constexpr RefResult REF_FAIL = 0;
inline constexpr RefResult REF_SUCCEED = 1;

using RefMessage = ULONG;
using PartID = ULONG;

/// Base of every host object: class identity, flags and deletion.
class Animatable : public MaxHeapOperators {
public:
    Animatable() = default;
    Animatable(const Animatable&) = delete;
    Animatable& operator=(const Animatable&) = delete;
    virtual ~Animatable() = default;

    virtual Class_ID ClassID() { return Class_ID(0, 0); }
    virtual SClass_ID SuperClassID() { return 0; }
    virtual void GetClassName(MSTR& name) { name.clear(); }
    /// Deletes the object (`delete this` unless a class says otherwise).
    virtual void DeleteThis() { delete this; }

    // Sub-animatables and parameter blocks: what the host's track view and parameter editing
    // reach. By default an object has none.
    virtual int NumSubs() { return 0; }
    /// Sub-animatable i, or null.
    virtual Animatable* SubAnim(int) { return nullptr; }
    virtual MSTR SubAnimName(int) { return MSTR(); }
    virtual int NumParamBlocks() { return 0; }
    /// Parameter block i, or null.
    virtual IParamBlock2* GetParamBlock(int) { return nullptr; }
    /// The parameter block whose id is `id`, or null.
    virtual IParamBlock2* GetParamBlockByID(short) { return nullptr; }

    /// The host shows the object's parameters (`previous` is the object shown before, or null)
    /// and hides them again (`next` is the object shown next, or null).
    virtual void BeginEditParams(Interface*, ULONG, Animatable*) {}
    virtual void EndEditParams(Interface*, ULONG, Animatable*) {}

    void SetAFlag(DWORD mask) { aflag |= mask; }
    void ClearAFlag(DWORD mask) { aflag &= ~mask; }
    BOOL TestAFlag(DWORD mask) const { return (aflag & mask) != 0 ? TRUE : FALSE; }

private:
    DWORD aflag = 0;
};

/// An object that refers to targets by index.
class ReferenceMaker : public Animatable {
public:
    /// The number of reference slots.
    virtual int NumRefs() { return 0; }
    /// The target in slot i, or null.
    virtual ReferenceTarget* GetReference(int i);
    /// Stores a target in slot i. The host calls it from ReplaceReference; a maker refuses a
    /// target by not storing it.
    virtual void SetReference(int i, ReferenceTarget* target);

    /// Makes `target` (or null) the reference in slot `which`: the new target gains a holder
    /// before the old one loses its own (and deletes itself if that was its last). REF_FAIL,
    /// with nothing changed, when `which` is not a slot of the maker or it refuses the target.
    RefResult ReplaceReference(int which, ReferenceTarget* target);
    /// Empties every slot, from the last to the first. Host classes call it as they are
    /// destroyed; a plug-in maker calls it before it goes.
    void DeleteAllRefs();

    /// The host's notification of a change of a target; never sent by this layer.
    virtual RefResult NotifyRefChanged(const Interval& changeInterval, ReferenceTarget* target,
                                       PartID& part, RefMessage message);

    /// Called once on every object of the scene before a render at time t; the host's own
    /// objects only count the calls. Returns 0.
    virtual int RenderBegin(TimeValue t, ULONG flags = 0);
    /// Called once on every object after the render. Returns 0.
    virtual int RenderEnd(TimeValue t);

    /// Writes the maker's own data as chunks when the host saves a scene (Chunks.h); reads it
    /// back when the host loads one. Both answer IO_OK by default (nothing to keep).
    virtual IOResult Save(ISave* isave);
    virtual IOResult Load(ILoad* iload);

    /// The calls of RenderBegin and RenderEnd the object has counted.
    int RenderBeginCount() const { return renderBegins; }
    int RenderEndCount() const { return renderEnds; }

private:
    int renderBegins = 0;
    int renderEnds = 0;
};

class RemapDir;

/// An object that makers refer to: it can be cloned and counts its holders.
class ReferenceTarget : public ReferenceMaker {
public:
    ~ReferenceTarget() override;

    /// A new object like this one, its own references cloned through `remap`; null when the
    /// class cannot clone or memory runs out.
    virtual ReferenceTarget* Clone(RemapDir& remap);
    /// The host's part of a clone, called by Clone implementations with the original and the new
    /// object: records the pair in `remap` (objects add their extension objects, Object.h).
    virtual void BaseClone(ReferenceTarget* from, ReferenceTarget* to, RemapDir& remap);
    /// Called when a maker has just made this target one of its references.
    virtual void RefAdded(ReferenceMaker*) {}

    /// The makers (and object states) that hold this target.
    int NumHolders() const { return holders; }

private:
    friend class ReferenceMaker;
    friend class TargetHold;

    void Hold() { ++holders; }
    /// Drops one holder; the last one deletes the target.
    void Release();
    /// Takes back a hold that was never used: the target stays whatever the count.
    void Unhold() { --holders; }

    int holders = 0;
};

/// One counted hold on a target: what object states and the host's caches keep.
class TargetHold {
public:
    TargetHold() = default;
    explicit TargetHold(ReferenceTarget* target) : held(target) {
        if (held) {
            held->Hold();
        }
    }
    TargetHold(const TargetHold& other) : TargetHold(other.held) {}
    TargetHold(TargetHold&& other) noexcept : held(std::exchange(other.held, nullptr)) {}
    TargetHold& operator=(TargetHold other) noexcept {
        std::swap(held, other.held);
        return *this;
    }
    ~TargetHold() {
        if (held) {
            held->Release();
        }
    }
    ReferenceTarget* Get() const { return held; }

private:
    ReferenceTarget* held = nullptr;
};

/// The pairs of originals and clones of one clone operation, so that a target that several
/// references share is cloned once.
class RemapDir {
public:
    /// The clone already made of `from`, or null.
    ReferenceTarget* FindMapping(ReferenceTarget* from) const;
    void AddEntry(ReferenceTarget* from, ReferenceTarget* to);
    /// The clone of `original`: the one made earlier in this operation, else a new one (null for
    /// null, or when the target cannot be cloned).
    ReferenceTarget* CloneRef(ReferenceTarget* original);

private:
    std::vector<std::pair<ReferenceTarget*, ReferenceTarget*>> entries;
};

/// A visitor of reference makers; `proc` returns REF_ENUM_CONTINUE to go on.
class RefEnumProc {
public:
    virtual ~RefEnumProc() = default;
    virtual int proc(ReferenceMaker* maker) = 0;
};

inline constexpr int REF_ENUM_CONTINUE = 0;

#pragma GCC visibility pop
