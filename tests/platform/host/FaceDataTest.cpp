#include "platform/host/FaceData.h"

#include "platform/host/Mesh.h"
#include "platform/host/Node.h"
#include "platform/host/TriObject.h"
#include "tests/platform/host/HostFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using host_fixtures::MakeMesh;

constexpr Class_ID kChannelX(0x11, 1);
constexpr Class_ID kChannelY(0x11, 2);
constexpr Class_ID kChannelZ(0x11, 3);

/// Every channel of a test writes its events into one journal, each line starting with the
/// channel's serial number; channels count their faces as the events say.
struct Journal {
    std::vector<std::string> lines;
    int serials = 0;
    int live = 0;
};

std::string Flagged(const BitArray& set) {
    std::string text = std::to_string(set.GetSize()) + ":";
    for (int i = 0; i < set.GetSize(); ++i) {
        if (set[i]) {
            text += " " + std::to_string(i);
        }
    }
    return text;
}

class RecordingChannel final : public IFaceDataChannel {
public:
    RecordingChannel(Journal& journal, Class_ID id, ULONG count)
        : journal(journal), id(id), count(count), serial(++journal.serials) {
        ++journal.live;
    }

    int Serial() const { return serial; }
    void Log(const std::string& text) {
        journal.lines.push_back("#" + std::to_string(serial) + " " + text);
    }

    Class_ID DataChannelID() const override { return id; }
    ULONG Count() const override { return count; }
    void DeleteThis() override {
        Log("DeleteThis");
        delete this;
    }
    BOOL FacesCreated(ULONG at, ULONG num) override {
        Log("FacesCreated " + std::to_string(at) + " " + std::to_string(num));
        count += num;
        return TRUE;
    }
    BOOL FacesClonedAndAppended(BitArray& set) override {
        Log("FacesClonedAndAppended " + Flagged(set));
        count += static_cast<ULONG>(set.NumberSet());
        return TRUE;
    }
    BOOL FacesDeleted(ULONG from, ULONG num) override {
        Log("FacesDeleted " + std::to_string(from) + " " + std::to_string(num));
        count -= num;
        return TRUE;
    }
    BOOL FacesDeleted(BitArray& set) override {
        Log("FacesDeleted " + Flagged(set));
        count -= static_cast<ULONG>(set.NumberSet());
        return TRUE;
    }
    void AllFacesDeleted() override {
        Log("AllFacesDeleted");
        count = 0;
    }
    BOOL FaceCopied(ULONG, ULONG) override { return TRUE; }
    BOOL FaceInterpolated(ULONG, ULONG*, float*, ULONG) override { return TRUE; }
    IFaceDataChannel* CreateChannel() override {
        auto* fresh = new RecordingChannel(journal, id, 0);
        Log("CreateChannel #" + std::to_string(fresh->serial));
        return fresh;
    }
    IFaceDataChannel* CloneChannel() override {
        auto* clone = new RecordingChannel(journal, id, count);
        Log("CloneChannel #" + std::to_string(clone->serial));
        return clone;
    }
    BOOL AppendChannel(const IFaceDataChannel* from) override {
        const auto* other = static_cast<const RecordingChannel*>(from);
        Log("AppendChannel #" + std::to_string(other->serial));
        count += from->Count();
        return TRUE;
    }

private:
    ~RecordingChannel() override { --journal.live; }

    Journal& journal;
    Class_ID id;
    ULONG count;
    int serial;
};

IFaceDataMgr& Manager(Mesh& mesh) {
    return *static_cast<IFaceDataMgr*>(mesh.GetInterface(FACEDATAMGR_INTERFACE));
}

/// A mesh of n loose triangles.
Mesh Triangles(int n) {
    Mesh mesh;
    mesh.setNumVerts(3);
    mesh.setNumFaces(n);
    for (int f = 0; f < n; ++f) {
        mesh.getFace(f).setVerts(0, 1, 2);
    }
    return mesh;
}

RecordingChannel* AddChannel(Mesh& mesh, Journal& journal, Class_ID id) {
    auto* channel = new RecordingChannel(journal, id, static_cast<ULONG>(mesh.getNumFaces()));
    EXPECT_TRUE(Manager(mesh).AddFaceDataChan(channel));
    return channel;
}

class FaceDataTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(journal.live, 0) << "a channel was not deleted"; }

    /// The journal's lines since the last call.
    std::vector<std::string> Take() {
        std::vector<std::string> taken;
        taken.swap(journal.lines);
        return taken;
    }

    Journal journal;
};

TEST_F(FaceDataTest, ManagerFindsAndRefusesChannels) {
    Mesh mesh = Triangles(2);
    EXPECT_EQ(mesh.GetInterface(Interface_ID(1, 2)), nullptr);
    IFaceDataMgr& manager = Manager(mesh);
    EXPECT_EQ(manager.GetID(), FACEDATAMGR_INTERFACE);
    EXPECT_EQ(manager.GetFaceDataChan(kChannelX), nullptr);
    RecordingChannel* channel = AddChannel(mesh, journal, kChannelX);
    EXPECT_EQ(manager.GetFaceDataChan(kChannelX), channel);

    // A second channel of the same id is refused and stays the caller's.
    auto* twin = new RecordingChannel(journal, kChannelX, 0);
    EXPECT_FALSE(manager.AddFaceDataChan(twin));
    EXPECT_FALSE(manager.AddFaceDataChan(nullptr));
    twin->DeleteThis();
}

// Every change of the faces reaches the channel after the change, and the channel's count keeps
// step with the face count.
TEST_F(FaceDataTest, FaceEventsKeepTheCount) {
    Mesh mesh = Triangles(5);
    RecordingChannel* channel = AddChannel(mesh, journal, kChannelX);
    const int serial = channel->Serial();
    const std::string tag = "#" + std::to_string(serial) + " ";

    struct Step {
        const char* name;
        void (*change)(Mesh&);
        std::vector<std::string> events;
        int faces;
    };
    const Step steps[] = {
        {"grow", [](Mesh& m) { m.setNumFaces(7, TRUE); }, {"FacesCreated 5 2"}, 7},
        {"shrink", [](Mesh& m) { m.setNumFaces(6, TRUE); }, {"FacesDeleted 6 1"}, 6},
        {"delete a set",
         [](Mesh& m) {
             BitArray set(6);
             set.Set(1);
             set.Set(3);
             m.DeleteFaceSet(set);
         },
         {"FacesDeleted 6: 1 3"},
         4},
        {"delete nothing", [](Mesh& m) { m.DeleteFaceSet(BitArray(4)); }, {}, 4},
        {"clone a set",
         [](Mesh& m) {
             BitArray set(10);
             set.Set(0);
             set.Set(2);
             set.Set(9); // beyond the faces: not cloned, not reported
             m.CloneFaces(set);
         },
         {"FacesClonedAndAppended 4: 0 2"},
         6},
        {"replace all",
         [](Mesh& m) { m.setNumFaces(3, FALSE); },
         {"AllFacesDeleted", "FacesCreated 0 3"},
         3},
        {"same count", [](Mesh& m) { m.setNumFaces(3, TRUE); }, {}, 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(mesh);
        std::vector<std::string> expected;
        for (const std::string& event : step.events) {
            expected.push_back(tag + event);
        }
        EXPECT_EQ(Take(), expected);
        EXPECT_EQ(mesh.getNumFaces(), step.faces);
        EXPECT_EQ(channel->Count(), static_cast<ULONG>(step.faces));
    }
}

// A copy of a mesh holds clones of its channels: they hear the copy's events only.
TEST_F(FaceDataTest, CopiesHoldIndependentClones) {
    auto mesh = std::make_unique<Mesh>(Triangles(2));
    AddChannel(*mesh, journal, kChannelX); // #1
    Mesh copy(*mesh);
    EXPECT_EQ(Take(), std::vector<std::string>({"#1 CloneChannel #2"}));
    auto* clone = static_cast<RecordingChannel*>(Manager(copy).GetFaceDataChan(kChannelX));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->Serial(), 2);
    EXPECT_EQ(clone->Count(), 2u);

    copy.setNumFaces(4, TRUE);
    EXPECT_EQ(Take(), std::vector<std::string>({"#2 FacesCreated 2 2"}));
    EXPECT_EQ(Manager(*mesh).GetFaceDataChan(kChannelX)->Count(), 2u);

    // Assignment lets the target's own channels go before it takes clones.
    copy = *mesh;
    EXPECT_EQ(Take(), std::vector<std::string>({"#1 CloneChannel #3", "#2 DeleteThis"}));
    mesh.reset();
    EXPECT_EQ(Take(), std::vector<std::string>({"#1 DeleteThis"}));
}

