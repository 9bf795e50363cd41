// Fuzz target: a scene from bytes (ExtractionScript.h): a camera, a frame, meshes with any
// positions (non-finite and huge ones too), corners and neighbours that may point outside the
// mesh, any smoothing and visibility bits, per-face parameter bytes that may name sets a layer
// no longer has, parameter sets with any values (contours of texture coordinates or positions
// of any range and step, surface intersections of faces that pass through each other). One
// frame is extracted. Besides the sanitizers the target checks the picture: lit starts and
// blanked ends in pairs, positions in -1..1, groups of taken nodes, repeats and limits within
// 0..15; and that a second frame and a frame that walks every tree node give the same picture.

#include "conversion/picture/PicDump.h"
#include "faces/LFaceParamStore.h"
#include "faces/LVorpaneFaceData.h"
#include "faces/LVorpaneXTCObject.h"
#include "platform/host/Light.h"
#include "platform/host/Node.h"
#include "platform/host/TriObject.h"
#include "scene/ExtractLaserFrame.h"
#include "scene/LLineExtractor.h"
#include "tests/fuzz/ExtractionScript.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Aborting makes a broken rule end the process, which the fuzzer records as a crash together with
// the input that caused it.
void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

/// The input's bytes; reads past the end give 0.
class Reader {
public:
    // The bytes are borrowed, not copied, so the input must outlive the reader.
    Reader(const uint8_t* data, size_t size) : data(data), size(size) {}
    // The position stops at the end, so a short input still describes a complete scene whose
    // remaining fields are zero. Loops that read stay finite because their counts are bounded by
    // the callers, not by the input's length.
    int U8() { return at < size ? data[at++] : 0; }
    // Little-endian: the bytes 0x34, 0x12 give 0x1234. The low byte is read in its own statement
    // because the operands of | have no fixed evaluation order and each read moves the position.
    int U16() {
        const int low = U8();
        return low | U8() << 8;
    }
    // The low half comes first, as in U16. The upper half is made unsigned before the shift, since
    // shifting an int such as 0xFFFF by 16 would overflow.
    uint32_t U32() {
        const uint32_t low = static_cast<uint32_t>(U16());
        return low | static_cast<uint32_t>(U16()) << 16;
    }
    // Takes the four bytes as a float's bit pattern without filtering, so NaN, infinities and
    // denormals all get through: 00 00 80 7F becomes +infinity. The memcpy avoids the aliasing
    // violation of a pointer cast.
    float F32() {
        const uint32_t v = U32();
        float f = 0.0f;
        std::memcpy(&f, &v, sizeof f);
        return f;
    }
    // Takes 48 bytes, row by row. Nothing makes the result invertible, and an exhausted input
    // gives an all-zero matrix.
    Matrix3 Matrix() {
        Matrix3 m;
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 3; ++c) {
                m.m[r][c] = F32();
            }
        }
        return m;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

/// A parameter set within the ranges the modifier keeps (the only maker of sets).
LFaceLaserParams ReadParams(Reader& in) {
    LFaceLaserParams p;
    // Each field is masked or reduced as it is read, and the order of the reads is the input
    // format: adding or moving one shifts the meaning of all later bytes in existing inputs. Here
    // the low 18 bits are kept.
    p.edgeKinds = static_cast<int32_t>(in.U32() & 0x3FFFF);
    p.localSilhouette = in.U8() % 11;
    const int switches = in.U8();
    p.locSilMatId = (switches & 1) != 0;
    p.isectGenerate = (switches & 2) != 0;
    p.isectReceive = (switches & 4) != 0;
    p.hideFront = (switches & 8) != 0;
    p.hideBack = (switches & 16) != 0;
    p.creaseRepeatOn = (switches & 32) != 0;
    p.creaseExtraOn = (switches & 64) != 0;
    p.fineInterpolation = (switches & 128) != 0;
    // The byte is reinterpreted as signed, so 200 becomes -56 and negative priorities are covered
    // too.
    p.isectPriority = static_cast<int8_t>(in.U8());
    p.creaseRepeat = in.U8() & 15;
    p.creaseExtra = in.U8() & 3;
    // The two limits are drawn independently, so the minimum may exceed the maximum, for example
    // 12 and 3.
    p.minRepeat = in.U8() & 15;
    p.maxRepeat = in.U8() & 15;
    p.overlapGroups = in.U8() & 15;
    p.noiseFilter = in.U8() & 15;
    p.color.source = in.U8() & 7;
    p.color.useVertexColor = in.U8() != 0;
    for (float& c : p.color.customColor) {
        // Maps 0..255 onto 0..1, both ends included.
        c = static_cast<float>(in.U8()) / 255.0f;
    }
    // The + 1 makes the maximum itself reachable; the channel below works the same way.
    p.contour.axis = in.U8() % (LFaceContourParams::kMaxAxis + 1);
    p.contour.channel = in.U8() % (LFaceContourParams::kMaxChannel + 1);
    p.contour.steps = fuzz::ContourStepsOfByte(static_cast<uint8_t>(in.U8()));
    // The contour's floats are left raw: the range may be reversed, empty, huge or NaN.
    p.contour.minAt = in.F32();
    p.contour.maxAt = in.F32();
    p.contour.shift = in.F32();
    return p;
}

