/*
 * Turns the modifier's parameter block into a line-parameter record and attaches that record to
 * the object passing up the stack. EvalParams does the reading for both LocalValidity and
 * ModifyObject, so the validity reported to the host and the validity stamped on the object come
 * from the same reads. ModifyObject stores the record first in the mesh's face data and then in
 * the object's extension, an order that matters when the face data is new. The remaining methods
 * expose the block to the host as sub-animation, parameter block and reference 0.
 */
#include "plugin/LKTModifier.h"

#include "faces/LVorpaneFaceData.h"
#include "faces/LVorpaneXTCObject.h"
#include "platform/host/TriObject.h"
#include "plugin/ModifierParams.h"
#include "resources/StringTable.h"

#include <algorithm>
#include <new>

namespace {

constexpr uint32_t kObjectNameString = 1042;
constexpr uint32_t kSubAnimNameString = 1044;

/// Reads parameters of a block at one time, each read narrowing one validity interval. A
/// parameter the block does not have reads as 0.
class BlockReader {
public:
    // The interval is held by reference: every read through this object narrows the caller's own
    // variable, so a parameter that is never read never shortens the validity.
    BlockReader(IParamBlock2& block, TimeValue t, Interval& valid)
        : block(block), t(t), valid(valid) {}

    int Int(ParamID id) {
        int value = 0;
        block.GetValue(id, t, value, valid);
        return value;
    }
    int Int(ParamID id, int low, int high) { return std::clamp(Int(id), low, high); }
    /// A switch that is on (any value but 0).
    bool On(ParamID id) { return Int(id) != 0; }
    /// A switch read as "on when positive".
    bool Positive(ParamID id) { return Int(id) > 0; }
    float Float(ParamID id) {
        float value = 0.0f;
        block.GetValue(id, t, value, valid);
        return value;
    }
    Point3 Point(ParamID id) {
        Point3 value;
        block.GetValue(id, t, value, valid);
        return value;
    }

private:
    IParamBlock2& block;
    TimeValue t;
    Interval& valid;
};

/// The edge-kind switches in the order they are read, with their bits.
struct EdgeKindSwitch {
    ParamID id;
    int32_t bit;
};

// The bits are ORed together, so the two intersection switches share one bit and either of them
// sets it. EvalParams keeps their separate meanings in isectGenerate and isectReceive.
constexpr EdgeKindSwitch kEdgeKindSwitches[] = {
    {ModParam::EnFold, LFaceLaserParams::kFold},
    {ModParam::EnSilhouette, LFaceLaserParams::kSilhouette},
    {ModParam::EnLocalSilhouette, LFaceLaserParams::kLocalSilhouette},
    {ModParam::EnBoundary, LFaceLaserParams::kBoundary},
    {ModParam::EnCrease, LFaceLaserParams::kCrease},
    {ModParam::EnISectAct, LFaceLaserParams::kIntersection},
    {ModParam::EnISectPass, LFaceLaserParams::kIntersection},
    {ModParam::EnMatID, LFaceLaserParams::kMaterialChange},
    {ModParam::EnMax, LFaceLaserParams::kMaxDefined},
    {ModParam::EnAll, LFaceLaserParams::kAll},
    {ModParam::EnContour, LFaceLaserParams::kContour},
    {ModParam::EnFrontface, LFaceLaserParams::kFrontfacing},
    {ModParam::EnBackface, LFaceLaserParams::kBackfacing},
    {ModParam::EnVisible, LFaceLaserParams::kVisible},
    {ModParam::EnHidden, LFaceLaserParams::kHidden},
};

constexpr ParamID kOverlapGroups[] = {ModParam::OverlapGroup1, ModParam::OverlapGroup2,
                                      ModParam::OverlapGroup3, ModParam::OverlapGroup4};

} // namespace

// The descriptor builds the block and hands it over as a reference, which arrives through
// SetReference; the constructor therefore never assigns the block itself.
LKTModifier::LKTModifier(ClassDesc2* desc) {
    if (desc != nullptr) {
        desc->MakeAutoParamBlocks(this);
    }
}

