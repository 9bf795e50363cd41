#pragma once

// The renderer interface and the records a render passes around: the view a render looks
// through, the camera and render parameters, the progress callback and the default lights. The
// host calls a renderer Open, then Render once per frame, then Close.

#include "platform/host/Bitmap.h"
#include "platform/host/LightDesc.h"
#include "platform/host/Node.h"

#include <string>
#include <vector>

#pragma GCC visibility push(default)

// Projection types (ViewParams::projType, View::projType).
inline constexpr int PROJ_PERSPECTIVE = 0;
inline constexpr int PROJ_PARALLEL = 1;

/// The view objects are asked for render meshes with. A renderer derives its own view.
class View {
public:
    virtual ~View() = default;
    /// The screen position of a point in view (camera) space.
    virtual Point2 ViewToScreen(Point3 p) = 0;

    Matrix3 worldToView;
    int screenW = 640;
    int screenH = 480;
    int projType = -1;
    DWORD flags = 1;
};

/// The camera of a render. The view looks along its negative z axis.
class ViewParams {
public:
    Matrix3 affineTM; ///< world to camera
    int projType = PROJ_PERSPECTIVE;
    float hither = 0.1f; ///< near clip distance
    float yon = 0.0f;    ///< far clip distance; 0 or less: none
    float distance = 0.0f;
    float zoom = 1.0f;     ///< parallel views: the scale of the view
    float fov = 0.785398f; ///< perspective views: the horizontal field of view in radians
    float nearRange = 0.0f;
    float farRange = 1000.0f;
};

// Render types (RendParams::rendType).
inline constexpr int RENDTYPE_NORMAL = 0;
inline constexpr int RENDTYPE_REGION = 1;
inline constexpr int RENDTYPE_BLOWUP = 2;
inline constexpr int RENDTYPE_SELECT = 3;
inline constexpr int RENDTYPE_REGIONCROP = 4;

/// The parameters of a whole render.
class RendParams {
public:
    int rendType = RENDTYPE_NORMAL;
    int width = 640;
    int height = 480;
    BOOL inMtlEdit = FALSE;  ///< a sample render of the material editor
    BOOL rendHidden = FALSE; ///< hidden nodes are rendered too
    TimeValue firstFrame = 0;
};

/// The parameters of one frame: the region (RENDTYPE_REGION, RENDTYPE_REGIONCROP) and the
/// blow-up (RENDTYPE_BLOWUP).
class FrameRendParams {
public:
    int regxmin = 0;
    int regxmax = 0;
    int regymin = 0;
    int regymax = 0;
    Point2 blowupCenter;
    Point2 blowupFactor = Point2(1.0f, 1.0f);
};

// Results of RendProgressCallback::Progress.
inline constexpr int RENDPROG_ABORT = 0;
inline constexpr int RENDPROG_CONTINUE = 1;

/// The host's progress display of a render.
class RendProgressCallback {
public:
    virtual ~RendProgressCallback() = default;
    virtual void SetTitle(const char* title) = 0;
    /// Shows the progress; RENDPROG_ABORT when the user asked to stop the render.
    virtual int Progress(int done, int total) = 0;
    virtual void SetSceneStats(int lights, int rayTraced, int shadowed, int objects, int faces) = 0;
};

/// A light the host lends a render of a scene without lights.
class DefaultLight {
public:
    LightState ls;
    Matrix3 tm;
};

/// The host's Render Setup panel that a renderer adds its pages to. The panel comes with the
/// window layer; until then the host asks no renderer for pages.
class IRendParams;

/// A renderer's page in the Render Setup panel.
class RendParamDlg {
public:
    virtual ~RendParamDlg() = default;
    /// The user accepted the page: the renderer takes its settings.
    virtual void AcceptParams() = 0;
    virtual void DeleteThis() = 0;
};

/// A folder a render of the renderer's settings writes its files into (Renderer::GetOutputFolders,
/// a call of this system's host).
struct RenderOutputFolder {
    /// A Linux path.
    std::string path;
    /// Whether the render makes the folder when it is missing; else it takes the folder only
    /// when one is there.
    bool make = true;
};

/// A place a final render replaces (Renderer::GetOutputs, a call of this system's host): one of
/// its files, or a folder it replaces as a whole (or fills to put in such a folder's place).
struct RenderOutputPlace {
    enum class Kind {
        /// A file: its name is replaced.
        File,
        /// A folder: replaced as a whole, with all it holds.
        Folder,
        /// A folder the run writes into and keeps (its output folder): outputs may lie in it,
        /// none may be it.
        Into,
    };
    /// A Linux path.
    std::string path;
    /// What it is, for a message: "SWF movie", "controller's catalogue folder".
    std::string what;
    Kind kind = Kind::File;
};

