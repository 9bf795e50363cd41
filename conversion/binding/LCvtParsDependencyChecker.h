#pragma once

// The dependency rules between conversion parameters: masters that drive detailed parameters,
// and the stereo 3-D modes that exclude each other.
//
//     listens to (reference)                    rule        sends to
//     Converter.overlap.master                  overlap     o_overlap_close, o_overlap_mindist,
//                                                           o_overlap_minlen
//     Converter.recombine.master,               recombine   o_recombine, o_recombine2,
//     Converter.recombine.epsilon.master,                   o_recombine_epsilon,
//     Converter.recombine.minangle.master                   o_recombine2_epsilon,
//                                                           o_recombine_minangle,
//                                                           o_recombine2_minangle
//     Converter.anchor.minlen.master            anchors     o_anchor_a0_minlen .. a3_minlen
//     Converter.anchor.scsim.master.rep         repeats     o_anchor_s0_r, o_anchor_s1_r
//     Converter.max.3d (the node)               stereo      o_max_3d_zorlavan, o_max_3d_left_only,
//                                                           o_max_3d_right_only
//
// A rule runs while a change made by the user (flag 0x8) is under way, when its master's
// changing notification arrives, and sends the derived values straight to the dependent
// parameters' handlers with the change's flags less 0x8. The sends join the user's transaction,
// so master and dependants commit or roll back together; changes the program makes (0x10400:
// scenes, settings files, default sets) run no rule and keep the dependants as they come.
//
// The plug-in keeps one checker, one of its ordered globals: after the global reference record
// and before the handler set, which it is given as the set's registration listener. Init
// connects it once the handlers are published.
//
// Invariants:
// - Connected only after Init; the references then stay connected until the checker goes (its
//   destructor disconnects them).
// - The checker keeps no state between notifications: every rule reads the values it needs
//   when it runs (the master's working value, the reference record of the installed handler
//   set).
// - Used on the user-interface thread only; nothing is locked.

#include "conversion/binding/LCvtParHandlers.h"
#include "system/messages/LMsgReceiverMS.h"
#include "system/messages/LMsgRegistryRef.h"
#include "system/values/LValueHandlerFromRef.h"
#include "system/values/LValueNotifyMsgDecoder.h"

#include <cstdint>

class LCvtParsDependencyChecker : public LMsgReceiverMS,
                                  public LValueNotifyMsgDecoder,
                                  public LCvtParRegistrationInterface {
public:
    /// The seven references unresolved, not connected.
    LCvtParsDependencyChecker() noexcept = default;

    /// Disconnects from every reference while the checker is still whole.
    ~LCvtParsDependencyChecker() override;

    /// Hands the message to the notify decoder.
    bool Receive(LMsg& message) override { return LValueNotifyMsgDecoder::Receive(message); }

    /// Once: connects the six master references (Converter.overlap.master,
    /// Converter.recombine.master, Converter.recombine.epsilon.master,
    /// Converter.recombine.minangle.master, Converter.anchor.minlen.master,
    /// Converter.anchor.scsim.master.rep) and the stereo 3-D reference (the node
    /// Converter.max.3d), each below the registry root with the checker as receiver. Later calls
    /// return at once. A path that cannot be connected leaves that rule silent.
    void Init();

    /// True once Init has run.
    [[nodiscard]] bool IsConnected() const noexcept { return m_connected; }

    /// The registration of the handler set calls Init here.
    void OnCvtParHandlersPublished() override { Init(); }

    /// The changing notification (kind 0): without the user flag 0x8 nothing happens; otherwise
    /// the rule of the reference that delivered the message runs and sends with the message's
    /// flags less 0x8. A message from no reference of the checker, or while no handler set is
    /// installed, is ignored. The sends' errors are dropped; a value outside a dependant's range
    /// is clamped by its handler.
    void OnValueChanging(const LValueNotifyMsg& message);

    void OnChanging(LValueNotifyMsg& message) override { OnValueChanging(message); }

private:
    // The rules; `flags` is what every send carries.
    void ApplyOverlapRule(LCvtParHandlers& handlers, uint32_t flags);
    void ApplyRecombineRule(LCvtParHandlers& handlers, uint32_t flags);
    void ApplyAnchorLengthRule(LCvtParHandlers& handlers, uint32_t flags);
    void ApplyAnchorRepeatRule(LCvtParHandlers& handlers, uint32_t flags);
    static void ApplyStereoRule(LCvtParHandlers& handlers, uint32_t flags);

    bool m_connected = false;
    LValueHandlerFromRef m_overlapMaster;
    LValueHandlerFromRef m_recombineMaster;
    LValueHandlerFromRef m_recombineEpsilonMaster;
    LValueHandlerFromRef m_recombineMinAngleMaster;
    LValueHandlerFromRef m_anchorLengthMaster;
    LValueHandlerFromRef m_anchorRepeatMaster;
    // The node above the stereo 3-D parameters: it hears one changing notification per
    // transaction that touches any of them.
    LMsgRegistryFromRef m_stereo;
};
