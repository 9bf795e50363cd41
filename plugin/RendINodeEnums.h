#pragma once

// The node walks of a render's two ends: every reference reachable from the scene hears
// RenderBegin once as the render opens and RenderEnd once as it closes, however many nodes share
// it. Each walk runs twice: first with RendINodeEnumClear (the work flags of every reference
// cleared), then with RendINodeEnumRenderBegin or RendINodeEnumRenderEnd, which call only the
// references whose flag is still clear and set it.

#include "platform/host/Time.h"
#include "scene/NodeEnum.h"

/// Walks the references of each node with one reference enumerator (EnumReferenceTree); the
/// node walk ignores the result.
class RendINodeEnumReferences : public INodeEnum {
public:
    void Proc(INode* node) override;

protected:
    explicit RendINodeEnumReferences(RefEnumProc& enumerator) noexcept : references(enumerator) {}
    ~RendINodeEnumReferences() override = default;

private:
    RefEnumProc& references;
};

/// Clears the work flag of every reference of the walked nodes.
class RendINodeEnumClear final : public RendINodeEnumReferences {
public:
    RendINodeEnumClear() noexcept : RendINodeEnumReferences(clear) {}

private:
    ClearFlags clear;
};

/// RenderBegin at the render's first frame time, once per reference.
class RendINodeEnumRenderBegin final : public RendINodeEnumReferences {
public:
    explicit RendINodeEnumRenderBegin(TimeValue t) noexcept
        : RendINodeEnumReferences(begin), begin(t) {}

private:
    BeginEnum begin;
};

/// RenderEnd at the render's first frame time, once per reference.
class RendINodeEnumRenderEnd final : public RendINodeEnumReferences {
public:
    explicit RendINodeEnumRenderEnd(TimeValue t) noexcept : RendINodeEnumReferences(end), end(t) {}

private:
    EndEnum end;
};

/// Clears the work flags of the tree below `root`, then walks it with `enumerator`.
void WalkFreshReferences(INode* root, RendINodeEnumReferences& enumerator);
