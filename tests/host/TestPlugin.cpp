// A small plug-in for the host's tests, built three times: whole, with another host version
// (VP_TEST_PLUGIN_VERSION) and without the export pc (VP_TEST_PLUGIN_WITHOUT_PC).
//
// Its two classes carry the system's own names, so that descriptions written for the system
// (the bundled example) load with it: the renderer "vorPaneMaxRenderer", which draws a white
// diagonal on black into each frame, and the modifier "vorPaneMax" with a few of the system's
// parameters. It records what the host calls in a State (TestPluginState.h) that the tests read
// through the extra export vp_test_plugin_state. The environment variable VP_TEST_RENDER_FAIL, read
// when the renderer loads, makes Open refuse the render; VP_TEST_FRAME_FAIL=N makes Render fail
// the frame at N (in frames of the host's rate).
//
// Like the system's plug-in, it registers its notification procedures and exit callback when
// the host asks the renderer's descriptor for its action table: a general procedure for the
// codes 80, 9, 10 and 73, and before it a shut-down procedure for 73 that unregisters both
// procedures, which therefore no longer hears the broadcast that runs it.

#include "platform/host/ClassDesc.h"
#include "platform/host/Interface.h"
#include "platform/host/Notify.h"
#include "platform/host/Renderer.h"
#include "platform/outputs/RenderOutputSet.h"
#include "tests/host/TestPluginState.h"

#include <cstdlib>
#include <iterator>
#include <optional>

#ifndef VP_TEST_PLUGIN_VERSION
#define VP_TEST_PLUGIN_VERSION 0x36B02600
#endif

namespace {

test_plugin::State state = {};

constexpr Class_ID kRendererId(0x03cc356e, 0x7bfa416a);
constexpr Class_ID kModifierId(0x76980de7, 0x3eeb2a1f);
constexpr ActionTableId kTableId = 0x4336508D;

// Parameters of the modifier, with the system's ids.
constexpr ParamID kEnSilhouette = 0;
constexpr ParamID kLocalSilhouette = 2;
constexpr ParamID kColorSource = 9;
constexpr ParamID kCustomColor = 10;
constexpr ParamID kZdvPalette = 11;
constexpr ParamID kZdvIndex = 12;
constexpr ParamID kContourMin = 30;
constexpr ParamID kLayer = 34;

void Log(int (&log)[test_plugin::kLogSize], int& count, int value) {
    if (count < test_plugin::kLogSize) {
        log[count++] = value;
    }
}

// --- Notifications and the exit callback ---

void GeneralProc(void*, NotifyInfo* info) {
    if (info->intcode >= 0 && info->intcode < test_plugin::kCodes) {
        ++state.notifications[info->intcode];
    }
}

void ShutdownProc(void*, NotifyInfo* info) {
    if (info->intcode != NOTIFY_SYSTEM_SHUTDOWN) {
        return;
    }
    ++state.shutdownProcCalls;
    UnRegisterNotification(ShutdownProc, nullptr);
    UnRegisterNotification(GeneralProc, nullptr);
}

class TestExit final : public ExitMAXCallback {
public:
    BOOL Exit(HWND) override {
        ++state.exitCalls;
        GetCOREInterface()->UnRegisterExitMAXCallback(this);
        return TRUE;
    }
};

TestExit exitCallback;

class TestActions final : public ActionCallback {
public:
    BOOL ExecuteAction(int id) override {
        Log(state.executed, state.executedCount, id);
        return TRUE;
    }
};

TestActions actionCallback;

ActionDescription actionDescriptions[] = {
    {40002, 1031, 1031, 1033},
    {40005, 1035, 1035, 1033},
    {40009, 1039, 1039, 1033},
};

// --- The renderer ---

class TestRenderer final : public Renderer {
public:
    Class_ID ClassID() override { return kRendererId; }
    void GetClassName(MSTR& name) override { name = "Test Renderer"; }

    int Open(INode*, INode*, ViewParams*, RendParams&, HWND, DefaultLight*, int,
             RendProgressCallback*) override {
        ++state.opens;
        failed = false;
        return failOpen ? 0 : 1;
    }