/// Sizes `bits` to `n` and selects by the pattern.
void Select(BitArray& bits, int n, int pattern) {
    // The size must be set first, so that each index written below lies inside the array.
    bits.SetSize(n);
    for (int i = 0; i < n; ++i) {
        bits.Set(i, fuzz::Selected(i, pattern) ? 1 : 0);
    }
}

/// A store made by the input's steps on a mesh of `faces` faces.
XRef<LFaceParamStore> ReadStore(Reader& in) {
    XRef<LFaceParamStore> store = LFaceParamStore::New();
    const int faces = in.U16() % (fuzz::kMaxStoreFaces + 1);
    const int steps = in.U8() % (fuzz::kMaxStoreSteps + 1);
    // The null reference goes back to the caller, which then attaches no face channel.
    if (store.Get() == nullptr) {
        return store;
    }
    // The store learns its face count before any layer is written, and the selection mesh below is
    // built with the same count.
    static_cast<void>(store->FacesCreated(0, static_cast<ULONG>(faces)));
    Mesh selection;
    // Each face gets three vertices of its own, so face 2 uses 6, 7 and 8. No vertex is shared,
    // and the vertex and edge selections both have 3 * faces bits.
    selection.setNumVerts(3 * faces);
    selection.setNumFaces(faces);
    for (int f = 0; f < faces; ++f) {
        selection.getFace(f).setVerts(3 * f, 3 * f + 1, 3 * f + 2);
    }
    for (int s = 0; s < steps; ++s) {
        const auto kind =
            static_cast<fuzz::StoreStep>(in.U8() % static_cast<int>(fuzz::StoreStep::kCount));
        LFaceParamLayer* layer = store->GetLayer(in.U8() % LFaceLaserParams::kLayerCount);
        // Handled before the parameters are read, because this step carries a single byte of data.
        // That byte is consumed even when the layer is missing, so the steps after it are read
        // from the same position either way.
        if (kind == fuzz::StoreStep::kCutSets) {
            const int keep = in.U8();
            if (layer != nullptr) {
                static_cast<void>(layer->SetSetCount(keep));
            }
            continue;
        }
        // Parameters and pattern are read before the null test for the same reason: a missing
        // layer must not shift the rest of the input.
        const LFaceLaserParams params = ReadParams(in);
        const int pattern = in.U8();
        if (layer == nullptr) {
            continue;
        }
        switch (kind) {
        case fuzz::StoreStep::kWhole:
            static_cast<void>(layer->StoreForAll(params));
            break;
        case fuzz::StoreStep::kFaces:
            // The selection level is set to match the bit array being filled; the same mesh is
            // reused by all steps, so the level of an earlier step would otherwise remain.
            selection.selLevel = MESH_FACE;
            Select(selection.faceSel, faces, pattern);
            static_cast<void>(layer->StoreForFaceSelection(params, selection));
            break;
        case fuzz::StoreStep::kEdges:
            selection.selLevel = MESH_EDGE;
            Select(selection.edgeSel, 3 * faces, pattern);
            static_cast<void>(layer->StoreForEdgeSelection(params, selection));
            break;
        case fuzz::StoreStep::kVertices:
            selection.selLevel = MESH_VERTEX;
            Select(selection.vertSel, 3 * faces, pattern);
            static_cast<void>(layer->StoreForVertexSelection(params, selection));
            break;
        // Neither value gets here: cutting sets has already continued the loop, and the modulo
        // excludes kCount. They are listed so that the switch names every kind.
        case fuzz::StoreStep::kCutSets:
        case fuzz::StoreStep::kCount:
            break;
        }
    }
    return store;
}

