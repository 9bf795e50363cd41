#pragma once

// The parameter manager as the fuzz targets of its outside inputs (scene blocks, settings files)
// meet it: the plug-in's conversion globals built once in their documented order, with an empty
// registry store in memory, no environment overrides and message boxes that answer OK silently;
// a listener that counts every notification of a conversion parameter or of the active-set
// index; a snapshot of everything the manager keeps; and the checks every input must pass.

#include "conversion/binding/ConversionCounters.h"
#include "conversion/binding/LCvtParHandlers.h"
#include "conversion/binding/LCvtParManager.h"
#include "conversion/binding/LCvtParsDependencyChecker.h"
#include "conversion/binding/LCvtParsTransfer.h"
#include "conversion/binding/LEnvironmentSourceInterface.h"
#include "conversion/record/LCvtPars.h"
#include "platform/controls/MessageBox.h"
#include "platform/win/RegistryBackend.h"
#include "system/messages/LMsgReceiverMS.h"
#include "system/messages/LMsgRegistryRef.h"
#include "system/values/LValueNotifyMsgDecoder.h"
#include "tests/conversion/record/CvtParsCompare.h"
#include "tests/fuzz/ArchiveScript.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace fuzz {

class NoEnvironment final : public LEnvironmentSourceInterface {
public:
    bool GetVariable(const char*, XAString<char>&) override { return false; }
};

class SilentBoxes final : public MessageBoxResponder {
public:
    int Answer(const char*, const char*, UINT) override {
        ++shown;
        return IDOK;
    }
    int shown = 0;
};

// Counts the notifications it hears.
class NotificationCounter final : public LMsgReceiverMS, public LValueNotifyMsgDecoder {
public:
    ~NotificationCounter() override { LMsgReceiverMS::DisconnectAll(); }
    bool Receive(LMsg& message) override { return LValueNotifyMsgDecoder::Receive(message); }
    void OnChanging(LValueNotifyMsg&) override { ++heard; }
    void OnRolledBack(LValueNotifyMsg&) override { ++heard; }
    void OnCommitted(LValueNotifyMsg&) override { ++heard; }
    int heard = 0;
};

struct ManagerHarness {
    ManagerHarness() {
        ConversionSuppressCount = 0;
        ConversionDeferCount = 0;
        static_cast<void>(SetRegistryBackend(MakeMemoryRegistryBackend()));
        static_cast<void>(SetMessageBoxResponder(&boxes));
        manager.SetEnvironmentSource(&environment);
        manager.EnsureRegistered();
        Check(converterRef.Connect(&counter, "Converter", nullptr));
        Check(setRef.Connect(&counter, LCvtParManager::kSetPath, nullptr));
    }

    // The conversion globals in the plug-in's order.
    LCvtParManager manager;
    LCvtPars reference;
    LCvtParsDependencyChecker checker;
    LCvtParHandlers handlers{reference, &checker};

    NoEnvironment environment;
    SilentBoxes boxes;
    NotificationCounter counter;
    LMsgRegistryFromRef converterRef;
    LMsgRegistryFromRef setRef;
};

/// The one harness of the process, built on first use.
inline ManagerHarness& GetManagerHarness() {
    static ManagerHarness harness;
    return harness;
}

/// Which rows a comparison covers.
enum class Rows { All, Unstored };

inline bool SameRecord(const LCvtPars& a, const LCvtPars& b, Rows rows) {
    for (std::size_t i = 0; i < CvtParsTable.size(); ++i) {
        const bool stored = IsCvtParSelected(CvtParsTable[i].group, LCvtPars::StoredGroups);
        if ((rows == Rows::All || !stored) && !SameValue(a, b, i)) {
            return false;
        }
    }
    return true;
}

/// Every value finite and inside the range its published value accepts.
inline bool IsClean(const LCvtPars& pars) {
    LCvtPars copy(pars);
    return copy.CleanToTable(LCvtPars::AllGroups) == 0;
}

/// Everything the manager keeps, and what the handlers publish.
struct ManagerSnapshot {
    explicit ManagerSnapshot(ManagerHarness& h)
        : index(h.manager.GetActiveSetIndex()),
          working(h.manager.GetWorkingRecord()), userSets{h.manager.GetUserSet(0),
                                                          h.manager.GetUserSet(1)},
          defaultSets{h.manager.GetDefaultSet(0), h.manager.GetDefaultSet(1)},
          reference(h.reference), heard(h.counter.heard) {
        Check(LCvtParsTransfer::ReadFromHandlers(published, LCvtPars::AllGroups));
    }

    int32_t index;
    LCvtPars working;
    std::array<LCvtPars, 2> userSets;
    std::array<LCvtPars, 2> defaultSets;
    LCvtPars reference;
    LCvtPars published;
    int heard;
};

/// The checks after an input: a rejected one changed nothing and published nothing; an accepted
/// one left the unstored parameters (device, viewport switches, output paths) of the working
/// record and the user sets as they were and kept only clean values. `keepsIndex`: the input
/// cannot change the active set (a settings file).
inline void CheckAfter(ManagerHarness& h, const ManagerSnapshot& before, bool accepted,
                       bool keepsIndex) {
    const ManagerSnapshot after(h);
    for (std::size_t i = 0; i < 2; ++i) {
        Check(SameRecord(after.defaultSets[i], before.defaultSets[i], Rows::All));
    }
    if (!accepted) {
        Check(after.heard == before.heard);
        Check(after.index == before.index);
        Check(SameRecord(after.working, before.working, Rows::All));
        Check(SameRecord(after.published, before.published, Rows::All));
        Check(SameRecord(after.reference, before.reference, Rows::All));
        for (std::size_t i = 0; i < 2; ++i) {
            Check(SameRecord(after.userSets[i], before.userSets[i], Rows::All));
        }
        return;
    }
    Check(after.index == 0 || after.index == 1);
    Check(!keepsIndex || after.index == before.index);
    Check(SameRecord(after.working, before.working, Rows::Unstored));
    Check(SameRecord(after.published, after.working, Rows::All));
    Check(SameRecord(after.reference, after.defaultSets[static_cast<std::size_t>(after.index)],
                     Rows::All));
    Check(IsClean(after.working));
    Check(after.working.o_display_zdv_color == before.working.o_display_zdv_color);
    for (std::size_t i = 0; i < 2; ++i) {
        Check(SameRecord(after.userSets[i], before.userSets[i], Rows::Unstored));
        Check(IsClean(after.userSets[i]));
    }
}

} // namespace fuzz