/// What the files of a render came to, as a renderer that writes files of its own reports them
/// once the render is closed. Paths are as the renderer names them.
struct RenderFilesReport {
    /// One text per file that could not be written: "<path>: <reason>". A render with any is a
    /// failed render, whatever its frames did.
    std::vector<std::string> errors;
    /// The renderer's files the render completed, each in the place of an earlier one of its
    /// name.
    std::vector<std::string> written;
    /// What a render that did not finish (or whose files could not all be written) kept of its
    /// outputs, under names that say so; the earlier outputs stay as they were.
    std::vector<std::string> partial;
    /// Whether the render ran to its end: when its outputs could not be put in place even so,
    /// `partial` lists where they are kept.
    bool finished = false;
    /// The outputs the renderer's settings switch on that it does not write, each "<output>
    /// '<file>'" (its file as named, or "no file named"); known from Open on. A render with any
    /// did less than was asked.
    std::vector<std::string> notOffered;
    /// Why the last frame the renderer could not render failed, in its own words (the
    /// conversion's or the laser device's error, the last attempt's of a frame it retried);
    /// empty when none failed that way.
    std::string frameFailure;
    /// Whether the user stopped the render in a box of the renderer's ("Cancel" in its
    /// Retry/Cancel box): a cancel the user asked for, as the host's Cancel is, not a failure.
    bool cancelled = false;
};

/// What a render found of its laser device, as the renderer reports it once the render is
/// closed.
struct RenderDeviceReport {
    /// Whether the renderer asked the device anything this render (the settings name one).
    enum class Answer { NotAsked, Answered, NoAnswer };
    /// The device as the settings name it (a controller's name or address); empty: none.
    std::string device;
    /// The controller that answered for it, as the network names it ("CF-Vekko (10.0.0.7)").
    std::string controller;
    Answer answer = Answer::NotAsked;
    /// The render's outputs go to the device (frames shown on the laser, written or stored by
    /// the controller): a device that does not answer fails the render.
    bool needed = false;
};

class RenderOutputSet;

class Renderer : public ReferenceTarget {
public:
    SClass_ID SuperClassID() override { return RENDERER_CLASS_ID; }

    /// Starts a render of the tree below `scene`, through the camera node `viewNode` (null: the
    /// view of `viewParams`); 1 when the render may go on.
    virtual int Open(INode* scene, INode* viewNode, ViewParams* viewParams, RendParams& rp,
                     HWND window, DefaultLight* defaultLights = nullptr, int numDefaultLights = 0,
                     RendProgressCallback* progress = nullptr) = 0;
    /// Renders the frame at t into `bitmap` (which may be null); 0 stops the render.
    virtual int Render(TimeValue t, Bitmap* bitmap, FrameRendParams& frp, HWND window,
                       RendProgressCallback* progress = nullptr,
                       ViewParams* viewParams = nullptr) = 0;
    /// Ends the render.
    virtual void Close(HWND window, RendProgressCallback* progress = nullptr) = 0;
    /// What the files of the last render came to, asked by the host after Close (a host of the
    /// system's own: the plug-in SDK's renderers tell their host nothing after Close). Nothing
    /// for a renderer that writes no files of its own.
    virtual RenderFilesReport GetFilesReport() { return {}; }
    /// What the last render found of its laser device (a call of this system's host, as
    /// GetFilesReport is). Nothing for a renderer without one.
    virtual RenderDeviceReport GetDeviceReport() { return {}; }
    /// The host's set of the next render's outputs (platform/outputs/RenderOutputSet.h; a call of
    /// this system's host), given before Open: the host has taken its output folder, and adds its
    /// frames to the set before Close once they are all written. The renderer takes the folders
    /// of its own files through it, adds its files, and at Close commits the whole set when the
    /// render finished, or keeps it apart. The host keeps the set until Close; the renderer
    /// forgets it there. Null: none (the renderer keeps its own). Nothing for a renderer that
    /// keeps no set: the host's frames then stay apart.
    virtual void UseOutputSet(RenderOutputSet*) {}
    /// The host's part of the render failed after the renderer's frames (a frame it could not
    /// write): the render counts as one that did not finish, so that its set is kept apart as
    /// a whole (a call of this system's host, between the last Render and Close).
    virtual void RenderFailed() {}
    /// The places a final render of the renderer's settings as they stand replaces (a call of
    /// this system's host, before Open): its files, the folders it replaces as a whole and the
    /// folders it puts their new contents in first (Linux paths), so that the host can refuse a
    /// render that would replace what it reads. Nothing for a renderer without files of its own.
    virtual std::vector<std::string> GetOutputPlaces() { return {}; }
    /// The same places with what each is (a call of this system's host, before Open), so that
    /// the host can refuse outputs that meet: two of one name, or one inside a folder another
    /// replaces. Nothing for a renderer without files of its own.
    virtual std::vector<RenderOutputPlace> GetOutputs() { return {}; }
    /// The folders a final render of the renderer's settings as they stand writes its files
    /// into, in the order it takes them (a call of this system's host, before Open): the host
    /// takes them into its set of the render's outputs when the run starts, before it imports
    /// the scene, so that their names are judged then; the renderer finds them taken. Nothing
    /// for a renderer without files of its own.
    virtual std::vector<RenderOutputFolder> GetOutputFolders() { return {}; }
    virtual bool ApplyRenderEffects(TimeValue, Bitmap*, bool) { return false; }
    /// Sets the renderer's parameters back to their defaults.
    virtual void ResetParams() = 0;
    /// The renderer's page for the Render Setup panel (`progress`: the read-only page shown
    /// while rendering), or null.
    virtual RendParamDlg* CreateParamDialog(IRendParams*, BOOL = FALSE) { return nullptr; }
};

#pragma GCC visibility pop
