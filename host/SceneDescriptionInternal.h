#pragma once

// The scene description's reader, shared by its files: a statement's words, the failure a
// statement ends with, and the builder that applies statements to a scene. The builder's
// statements live in one file per family:
//
//   SceneDescription.cpp          the text (encodings, statements, words), the table of
//                                 statements, the look-ups every family shares
//   SceneDescriptionNodes.cpp     geometry and nodes: materials, primitives, nodes and their
//                                 placement, imports, the pipeline's steps
//   SceneDescriptionKeys.cpp      time and keys: the frame rate, the range, the time, transform,
//                                 visibility and parameter keys
//   SceneDescriptionView.cpp      cameras, lights and the render: views, viewports, the ambient
//                                 light, the render's size, type, region and frames
//   SceneDescriptionSettings.cpp  settings: the renderer's fields, the plug-in's modifiers and
//                                 their parameters, the environment
//
// A statement that fails throws Failure (or std::bad_alloc); ReadSceneDescription turns it into
// "path:line: what".

#include "host/SceneDescription.h"
#include "platform/host/BitArray.h"
#include "platform/host/ClassId.h"
#include "platform/host/Color.h"
#include "platform/host/Matrix3.h"
#include "platform/host/Mesh.h"
#include "platform/host/Node.h"
#include "platform/host/Time.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

class Modifier;
class ReferenceTarget;
struct ParamDef;

namespace host::description {

/// Why a statement failed, as the message says it after "path:line: ".
struct Failure {
    std::string text;
};

/// One word of a statement.
struct Token {
    std::string text;
    bool quoted = false;
};

/// One statement: its line and its words, the keyword first.
struct Statement {
    int line = 0;
    std::vector<Token> words;
};

/// `word` for a message: bytes that do not show (control characters, a byte-order mark) as
/// \xNN, so that the message says what the file holds.
std::string Visible(const std::string& word);

/// Throws Failure when `word`, which names a file or a folder (`what`), holds a byte no file
/// name may take as the scene means it: a NUL (which would cut the name short) or another
/// control byte.
void CheckFileNameWord(const std::string& word, const char* what);

/// The colour of red, green and blue given as a point.
Color ToColor(const Point3& p);

/// `value` as a message shows a number the user gave (the stream's shortest form).
std::string NumberText(double value);

/// `value` with every digit it needs, without an exponent up to ten digits: 1000000.
std::string ExactText(double value);

/// The words of a statement after its keyword, read in order. Each reader throws Failure naming
/// what it expected when the next word is not that.
class Args {
public:
    explicit Args(const Statement& statement) : words(statement.words), at(1) {}

    bool More() const { return at < words.size(); }
    /// Whether the next word is `keyword` (an unquoted word); takes it when it is.
    bool Accept(const char* keyword);
    /// Whether the next word is quoted (without taking it).
    bool NextIsQuoted() const { return More() && words[at].quoted; }
    /// Whether the next word reads as a number (without taking it).
    bool NextIsNumber() const;

    /// The next word, quoted or not.
    std::string Name(const char* what);
    /// The next word, unquoted.
    std::string Word(const char* what);
    /// A finite number.
    double Number(const char* what);
    /// A number a float holds.
    float Float(const char* what);
    /// A float above 0.
    float Positive(const char* what);
    /// A whole number from `low` to `high`.
    long Integer(const char* what, long low, long high);
    /// Three floats.
    Point3 Point(const char* what);
    /// on, true, yes or 1; off, false, no or 0.
    bool OnOff(const char* what);
    /// Fails when words are left.
    void End() const;
    /// Fails on the next word, or on the end of the line.
    [[noreturn]] void Unexpected() const;

private:
    static bool ParseNumber(const std::string& text, double* out);
    std::string Seen() const;

