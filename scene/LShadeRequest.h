#pragma once

// What the scene collection hands to the colouring of a node for one colour source: the abort
// byte, how render instances are made, the time, and how the points are lit. Built on the stack
// per call; every pointer borrows for the call.
//
//   field                  "Shaded" (5)   "Illuminated" (6)   "Illuminated + Shadows" (7)
//   shadows                false          false               true
//   applyMaps              true           true                true
//   mode                   2 head light   1 scene lights      1 scene lights
//   the rest               the renderer's and the host's, the same for all three

#include "platform/host/Color.h"
#include "platform/host/Time.h"

#include <atomic>
#include <cstdint>

class INode;
class View;

/// The host's core interface as the colouring asks it: the scene's root node and the scene's
/// ambient light. The renderer passes the host's; a test passes a scene of its own.
class LShadeSceneInterface {
public:
    virtual ~LShadeSceneInterface() = default;
    /// The root of the scene's node tree.
    virtual INode* GetRootNode() = 0;
    /// The scene's ambient light at t.
    virtual Color GetAmbient(TimeValue t) = 0;
};

/// How the colouring lights a point (`LShadeRequest::mode`).
inline constexpr int32_t kShadeModeSceneLights = 1;
inline constexpr int32_t kShadeModeHeadLight = 2;

struct LShadeRequest {
    /// The renderer's abort byte; non-zero means stop. Null: never aborted.
    const std::atomic<uint8_t>* abortFlag = nullptr;
    /// The view objects are asked for render meshes with. Null: objects yield no render mesh.
    View* view = nullptr;
    /// Hidden nodes are taken when render instances are built.
    bool renderHidden = false;
    /// Only selected nodes are taken when render instances are built.
    bool selectedOnly = false;
    /// The frame time.
    TimeValue t = 0;
    /// Lights blocked by other objects are dropped per point.
    bool shadows = false;
    /// Texture maps are evaluated (`ShadeContext::doMaps`).
    bool applyMaps = true;
    /// `kShadeModeHeadLight` or `kShadeModeSceneLights`.
    int32_t mode = kShadeModeSceneLights;
    /// The render is a material-editor preview.
    bool materialEditorRender = false;
    /// The scene's root and ambient light. Null: the root is the topmost ancestor of the shaded
    /// node and the ambient light is black.
    LShadeSceneInterface* scene = nullptr;

    /// True when the abort byte is set.
    [[nodiscard]] bool Aborted() const noexcept {
        return abortFlag != nullptr && abortFlag->load(std::memory_order_relaxed) != 0;
    }
};