    int Render(TimeValue t, Bitmap* bitmap, FrameRendParams&, HWND, RendProgressCallback* progress,
               ViewParams*) override {
        ++state.renders;
        state.lastRenderTime = t;
        if (failFrame && t == *failFrame * GetTicksPerFrame()) {
            return 0;
        }
        if (notice) {
            GetCOREInterface()->Log()->LogEntry(SYSLOG_WARN, FALSE, "Test Renderer",
                                                "Frame %d: no laser picture",
                                                t / GetTicksPerFrame());
            GetCOREInterface()->Log()->LogEntry(SYSLOG_INFO, FALSE, "Test Renderer", "rendered");
        }
        if (progress) {
            progress->SetTitle("Rendering...");
            progress->Progress(1, 1);
        }
        if (bitmap) {
            bitmap->Fill(0, 0, 0, 0xFFFF);
            const BMM_Color_64 white{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
            const int n = bitmap->Width() < bitmap->Height() ? bitmap->Width() : bitmap->Height();
            for (int i = 0; i < n; ++i) {
                bitmap->PutPixels(i, i, 1, &white);
            }
        }
        return 1;
    }

    // Writes no files of its own: commits the host's set (its frames) when the render
    // finished, else keeps it apart.
    void Close(HWND, RendProgressCallback*) override {
        ++state.closes;
        if (outputs != nullptr) {
            if (failed) {
                outputs->KeepApart();
            } else {
                static_cast<void>(outputs->Commit());
            }
        }
        outputs = nullptr;
    }

    // Records when the host hands its set over.
    void UseOutputSet(RenderOutputSet* set) override {
        ++state.outputSets;
        state.opensAtOutputSet = state.opens;
        outputs = set;
    }
    void RenderFailed() override { failed = true; }
    void ResetParams() override {}

    IOResult Save(ISave* isave) override {
        const int reserved = 0;
        ULONG written = 0;
        isave->BeginChunk(10);
        isave->Write(&reserved, sizeof reserved, &written);
        isave->EndChunk();
        isave->BeginChunk(13);
        isave->WriteCString("show.ani");
        isave->EndChunk();
        // The scene's file as the host reports it while saving.
        isave->BeginChunk(99);
        isave->WriteCString(GetCOREInterface()->GetCurFilePath().c_str());
        isave->EndChunk();
        return IO_OK;
    }

    IOResult Load(ILoad* iload) override {
        ++state.rendererLoads;
        while (iload->OpenChunk() == IO_OK) {
            iload->CloseChunk();
        }
        failOpen = std::getenv("VP_TEST_RENDER_FAIL") != nullptr;
        if (const char* frame = std::getenv("VP_TEST_FRAME_FAIL")) {
            failFrame = std::atoi(frame);
        }
        notice = std::getenv("VP_TEST_RENDER_NOTICE") != nullptr;
        return IO_OK;
    }

private:
    // The host's set of the render's outputs, until Close.
    RenderOutputSet* outputs = nullptr;
    // The host's part of the render failed.
    bool failed = false;
    bool failOpen = false;
    std::optional<int> failFrame;
    // Each frame writes a warning and an information into the host's log.
    bool notice = false;
};

class RendererClassDesc final : public ClassDesc {
public:
    int IsPublic() override { return TRUE; }
    void* Create(BOOL) override { return new TestRenderer(); }
    // A missing string resource: the host must read the null as an empty name.
    const char* ClassName() override { return nullptr; }
    SClass_ID SuperClassID() override { return RENDERER_CLASS_ID; }
    Class_ID ClassID() override { return kRendererId; }
    const char* Category() override { return nullptr; }
    int NumActionTables() override { return 1; }

    ActionTable* GetActionTable(int) override {
        ++state.actionTablesMade;
        Interface* core = GetCOREInterface();
        core->GetActionManager()->RegisterActionContext(kTableId, nullptr);
        auto* table = new ActionTable(kTableId, kTableId, nullptr, nullptr,
                                      static_cast<int>(std::size(actionDescriptions)),
                                      actionDescriptions, nullptr);
        table->SetCallback(&actionCallback);
        RegisterNotification(ShutdownProc, nullptr, NOTIFY_SYSTEM_SHUTDOWN);
        for (const int code : {NOTIFY_SYSTEM_STARTUP, NOTIFY_FILE_PRE_OPEN, NOTIFY_FILE_POST_OPEN,
                               NOTIFY_SYSTEM_SHUTDOWN}) {
            RegisterNotification(GeneralProc, nullptr, code);
        }
        core->RegisterExitMAXCallback(&exitCallback);
        return table;
    }