/// Reads a node with its mesh and carrier and hangs it below `root`.
void ReadNode(Reader& in, INode& root) {
    const int flags = in.U8();
    const Matrix3 tm = in.Matrix();
    auto* node = new INode();
    root.AttachChild(node);
    static_cast<void>(node->SetTransformKey(0, tm));
    node->Hide((flags & fuzz::kNodeHidden) != 0 ? TRUE : FALSE);
    node->SetRenderable((flags & fuzz::kNodeNotRenderable) != 0 ? FALSE : TRUE);
    node->SetSelected((flags & fuzz::kNodeSelected) != 0 ? TRUE : FALSE);
    if ((flags & fuzz::kNodeFaint) != 0) {
        static_cast<void>(node->SetVisibilityKey(0, 0.05f));
    }
    // A light ends its record here, after 49 bytes (one of flags, 48 of matrix); the next node
    // starts right behind it.
    if ((flags & fuzz::kNodeLight) != 0) {
        node->SetObjectRef(new StdLight(OMNI_LGT));
        return;
    }

    auto* object = new TriObject();
    node->SetObjectRef(object);
    Mesh& mesh = object->GetMesh();
    const int verts = in.U16() % (fuzz::kMaxVertices + 1);
    mesh.setNumVerts(verts);
    for (int i = 0; i < verts; ++i) {
        // x and y are read in separate statements because the evaluation order of function
        // arguments is unspecified; with a single read left in the call, z is certain to come
        // third.
        const float x = in.F32();
        const float y = in.F32();
        mesh.setVert(i, Point3(x, y, in.F32()));
    }
    const int faces = in.U16() % (fuzz::kMaxFaces + 1);
    mesh.setNumFaces(faces);
    for (int f = 0; f < faces; ++f) {
        Face& face = mesh.getFace(f);
        // Indices keep their full 0..65535 range instead of being reduced to the vertex count;
        // this is how corners outside the mesh arise.
        const DWORD a = static_cast<DWORD>(in.U16());
        const DWORD b = static_cast<DWORD>(in.U16());
        face.setVerts(a, b, static_cast<DWORD>(in.U16()));
        face.setSmGroup(in.U32());
        const int visible = in.U8();
        // One bit per edge: the value 5 shows the first and third edges and hides the second.
        face.setEdgeVisFlags(visible & 1, (visible >> 1) & 1, (visible >> 2) & 1);
        face.setMatID(static_cast<MtlID>(in.U8()));
    }
    const int maps = in.U8();
    for (const int channel : {0, 1}) {
        if ((maps & (1 << channel)) == 0) {
            continue;
        }
        // The number of map vertices is independent of the mesh's vertices, while the map faces
        // below follow the mesh's face count.
        const int mapVerts = in.U16() % (fuzz::kMaxVertices + 1);
        mesh.setMapSupport(channel);
        mesh.setNumMapVerts(channel, mapVerts);
        for (int i = 0; i < mapVerts; ++i) {
            const float u = in.F32();
            const float v = in.F32();
            mesh.mapVerts(channel)[i] = Point3(u, v, in.F32());
        }
        for (int f = 0; f < faces; ++f) {
            const DWORD a = static_cast<DWORD>(in.U16());
            const DWORD b = static_cast<DWORD>(in.U16());
            mesh.mapFaces(channel)[f].setTVerts(a, b, static_cast<DWORD>(in.U16()));
        }
    }
    switch (in.U8() % 3) {
    case 1: {
        LVorpaneXTCObject* extension = LVorpaneXTCObject::Create();
        const LFaceLaserParams params = ReadParams(in);
        // Until the object accepts the extension it belongs to this function, so failure of either
        // step must delete it. If storing fails, the || skips the attempt to add it.
        if (extension != nullptr &&
            (!extension->StoreParams(params) || !object->AddXTCObject(extension))) {
            extension->DeleteThis();
        }
        break;
    }
    case 2: {
        const XRef<LFaceParamStore> store = ReadStore(in);
        LVorpaneFaceData* channel =
            store.Get() != nullptr ? LVorpaneFaceData::Create(*store) : nullptr;
        auto* manager = static_cast<IFaceDataMgr*>(mesh.GetInterface(FACEDATAMGR_INTERFACE));
        // The same ownership rule as above: a channel that no manager accepted is deleted here.
        if (channel != nullptr && (manager == nullptr || !manager->AddFaceDataChan(channel))) {
            channel->DeleteThis();
        }
        break;
    }
    default:
        break;
    }
    NotifyHostEdit();
}

