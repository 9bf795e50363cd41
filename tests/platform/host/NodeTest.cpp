#include "platform/host/Node.h"

#include "platform/host/Camera.h"
#include "platform/host/Material.h"
#include "platform/host/Renderer.h"
#include "platform/host/Shape.h"
#include "platform/host/TriObject.h"
#include "tests/platform/host/HostFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using host_fixtures::MakeTetrahedron;

/// A mesh object that counts how many of its kind are alive.
class CountedTriObject final : public TriObject {
public:
    explicit CountedTriObject(int& alive) : alive(alive) { ++alive; }
    ~CountedTriObject() override { --alive; }
    ReferenceTarget* Clone(RemapDir& remap) override {
        auto* clone = new CountedTriObject(alive);
        clone->GetMesh() = GetMesh();
        BaseClone(this, clone, remap);
        return clone;
    }

private:
    int& alive;
};

/// A modifier that writes its name into a log and sees the vertex count of its input.
class LoggingModifier final : public Modifier {
public:
    LoggingModifier(std::string name, std::vector<std::string>& log, Interval validity = FOREVER,
                    Class_ID input = defObjectClassID, ChannelMask changed = GEOM_CHANNEL)
        : name(std::move(name)), log(log), validity(validity), input(input), changed(changed) {}

    Interval LocalValidity(TimeValue) override { return validity; }
    ChannelMask ChannelsUsed() override { return GEOM_CHANNEL; }
    ChannelMask ChannelsChanged() override { return changed; }
    Class_ID InputType() override { return input; }
    void ModifyObject(TimeValue t, ModContext&, ObjectState* os, INode* node) override {
        std::string line = name + "@" + std::to_string(t) + " on " + node->GetName();
        if (auto* tri = dynamic_cast<TriObject*>(static_cast<Object*>(os->obj))) {
            // Each pass adds a vertex: a modifier that sees its own earlier output would see
            // the count grow.
            Mesh& mesh = tri->GetMesh();
            line += " sees " + std::to_string(mesh.getNumVerts());
            mesh.setNumVerts(mesh.getNumVerts() + 1, TRUE);
        }
        log.push_back(line);
    }

private:
    std::string name;
    std::vector<std::string>& log;
    Interval validity;
    Class_ID input;
    ChannelMask changed;
};

/// An extension that writes its channel notifications into a log.
class LoggingExtension final : public XTCObject {
public:
    LoggingExtension(std::vector<std::string>& log, ChannelMask dependsOn)
        : log(log), dependsOn(dependsOn) {}
    Class_ID ExtensionID() override { return Class_ID(0x77, 0x77); }
    XTCObject* Clone() override {
        log.push_back("Clone");
        return new LoggingExtension(log, dependsOn);
    }
    ChannelMask DependsOn() override { return dependsOn; }
    void PreChanChangedNotify(TimeValue, ModContext&, ObjectState*, INode*, Modifier*,
                              bool last) override {
        log.push_back(last ? "Pre last" : "Pre");
    }
    void PostChanChangedNotify(TimeValue, ModContext&, ObjectState*, INode*, Modifier*,
                               bool last) override {
        log.push_back(last ? "Post last" : "Post");
    }

private:
    std::vector<std::string>& log;
    ChannelMask dependsOn;
};

TriObject* NewTetrahedron() {
    auto* object = new TriObject();
    object->GetMesh() = MakeTetrahedron();
    return object;
}

Mesh& MeshOf(const ObjectState& state) {
    return static_cast<TriObject*>(static_cast<Object*>(state.obj))->GetMesh();
}

// --- The pipeline ----------------------------------------------------------------------------

TEST(PipelineTest, ModifiersRunBottomToTopOnAFreshClone) {
    std::vector<std::string> log;
    INode node;
    node.SetName("box");
    TriObject* base = NewTetrahedron();
    node.SetObjectRef(base);
    for (const char* name : {"bottom", "middle", "top"}) {
        node.AddModifier(new LoggingModifier(name, log));
    }
    ASSERT_EQ(node.NumModifiers(), 3);
    EXPECT_EQ(node.GetModifier(-1), nullptr);
    EXPECT_EQ(node.GetModifier(3), nullptr);

    const ObjectState state = node.EvalWorldState(30);
    EXPECT_EQ(log, std::vector<std::string>({"bottom@30 on box sees 4", "middle@30 on box sees 5",
                                             "top@30 on box sees 6"}));
    ASSERT_NE(static_cast<Object*>(state.obj), nullptr);
    EXPECT_NE(static_cast<Object*>(state.obj), base);
    EXPECT_EQ(MeshOf(state).getNumVerts(), 7);
    EXPECT_EQ(base->GetMesh().getNumVerts(), 4);
}