    BOOL NeedsToSave() override { return TRUE; }

    IOResult Save(ISave* isave) override {
        ++state.descriptorSaves;
        const int value = 4242;
        ULONG written = 0;
        isave->BeginChunk(1);
        const IOResult result = isave->Write(&value, sizeof value, &written);
        isave->EndChunk();
        return result;
    }

    IOResult Load(ILoad* iload) override {
        ++state.descriptorLoads;
        while (iload->OpenChunk() == IO_OK) {
            int value = 0;
            ULONG read = 0;
            if (iload->CurChunkID() == 1 && iload->Read(&value, sizeof value, &read) == IO_OK) {
                state.descriptorLoadedValue = value;
            }
            iload->CloseChunk();
        }
        return IO_OK;
    }

    const char* InternalName() override { return "vorPaneMaxRenderer"; }
};

RendererClassDesc rendererClassDesc;

// --- The modifier ---

class ModifierClassDesc final : public ClassDesc2 {
public:
    int IsPublic() override { return TRUE; }
    void* Create(BOOL) override;
    const char* ClassName() override { return "vorPane Parameters"; }
    SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
    Class_ID ClassID() override { return kModifierId; }
    const char* Category() override { return "vorPane"; }
    const char* InternalName() override { return "vorPaneMax"; }
};

ModifierClassDesc modifierClassDesc;

/// Logs the parameters it hears; a new custom colour switches the colour source to 3, as the
/// system's accessor does (its own write comes back to it and is ignored).
class TestAccessor final : public PBAccessor {
public:
    void Set(PB2Value&, ReferenceMaker* owner, ParamID id, int, TimeValue t) override {
        Log(state.accessorLog, state.accessorCount, id);
        if (busy || owner == nullptr) {
            return;
        }
        busy = true;
        if (id == kCustomColor) {
            owner->GetParamBlock(0)->SetValue(kColorSource, t, 3);
        }
        busy = false;
    }

private:
    bool busy = false;
};

TestAccessor accessor;

ParamBlockDesc2
    modifierBlock(0, "vorPane max Parameters", 0, &modifierClassDesc,
                  P_AUTO_CONSTRUCT | P_AUTO_UI | P_MULTIMAP, 0,
                  {{.map = 0, .dialog = 183, .title = 1076, .flags = APPENDROLL_CLOSED},
                   {.map = 1, .dialog = 101, .title = 1018}},
                  {{.id = kLayer,
                    .internalName = "Layer",
                    .type = TYPE_INT,
                    .flags = P_RESET_DEFAULT,
                    .localName = 1077,
                    .defaultValue = ParamValue::Int(1),
                    .hasRange = true,
                    .range = {1, 8},
                    .ui = {.control = CONTROL_SPINNER, .map = 0, .items = {1084, 1085}}},
                   {.id = kEnSilhouette,
                    .internalName = "EnSilhouette",
                    .type = TYPE_BOOL,
                    .flags = P_ANIMATABLE | P_RESET_DEFAULT,
                    .localName = 1016,
                    .defaultValue = ParamValue::Int(1)},
                   {.id = kLocalSilhouette,
                    .internalName = "LocalSilhouette",
                    .type = TYPE_INT,
                    .flags = P_ANIMATABLE | P_RESET_DEFAULT,
                    .localName = 1030,
                    .hasRange = true,
                    .range = {0, 10}},
                   {.id = kColorSource,
                    .internalName = "ColorSource",
                    .type = TYPE_INT,
                    .flags = P_ANIMATABLE | P_RESET_DEFAULT,
                    .localName = 1021},
                   {.id = kCustomColor,
                    .internalName = "CustomColor",
                    .type = TYPE_RGBA,
                    .flags = P_ANIMATABLE | P_RESET_DEFAULT,
                    .localName = 1022,
                    .defaultValue = ParamValue::Point(Point3(1, 0, 0)),
                    .accessor = &accessor},
                   {.id = kZdvPalette,
                    .internalName = "ZdvPalette",
                    .type = TYPE_INT,
                    .flags = P_ANIMATABLE | P_RESET_DEFAULT,
                    .localName = 1024,
                    .accessor = &accessor},
                   {.id = kZdvIndex,
                    .internalName = "ZdvIndex",
                    .type = TYPE_INT,
                    .flags = P_ANIMATABLE | P_RESET_DEFAULT,
                    .localName = 1025,
                    .accessor = &accessor},
                   {.id = kContourMin,
                    .internalName = "ContourMin",
                    .type = TYPE_FLOAT,
                    .flags = P_ANIMATABLE | P_RESET_DEFAULT,
                    .localName = 1060,
                    .defaultValue = ParamValue::Float(0.0f)}});

class TestModifier final : public Modifier {
public:
    TestModifier() { modifierClassDesc.MakeAutoParamBlocks(this); }
    ~TestModifier() override { DeleteAllRefs(); }

