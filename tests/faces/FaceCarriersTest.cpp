#include "faces/LVorpaneFaceData.h"
#include "faces/LVorpaneXTCObject.h"
#include "platform/host/TriObject.h"
#include "tests/faces/FaceParamTesting.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using faces_test::Bits;
using faces_test::Describe;
using faces_test::FaceBytes;
using faces_test::Marked;
using faces_test::Select;
using faces_test::Triangles;

/// Deletes a carrier through DeleteThis.
struct DeleteThis {
    // A template, so the same deleter serves channels and extension objects, which share no base
    // here.
    template <class T>
    void operator()(T* carrier) const {
        carrier->DeleteThis();
    }
};
using ChannelPtr = std::unique_ptr<IFaceDataChannel, DeleteThis>;

/// A channel of another plug-in.
class ForeignChannel final : public IFaceDataChannel {
public:
    // This id has to differ from that of LVorpaneFaceData, because the append and lookup cases
    // depend on the mismatch.
    Class_ID DataChannelID() const override { return Class_ID(1, 2); }
    ULONG Count() const override { return 0; }
    // Valid only for instances made with new, as CreateChannel and CloneChannel make them.
    void DeleteThis() override { delete this; }
    // The callbacks report success without recording anything, so Count stays 0 whatever happens
    // to the faces.
    BOOL FacesCreated(ULONG, ULONG) override { return TRUE; }
    BOOL FacesClonedAndAppended(BitArray&) override { return TRUE; }
    BOOL FacesDeleted(ULONG, ULONG) override { return TRUE; }
    BOOL FacesDeleted(BitArray&) override { return TRUE; }
    void AllFacesDeleted() override {}
    BOOL FaceCopied(ULONG, ULONG) override { return TRUE; }
    BOOL FaceInterpolated(ULONG, ULONG*, float*, ULONG) override { return TRUE; }
    IFaceDataChannel* CreateChannel() override { return new ForeignChannel(); }
    IFaceDataChannel* CloneChannel() override { return new ForeignChannel(); }
    BOOL AppendChannel(const IFaceDataChannel*) override { return TRUE; }
};

/// An extension of another plug-in.
class ForeignExtension final : public XTCObject {
public:
    Class_ID ExtensionID() override { return Class_ID(3, 4); }
    XTCObject* Clone() override { return new ForeignExtension(); }
};