LKTModifier::~LKTModifier() {
    // Must run here, while this class's GetReference and SetReference still exist, because the
    // host uses them to let go of the block.
    DeleteAllRefs();
}

void LKTModifier::GetClassName(MSTR& name) {
    name = StringResourceOrEmpty(kModifierClassNameString);
}

void LKTModifier::BeginEditParams(Interface* ip, ULONG flags, Animatable* previous) {
    if (block != nullptr && block->GetDesc()->Owner() != nullptr) {
        block->GetDesc()->Owner()->BeginEditParams(ip, this, flags, previous);
    }
}

void LKTModifier::EndEditParams(Interface* ip, ULONG flags, Animatable* next) {
    if (block != nullptr && block->GetDesc()->Owner() != nullptr) {
        block->GetDesc()->Owner()->EndEditParams(ip, this, flags, next);
    }
}

Animatable* LKTModifier::SubAnim(int i) {
    return i == 0 ? block : nullptr;
}

MSTR LKTModifier::SubAnimName(int i) {
    return i == 0 ? MSTR(StringResourceOrEmpty(kSubAnimNameString)) : MSTR();
}

IParamBlock2* LKTModifier::GetParamBlock(int i) {
    return i == 0 ? block : nullptr;
}

IParamBlock2* LKTModifier::GetParamBlockByID(short id) {
    return block != nullptr && block->ID() == id ? block : nullptr;
}

ReferenceTarget* LKTModifier::GetReference(int i) {
    return i == kModifierBlockRef ? block : nullptr;
}

void LKTModifier::SetReference(int i, ReferenceTarget* target) {
    if (i != kModifierBlockRef) {
        return;
    }
    // Null is accepted because the host clears the slot this way when the block is deleted or
    // detached. A target of another type leaves the current block in place.
    if (target == nullptr) {
        block = nullptr;
    } else if (auto* parameters = dynamic_cast<IParamBlock2*>(target)) {
        block = parameters;
    }
}

ReferenceTarget* LKTModifier::Clone(RemapDir& remap) {
    // Without a block there is no descriptor either, so the clone is then built without a block.
    ClassDesc2* desc = block != nullptr ? block->GetDesc()->Owner() : nullptr;
    auto* clone = new (std::nothrow) LKTModifier(desc);
    if (clone == nullptr) {
        return nullptr;
    }
    // The clone's own new block goes as the copy of ours takes its place.
    clone->ReplaceReference(kModifierBlockRef, remap.CloneRef(block));
    // Copies what the host's base classes keep for a modifier; it comes last, once the clone has
    // its final block.
    BaseClone(this, clone, remap);
    return clone;
}

const char* LKTModifier::GetObjectName() {
    return StringResourceOrEmpty(kObjectNameString);
}

Interval LKTModifier::LocalValidity(TimeValue t) {
    if (TestAFlag(A_MOD_BEING_EDITED) || block == nullptr) {
        return NEVER;
    }
    // Only the interval is wanted, so the record is thrown away. A full evaluation is still
    // needed, since which parameters are read depends on the switches.
    LFaceLaserParams scratch;
    Interval valid;
    EvalParams(t, scratch, valid);
    return valid;
}

ChannelMask LKTModifier::ChannelsUsed() {
    return TOPO_CHANNEL | GEOM_CHANNEL | SELECT_CHANNEL | SUBSEL_TYPE_CHANNEL | EXTENSION_CHANNEL;
}

ChannelMask LKTModifier::ChannelsChanged() {
    return TOPO_CHANNEL | GEOM_CHANNEL | EXTENSION_CHANNEL;
}

