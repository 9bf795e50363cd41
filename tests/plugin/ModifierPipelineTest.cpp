// The modifier in the host's pipeline: scenes described as the host program reads them, each
// node evaluated as the renderer will evaluate it, and the carriers the evaluated object holds.

#include "faces/LVorpaneFaceData.h"
#include "faces/LVorpaneXTCObject.h"
#include "host/HostScene.h"
#include "host/SceneDescription.h"
#include "platform/host/Interface.h"
#include "platform/host/Shape.h"
#include "platform/host/TriObject.h"
#include "plugin/LKTModifier.h"
#include "plugin/ModifierParams.h"
#include "plugin/QXRenderModifierClassDesc.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <strings.h>

namespace {

/// The face byte of each record of a layer, separated by blanks; "-" without records.
std::string FaceBytes(const LFaceParamLayer& layer) {
    // Each number is the index of the parameter set the face uses, so "0 0 1 1" means that faces 2
    // and 3 use set 1.
    std::string text;
    for (int32_t f = 0; f < layer.GetRecordCount(); ++f) {
        text += (text.empty() ? "" : " ") + std::to_string(layer.GetRecords()[f].part[kPartFace]);
    }
    return text.empty() ? "-" : text;
}

/// `count` times `word`, separated by blanks.
std::string Times(int count, const char* word) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += (text.empty() ? "" : " ") + std::string(word);
    }
    return text;
}

/// A store's layers: "layer KEY: per-face|whole, N sets, kinds 0x..., faces BYTES" for each
/// layer, joined by "; ".
std::string Layers(const LFaceParamStore& store) {
    std::string text;
    for (int32_t i = 0; i < store.GetLayerCount(); ++i) {
        const LFaceParamLayer& layer = store.GetLayerAt(i);
        char kinds[16];
        // Only the last set's kinds are printed; a layer without sets has none to read and prints
        // 0x0.
        std::snprintf(kinds, sizeof(kinds), "0x%X",
                      layer.GetSetCount() > 0
                          ? static_cast<unsigned>(layer.GetSet(layer.GetSetCount() - 1).edgeKinds)
                          : 0u);
        text += (text.empty() ? "" : "; ") + std::string("layer ") +
                std::to_string(layer.GetKey()) + ": " + (layer.IsPerFace() ? "per-face" : "whole") +
                ", " + std::to_string(layer.GetSetCount()) + " sets, last kinds " + kinds +
                ", faces " + FaceBytes(layer);
    }
    return text;
}

// Runs a scene description through the host: Read builds the nodes, Evaluate runs a node's
// pipeline, and CarriedBy turns what the result holds into text to compare.
class ModifierPipelineTest : public testing::Test {
protected:
    void SetUp() override {
        // Animate mode and the frame rate belong to the host and not to the fixture, so they are
        // set before each test, whatever an earlier one left.
        AnimateOff();
        SetFrameRate(30);
        options.allowImport = false;
        // Maps the class name in a description to the modifier under test, ignoring case; other
        // names give nullptr. The lambda captures this, so the options must not outlive the
        // fixture.
        options.classes = [this](const std::string& name) -> ClassDesc* {
            return strcasecmp(name.c_str(), globals.classDesc.InternalName()) == 0
                       ? &globals.classDesc
                       : nullptr;
        };
    }
    void TearDown() override {
        AnimateOff();
        GetCOREInterface()->ResetScene();
    }

    /// Makes `scene` the host's scene and reads the description into it.
    void Read(host::HostScene& scene, const std::string& text) {
        GetCOREInterface()->ResetScene();
        GetCOREInterface()->SetRootNode(scene.Root());
        std::string error;
        // A failed ASSERT leaves only Read, not the test that called it, so callers still have to
        // check what they evaluate.
        ASSERT_TRUE(host::ReadSceneDescription(text, "/shows/faces.vpscene", scene, options, error))
            << error;
    }

    /// The node's object as its pipeline makes it at t.
    static ObjectState Evaluate(const host::HostScene& scene, const char* name, TimeValue t = 0) {
        INode* node = scene.FindNode(name);
        EXPECT_NE(node, nullptr) << name;
        // For an unknown node the failure is recorded and an empty state returned, so that the
        // test does not follow a null pointer.
        return node ? node->EvalWorldState(t) : ObjectState();
    }

    ModifierClassGlobals globals;
    host::DescriptionOptions options;
};

/// What an evaluated node carries: its face count (-1 for no mesh), the channel's layers and
/// the extension's layers.
struct Carried {
    // Stays -1 when the object is no TriObject, as for the rectangle; the channel then also stays
    // "none", since only a mesh has one.
    int faces = -1;
    std::string channel = "none";
    std::string extension = "none";
};