// The carriers' own behaviour, one case per row.
TEST(FaceCarriersTest, Carriers) {
    struct Row {
        const char* name;
        // Returns void because the ASSERT macros leave the enclosing function with a plain return.
        std::function<void()> check;
    };
    const Row rows[] = {
        {"a store on a cloned channel leaves the original",
         [] {
             Mesh mesh = Triangles(4);
             ChannelPtr original(LVorpaneFaceData::Create());
             // StoreParams and GetStore are called through the concrete type, while the smart
             // pointer keeps the interface for deletion.
             auto& ours = static_cast<LVorpaneFaceData&>(*original);
             ASSERT_TRUE(ours.FacesCreated(0, 4));
             Select(mesh, MESH_FACE, {1});
             ASSERT_TRUE(ours.StoreParams(Marked(7), mesh));
             ChannelPtr clone(original->CloneChannel());
             ASSERT_NE(clone, nullptr);
             auto& copy = static_cast<LVorpaneFaceData&>(*clone);
             // The clone starts as 0 1 0 0. Storing on face 2 makes it 0 1 2 0, and deleting face
             // 0 leaves 1 2 0. If the two channels shared a store, the original would show these
             // changes too.
             Select(mesh, MESH_FACE, {2});
             ASSERT_TRUE(copy.StoreParams(Marked(8), mesh));
             ASSERT_TRUE(copy.FacesDeleted(0, 1));
             EXPECT_EQ(original->Count(), 4u);
             EXPECT_EQ(clone->Count(), 3u);
             EXPECT_EQ(FaceBytes(ours.GetStore()->GetLayerAt(0)), "0 1 0 0");
             EXPECT_EQ(FaceBytes(copy.GetStore()->GetLayerAt(0)), "1 2 0");
         }},
        {"appending a channel of another id fails",
         [] {
             ChannelPtr ours(LVorpaneFaceData::Create());
             ASSERT_TRUE(ours->FacesCreated(0, 3));
             ChannelPtr foreign(new ForeignChannel());
             EXPECT_FALSE(ours->AppendChannel(foreign.get()));
             EXPECT_FALSE(ours->AppendChannel(nullptr));
             // Both refused appends must leave the count untouched, so the valid one below gives 3
             // + 2 = 5.
             EXPECT_EQ(ours->Count(), 3u);
             ChannelPtr other(LVorpaneFaceData::Create());
             ASSERT_TRUE(other->FacesCreated(0, 2));
             EXPECT_TRUE(ours->AppendChannel(other.get()));
             EXPECT_EQ(ours->Count(), 5u);
         }},
        {"the second of two extensions is ours",
         [] {
             TriObject object;
             // The foreign extension goes in first, so a lookup that looked only at index 0 would
             // miss ours.
             ASSERT_TRUE(object.AddXTCObject(new ForeignExtension()));
             LVorpaneXTCObject* ours = LVorpaneXTCObject::Create();
             ASSERT_TRUE(object.AddXTCObject(ours));
             ASSERT_EQ(object.NumXTCObjects(), 2);
             EXPECT_EQ(object.GetXTCObject(1), ours);
             EXPECT_EQ(FindVorpaneXTCObject(&object), ours);
             EXPECT_EQ(GetObjectFaceParamStore(&object).Get(), ours->GetStore().Get());
             EXPECT_EQ(FindVorpaneXTCObject(nullptr), nullptr);
         }},
        {"a mesh with a manager but no channel of ours",
         [] {
             Mesh mesh = Triangles(2);
             auto* manager = dynamic_cast<IFaceDataMgr*>(mesh.GetInterface(FACEDATAMGR_INTERFACE));
             ASSERT_NE(manager, nullptr);
             ASSERT_TRUE(manager->AddFaceDataChan(new ForeignChannel()));
             EXPECT_FALSE(GetMeshFaceParamStore(mesh));
             TriObject object;
             // This object was given no extension at all, so the result is an empty reference, as
             // for the mesh above.
             EXPECT_FALSE(GetObjectFaceParamStore(&object));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A failed ASSERT inside a check returns from that lambda only, so the remaining rows
        // still run.
        row.check();
    }
}

// The host's face operations reach the store through the channel: the record count follows
// the face count.
TEST(FaceCarriersTest, MeshOperationsKeepTheChannelInStep) {
    Mesh mesh = Triangles(6);
    LVorpaneFaceData* channel = LVorpaneFaceData::Create();
    // The channel is given its six records before it joins the mesh, to match the six faces
    // already there.
    ASSERT_TRUE(channel->FacesCreated(0, 6));
    auto* manager = dynamic_cast<IFaceDataMgr*>(mesh.GetInterface(FACEDATAMGR_INTERFACE));
    ASSERT_TRUE(manager->AddFaceDataChan(channel));
    Select(mesh, MESH_FACE, {1, 2});
    ASSERT_TRUE(channel->StoreParams(Marked(7), mesh));

    // The bytes start as 0 1 1 0 0 0. Deleting face 0 gives 1 1 0 0 0, cloning faces 0 and 4
    // appends 1 0, growing to eight faces adds a 0, and attaching two triangles adds 0 0, which
    // makes ten records.
    ASSERT_TRUE(mesh.DeleteFaceSet(Bits(6, {0})));
    ASSERT_TRUE(mesh.CloneFaces(Bits(5, {0, 4})));
    ASSERT_TRUE(mesh.setNumFaces(8, TRUE));
    Mesh other = Triangles(2);
    ASSERT_TRUE(mesh.AttachMesh(other));
    const XRef<LFaceParamStore> store = GetMeshFaceParamStore(mesh);
    ASSERT_TRUE(store);
    // The mesh lookup must hand out the channel's own store, not a copy.
    EXPECT_EQ(store.Get(), channel->GetStore().Get());
    EXPECT_EQ(channel->Count(), static_cast<ULONG>(mesh.getNumFaces()));
    EXPECT_EQ(FaceBytes(store->GetLayerAt(0)), "1 1 0 0 0 1 0 0 0 0");

    // A copy of the mesh carries its own copy of the store.
    Mesh copy(mesh);
    const XRef<LFaceParamStore> copied = GetMeshFaceParamStore(copy);
    ASSERT_TRUE(copied);
    EXPECT_NE(copied.Get(), store.Get());
    EXPECT_EQ(Describe(copied->GetLayerAt(0)), Describe(store->GetLayerAt(0)));
}

TEST(FaceCarriersTest, ExtensionObject) {
    LVorpaneXTCObject* extension = LVorpaneXTCObject::Create();
    ASSERT_NE(extension, nullptr);
    EXPECT_EQ(extension->ExtensionID(), Class_ID(0x67fa59f9, 0x39b42a4c));
    EXPECT_EQ(extension->DependsOn(), 0x2000u);
    EXPECT_EQ(extension->ChannelsUsed(), 0x2000u);
    EXPECT_EQ(extension->ChannelsChanged(), 0u);
    EXPECT_FALSE(extension->SuspendObjectDisplay());
    EXPECT_TRUE(extension->RemoveXTCObjectOnMergeBranches(nullptr, nullptr));
    EXPECT_TRUE(extension->RemoveXTCObjectOnBranchDeleted(nullptr, 0, false));
    ASSERT_TRUE(extension->StoreParams(Marked(7, 2)));
    // The refused store must not disturb layer 2, which the clone below still reads as set 7.
    EXPECT_FALSE(extension->StoreParams(Marked(7, 8))) << "no layer 8";

    TriObject source;
    // The object holds the extension from here on, and the raw pointer is only borrowed for the
    // checks that follow.
    ASSERT_TRUE(source.AddXTCObject(extension));
    std::unique_ptr<XTCObject, DeleteThis> clone(extension->Clone());
    ASSERT_NE(clone, nullptr);
    // Storing after the clone was taken shows that the two are independent: the clone keeps 7
    // while the extension moves on to 8.
    ASSERT_TRUE(extension->StoreParams(Marked(8, 2)));
    const auto* copy = static_cast<LVorpaneXTCObject*>(clone.get());
    EXPECT_EQ(Describe(copy->GetStore()->GetLayerAt(2)), "key 2, whole, sets 7, records -");
    EXPECT_EQ(Describe(extension->GetStore()->GetLayerAt(2)), "key 2, whole, sets 8, records -");

    // A merge gives the target an extension of its own: both objects go without a double free.
    auto target = std::make_unique<TriObject>();
    EXPECT_TRUE(extension->MergeXTCObject(&source, target.get(), 3, 1));
    LVorpaneXTCObject* merged = FindVorpaneXTCObject(target.get());
    ASSERT_NE(merged, nullptr);
    EXPECT_NE(merged, extension);
    // The merged extension carries the parameters as they stood at the merge, so 8 and not 7.
    EXPECT_EQ(Describe(merged->GetStore()->GetLayerAt(2)), "key 2, whole, sets 8, records -");
    // Without a target object the merge reports failure.
    EXPECT_FALSE(extension->MergeXTCObject(&source, nullptr, 0, -1));
}

} // namespace