/// A modifier that appends one face to a mesh object.
class AddFaceModifier final : public Modifier {
public:
    ChannelMask ChannelsUsed() override { return TOPO_CHANNEL; }
    ChannelMask ChannelsChanged() override { return TOPO_CHANNEL; }
    Class_ID InputType() override { return triObjectClassID; }
    void ModifyObject(TimeValue, ModContext&, ObjectState* os, INode*) override {
        Mesh& mesh = static_cast<TriObject*>(static_cast<Object*>(os->obj))->GetMesh();
        mesh.setNumFaces(mesh.getNumFaces() + 1, TRUE);
    }
};

// The pipeline works on a clone of the object: its mesh's channels are clones that hear the
// modifiers' events, while the scene's own channel hears only the clone.
TEST_F(FaceDataTest, EvaluationWorksOnClones) {
    auto root = std::make_unique<INode>();
    auto* object = new TriObject();
    object->GetMesh() = Triangles(3);
    AddChannel(object->GetMesh(), journal, kChannelX); // #1
    root->SetObjectRef(object);
    root->AddModifier(new AddFaceModifier());

    {
        const ObjectState state = root->EvalWorldState(0);
        EXPECT_EQ(Take(), std::vector<std::string>({"#1 CloneChannel #2", "#2 FacesCreated 3 1"}));
        Mesh& evaluated = static_cast<TriObject*>(static_cast<Object*>(state.obj))->GetMesh();
        EXPECT_EQ(Manager(evaluated).GetFaceDataChan(kChannelX)->Count(), 4u);
        EXPECT_EQ(Manager(object->GetMesh()).GetFaceDataChan(kChannelX)->Count(), 3u);
    }
    root.reset();
    const std::vector<std::string> gone = Take();
    EXPECT_EQ(gone.size(), 2u); // #1 and #2, in whichever order their objects go
}

// Attaching keeps every channel's count equal to the face count: a shared id appends, a channel
// only this mesh has hears of the new faces, one only the other has is made, told of this
// mesh's faces and then appended.
TEST_F(FaceDataTest, AttachKeepsEveryChannelInStep) {
    Mesh mesh = Triangles(2);
    AddChannel(mesh, journal, kChannelX); // #1
    AddChannel(mesh, journal, kChannelZ); // #2
    Mesh other = Triangles(3);
    AddChannel(other, journal, kChannelX); // #3
    AddChannel(other, journal, kChannelY); // #4

    ASSERT_TRUE(mesh.AttachMesh(other));
    EXPECT_EQ(Take(), std::vector<std::string>({
                          "#4 CreateChannel #5",
                          "#1 AppendChannel #3",
                          "#2 FacesCreated 2 3",
                          "#5 FacesCreated 0 2",
                          "#5 AppendChannel #4",
                      }));
    for (const Class_ID& id : {kChannelX, kChannelY, kChannelZ}) {
        IFaceDataChannel* channel = Manager(mesh).GetFaceDataChan(id);
        ASSERT_NE(channel, nullptr);
        EXPECT_EQ(channel->Count(), 5u);
    }
    EXPECT_EQ(Manager(other).GetFaceDataChan(kChannelY)->Count(), 3u);
    EXPECT_EQ(Manager(other).GetFaceDataChan(kChannelZ), nullptr);
}

// Attaching to a mesh without faces still tells a new channel nothing before the append.
TEST_F(FaceDataTest, AttachToAnEmptyMesh) {
    Mesh mesh;
    Mesh other = MakeMesh({Point3(), Point3(1, 0, 0), Point3(0, 1, 0)}, {{0, 1, 2}});
    AddChannel(other, journal, kChannelY); // #1
    ASSERT_TRUE(mesh.AttachMesh(other));
    EXPECT_EQ(Take(), std::vector<std::string>({"#1 CreateChannel #2", "#2 AppendChannel #1"}));
    EXPECT_EQ(Manager(mesh).GetFaceDataChan(kChannelY)->Count(), 1u);
}

} // namespace