// A modifier whose validity misses t makes the node evaluate anew on every call, each time on a
// fresh clone of the object: the modifier never sees its own output.
TEST(PipelineTest, CountingModifierSeesFreshInputEachTime) {
    std::vector<std::string> log;
    INode node;
    node.SetObjectRef(NewTetrahedron());
    node.AddModifier(new LoggingModifier("count", log, NEVER));
    for (int i = 0; i < 3; ++i) {
        const ObjectState state = node.EvalWorldState(0);
        EXPECT_EQ(MeshOf(state).getNumVerts(), 5);
    }
    EXPECT_EQ(log, std::vector<std::string>(3, "count@0 on  sees 4"));
}

// The result is cached per node and time until a host-side edit; a result that a modifier's
// validity at t does not cover is never cached.
TEST(PipelineTest, CacheHitsEditsAndValidityMisses) {
    struct Row {
        const char* name;
        Interval validity;
        std::vector<TimeValue> times; // a time, or -1 for a host-side edit
        int runs;
    };
    const Row rows[] = {
        {"same time", FOREVER, {10, 10, 10}, 1},
        {"new time", FOREVER, {10, 20, 10}, 3},
        {"edit", FOREVER, {10, -1, 10, 10}, 2},
        {"valid around t", Interval(0, 100), {50, 50}, 1},
        {"validity misses t", Interval(0, 100), {200, 200}, 2},
        {"never valid", NEVER, {10, 10, 10}, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> log;
        INode node;
        node.SetObjectRef(NewTetrahedron());
        node.AddModifier(new LoggingModifier("m", log, row.validity));
        for (TimeValue t : row.times) {
            if (t < 0) {
                NotifyHostEdit();
            } else {
                node.EvalWorldState(t);
            }
        }
        EXPECT_EQ(static_cast<int>(log.size()), row.runs);
    }
}

// Every change of the pipeline through the node is an edit too.
TEST(PipelineTest, NodeSettersInvalidateTheCache) {
    std::vector<std::string> log;
    INode node;
    node.SetObjectRef(NewTetrahedron());
    node.AddModifier(new LoggingModifier("a", log));
    node.EvalWorldState(0);
    node.AddModifier(new LoggingModifier("b", log));
    node.EvalWorldState(0);
    EXPECT_EQ(log.size(), 3u);
    node.SetMtl(new StdMtl());
    node.EvalWorldState(0);
    EXPECT_EQ(log.size(), 5u);
}

// An object state keeps its object alive after the node has evaluated again or is gone.
TEST(PipelineTest, StatesHoldTheirObject) {
    int alive = 0;
    std::vector<std::string> log;
    auto node = std::make_unique<INode>();
    auto* base = new CountedTriObject(alive);
    base->GetMesh() = MakeTetrahedron();
    node->SetObjectRef(base);
    node->AddModifier(new LoggingModifier("m", log, NEVER));

    ObjectState first = node->EvalWorldState(0);
    const ObjectState second = node->EvalWorldState(0);
    EXPECT_NE(static_cast<Object*>(first.obj), static_cast<Object*>(second.obj));
    EXPECT_EQ(alive, 3);
    EXPECT_EQ(first.obj->NumHolders(), 1);
    node.reset();
    EXPECT_EQ(alive, 2); // the base went with the node
    EXPECT_EQ(MeshOf(first).getNumVerts(), 5);
    first = ObjectState();
    EXPECT_EQ(alive, 1);
}

// A modifier may replace the object: the state holds the new one, the old one goes.
TEST(PipelineTest, ModifierReplacesTheObject) {
    class Replacer final : public Modifier {
    public:
        ChannelMask ChannelsUsed() override { return 0; }
        ChannelMask ChannelsChanged() override { return TOPO_CHANNEL; }
        Class_ID InputType() override { return defObjectClassID; }
        void ModifyObject(TimeValue, ModContext&, ObjectState* os, INode*) override {
            os->obj = new StdCamera();
        }
    };
    int alive = 0;
    INode node;
    auto* base = new CountedTriObject(alive);
    node.SetObjectRef(base);
    node.AddModifier(new Replacer());
    const ObjectState state = node.EvalWorldState(0);
    EXPECT_EQ(state.obj->SuperClassID(), CAMERA_CLASS_ID);
    EXPECT_EQ(alive, 1); // the clone is gone; the base stays
}

TEST(PipelineTest, ModifiersOfAnotherInputArePassedOver) {
    std::vector<std::string> log;
    INode node;
    auto* shape = new PolylineShape();
    node.SetObjectRef(shape);
    node.AddModifier(new LoggingModifier("mesh only", log, FOREVER, triObjectClassID));
    node.AddModifier(new LoggingModifier("any", log));
    node.EvalWorldState(0);
    EXPECT_EQ(log, std::vector<std::string>({"any@0 on "}));
}

TEST(PipelineTest, NodesWithoutObjectOrHidden) {
    INode empty;
    EXPECT_EQ(static_cast<Object*>(empty.EvalWorldState(0).obj), nullptr);

    INode hidden;
    hidden.SetObjectRef(NewTetrahedron());
    hidden.Hide(TRUE);
    EXPECT_TRUE(hidden.IsNodeHidden());
    EXPECT_EQ(static_cast<Object*>(hidden.EvalWorldState(0, FALSE).obj), nullptr);
    EXPECT_NE(static_cast<Object*>(hidden.EvalWorldState(0).obj), nullptr);
}

// Extensions ride along with clones and hear of the modifiers that change what they depend on.
TEST(PipelineTest, ExtensionsAreClonedAndNotified) {
    std::vector<std::string> log;
    std::vector<std::string> extensionLog;
    INode node;
    TriObject* base = NewTetrahedron();
    ASSERT_TRUE(base->AddXTCObject(new LoggingExtension(extensionLog, GEOM_CHANNEL)));
    node.SetObjectRef(base);
    node.AddModifier(new LoggingModifier("geometry", log, FOREVER, defObjectClassID, GEOM_CHANNEL));
    node.AddModifier(new LoggingModifier("topology", log, FOREVER, defObjectClassID, TOPO_CHANNEL));
    node.AddModifier(
        new LoggingModifier("both", log, FOREVER, defObjectClassID, GEOM_CHANNEL | TOPO_CHANNEL));
    const ObjectState state = node.EvalWorldState(0);
    EXPECT_EQ(extensionLog,
              std::vector<std::string>({"Clone", "Pre", "Post", "Pre last", "Post last"}));
    EXPECT_EQ(state.obj->NumXTCObjects(), 1);
    EXPECT_NE(state.obj->GetXTCObject(0), base->GetXTCObject(0));
}

// --- Objects and references -------------------------------------------------------------------

TEST(ObjectTest, ExtensionsByPriority) {
    std::vector<std::string> log;
    TriObject object;
    auto* low = new LoggingExtension(log, 0);
    auto* first = new LoggingExtension(log, 0);
    auto* second = new LoggingExtension(log, 0);
    auto* high = new LoggingExtension(log, 0);
    ASSERT_TRUE(object.AddXTCObject(low, -1));
    ASSERT_TRUE(object.AddXTCObject(first));
    ASSERT_TRUE(object.AddXTCObject(second));
    ASSERT_TRUE(object.AddXTCObject(high, 5));
    EXPECT_FALSE(object.AddXTCObject(nullptr));
    const std::vector<XTCObject*> expected = {high, first, second, low};
    ASSERT_EQ(object.NumXTCObjects(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(object.GetXTCObject(i), expected[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(object.GetXTCObject(4), nullptr);
}

TEST(ObjectTest, ChannelValidityNarrows) {
    TriObject object;
    EXPECT_TRUE(object.ChannelValidity(0, TOPO_CHAN_NUM) == FOREVER);
    object.UpdateValidity(TOPO_CHAN_NUM, Interval(0, 100));
    object.UpdateValidity(TOPO_CHAN_NUM, Interval(50, 200));
    object.UpdateValidity(99, Interval(0, 1)); // no such channel: ignored
    EXPECT_TRUE(object.ChannelValidity(0, TOPO_CHAN_NUM) == Interval(50, 100));
    EXPECT_TRUE(object.ChannelValidity(0, EXTENSION_CHAN_NUM) == FOREVER);
    EXPECT_TRUE(object.ChannelValidity(0, NUM_OBJ_CHANS).Empty());

    RemapDir remap;
    std::unique_ptr<ReferenceTarget, void (*)(ReferenceTarget*)> clone(
        object.Clone(remap), [](ReferenceTarget* t) { t->DeleteThis(); });
    EXPECT_TRUE(static_cast<Object*>(clone.get())->ChannelValidity(0, TOPO_CHAN_NUM) ==
                Interval(50, 100));
    EXPECT_EQ(remap.FindMapping(&object), clone.get());
}

TEST(ObjectTest, RenderMeshes) {
    TriObject tri;
    tri.GetMesh() = MakeTetrahedron();
    class NullView final : public View {
    public:
        Point2 ViewToScreen(Point3 p) override { return Point2(p.x, p.y); }
    } view;
    BOOL needDelete = TRUE;
    EXPECT_EQ(tri.GetRenderMesh(0, nullptr, view, needDelete), &tri.GetMesh());
    EXPECT_FALSE(needDelete);
    EXPECT_TRUE(tri.IsSubClassOf(triObjectClassID));
    EXPECT_FALSE(tri.IsSubClassOf(polylineShapeClassID));
    EXPECT_TRUE(tri.IsRenderable());
    EXPECT_EQ(tri.SuperClassID(), GEOMOBJECT_CLASS_ID);

    // An open line of three points: two segments, each a quad standing on it.
    PolylineShape shape;
    const Point3 points[] = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0)};
    ASSERT_TRUE(shape.AddLine(points, 3, false));
    ASSERT_TRUE(shape.AddLine(points, 1, true)); // too short: renders nothing
    shape.SetThickness(2.0f);
    EXPECT_EQ(shape.SuperClassID(), SHAPE_CLASS_ID);
    needDelete = FALSE;
    std::unique_ptr<Mesh> ribbon(shape.GetRenderMesh(0, nullptr, view, needDelete));
    ASSERT_NE(ribbon, nullptr);
    EXPECT_TRUE(needDelete);
    ASSERT_EQ(ribbon->getNumVerts(), 6);
    ASSERT_EQ(ribbon->getNumFaces(), 4);
    EXPECT_EQ(ribbon->getVert(2), Point3(1, 0, -1));
    EXPECT_EQ(ribbon->getVert(3), Point3(1, 0, 1));
    const Face& lower = ribbon->getFace(2);
    const Face& upper = ribbon->getFace(3);
    EXPECT_EQ(lower.v[0], 2u);
    EXPECT_EQ(lower.v[1], 4u);
    EXPECT_EQ(lower.v[2], 5u);
    EXPECT_EQ(upper.v[1], 5u);
    EXPECT_EQ(upper.v[2], 3u);
    EXPECT_EQ(lower.flags & EDGE_ALL, EDGE_A | EDGE_B);
    EXPECT_EQ(upper.flags & EDGE_ALL, EDGE_B | EDGE_C);
    EXPECT_EQ(static_cast<IFaceDataMgr*>(ribbon->GetInterface(FACEDATAMGR_INTERFACE))
                  ->GetFaceDataChan(Class_ID(1, 1)),
              nullptr);

    // Closed, the line gets a third segment back to its start.
    PolylineShape closed;
    closed.AddLine(points, 3, true);
    std::unique_ptr<Mesh> loop(closed.GetRenderMesh(0, nullptr, view, needDelete));
    EXPECT_EQ(loop->getNumFaces(), 6);
    EXPECT_EQ(loop->getFace(4).v[1], 0u);
}

// Targets live as long as some maker holds them: two nodes share an object, the last one lets
// it go.
TEST(ReferenceTest, SharedTargetsLiveWhileHeld) {
    int alive = 0;
    auto* shared = new CountedTriObject(alive);
    auto first = std::make_unique<INode>();
    auto second = std::make_unique<INode>();
    ASSERT_TRUE(first->SetObjectRef(shared));
    ASSERT_TRUE(second->SetObjectRef(shared));
    EXPECT_EQ(shared->NumHolders(), 2);
    EXPECT_EQ(first->GetReference(0), shared);
    first.reset();
    EXPECT_EQ(alive, 1);
    ASSERT_TRUE(second->SetObjectRef(shared)); // the same target again: nothing changes
    EXPECT_EQ(shared->NumHolders(), 1);
    ASSERT_TRUE(second->SetObjectRef(nullptr));
    EXPECT_EQ(alive, 0);
}

TEST(ReferenceTest, SlotsRefuseWhatDoesNotFit) {
    int alive = 0;
    INode node;
    auto* object = new CountedTriObject(alive);
    auto* material = new StdMtl();
    EXPECT_EQ(node.NumRefs(), 2);
    EXPECT_EQ(node.ReplaceReference(2, object), REF_FAIL); // no such slot
    EXPECT_EQ(node.ReplaceReference(-1, object), REF_FAIL);
    EXPECT_EQ(node.ReplaceReference(1, object), REF_FAIL);   // not a material
    EXPECT_EQ(node.ReplaceReference(0, material), REF_FAIL); // not an object
    EXPECT_EQ(object->NumHolders(), 0);
    EXPECT_EQ(node.ReplaceReference(0, object), REF_SUCCEED);
    EXPECT_EQ(node.ReplaceReference(1, material), REF_SUCCEED);
    EXPECT_EQ(node.GetMtl(), material);
    EXPECT_EQ(node.GetObjectRef(), object);

    // A multi material cannot hold itself.
    auto* multi = new MultiMtl();
    ASSERT_TRUE(multi->SetNumSubMtls(1));
    EXPECT_FALSE(multi->SetSubMtl(0, multi));
    multi->DeleteThis();
}

TEST(ReferenceTest, RenderBeginAndEndAreCounted) {
    TriObject object;
    EXPECT_EQ(object.RenderBegin(0), 0);
    EXPECT_EQ(object.RenderEnd(0), 0);
    object.RenderBegin(0, 1);
    EXPECT_EQ(object.RenderBeginCount(), 2);
    EXPECT_EQ(object.RenderEndCount(), 1);
    object.SetAFlag(A_WORK1);
    EXPECT_TRUE(object.TestAFlag(A_WORK1));
    object.ClearAFlag(A_WORK1);
    EXPECT_FALSE(object.TestAFlag(A_WORK1));
}

TEST(ReferenceTest, RemapClonesSharedTargetsOnce) {
    TriObject object;
    RemapDir remap;
    ReferenceTarget* clone = remap.CloneRef(&object);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(remap.CloneRef(&object), clone);
    EXPECT_EQ(remap.CloneRef(nullptr), nullptr);
    clone->DeleteThis();
}

// --- The tree ---------------------------------------------------------------------------------

TEST(NodeTreeTest, ChildrenAndParents) {
    auto root = std::make_unique<INode>();
    auto* a = new INode();
    auto* b = new INode();
    auto* c = new INode();
    ASSERT_TRUE(root->AttachChild(a));
    ASSERT_TRUE(root->AttachChild(b));
    ASSERT_TRUE(a->AttachChild(c));
    EXPECT_TRUE(root->IsRootNode());
    EXPECT_FALSE(c->IsRootNode());
    EXPECT_EQ(root->NumberOfChildren(), 2);
    EXPECT_EQ(root->GetChildNode(1), b);
    EXPECT_EQ(root->GetChildNode(2), nullptr);
    EXPECT_EQ(c->GetParentNode(), a);

    EXPECT_FALSE(c->AttachChild(a)); // an ancestor
    EXPECT_FALSE(a->AttachChild(a)); // itself
    EXPECT_FALSE(a->AttachChild(nullptr));
    ASSERT_TRUE(b->AttachChild(c)); // moves from a to b
    EXPECT_EQ(a->NumberOfChildren(), 0);
    EXPECT_EQ(c->GetParentNode(), b);

    delete b; // takes c with it and leaves root's list
    EXPECT_EQ(root->NumberOfChildren(), 1);
    EXPECT_EQ(root->GetChildNode(0), a);
}

TEST(NodeTreeTest, SwitchesAndDefaults) {
    INode node;
    EXPECT_TRUE(node.Renderable());
    EXPECT_FALSE(node.Selected());
    EXPECT_TRUE(node.CastShadows());
    EXPECT_TRUE(node.RcvShadows());
    EXPECT_STREQ(node.GetName(), "");
    node.SetName("Teapot01");
    node.SetRenderable(FALSE);
    node.SetSelected(TRUE);
    node.SetCastShadows(FALSE);
    node.SetRcvShadows(FALSE);
    node.SetWireColor(0x00332211);
    EXPECT_STREQ(node.GetName(), "Teapot01");
    EXPECT_FALSE(node.Renderable());
    EXPECT_TRUE(node.Selected());
    EXPECT_FALSE(node.CastShadows());
    EXPECT_FALSE(node.RcvShadows());
    EXPECT_EQ(node.GetWireColor(), 0x00332211u);
    EXPECT_EQ(node.SuperClassID(), BASENODE_CLASS_ID);
}

// Keyed transforms: linear between keys, the nearest key outside them, relative to the parent.
TEST(NodeTreeTest, KeyedTransforms) {
    auto root = std::make_unique<INode>();
    auto* child = new INode();
    root->AttachChild(child);
    Matrix3 start;
    Matrix3 end(Point3(2, 0, 0), Point3(0, 2, 0), Point3(0, 0, 2), Point3(10, 0, 0));
    ASSERT_TRUE(child->SetTransformKey(100, end));
    ASSERT_TRUE(child->SetTransformKey(0, start));
    Matrix3 lift;
    lift.SetTrans(Point3(0, 0, 5));
    ASSERT_TRUE(root->SetTransformKey(0, lift));

    struct Row {
        TimeValue t;
        Point3 origin; // where the child's origin lands in the world
        float scale;
        Interval valid;
    };
    const Row rows[] = {
        {-50, Point3(0, 0, 5), 1.0f, Interval(TIME_NegInfinity, 0)},
        {0, Point3(0, 0, 5), 1.0f, Interval(TIME_NegInfinity, 0)},
        {25, Point3(2.5f, 0, 5), 1.25f, Interval(25, 25)},
        {50, Point3(5, 0, 5), 1.5f, Interval(50, 50)},
        {100, Point3(10, 0, 5), 2.0f, Interval(100, TIME_PosInfinity)},
        {150, Point3(10, 0, 5), 2.0f, Interval(100, TIME_PosInfinity)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.t);
        Interval valid = FOREVER;
        const Matrix3 tm = child->GetObjTMAfterWSM(row.t, &valid);
        EXPECT_EQ(Point3() * tm, row.origin);
        EXPECT_FLOAT_EQ(tm.GetRow(0).x, row.scale);
        EXPECT_TRUE(valid == row.valid);
    }
    // A key at an existing time replaces it.
    ASSERT_TRUE(child->SetTransformKey(100, start));
    EXPECT_EQ(Point3() * child->GetNodeTM(100), Point3(0, 0, 5));

    INode still;
    Interval valid = FOREVER;
    EXPECT_EQ(Point3(1, 2, 3) * still.GetObjTMAfterWSM(7, &valid), Point3(1, 2, 3));
    EXPECT_TRUE(valid == FOREVER);
}

// Between two keys a transform is taken apart and put together again: the position and the
// scale move linearly, the rotation along the shorter arc (a mirror stays one), and keyed angles
// go round as keyed; a shear, which no scale and rotation make, is blended element by element.
// Each row: the keys at 0 and 100 (with the angles they were keyed as, or none) and the
// transform at 50.
TEST(NodeTreeTest, KeyedTransformsTurnBetweenKeys) {
    const float c = std::sqrt(0.5f);
    // The rotation about z by a multiple of 45 degrees, scaled by k along each axis first.
    const auto turnZ = [c](int eighths, Point3 k = Point3(1, 1, 1), Point3 at = Point3()) {
        const float cosines[8] = {1, c, 0, -c, -1, -c, 0, c};
        const float cosine = cosines[eighths & 7];
        const float sine = cosines[(eighths + 6) & 7];
        return Matrix3(Point3(cosine, sine, 0) * k.x, Point3(-sine, cosine, 0) * k.y,
                       Point3(0, 0, k.z), at);
    };
    const Point3 mirror(-1, 1, 1);
    struct Row {
        const char* what;
        Matrix3 first;
        Matrix3 second;
        const Point3* firstDegrees; // null: keyed as a transform alone
        const Point3* secondDegrees;
        Matrix3 mid;
    };
    const Point3 none(0, 0, 0);
    const Point3 quarter(0, 0, 90);
    const Point3 whole(0, 0, 360);
    const Point3 oneAndAHalf(0, 0, 540);
    const Matrix3 shear(Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 0, 1), Point3());
    const Row rows[] = {
        {"a quarter turn, scaled up and moved", Matrix3(),
         turnZ(2, Point3(3, 3, 3), Point3(4, 0, 0)), nullptr, nullptr,
         turnZ(1, Point3(2, 2, 2), Point3(2, 0, 0))},
        {"a mirror turning", turnZ(0, mirror), turnZ(2, mirror), nullptr, nullptr,
         turnZ(1, mirror)},
        {"three quarters as a transform: the shorter way back", Matrix3(), turnZ(6), nullptr,
         nullptr, turnZ(7)},
        {"a whole turn keyed as angles", Matrix3(), Matrix3(), &none, &whole, turnZ(4)},
        {"one and a half turns keyed as angles", Matrix3(), turnZ(4), &none, &oneAndAHalf,
         turnZ(6)},
        {"angles that are not the transform's", Matrix3(), Matrix3(), &none, &quarter, Matrix3()},
        {"a shear", Matrix3(), shear, nullptr, nullptr,
         Matrix3(Point3(1, 0, 0), Point3(0.5f, 1, 0), Point3(0, 0, 1), Point3())},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        INode node;
        ASSERT_TRUE(row.firstDegrees ? node.SetTransformKey(0, row.first, *row.firstDegrees)
                                     : node.SetTransformKey(0, row.first));
        ASSERT_TRUE(row.secondDegrees ? node.SetTransformKey(100, row.second, *row.secondDegrees)
                                      : node.SetTransformKey(100, row.second));
        const Matrix3 tm = node.GetNodeTM(50);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(Length(tm.GetRow(i) - row.mid.GetRow(i)), 0.0f, 1e-5f) << "row " << i;
        }
        // The keys themselves hold as keyed.
        EXPECT_EQ(node.GetNodeTM(100).GetRow(0), row.second.GetRow(0));
    }
}

// A key and its mirror image in one axis: at every fraction between them the mirrored axis
// passes through nothing to its other side along its own line, and the other axes keep their
// direction and length: no shrinking to a point, no turn about an axis neither key has. Keys
// keyed as transforms alone (as a target or an imported node gives them), as angles, or one
// each way.
TEST(NodeTreeTest, MirroredKeysKeepTheOtherAxes) {
    const Point3 degrees(30, -20, 45);
    AffineParts turned;
    turned.q = EulerDegreesToQuat(degrees);
    turned.k = Point3(2, 3, 4);
    turned.t = Point3(5, -6, 7);
    const Matrix3 key = ComposeAffine(turned);
    enum class Angles { kNone, kBoth, kFirstOnly };
    const struct {
        const char* what;
        Angles angles;
    } ways[] = {
        {"keyed as transforms", Angles::kNone},
        {"keyed as angles", Angles::kBoth},
        {"the first keyed as angles", Angles::kFirstOnly},
    };
    for (const auto& way : ways) {
        for (int axis = 0; axis < 3; ++axis) {
            SCOPED_TRACE(testing::Message() << way.what << ", mirrored in axis " << axis);
            AffineParts mirrored = turned;
            mirrored.k[axis] = -mirrored.k[axis];
            const Matrix3 mirror = ComposeAffine(mirrored);
            INode node;
            ASSERT_TRUE(way.angles == Angles::kNone ? node.SetTransformKey(0, key)
                                                    : node.SetTransformKey(0, key, degrees));
            ASSERT_TRUE(way.angles == Angles::kBoth ? node.SetTransformKey(100, mirror, degrees)
                                                    : node.SetTransformKey(100, mirror));
            for (TimeValue t = 0; t <= 100; t += 10) {
                SCOPED_TRACE(t);
                const float f = static_cast<float>(t) / 100.0f;
                const Matrix3 tm = node.GetNodeTM(t);
                for (int i = 0; i < 4; ++i) {
                    const Point3 expected = key.GetRow(i) * (i == axis ? 1.0f - 2.0f * f : 1.0f);
                    EXPECT_NEAR(Length(tm.GetRow(i) - expected), 0.0f, 1e-4f) << "row " << i;
                }
            }
        }
    }
}

// A transform through many parents: the product runs from the root down, as each node's own
// times its parent's, and a chain as deep as a file may make needs no call stack, to transform
// or to delete.
TEST(NodeTreeTest, TransformsThroughDeepChainsAndDeletesThem) {
    // Three turned and scaled levels: exactly local * (parent * grandparent), bit for bit.
    auto top = std::make_unique<INode>();
    auto* middle = new INode();
    auto* low = new INode();
    ASSERT_TRUE(top->AttachChild(middle));
    ASSERT_TRUE(middle->AttachChild(low));
    const Matrix3 a(Point3(0.8f, 0.6f, 0), Point3(-0.6f, 0.8f, 0), Point3(0, 0, 1.3f),
                    Point3(1.1f, 2.2f, 3.3f));
    const Matrix3 b(Point3(0.36f, 0.48f, -0.8f), Point3(-0.8f, 0.6f, 0), Point3(0.48f, 0.64f, 0.6f),
                    Point3(-7.7f, 0.1f, 9.9f));
    const Matrix3 c(Point3(1.7f, 0, 0), Point3(0, 0.3f, 0.1f), Point3(0, -0.1f, 0.3f),
                    Point3(0.01f, -5.5f, 2.25f));
    ASSERT_TRUE(top->SetTransformKey(0, a));
    ASSERT_TRUE(middle->SetTransformKey(0, b));
    ASSERT_TRUE(low->SetTransformKey(0, c));
    const Matrix3 expected = c * (b * a);
    const Matrix3 tm = low->GetNodeTM(0);
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 3; ++column) {
            EXPECT_EQ(tm.m[row][column], expected.m[row][column]) << row << ", " << column;
        }
    }

    // 200,000 levels, each a step of 1 along x; the top one keyed from 0 to 100, so that the
    // whole chain is valid only at the time asked for.
    constexpr int kDepth = 200000;
    auto root = std::make_unique<INode>();
    INode* deepest = root.get();
    for (int i = 0; i < kDepth; ++i) {
        auto* node = new INode();
        ASSERT_TRUE(deepest->AttachChild(node));
        Matrix3 step;
        step.SetTrans(Point3(1, 0, 0));
        ASSERT_TRUE(node->SetTransformKey(0, step));
        deepest = node;
    }
    Matrix3 lift;
    lift.SetTrans(Point3(0, 0, 10));
    ASSERT_TRUE(root->SetTransformKey(0, Matrix3()));
    ASSERT_TRUE(root->SetTransformKey(100, lift));
    Interval valid = FOREVER;
    EXPECT_EQ(Point3() * deepest->GetNodeTM(50, &valid), Point3(static_cast<float>(kDepth), 0, 5));
    EXPECT_TRUE(valid == Interval(50, 50));

    // Deleting the root takes the whole chain (the leak check sees any left).
    root.reset();
}

TEST(NodeTreeTest, KeyedVisibility) {
    INode node;
    EXPECT_EQ(node.GetVisibility(0), 1.0f);
    node.SetVisibilityKey(0, 0.0f);
    node.SetVisibilityKey(10, 1.0f);
    EXPECT_FLOAT_EQ(node.GetVisibility(-5), 0.0f);
    EXPECT_FLOAT_EQ(node.GetVisibility(4), 0.4f);
    EXPECT_FLOAT_EQ(node.GetVisibility(99), 1.0f);
}

TEST(NodeTreeTest, CamerasGiveTheirState) {
    StdCamera camera;
    camera.settings.fov = 1.0f;
    camera.settings.manualClip = TRUE;
    camera.settings.hither = 2.0f;
    CameraState state;
    Interval valid = FOREVER;
    EXPECT_EQ(camera.EvalCameraState(0, valid, &state), REF_SUCCEED);
    EXPECT_EQ(state.fov, 1.0f);
    EXPECT_TRUE(state.manualClip);
    EXPECT_EQ(state.hither, 2.0f);
    EXPECT_EQ(camera.SuperClassID(), CAMERA_CLASS_ID);
    EXPECT_FALSE(camera.IsRenderable());
}

} // namespace