Carried CarriedBy(Object* object) {
    Carried carried;
    if (auto* triangles = dynamic_cast<TriObject*>(object)) {
        Mesh& mesh = triangles->GetMesh();
        carried.faces = mesh.getNumFaces();
        if (const XRef<LFaceParamStore> store = GetMeshFaceParamStore(mesh)) {
            // The store's own face count is printed beside the mesh's, so a store that missed an
            // added or deleted face shows up in the comparison.
            carried.channel = std::to_string(store->GetFaceCount()) + " faces; " + Layers(*store);
        }
    }
    // Asked of each object, mesh or not: the extension is how a plain shape carries parameters.
    if (const XRef<LFaceParamStore> store = GetObjectFaceParamStore(object)) {
        carried.extension = Layers(*store);
    }
    return carried;
}

// Layer N in a description becomes key N - 1 in the store. A partial selection makes the mesh
// channel per-face, with set 0 for the other faces and the modifier's set after it, while the
// extension object stores each layer for the whole object. Selecting all 12 faces gives a whole
// layer with one set and no records.
TEST_F(ModifierPipelineTest, CarriersOfDescribedScenes) {
    struct Row {
        const char* name;
        const char* description;
        Carried want;
    };
    const std::string twelve = Times(12, "0");
    // In the attach row, Node starts with 1 for faces 0-3 and 0 for the other eight. Deleting
    // faces 1 and 5 leaves 1 1 1 and seven 0s, cloning faces 0-2 appends 1 1 1, and attaching adds
    // 12 faces: 10 + 3 + 12 = 25. Other has no layer 0, so its faces get a new set 2 there; its
    // own layer has key 2, and key 1 between them stays empty. In the last row edges 0-2 pick face
    // 0 alone, and one vertex picks no face, yet its layer is still per-face with two sets.
    const Row rows[] = {
        {"a shape carries the extension object alone",
         "rect Node 4 3\n"
         "modifier Node vorPaneMax EnAll on\n",
         {-1, "none", "layer 0: whole, 1 sets, last kinds 0x517E, faces -"}},
        {"a partial face selection gives a per-face layer",
         "box Node 1 1 1\n"
         "select Node faces 2-3\n"
         "modifier Node vorPaneMax EnFold on\n",
         {12,
          "12 faces; layer 0: per-face, 2 sets, last kinds 0x507F, faces 0 0 1 1 " + Times(8, "0"),
          "layer 0: whole, 1 sets, last kinds 0x507F, faces -"}},
        {"two modifiers, Layer 1 below Layer 2",
         "box Node 1 1 1\n"
         "modifier Node vorPaneMax Layer 1 EnSilhouette off\n"
         "modifier Node vorPaneMax Layer 2 EnAll on\n",
         {12,
          "12 faces; layer 0: whole, 1 sets, last kinds 0x507C, faces -; "
          "layer 1: whole, 1 sets, last kinds 0x517E, faces -",
          "layer 0: whole, 1 sets, last kinds 0x507C, faces -; "
          "layer 1: whole, 1 sets, last kinds 0x517E, faces -"}},
        {"deleted, cloned and attached faces keep the records with the faces",
         "box Other 1 1 1 at 3 0 0\n"
         "modifier Other vorPaneMax Layer 3 EnAll on\n"
         "box Node 1 1 1\n"
         "select Node faces 0-3\n"
         "modifier Node vorPaneMax EnAll on\n"
         "deletefaces Node 1 5\n"
         "clonefaces Node 0-2\n"
         "attach Node Other\n",
         {25,
          "25 faces; layer 0: per-face, 3 sets, last kinds 0x507E, faces 1 1 1 0 0 0 0 0 0 0 "
          "1 1 1 " +
              Times(12, "2") +
              "; layer 1: whole, 0 sets, last kinds 0x0, faces -; "
              "layer 2: per-face, 2 sets, last kinds 0x517E, faces " +
              Times(13, "0") + " " + Times(12, "1"),
          "layer 0: whole, 1 sets, last kinds 0x517E, faces -"}},
        {"a selection of every face stores for the whole object",
         "box Node 1 1 1\n"
         "select Node faces 0-11\n"
         "modifier Node vorPaneMax EnBackface on\n",
         {12, "12 faces; layer 0: whole, 1 sets, last kinds 0x707E, faces -",
          "layer 0: whole, 1 sets, last kinds 0x707E, faces -"}},
        {"edges and vertices",
         "box Node 1 1 1\n"
         "select Node edges 0-2\n"
         "modifier Node vorPaneMax EnFold on\n"
         "select Node vertices 0\n"
         "modifier Node vorPaneMax Layer 2 EnFold on\n",
         {12,
          "12 faces; layer 0: per-face, 2 sets, last kinds 0x507F, faces 1 " + Times(11, "0") +
              "; layer 1: per-face, 2 sets, last kinds 0x507F, faces " + twelve,
          "layer 0: whole, 1 sets, last kinds 0x507F, faces -; "
          "layer 1: whole, 1 sets, last kinds 0x507F, faces -"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new scene for each row; it is declared before the evaluated state and so outlives it.
        host::HostScene scene;
        Read(scene, row.description);
        const ObjectState os = Evaluate(scene, "Node");
        auto* object = static_cast<Object*>(os.obj);
        // Also catches a description that could not be read or a node that was not found, as
        // neither of them stops the test by itself.
        ASSERT_NE(object, nullptr);
        const Carried carried = CarriedBy(object);
        EXPECT_EQ(carried.faces, row.want.faces);
        EXPECT_EQ(carried.channel, row.want.channel);
        EXPECT_EQ(carried.extension, row.want.extension);
        // Whatever the steps did, each per-face layer describes exactly the mesh's faces.
        if (auto* triangles = dynamic_cast<TriObject*>(object)) {
            if (const XRef<LFaceParamStore> store = GetMeshFaceParamStore(triangles->GetMesh())) {
                for (int32_t i = 0; i < store->GetLayerCount(); ++i) {
                    const LFaceParamLayer& layer = store->GetLayerAt(i);
                    // Whole layers are skipped because they hold no records.
                    if (layer.IsPerFace()) {
                        EXPECT_EQ(layer.GetRecordCount(), carried.faces) << "layer " << i;
                    }
                }
            }
        }
    }
}

// A mesh that reaches the modifier with an extension object but no channel (the channel was
// lost on the way) gets a channel that starts with the extension's layers.
TEST_F(ModifierPipelineTest, NewChannelStartsWithTheExtensionsLayers) {
    host::HostScene scene;
    Read(scene, "box Node 1 1 1\n"
                "modifier Node vorPaneMax Layer 2 EnAll on\n");
    INode* node = scene.FindNode("Node");
    LVorpaneXTCObject* lower = LVorpaneXTCObject::Create();
    ASSERT_NE(lower, nullptr);
    LFaceLaserParams params;
    // These three flags together give the 0x5001 expected in layer 0, which no setting in the
    // description produces, so the layer can only come from this object.
    params.edgeKinds =
        LFaceLaserParams::kFold | LFaceLaserParams::kVisible | LFaceLaserParams::kFrontfacing;
    ASSERT_TRUE(lower->StoreParams(params));
    // Puts the extension on the object by hand, so the modifier meets parameters in an extension
    // while the mesh has no channel.
    ASSERT_TRUE(node->GetObjectRef()->AddXTCObject(lower));
    // The object was changed directly and not through the description, so the host is told before
    // the node is evaluated.
    NotifyHostEdit();

    const ObjectState os = Evaluate(scene, "Node");
    const Carried carried = CarriedBy(os.obj);
    // Layer 0 is copied from the extension and layer 1 is the modifier's own Layer 2. If the new
    // channel started empty, the 0x5001 layer would be missing here while the extension still had
    // it.
    EXPECT_EQ(carried.channel, "12 faces; layer 0: whole, 1 sets, last kinds 0x5001, faces -; "
                               "layer 1: whole, 1 sets, last kinds 0x517E, faces -");
    EXPECT_EQ(carried.extension, "layer 0: whole, 1 sets, last kinds 0x5001, faces -; "
                                 "layer 1: whole, 1 sets, last kinds 0x517E, faces -");
    EXPECT_EQ(static_cast<Object*>(os.obj)->NumXTCObjects(), 1) << "the lower one is reused";
}

// The channels the modifier narrows: topology by the parameters, the selection type and (with
// a sub-object selection) the selection; the extension channel by the parameters.
TEST_F(ModifierPipelineTest, ValidityOfTopologyAndExtensionChannels) {
    const TimeValue tpf = GetTicksPerFrame();
    host::HostScene scene;
    Read(scene, "box Node 1 1 1\n"
                "select Node faces 0\n"
                "modifier Node vorPaneMax\n"
                "key Node 10 modifier EnFold on\n"
                "box Flat 1 1 1\n"
                "modifier Flat vorPaneMax\n");
    ObjectState os = Evaluate(scene, "Node", 5 * tpf);
    Object* object = os.obj;
    EXPECT_EQ(object->ChannelValidity(5 * tpf, TOPO_CHAN_NUM), Interval(0, 10 * tpf - 1));
    EXPECT_EQ(object->ChannelValidity(5 * tpf, EXTENSION_CHAN_NUM), Interval(0, 10 * tpf - 1));
    // The modifier does not touch geometry, so the key must not shorten this channel.
    EXPECT_EQ(object->ChannelValidity(5 * tpf, GEOM_CHAN_NUM), FOREVER);

    os = Evaluate(scene, "Flat", 5 * tpf);
    object = os.obj;
    // Without a key the parameters never change, so the same modifier must leave both channels
    // valid forever; a narrower interval would make the host evaluate again for nothing.
    EXPECT_EQ(object->ChannelValidity(5 * tpf, TOPO_CHAN_NUM), FOREVER);
    EXPECT_EQ(object->ChannelValidity(5 * tpf, EXTENSION_CHAN_NUM), FOREVER);
}

} // namespace
