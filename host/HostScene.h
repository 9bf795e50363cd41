#pragma once

// The scene the host program holds: the node tree, what the scene says about rendering it, and
// the environment it sets before the renderer loads. The time, range, frame rate, ambient light,
// render size and viewports live in the host's core interface (Interface.h), which a scene's
// loading sets.
//
// Ownership: the scene owns its root node (and through it every node). Objects, materials and
// modifiers that a scene makes are held by the scene as well until it ends (Hold), so those that
// no node took are freed with it.

#include "platform/host/Node.h"
#include "platform/host/Renderer.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace host {

/// The renderer's settings chunks a description gives: the content of each, by chunk id
/// (RendererSettings.h).
using RendererChunks = std::map<USHORT, std::vector<uint8_t>>;

/// How the scene is rendered.
struct RenderSetup {
    int type = RENDTYPE_NORMAL;
    /// RENDTYPE_REGION and RENDTYPE_REGIONCROP: the region, pixels, right and bottom included.
    int region[4] = {0, 0, 0, 0};
    Point2 blowupCenter;
    Point2 blowupFactor = Point2(1.0f, 1.0f);
    bool hidden = false;    ///< hidden nodes are rendered too
    bool sizeGiven = false; ///< the description set the render size
    /// The view: a camera node by name, or a viewport by index; neither: the scene's first
    /// camera, else the active viewport.
    std::string camera;
    int viewport = -1;
};

class HostScene {
public:
    HostScene();
    HostScene(const HostScene&) = delete;
    HostScene& operator=(const HostScene&) = delete;
    ~HostScene();

    INode* Root() const { return root; }
    /// The first node (depth first, in child order) named `name` among the nodes the scene
    /// knows by name (NoteName, NoteNames), or null. A name held by one node costs a look-up in
    /// a table; only a name that several nodes share costs a walk of the tree.
    INode* FindNode(const std::string& name) const;
    /// Makes `node`, which the caller has put below the root and not noted before, known by its
    /// name; false when memory runs out.
    bool NoteName(INode* node);
    /// Makes every node below the root known by its name (and only those), as after an import;
    /// false when memory runs out.
    bool NoteNames();
    /// The first node holding a camera, or null.
    INode* FirstCamera() const;
    /// Keeps `target` until the scene ends (see above); false when memory runs out, and the
    /// target (never held) is deleted then.
    bool Hold(ReferenceTarget* target);

    /// Notes the aspect (width by height) of cameras whose file gives one, as an import reports
    /// them; false when memory runs out.
    bool NoteCameraAspects(const std::vector<std::pair<INode*, float>>& aspects);
    /// The aspect a file gives the camera of `node`, or 0.
    float CameraAspect(const INode* node) const;

    /// The file the scene was read from (a description, a file of another program).
    std::string source;
    /// The files of other programs a description imports, as it names them from its folder.
    std::vector<std::string> imported;
    /// A file an import read besides the imported file itself (a glTF's buffers, an OBJ's
    /// materials, a texture), and the imported file that reads it.
    struct Companion {
        std::string path;
        std::string of;
    };
    /// The companions of every import, the scene's source's too.
    std::vector<Companion> companions;
    /// The files the materials of every import name as textures (ImportSummary::textures), and
    /// the imported file whose materials name each.
    std::vector<Companion> textures;
    RenderSetup render;
    /// Environment variables set before the renderer loads its settings, in order.
    std::vector<std::pair<std::string, std::string>> environment;
    /// The renderer's settings the description gives, loaded by the renderer when the scene has
    /// no saved settings of its own.
    RendererChunks rendererChunks;
    /// The viewports (by index) whose view the description sets; the host frames the scene in
    /// the others' axis views.
    std::array<bool, 4> viewportsDescribed{};

private:
    INode* root;
    std::vector<TargetHold> held;
    /// The nodes by name, in the order they were noted; a node renamed since no longer counts
    /// under its old name.
    std::unordered_map<std::string, std::vector<INode*>> names;
    std::map<const INode*, float> cameraAspects;
};

/// The counts of a scene: what `vorpane` prints before it renders.
struct SceneCounts {
    int nodes = 0;
    int meshes = 0; ///< nodes whose object is a mesh object
    int shapes = 0;
    int cameras = 0;
    int lights = 0;
    int others = 0;    ///< nodes with another object, or none
    int modifiers = 0; ///< the plug-ins' modifiers
    int steps = 0;     ///< the host's own steps (select, delete and clone faces, attach)
    int64_t faces = 0; ///< triangles of the evaluated meshes
};

/// Counts the nodes below the root at time t, evaluating each mesh node's pipeline.
SceneCounts CountScene(const HostScene& scene, TimeValue t);

} // namespace host