// A value behind a switch that is off is mostly left unread, so its animation does not shorten the
// validity; the switch itself is read, so the interval still ends where the switch changes.
void LKTModifier::EvalParams(TimeValue t, LFaceLaserParams& params, Interval& valid) {
    valid = FOREVER;
    if (block == nullptr) {
        return;
    }
    BlockReader read(*block, t, valid);

    // The block counts layers from 1 and the record from 0: 3 becomes 2, while 0, also the reading
    // of an absent parameter, is clamped to 1 and becomes 0.
    params.layer = read.Int(ModParam::Layer, 1, LFaceLaserParams::kLayerCount) - 1;
    params.mergeLayer = read.Positive(ModParam::EnMergeLayer);

    int32_t kinds = 0;
    for (const EdgeKindSwitch& entry : kEdgeKindSwitches) {
        if (read.On(entry.id)) {
            kinds |= entry.bit;
        }
    }
    params.edgeKinds = kinds;
    params.localSilhouette = read.Int(ModParam::LocalSilhouette, 0, 10);

    params.locSilMatId = read.On(ModParam::EnLocSilMatID);
    params.isectGenerate = read.On(ModParam::EnISectAct);
    params.isectReceive = read.On(ModParam::EnISectPass);
    params.isectPriority = read.Int(ModParam::ISectPri);

    params.hideFront = read.On(ModParam::EnHideFront);
    params.hideBack = read.On(ModParam::EnHideBack);
    params.creaseRepeatOn = read.On(ModParam::EnCreaseRepeat);
    params.creaseRepeat = read.Int(ModParam::CreaseRepeat, 0, LFaceLaserParams::kMaxRepeat);
    params.creaseExtraOn = read.On(ModParam::EnCreaseRepeatX);
    // The spinner goes to 15; the record keeps at most 3.
    params.creaseExtra = read.Int(ModParam::CreaseRepeatT, 0, 3);

    // With their switches off the limits fall back to the widest range, 0 to kMaxRepeat, so
    // neither restricts anything.
    params.minRepeat = 0;
    if (read.On(ModParam::EnMinRepeat)) {
        params.minRepeat = read.Int(ModParam::MinRepeat, 0, LFaceLaserParams::kMaxRepeat);
    }
    params.maxRepeat = LFaceLaserParams::kMaxRepeat;
    if (read.On(ModParam::EnMaxRepeat)) {
        params.maxRepeat = read.Int(ModParam::MaxRepeat, 0, LFaceLaserParams::kMaxRepeat);
    }

    // Group n sets bit n - 1: groups 1 and 3 switched on give 1 + 4 = 5.
    int32_t groups = 0;
    for (int32_t g = 0; g < 4; ++g) {
        if (read.On(kOverlapGroups[g])) {
            groups |= 1 << g;
        }
    }
    params.overlapGroups = groups;

    params.noiseFilter = 0;
    if (read.On(ModParam::EnNoiseFilter)) {
        params.noiseFilter = read.Int(ModParam::NoiseFilter, 0, 15);
    }
    params.fineInterpolation = read.On(ModParam::EnFineInterpolation);

    // All colour inputs are read whatever the source says, so an animated custom colour shortens
    // the validity even while another source is selected.
    const int source = read.Int(ModParam::ColorSource);
    const Point3 color = read.Point(ModParam::CustomColor);
    const int palette = read.Int(ModParam::ZdvPalette);
    const int index = read.Int(ModParam::ZdvIndex);
    const bool vertexColor = read.Positive(ModParam::EnVertColor);
    params.color.Set(source, color.x, color.y, color.z, palette, index, vertexColor);

    // Without contours the contour part keeps what the record held.
    if ((kinds & LFaceLaserParams::kContour) != 0) {
        // The contour values are read only in this branch, so with contours off their animation
        // has no effect on the validity.
        LFaceContourParams& contour = params.contour;
        contour.axis = read.Int(ModParam::ContourAxis, 0, LFaceContourParams::kMaxAxis);
        contour.channel = read.Int(ModParam::ContourCh, 0, LFaceContourParams::kMaxChannel);
        // At least one step, which also covers an absent parameter that reads as 0; there is no
        // upper limit.
        contour.steps = std::max(read.Int(ModParam::ContourSteps), 1);
        contour.minAt = read.Float(ModParam::ContourMin);
        contour.maxAt = read.Float(ModParam::ContourMax);
        contour.shift = read.Float(ModParam::ContourShift);
        contour.infinite = read.On(ModParam::ContourInfinite);
    }

    params.allowSoftblank = read.Positive(ModParam::AllowSoftblank);
}

