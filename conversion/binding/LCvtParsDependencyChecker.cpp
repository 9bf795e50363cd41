#include "conversion/binding/LCvtParsDependencyChecker.h"

#include "conversion/LCvtPars.h"
#include "conversion/binding/CvtParPath.h"
#include "system/base/XAString.h"
#include "system/values/LValue.h"
#include "system/values/LValueHandler.h"
#include "system/values/LValueModifyMsg.h"
#include "system/values/LValueModifyMsgTo.h"

namespace {

// From this epsilon master up the first recombine stage runs with a fixed small epsilon and the
// second stage takes the master's; below it the first stage alone follows the master.
constexpr double kRecombineSecondStageEpsilon = 0.0002;
// The first stage's epsilon while the second stage does the coarse work: it joins only ends
// that practically touch.
constexpr double kRecombineFirstStageFineEpsilon = 0.0001;

// The name prefix of the stereo 3-D parameters, whose path is the node above them.
constexpr const char* kStereoPrefix = "o_max_3d";

constexpr int32_t kOverlapClose = CvtParRow("o_overlap_close");
constexpr int32_t kOverlapMinDist = CvtParRow("o_overlap_mindist");
constexpr int32_t kOverlapMinLen = CvtParRow("o_overlap_minlen");
constexpr int32_t kRecombine = CvtParRow("o_recombine");
constexpr int32_t kRecombine2 = CvtParRow("o_recombine2");
constexpr int32_t kRecombineEpsilon = CvtParRow("o_recombine_epsilon");
constexpr int32_t kRecombine2Epsilon = CvtParRow("o_recombine2_epsilon");
constexpr int32_t kRecombineMinAngle = CvtParRow("o_recombine_minangle");
constexpr int32_t kRecombine2MinAngle = CvtParRow("o_recombine2_minangle");
constexpr int32_t kAnchorLengths[] = {
    CvtParRow("o_anchor_a0_minlen"), CvtParRow("o_anchor_a1_minlen"),
    CvtParRow("o_anchor_a2_minlen"), CvtParRow("o_anchor_a3_minlen")};
constexpr int32_t kAnchorRepeats[] = {CvtParRow("o_anchor_s0_r"), CvtParRow("o_anchor_s1_r")};
constexpr int32_t kStereoZorlavan = CvtParRow("o_max_3d_zorlavan");
constexpr int32_t kStereoLeftOnly = CvtParRow("o_max_3d_left_only");
constexpr int32_t kStereoRightOnly = CvtParRow("o_max_3d_right_only");

// The path of the parameter (or name prefix) `name`.
XAString<char> PathOf(const char* name) {
    return GetCvtParPath(XAString<char>(name), XAString<char>());
}

// The sends of the rules: addressed straight to the dependant's handler, value field 1, the
// error dropped.
void SendDouble(LCvtParHandlers& handlers, int32_t row, uint32_t flags, double value) {
    LValueModifyMsgToReceiver to(&handlers.GetHandler(row));
    static_cast<void>(to.SendDouble(flags, value, kValueFieldCurrent));
}

void SendInt(LCvtParHandlers& handlers, int32_t row, uint32_t flags, int32_t value) {
    LValueModifyMsgToReceiver to(&handlers.GetHandler(row));
    static_cast<void>(to.SendInt(flags, value, kValueFieldCurrent));
}

void SendBool(LCvtParHandlers& handlers, int32_t row, uint32_t flags, bool value) {
    LValueModifyMsgToReceiver to(&handlers.GetHandler(row));
    static_cast<void>(to.SendBool(flags, value, kValueFieldCurrent));
}

// The working value of the master behind `ref` (the new value while its change runs); the
// shared dummy handler's when the path has no handler.
const LValue& WorkingValueOf(LValueHandlerFromRef& ref) {
    return ref.GetHandler()->GetWorkingValue();
}

} // namespace

LCvtParsDependencyChecker::~LCvtParsDependencyChecker() {
    LMsgReceiverMS::DisconnectAll();
}

void LCvtParsDependencyChecker::Init() {
    if (m_connected) {
        return;
    }
    struct Master {
        LValueHandlerFromRef* ref;
        const char* name;
    };
    const Master masters[] = {
        {&m_overlapMaster, "o_overlap_master"},
        {&m_recombineMaster, "o_recombine_master"},
        {&m_recombineEpsilonMaster, "o_recombine_epsilon_master"},
        {&m_recombineMinAngleMaster, "o_recombine_minangle_master"},
        {&m_anchorLengthMaster, "o_anchor_minlen_master"},
        {&m_anchorRepeatMaster, "o_anchor_scsim_master_rep"},
    };
    for (const Master& master : masters) {
        static_cast<void>(master.ref->Connect(this, PathOf(master.name).CStr(), nullptr));
    }
    static_cast<void>(m_stereo.Connect(this, PathOf(kStereoPrefix).CStr(), nullptr));
    m_connected = true;
}