    Class_ID ClassID() override { return kModifierId; }
    void GetClassName(MSTR& name) override { name = "vorPane Parameters"; }
    const char* GetObjectName() override { return "vorPane Parameters"; }

    int NumRefs() override { return 1; }
    ReferenceTarget* GetReference(int i) override { return i == 0 ? block : nullptr; }
    void SetReference(int i, ReferenceTarget* target) override {
        if (i == 0 && (target == nullptr || dynamic_cast<IParamBlock2*>(target) != nullptr)) {
            block = static_cast<IParamBlock2*>(target);
        }
    }
    int NumSubs() override { return 1; }
    Animatable* SubAnim(int i) override { return i == 0 ? block : nullptr; }
    int NumParamBlocks() override { return 1; }
    IParamBlock2* GetParamBlock(int i) override { return i == 0 ? block : nullptr; }
    IParamBlock2* GetParamBlockByID(short id) override {
        return block && block->ID() == id ? block : nullptr;
    }
    void BeginEditParams(Interface* ip, ULONG flags, Animatable* previous) override {
        modifierClassDesc.BeginEditParams(ip, this, flags, previous);
    }
    void EndEditParams(Interface* ip, ULONG flags, Animatable* next) override {
        modifierClassDesc.EndEditParams(ip, this, flags, next);
    }

    ReferenceTarget* Clone(RemapDir& remap) override {
        auto* clone = new TestModifier();
        clone->ReplaceReference(0, remap.CloneRef(block));
        BaseClone(this, clone, remap);
        return clone;
    }

    Interval LocalValidity(TimeValue t) override {
        if (TestAFlag(A_MOD_BEING_EDITED) || block == nullptr) {
            return NEVER;
        }
        Interval valid = FOREVER;
        int layer = 0;
        block->GetValue(kLayer, t, layer, valid);
        float contour = 0.0f;
        block->GetValue(kContourMin, t, contour, valid);
        return valid;
    }

    ChannelMask ChannelsUsed() override { return 0x2033; }
    ChannelMask ChannelsChanged() override { return 0x2003; }
    Class_ID InputType() override { return defObjectClassID; }

    void ModifyObject(TimeValue t, ModContext&, ObjectState*, INode*) override {
        ++state.modifierEvaluations;
        state.lastLayer = block ? block->GetInt(kLayer, t) : -1;
    }

private:
    IParamBlock2* block = nullptr;
};

void* ModifierClassDesc::Create(BOOL) {
    return new TestModifier();
}

} // namespace

extern "C" {

ULONG pv() {
    return VP_TEST_PLUGIN_VERSION;
}

const char* pd() {
    return "vorPane max test plug-in";
}

int pn() {
    return 2;
}

#ifndef VP_TEST_PLUGIN_WITHOUT_PC
ClassDesc* pc(int i) {
    switch (i) {
    case 0:
        return &rendererClassDesc;
    case 1:
        return &modifierClassDesc;
    }
    return nullptr;
}
#endif

test_plugin::State* vp_test_plugin_state() {
    return &state;
}

} // extern "C"
