#pragma once

// What the two walks of a frame over the host's scene share: the frame's time and camera, the
// host's filters and views, and which of the scene's nodes they take. The scene collection
// ("Pass 1...") and the edge pass ("Rendering...") take the same nodes in the same order, so
// the node number the collection gives a node is the key to its record in the edge pass.

#include "platform/host/Matrix3.h"
#include "platform/host/Object.h"
#include "platform/host/Time.h"

class INode;
class LShadeSceneInterface;
class RendProgressCallback;
class View;

struct LSceneWalk {
    /// The frame time.
    TimeValue t = 0;
    /// World to camera space: the camera's inverse transform (`ViewParams::affineTM`).
    Matrix3 worldToCamera;
    /// Only selected nodes are taken (a selection render).
    bool selectedOnly = false;
    /// Hidden nodes are taken too (the host's render-hidden switch).
    bool renderHidden = false;
    /// The view the objects are asked for their render meshes with; never null during a walk.
    View* view = nullptr;
    /// The render is a material-editor preview (its default parameters are "Illuminated").
    bool materialEditorRender = false;
    /// Interactive rendering or a material-editor preview: the interactive shading switches of
    /// the conversion record decide which shaded colours are made.
    bool previewRender = false;
    /// The scene's root and ambient light for the shaded colours; null: see LShadeRequest.
    LShadeSceneInterface* scene = nullptr;
    /// The host's progress display of the frame, or null.
    RendProgressCallback* progress = nullptr;
};

/// What a walk does with a node.
enum class LSceneNodeKind {
    /// Not taken: no object, an object of another kind, or filtered out.
    Skipped,
    /// A light object: counted by the collection, never numbered.
    Light,
    /// A geometry or shape object that passes the filters: it takes the next node number.
    Taken,
};

/// Evaluates `node` at the walk's time (hidden objects included) into `state` and says what the
/// walk does with it. A geometry (0x10) or shape (0x40) object is taken unless the node is
/// hidden (and hidden nodes are not rendered), not renderable, its object not renderable, or
/// the walk takes selected nodes only and the node is not selected.
[[nodiscard]] LSceneNodeKind EvaluateSceneNode(INode* node, const LSceneWalk& walk,
                                               ObjectState& state);
