#pragma once

// The walks the renderer makes over the host's scene: the node walk (every node of a tree,
// parent before children, children in the host's order) with an `INodeEnum`, and the reference
// walk (a reference maker, then every target it references, depth first) with one of the
// host's `RefEnumProc` enumerators.
//
// The render's reference enumerators make sure every object of the scene hears `RenderBegin`
// before the first frame and `RenderEnd` after the last, once each, however many nodes and
// materials share it: the renderer clears the work flag of the whole scene first (`ClearFlags`),
// then walks it with `BeginEnum` or `EndEnum`, which call only references without the flag and
// set it.
//
// The walks keep their pending entries on a heap stack, not on the call stack, so a deep tree
// (a long chain of parented nodes) cannot exhaust it; the order is that of the recursion.

#include "platform/host/Reference.h"
#include "platform/host/Time.h"

class INode;

/// A procedure called on every node of a walk.
class INodeEnum {
public:
    virtual ~INodeEnum() = default;
    virtual void Proc(INode* node) = 0;
};

/// Calls `enumerator.Proc` on `node`, then on each child in order (`NumberOfChildren`,
/// `GetChildNode`), depth first: the whole tree in pre-order. Nothing for a null node.
void EnumNodeTree(INode* node, INodeEnum& enumerator);

/// The same walk with each node after its children: the whole tree in post-order, children in
/// order. Nothing for a null node.
void EnumNodeTreeChildrenFirst(INode* node, INodeEnum& enumerator);

/// Calls `enumerator.proc` on `maker`, then on each of its references that is not empty
/// (`NumRefs`, `GetReference`), depth first, in slot order. A target referenced from several
/// places is visited once from each. Nothing for a null maker.
void EnumReferenceTree(ReferenceMaker* maker, RefEnumProc& enumerator);

/// Clears the work flag (`A_WORK1`) of every reference it is called on.
class ClearFlags final : public RefEnumProc {
public:
    int proc(ReferenceMaker* maker) override;
};

/// Calls `RenderBegin(t)` (no flags) on every reference without the work flag and sets it.
class BeginEnum final : public RefEnumProc {
public:
    explicit BeginEnum(TimeValue time) : t(time) {}
    int proc(ReferenceMaker* maker) override;

    TimeValue t;
};

/// Calls `RenderEnd(t)` on every reference without the work flag and sets it.
class EndEnum final : public RefEnumProc {
public:
    explicit EndEnum(TimeValue time) : t(time) {}
    int proc(ReferenceMaker* maker) override;

    TimeValue t;
};
