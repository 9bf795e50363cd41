// The scene description's cameras, lights and render: the camera and light nodes, the ambient
// light, the view the render looks through, the viewports, and the render's size, type, region
// and frames.

#include "host/SceneDescriptionInternal.h"
#include "platform/host/Camera.h"
#include "platform/host/Interface.h"
#include "platform/host/Light.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <string>

namespace host::description {

// Takes one colour and sets it at time 0. End comes before the host call, so the line is read to
// its close before the ambient light changes.
void Builder::Ambient(Args& args) {
    const Point3 colour = args.Point("the ambient colour");
    args.End();
    GetCOREInterface()->SetAmbient(0, colour);
}

// Reads keywords in whatever order they come until the words run out; a keyword given twice
// overwrites its earlier value. The size, the frame step and the frames go straight to the host
// interface, the rest into scene.render. Values are stored as they are read, so a Failure thrown
// at a later word does not undo the earlier ones.
void Builder::Render(Args& args) {
    Interface* core = GetCOREInterface();
    RenderSetup& render = scene.render;
    while (args.More()) {
        if (args.Accept("size")) {
            const long w = args.Integer("the width", 1, 16384);
            const long h = args.Integer("the height", 1, 16384);
            core->SetRendSize(static_cast<int>(w), static_cast<int>(h));
            render.sizeGiven = true;
        } else if (args.Accept("type")) {
            static const std::map<std::string, int> types = {{"normal", RENDTYPE_NORMAL},
                                                             {"region", RENDTYPE_REGION},
                                                             {"blowup", RENDTYPE_BLOWUP},
                                                             {"selection", RENDTYPE_SELECT},
                                                             {"crop", RENDTYPE_REGIONCROP}};
            const std::string word = args.Word("a render type");
            const auto found = types.find(word);
            if (found == types.end()) {
                throw Failure{"unknown render type '" + word +
                              "' (normal, region, blowup, selection, crop)"};
            }
            render.type = found->second;
        } else if (args.Accept("region")) {
            // Fills the corners in the order first x, first y, second x, second y, as the check
            // below pairs elements 0 with 2 and 1 with 3. The bound 16383 is the last pixel of the
            // widest size accepted above, 16384 counted from 0.
            for (int& value : render.region) {
                value = static_cast<int>(args.Integer("a region corner", 0, 16383));
            }
            // Equal corners pass: 10 20 10 20 is accepted, while 10 20 9 40 is refused since 9
            // lies before 10.
            if (render.region[2] < render.region[0] || render.region[3] < render.region[1]) {
                throw Failure{"the region's second corner lies before its first"};
            }
        } else if (args.Accept("blowup")) {
            const float x = args.Float("the blow-up centre");
            const float y = args.Float("the blow-up centre");
            render.blowupCenter = Point2(x, y);
            const float fx = args.Positive("the blow-up factor");
            const float fy = args.Positive("the blow-up factor");
            render.blowupFactor = Point2(fx, fy);
        } else if (args.Accept("nth")) {
            core->SetRendNThFrame(static_cast<int>(args.Integer("the frame step", 1, 100000)));
        } else if (args.Accept("hidden")) {
            render.hidden = args.OnOff("hidden");
        } else if (args.Accept("frames")) {
            if (args.Accept("current")) {
                core->SetRendTimeType(REND_TIMESINGLE);
            } else if (args.Accept("range")) {
                core->SetRendTimeType(REND_TIMESEGMENT);
            } else {
                // Neither keyword matched, so the word still waiting is read as the first frame.
                const TimeValue start = Frames(args, "current, range or the first frame");
                const TimeValue end = Frames(args, "the last frame");
                // Checked before the host is touched, so a reversed range leaves its time type,
                // start and end as they were. A range of one frame, with start equal to end,
                // passes.
                if (end < start) {
                    throw Failure{"the frames end before they start"};
                }
                core->SetRendTimeType(REND_TIMERANGE);
                core->SetRendStart(start);
                core->SetRendEnd(end);
            }
        } else {
            args.Unexpected();
        }
    }
}

// Chooses what the render looks through, a camera or a viewport. Each branch clears the other's
// field, so at most one of the two is in force and a later line replaces an earlier one. The
// camera is kept by its name, not as a node pointer, and must be in the scene by the time this
// line is read.
void Builder::View(Args& args) {
    if (args.Accept("camera")) {
        const std::string name = args.Name("a camera's name");
        if (!HoldsClass(scene.FindNode(name), CAMERA_CLASS_ID)) {
            throw Failure{"node '" + name + "' holds no camera"};
        }
        scene.render.camera = name;
        // -1 stands for no viewport, since the viewport indices kept here start at 0.
        scene.render.viewport = -1;
    } else if (args.Accept("viewport")) {
        // Counted from 1 in the description and from 0 in the scene: viewport 3 is stored as 2.
        scene.render.viewport = static_cast<int>(args.Integer("a viewport (1 to 4)", 1, 4)) - 1;
        scene.render.camera.clear();
    } else {
        throw Failure{"expected camera NAME or viewport N"};
    }
    args.End();
}

// Handles two forms: `layout N`, which returns early, and a viewport's number followed by its view
// type and options. The type, and the node for a camera or spot view, are settled before the
// options, because whether `from` and `to` are allowed depends on that node.
void Builder::Viewport(Args& args) {
    Interface* core = GetCOREInterface();
    if (args.Accept("layout")) {
        const long layout = args.Integer("the layout (1 or 4)", 1, 4);
        // The range given to Integer still lets 2 and 3 through, so they are refused here.
        if (layout != 1 && layout != 4) {
            throw Failure{"the layout shows 1 or 4 viewports"};
        }
        core->SetViewportLayout(layout == 1 ? VP_LAYOUT_1 : VP_LAYOUT_4);
        args.End();
        return;
    }
    // The index runs from 0 to 3 for the host and for viewportsDescribed; the label adds the 1
    // back so that messages show the number the description used.
    const int index = static_cast<int>(args.Integer("layout or a viewport (1 to 4)", 1, 4)) - 1;
    const std::string label = "viewport " + std::to_string(index + 1);
    scene.viewportsDescribed[static_cast<size_t>(index)] = true;
    ViewExp* viewport = core->GetViewExp(index);
    static const std::map<std::string, int> types = {
        {"top", VIEW_TOP},       {"bottom", VIEW_BOTTOM},
        {"front", VIEW_FRONT},   {"back", VIEW_BACK},
        {"left", VIEW_LEFT},     {"right", VIEW_RIGHT},
        {"user", VIEW_ISO_USER}, {"perspective", VIEW_PERSP_USER},
        {"camera", VIEW_CAMERA}, {"spot", VIEW_SPOT}};
    const std::string word = args.Word("a view type");
    const auto type = types.find(word);
    if (type == types.end()) {
        throw Failure{"unknown view type '" + word + "'"};
    }
    // Stays null for every type but camera and spot, which the check after the options relies on.
    INode* node = nullptr;
    if (type->second == VIEW_CAMERA || type->second == VIEW_SPOT) {
        const std::string name = args.Name("the node it looks through");
        node = scene.FindNode(name);
        // The node must hold the class that suits the type: a light under `camera` is refused, and
        // so is a camera under `spot`.
        if (!HoldsClass(node, type->second == VIEW_CAMERA ? CAMERA_CLASS_ID : LIGHT_CLASS_ID)) {
            throw Failure{"node '" + name + "' holds no " +
                          (type->second == VIEW_CAMERA ? "camera" : "light")};
        }
    }
    viewport->SetView(type->second, node);
    bool hasFrom = false;
    bool hasTo = false;
    Point3 from;
    Point3 to;
    while (args.More()) {
        if (args.Accept("fov")) {
            const double degrees = args.Number("the field of view");
            // Written as a negated range so that a value that is not a number is refused too,
            // since every comparison with it is false. Both ends are excluded.
            if (!(degrees > 0.0 && degrees < 180.0)) {
                throw Failure{label + ": a field of view of " + NumberText(degrees) +
                              " degrees is outside (0, 180)"};
            }
            // The description speaks in degrees and the view takes radians: 90 becomes about
            // 1.571.
            viewport->SetFOV(static_cast<float>(degrees * std::numbers::pi / 180.0));
        } else if (args.Accept("zoom")) {
            const double zoom = args.Number("the zoom");
            // The negated test catches a zoom that is not a number. The upper bound keeps the
            // product below within a float: 1e30 times 400 is 4e32, under the float limit of about
            // 3.4e38.
            if (!(zoom > 0.0) || zoom > 1e30) {
                throw Failure{label + ": a zoom of " + NumberText(zoom) + " is not above 0"};
            }
            // The zoom is turned into a width by a fixed 400 units: a zoom of 0.5 gives 200.
            viewport->SetWidth(static_cast<float>(zoom * 400.0));
        } else if (args.Accept("from")) {
            from = args.Point("the eye");
            hasFrom = true;
        } else if (args.Accept("to")) {
            to = args.Point("the point looked at");
            hasTo = true;
        } else if (args.Accept("size")) {
            const long w = args.Integer("the width", 1, 16384);
            const long h = args.Integer("the height", 1, 16384);
            viewport->getGW()->SetSize(static_cast<int>(w), static_cast<int>(h));
        } else if (args.Accept("active")) {
            core->SetActiveViewport(index);
        } else if (args.Accept("safeframe")) {
            viewport->SetSFDisplay(args.OnOff("safeframe") ? TRUE : FALSE);
        } else {
            args.Unexpected();
        }
    }
    // Left until the options are read, so `from` and `to` may come in either order. A view with a
    // node takes its position from that node, so an eye or target of its own would contradict it.
    if (hasFrom || hasTo) {
        if (node != nullptr) {
            throw Failure{label + ": a camera or spot view looks through its node"};
        }
        // The matrix places the eye in the world, looking from `from` towards `to` with z as up.
        // The view wants the opposite direction, world to view, hence the inverse: with the eye at
        // (0, -10, 0), that point lands on the view's origin.
        Matrix3 eye = LookAlong(to - from, Point3(0, 0, 1));
        eye.SetTrans(from);
        viewport->SetAffineTM(Inverse(eye));
    }
}

// Makes the camera and its node, then lets NodeOptions read the rest of the line, with the
// callback taking the words special to a camera. `state` refers to the camera's own settings, so
// each option takes effect as it is read. The target distance is derived last, from values that
// may come in any order.
void Builder::Camera(Args& args) {
    const std::string name = NewName(args);
    auto* camera = new StdCamera();
    Keep(camera);
    CameraState& state = camera->settings;
    INode* node = MakeNode(name, camera);
    // 0 means that no width was given.
    float width = 0.0f;
    NodeOptions(node, args, [&](Args& more) {
        if (more.Accept("fov")) {
            const double degrees = more.Number("the field of view");
            if (!(degrees > 0.0 && degrees < 180.0)) {
                throw Failure{"camera '" + name + "': a field of view of " + NumberText(degrees) +
                              " degrees is outside (0, 180)"};
            }
            state.fov = static_cast<float>(degrees * std::numbers::pi / 180.0);
        } else if (more.Accept("ortho")) {
            state.isOrtho = TRUE;
        } else if (more.Accept("width")) {
            width = more.Positive("the orthographic width");
        } else if (more.Accept("clip")) {
            const float hither = more.Positive("the near distance");
            const float yon = more.Positive("the far distance");
            // Equal distances are refused as well. The settings change after this check, so manual
            // clipping is switched on together with a valid pair.
            if (yon <= hither) {
                throw Failure{"camera '" + name + "': the far distance lies before the near"};
            }
            state.manualClip = TRUE;
            state.hither = hither;
            state.yon = yon;
        } else {
            // False tells NodeOptions that the word is not one of the camera's; nothing has been
            // consumed at this point.
            return false;
        }
        return true;
    });
    // The width an orthographic view shows is the one its perspective view shows at the
    // target distance, 2 tdist tan(fov / 2): `width` sets it, else a target's distance.
    const Placement& placement = placements[node];
    // Worked out after the loop because `fov` may follow `width`. With a field of view of 90
    // degrees the tangent of half of it is 1, so a width of 200 gives a distance of 100.
    if (width > 0.0f) {
        state.tdist = static_cast<float>(width / (2.0 * std::tan(state.fov * 0.5)));
    } else if (placement.hasTarget && Length(placement.target - placement.at) > 0.0f) {
        // A target lying on the camera itself gives no distance and is passed over; tdist then
        // keeps the value the new camera started with.
        state.tdist = Length(placement.target - placement.at);
    }
}

// The type must come straight after the name, because the light is constructed with it; the
// remaining options may come in any order. As with the camera, the callback writes directly into
// the light's settings.
void Builder::Light(Args& args) {
    const std::string name = NewName(args);
    int type = OMNI_LGT;
    if (args.Accept("spot")) {
        type = SPOT_LGT;
    } else if (args.Accept("direct")) {
        type = DIRECT_LGT;
    } else if (!args.Accept("omni")) {
        throw Failure{"expected the light's type: omni, spot or direct"};
    }
    auto* light = new StdLight(type);
    Keep(light);
    LightState& state = light->settings;
    INode* node = MakeNode(name, light);
    NodeOptions(node, args, [&](Args& more) {
        if (more.Accept("color")) {
            state.color = ToColor(more.Point("the light's colour"));
        } else if (more.Accept("intensity")) {
            state.intens = more.Float("the intensity");
        } else if (more.Accept("hotspot")) {
            state.hotsize = Cone(more, "the hot spot");
        } else if (more.Accept("falloff")) {
            state.fallsize = Cone(more, "the fall-off");
        } else if (more.Accept("off")) {
            state.on = FALSE;
        } else if (more.Accept("shadow")) {
            state.shadow = TRUE;
        } else if (more.Accept("exclude")) {
            const std::string other = more.Name("a node to exclude");
            // The name is looked up while the line is read, so the node to exclude must have been
            // made already.
            INode* excluded = FindNode(other);
            if (excluded == nullptr) {
                throw Failure{"no node named '" + other + "'"};
            }
            // A negative index means that the list did not take the node, which is reported as
            // lack of memory.
            if (light->GetExclList().AddNode(excluded) < 0) {
                throw std::bad_alloc();
            }
        } else {
            return false;
        }
        return true;
    });
    // Keeps the hot spot within the fall-off, and runs last so that the order of the two words
    // does not matter: a hot spot of 60 with a fall-off of 45 becomes 45. A starting value that
    // was not overridden counts here too.
    state.hotsize = std::min(state.hotsize, state.fallsize);
}

// Reads a cone angle, both ends excluded and a value that is not a number refused. The result
// stays in degrees, unlike a camera's field of view.
float Builder::Cone(Args& args, const char* what) {
    const float degrees = args.Float(what);
    if (!(degrees > 0.0f && degrees < 180.0f)) {
        throw Failure{std::string(what) + " lies in (0, 180) degrees"};
    }
    return degrees;
}

} // namespace host::description