/// The picture's rules (see the file comment).
void CheckPicture(const LPic& picture, int32_t nodes) {
    // Also called after a failed extraction, so whatever that leaves in the picture must obey the
    // rules too; an empty picture passes.
    Check(picture.GetCount() % 2 == 0);
    for (int32_t i = 0; i < picture.GetCount(); ++i) {
        const LPicPoint& p = picture[i];
        // Even indices must be lit and odd ones blanked, so points 0 and 1 form the first line.
        Check(p.blank == (i % 2 == 1));
        // Written as positive comparisons so that NaN, for which each of them is false, fails the
        // check as well.
        Check(p.x >= -1.0 && p.x <= 1.0 && p.y >= -1.0 && p.y <= 1.0);
        // Groups count from 1, so 0 is rejected here.
        Check(p.group >= 1 && p.group <= nodes);
        Check(p.HasCameraPoint());
        Check(p.repeat >= 0 && p.repeat <= 15);
        Check(p.MinRepeat() <= 15 && p.MaxRepeat() <= 15);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in(data, size);
    const int flags = in.U8();
    LFrameRequest request;
    request.rendParams.rendType = in.U8() % 5;
    request.rendParams.width = in.U16() % 2049;
    request.rendParams.height = in.U16() % 2049;
    request.rendParams.rendHidden = (flags & fuzz::kExtractRenderHidden) != 0 ? TRUE : FALSE;
    // The region is not tied to the width and height above: it may be reversed, empty or outside
    // the image.
    request.frame.regxmin = in.U16();
    request.frame.regymin = in.U16();
    request.frame.regxmax = in.U16();
    request.frame.regymax = in.U16();
    request.viewParams.projType =
        (flags & fuzz::kExtractOrtho) != 0 ? PROJ_PARALLEL : PROJ_PERSPECTIVE;
    request.viewParams.fov = in.F32();
    request.viewParams.zoom = in.F32();
    request.viewParams.hither = in.F32();
    request.viewParams.yon = in.F32();
    request.viewParams.affineTM = in.Matrix();
    request.previewRender = (flags & fuzz::kExtractPreview) != 0;
    request.materialEditorRender = (flags & fuzz::kExtractMaterialEditor) != 0;

    INode root;
    const int nodes = in.U8() % (fuzz::kMaxNodes + 1);
    for (int i = 0; i < nodes; ++i) {
        ReadNode(in, root);
    }
    request.sceneRoot = &root;

    LLineExtractor x;
    x.cvtPars.o_preserve_z = (flags & fuzz::kExtractPreserveZ) != 0;
    // One flag turns off both automatic depth adjustments together.
    x.cvtPars.o_preserve_z_auto_center = (flags & fuzz::kExtractNoAutoDepth) == 0;
    x.cvtPars.o_preserve_z_auto_scale_down = (flags & fuzz::kExtractNoAutoDepth) == 0;
    LPic picture;
    request.picture = &picture;
    const bool extracted = ExtractLaserFrame(x, request);
    CheckPicture(picture, x.nodeNumber);
    // Depth is held to -1..1 just for frames that preserve z with both automatic adjustments off.
    if ((flags & fuzz::kExtractPreserveZ) != 0 && (flags & fuzz::kExtractNoAutoDepth) != 0) {
        for (const LPicPoint& p : picture) {
            Check(p.z >= -1.0 && p.z <= 1.0);
        }
    }
    if (!extracted) {
        return 0;
    }
    // The text dump serves as the reference for the two later frames, which are compared with it
    // as strings.
    const std::string dump = DumpPicture(picture);
    LPic again;
    request.picture = &again;
    // The same extractor is reused on purpose of the comparison: state left over from the first
    // frame would show up as a difference. The result goes to a fresh picture.
    Check(ExtractLaserFrame(x, request));
    Check(DumpPicture(again) == dump);
    // Set after the repeat check, so this third frame differs from the second in the tree walk
    // alone.
    x.geometry.acceptEveryNode = true;
    LPic everyNode;
    request.picture = &everyNode;
    Check(ExtractLaserFrame(x, request));
    Check(DumpPicture(everyNode) == dump);
    return 0;
}