void LCvtParsDependencyChecker::OnValueChanging(const LValueNotifyMsg& message) {
    const uint32_t userFlags = message.GetFlags();
    if ((userFlags & LValueMsg::kFlagByUser) == 0) {
        return;
    }
    LCvtParHandlers* handlers = GetCvtParHandlers();
    if (handlers == nullptr) {
        return;
    }
    // The dependants change as part of the user's change, but are not themselves the user's.
    const uint32_t flags = userFlags & ~static_cast<uint32_t>(LValueMsg::kFlagByUser);
    const LMsgSourceID* source = message.GetSenderStamp();
    if (source == &m_overlapMaster) {
        ApplyOverlapRule(*handlers, flags);
    } else if (source == &m_recombineMaster || source == &m_recombineEpsilonMaster ||
               source == &m_recombineMinAngleMaster) {
        ApplyRecombineRule(*handlers, flags);
    } else if (source == &m_anchorLengthMaster) {
        ApplyAnchorLengthRule(*handlers, flags);
    } else if (source == &m_anchorRepeatMaster) {
        ApplyAnchorRepeatRule(*handlers, flags);
    } else if (source == &m_stereo) {
        ApplyStereoRule(*handlers, flags);
    }
}

void LCvtParsDependencyChecker::ApplyOverlapRule(LCvtParHandlers& handlers, uint32_t flags) {
    // The reference record holds the active set's defaults; its close distance is never 0.
    const LCvtPars& reference = handlers.GetReference();
    const double m = WorkingValueOf(m_overlapMaster).GetDoubleValue(kValueFieldCurrent);
    const double c = reference.o_overlap_close;
    const double d = reference.o_overlap_mindist;
    const double l = reference.o_overlap_minlen;
    SendDouble(handlers, kOverlapClose, flags, m);
    // The reference distance between the two kept.
    SendDouble(handlers, kOverlapMinDist, flags, m + (d - c));
    // The reference ratio kept.
    SendDouble(handlers, kOverlapMinLen, flags, m * l / c);
}

void LCvtParsDependencyChecker::ApplyRecombineRule(LCvtParHandlers& handlers, uint32_t flags) {
    const LCvtPars& reference = handlers.GetReference();
    const bool on = WorkingValueOf(m_recombineMaster).GetIntValue(kValueFieldCurrent) != 0;
    const double epsilon =
        WorkingValueOf(m_recombineEpsilonMaster).GetDoubleValue(kValueFieldCurrent);
    const double angle =
        WorkingValueOf(m_recombineMinAngleMaster).GetDoubleValue(kValueFieldCurrent);

    bool firstOn = on;
    double firstEpsilon = epsilon;
    bool secondOn = reference.o_recombine2;
    double secondEpsilon = reference.o_recombine2_epsilon;
    // A NaN compares false and leaves the second stage as the reference has it.
    if (epsilon >= kRecombineSecondStageEpsilon) {
        firstEpsilon = kRecombineFirstStageFineEpsilon;
        secondOn = on;
        secondEpsilon = epsilon;
    }
    SendBool(handlers, kRecombine, flags, firstOn);
    SendBool(handlers, kRecombine2, flags, secondOn);
    SendDouble(handlers, kRecombineEpsilon, flags, firstEpsilon);
    SendDouble(handlers, kRecombine2Epsilon, flags, secondEpsilon);
    SendDouble(handlers, kRecombineMinAngle, flags, angle);
    SendDouble(handlers, kRecombine2MinAngle, flags, angle);
}

void LCvtParsDependencyChecker::ApplyAnchorLengthRule(LCvtParHandlers& handlers, uint32_t flags) {
    const double length = WorkingValueOf(m_anchorLengthMaster).GetDoubleValue(kValueFieldCurrent);
    for (const int32_t row : kAnchorLengths) {
        SendDouble(handlers, row, flags, length);
    }
}

void LCvtParsDependencyChecker::ApplyAnchorRepeatRule(LCvtParHandlers& handlers, uint32_t flags) {
    const int32_t repeat = WorkingValueOf(m_anchorRepeatMaster).GetIntValue(kValueFieldCurrent);
    for (const int32_t row : kAnchorRepeats) {
        SendInt(handlers, row, flags, repeat);
    }
}

void LCvtParsDependencyChecker::ApplyStereoRule(LCvtParHandlers& handlers, uint32_t flags) {
    // Of the three modes that show one picture per eye at most one may be on; the anaglyph is no
    // part of this.
    struct Mode {
        int32_t row;
        bool wasOn;  // the live (committed) value
        bool isOn;   // the working value, the one this transaction makes
        bool result; // what the rule leaves
    };
    Mode modes[3] = {{kStereoZorlavan, false, false, false},
                     {kStereoLeftOnly, false, false, false},
                     {kStereoRightOnly, false, false, false}};
    for (Mode& mode : modes) {
        const LValueHandler& handler = handlers.GetHandler(mode.row);
        mode.wasOn = handler.GetLiveValue().GetIntValue(kValueFieldCurrent) != 0;
        mode.isOn = handler.GetWorkingValue().GetIntValue(kValueFieldCurrent) != 0;
        mode.result = mode.isOn;
    }
    Mode& zorlavan = modes[0];
    Mode& left = modes[1];
    Mode& right = modes[2];
    // Of modes switched on together, left-only wins over right-only, and right-only over the
    // time-multiplexed mode.
    if (left.isOn && !left.wasOn) {
        zorlavan.result = false;
        right.result = false;
    } else if (right.isOn && !right.wasOn) {
        zorlavan.result = false;
        left.result = false;
    } else if (zorlavan.isOn && !zorlavan.wasOn) {
        left.result = false;
        right.result = false;
    }
    for (const Mode& mode : modes) {
        if (mode.result != mode.isOn) {
            SendBool(handlers, mode.row, flags, mode.result);
        }
    }
}
