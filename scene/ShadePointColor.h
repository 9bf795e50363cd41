#pragma once

// Colours of a node's vertices by the look of its surface under light, for the colour sources
// "Shaded" (5), "Illuminated" (6) and "Illuminated + Shadows" (7). The node's material (or a
// default material of its wire colour) is shaded at three points near the corners of every face
// of its render instance, in world space, and the results are averaged per vertex.
//
// The stages of one call, each needing the ones before:
//   1. render instances: the node's own, or with shadows the whole scene's once per frame;
//   2. the lights: one head light per corner (mode 2), or the scene's light objects (two
//      default lights when it has none) with the scene's ambient light (mode 1);
//   3. vertex normals from the instance's world-space face normals;
//   4. per face and corner: the point 1 % towards the face's centre, the camera just off the
//      vertex along its normal, the shadow test per light, the material's shade;
//   5. the averages written as colours.
// The abort byte is tested after the instances are built, before every face and after the
// shadow test of every corner; an abort returns false with the colours untouched.

#include "platform/host/Point.h"
#include "platform/host/Time.h"
#include "scene/LShadeRequest.h"
#include "system/colours/LZdvXColor.h"

#include <cstdint>

class INode;
class Mesh;
class Object;
class LRenderInstanceTable;
class SContext;

/// Writes one colour per vertex of the node's render instance into `colours` (which holds
/// `capacity`); a vertex no face uses gets black. `object` and `mesh` are the scene collection's
/// (the mesh in object space). False, with the colours untouched, when the abort byte is set,
/// when the node has no render instance or it has no mesh, when the instance has more vertices
/// than `capacity`, or when memory runs out. On every way out the table's instances are freed
/// unless it holds the whole scene (`collected`).
[[nodiscard]] bool ShadePointColor(LRenderInstanceTable& table, INode* node, Object* object,
                                   Mesh* mesh, TimeValue t, const LShadeRequest& request,
                                   LZdvXColor* colours, int32_t capacity);

/// The node the light search and the shadow collection start from: in a material-editor render
/// the topmost ancestor of `node`, otherwise the scene's root (the request's scene interface;
/// without one the topmost ancestor too).
[[nodiscard]] INode* GetLightRoot(const LShadeRequest& request, INode* node);

/// `CollectLights` for every child of `GetLightRoot` in the host's order.
void CollectSceneLights(INode* shadedNode, TimeValue t, SContext& context, int32_t& count,
                        const LShadeRequest& request);

/// The light search below and at `node`: first its children in order, then the node itself.
/// Every light object counts in `count`; one that is renderable, switched on and does not leave
/// the shaded node out of its illumination (its exclusion list) becomes an entry of the
/// context's `lights` with its own descriptor. A light whose entry or descriptor cannot be made
/// is left out.
void CollectLights(INode* shadedNode, INode* node, TimeValue t, SContext& context, int32_t& count,
                   const LShadeRequest& request);

/// Appends the default lights of a scene without light objects: the key light, and the back light
/// unless a material-editor render's material lacks its backlight flag.
void AddDefaultLights(SContext& context, const LShadeRequest& request, bool backlightFlag);

/// Appends the head light at `position`: a grey omni light of 0.8.
void AddHeadLight(SContext& context, const Point3& position);