void LKTModifier::ModifyObject(TimeValue t, ModContext&, ObjectState* os, INode*) {
    Object* object = os != nullptr ? static_cast<Object*>(os->obj) : nullptr;
    if (object == nullptr) {
        return;
    }
    // 1. The record of this evaluation, with the time its parameters hold.
    LFaceLaserParams params;
    Interval evaluated;
    EvalParams(t, params, evaluated);
    const Interval valid = FOREVER & evaluated;

    // Looked up before the mesh step because a new face-data channel is seeded from it. At this
    // point it does not yet hold this modifier's record; storing that first would pass the record
    // on to faces outside the selection.
    LVorpaneXTCObject* extension = FindVorpaneXTCObject(object);

    // 2. A mesh carries the record for its selection in its face-data channel; a new channel
    //    starts with the object-level layers of the modifiers below.
    auto* triangles =
        object->IsSubClassOf(triObjectClassID) ? dynamic_cast<TriObject*>(object) : nullptr;
    if (triangles != nullptr) {
        Mesh& mesh = triangles->GetMesh();
        auto* manager = dynamic_cast<IFaceDataMgr*>(mesh.GetInterface(FACEDATAMGR_INTERFACE));
        if (manager != nullptr) {
            // The cast also gives null when a channel of another type sits under this id. The
            // second lookup below tells that case from an empty slot, so a foreign channel is
            // neither replaced nor written to.
            auto* channel = dynamic_cast<LVorpaneFaceData*>(
                manager->GetFaceDataChan(LVorpaneFaceData::kChannelID));
            if (channel == nullptr &&
                manager->GetFaceDataChan(LVorpaneFaceData::kChannelID) == nullptr) {
                channel = extension != nullptr ? LVorpaneFaceData::Create(*extension)
                                               : LVorpaneFaceData::Create();
                if (channel != nullptr) {
                    // Gives the channel an entry for each existing face before it is attached and
                    // written to.
                    static_cast<void>(
                        channel->FacesCreated(0, static_cast<ULONG>(mesh.getNumFaces())));
                    // A refused channel still belongs to this code, so it is deleted here; the
                    // null then skips the storing step.
                    if (!manager->AddFaceDataChan(channel)) {
                        channel->DeleteThis();
                        channel = nullptr;
                    }
                }
            }
            if (channel != nullptr) {
                static_cast<void>(channel->StoreParams(params, mesh));
                // Which faces receive the record depends on the selection as well as the
                // parameters. With constant parameters and a selection valid for frames 0 to 10,
                // the stored result holds for 0 to 10 only. At object level the selected elements
                // play no part, so just the selection type counts.
                Interval topology = valid & object->ChannelValidity(t, SUBSEL_TYPE_CHAN_NUM);
                if (mesh.selLevel == MESH_VERTEX || mesh.selLevel == MESH_FACE ||
                    mesh.selLevel == MESH_EDGE) {
                    topology &= object->ChannelValidity(t, SELECT_CHAN_NUM);
                }
                // Narrows the channel's validity, so that the host evaluates the stack again once
                // the stored record is out of date.
                object->UpdateValidity(TOPO_CHAN_NUM, topology);
            }
        }
    }

    // 3. Every object carries the record for the whole object in its extension.
    if (extension == nullptr) {
        extension = LVorpaneXTCObject::Create();
        // As with the face data, a refused extension is still owned here and must be deleted; the
        // object then goes on without one.
        if (extension != nullptr && !object->AddXTCObject(extension, 0, -1)) {
            extension->DeleteThis();
            extension = nullptr;
        }
    }
    if (extension != nullptr) {
        static_cast<void>(extension->StoreParams(params));
        // The parameters' validity is enough here, because the whole-object record does not depend
        // on the selection.
        object->UpdateValidity(EXTENSION_CHAN_NUM, valid);
    }
}