    const std::vector<Token>& words;
    size_t at;
};

/// Where a node stands: what its transform is made of.
struct Placement {
    Point3 at;
    Point3 rotate; ///< degrees about x, then y, then z
    Point3 scale = Point3(1, 1, 1);
    bool hasTarget = false;
    Point3 target;
    Point3 up = Point3(0, 0, 1); ///< the direction that stays up when looking at the target
};

/// The rotation that turns the negative z axis towards `direction`, keeping `up` up where it
/// can (when the two are parallel, y or x is up instead).
Matrix3 LookAlong(const Point3& direction, const Point3& up);

/// The transform of a placement: scale, then rotation (or the turn towards the target), then
/// the position.
Matrix3 Transform(const Placement& p);

/// Keys `node`'s transform at t to the placement: a rotation given as angles keeps them, so that
/// a turn of more than half a turn between two keys goes round as keyed. False when memory runs
/// out.
bool SetPlacementKey(INode& node, TimeValue t, const Placement& p);

/// Applies statements to a scene; the families of statements are its members, each family in
/// its own file (see above). It remembers what later statements refer to: the materials by
/// name, each node's placement, its plug-in modifiers and its attaches.
class Builder {
public:
    Builder(HostScene& scene, const DescriptionOptions& options, const std::string& path);

    /// Applies one statement; throws Failure or std::bad_alloc.
    void Apply(const Statement& statement);

    /// Whether `word` is the keyword of a statement.
    static bool IsKeyword(const std::string& word);

private:
    using Handler = void (Builder::*)(Args&);
    /// Reads the options a node statement adds to the node options; false when the next words
    /// are none of them.
    using ExtraOptions = std::function<bool(Args&)>;

    /// The statements by their keywords.
    static const std::map<std::string, Handler>& Handlers();

    // Time and keys (SceneDescriptionKeys.cpp).
    static TimeValue Frames(Args& args, const char* what);
    void Fps(Args& args);
    void Range(Args& args);
    void Time(Args& args);
    void Key(Args& args);

    // Cameras, lights and the render (SceneDescriptionView.cpp).
    void Ambient(Args& args);
    void Render(Args& args);
    void View(Args& args);
    void Viewport(Args& args);
    void Camera(Args& args);
    void Light(Args& args);
    static float Cone(Args& args, const char* what);

    // Settings (SceneDescriptionSettings.cpp).
    void Env(Args& args);
    void RendererSettings(Args& args);
    void Modifier(Args& args);
    /// Sets the parameters NAME VALUE... of a plug-in modifier at t.
    static void SetParameters(::Modifier* modifier, Args& args, TimeValue t);
    static int ChoiceOrInteger(const ParamDef& def, Args& args);

    // Geometry and nodes (SceneDescriptionNodes.cpp).
    void Import(Args& args);
    void Material(Args& args);
    void Box(Args& args);
    void Sphere(Args& args);
    void Plane(Args& args);
    void Torus(Args& args);
    void Rect(Args& args);
    void Node(Args& args);
    void Select(Args& args);
    void DeleteFaces(Args& args);
    void CloneFaces(Args& args);
    void Attach(Args& args);
    static int LongestRun(const std::map<INode*, std::vector<INode*>>& graph, INode* from);
    INode* MakeNode(const std::string& name, Object* object);
    void AddMesh(const std::string& name, Mesh mesh, Args& args);
    static bool PlacementOption(Args& args, Placement& placement);
    /// Reads the node options (and those `extra` takes) to the end of the statement, and keys
    /// the node's placement at 0.
    void NodeOptions(INode* node, Args& args, const ExtraOptions& extra = nullptr);
    static BitArray List(Args& args, bool required);
    void AddStep(INode* node, ::Modifier* step);

    // Look-ups every family shares (SceneDescription.cpp).
    static bool HoldsClass(INode* node, SClass_ID kind);
    INode* FindNode(const std::string& name) const;
    INode* MeshNode(Args& args);
    std::string NewName(Args& args) const;
    Mtl* FindMaterial(const std::string& name) const;
    /// Hands `target` to the scene, which holds it from now on.
    void Keep(ReferenceTarget* target);

    HostScene& scene;
    const DescriptionOptions& options;
    std::filesystem::path folder;
    std::map<std::string, Mtl*> materials;
    std::map<INode*, Placement> placements;
    std::map<INode*, std::vector<::Modifier*>> pluginModifiers;
    std::map<INode*, std::vector<INode*>> attaches;
    std::map<INode*, std::vector<INode*>> attachedBy;
};

} // namespace host::description
