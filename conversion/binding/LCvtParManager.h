#pragma once

// The parameter manager: the two parameter sets the plug-in converts with, and the working
// record that mirrors the published conversion parameters.
//
//     set 0 "Real-time Parameters"   the viewport's interactive rendering and quick renders
//     set 1 "Render Parameters"      final renders
//
//     default sets [2]   fixed at construction (the record defaults with each set's changes)
//     user sets [2]      what the user made of each set
//     working record     the values now published in the 356 handlers
//     active-set index   0 or 1, published as the value "vorPane.CvtSet"
//
// The active set's values are the published ones; its default set is the reference the
// controls mark changes against and the dependency rules take their ratios from. Switching the
// index (SelectSet, or the selector of the parameters window sending to "vorPane.CvtSet") saves
// the published values into the old user set and publishes the new one, with the session fields
// (device, viewport switches, colour model, stereo 3-D, preserved depth, soft blanking) carried
// over, all inside the one change transaction of the index.
//
// Every committed change of a conversion parameter is read back into the working record and
// asks the host for a new rendering (RequestConversion), which re-renders the viewport and so
// converts. Requests are coalesced: a committed transaction asks once however many values it
// changed, a request while conversions are deferred (ConversionDeferCount) is remembered and
// merged with later ones until the deferral ends, and one while they are suppressed
// (ConversionSuppressCount) is dropped.
//
// The sets travel with the scene as one block (Save, Load; NeedsToSave tells whether there is
// anything to save):
//
//     version pair      counts 1, 1
//     active-set index  count, 0 or 1
//     working record    LCvtPars::Write with StoredGroups (2789 bytes at the defaults)
//     number of sets    count, 2
//     user set 0        LCvtPars::Write with StoredGroups
//     user set 1        LCvtPars::Write with StoredGroups
//     trailing count    0, read and ignored
//
// A block of version 0 has the index after the working record. Every record is read on top of
// the default set of its index into a scratch record, overridden by the environment
// (LCvtParOverrides, read once) and cleaned through the table; only when the whole block has
// been read does anything change, and then only the stored groups (StoredGroups) of the sets and
// of the working record: the device, the viewport switches, the diagnostics and the output
// files never come from a scene. Settings files (LoadSettingsFile, SaveSettingsFile) hold the
// stored groups of one record the same way.
//
// The controller device (o_zdv_addr_or_name) is a per-user setting: the string value
// "LaserDevice" of the registry key "vorPane max ZDV" below the program's store. The first
// registration reads it; ChooseDevice asks the user through the device selection dialog and
// stores the choice when the user asks to remember it. Since the LD2000 output has defaults of
// its own, a change between an LD2000 name and any other name merges the other kind's defaults
// into every set (ApplyDeviceKindDefaults).
//
// The plug-in keeps one manager, one of its ordered globals: right after the system lock and the
// conversion kicker, before the value handlers. Its construction publishes nothing and installs
// it as the process's one manager (GetCvtParManager), which ResumeDeferredConversion addresses.
// The plug-in's interactive display gives itself to it as the host's display when the library
// loads (SetDisplay); the plug-in's start-up gives it the host's main window (SetOwnerWindow) and
// the device dialog (SetDeviceSelector), and registers it (EnsureRegistered).
//
// Invariants:
// - The default sets change after construction only when the device kind changes
//   (ApplyDeviceKindDefaults); user set i holds what set i's values were when it was last left,
//   or what a scene brought, or its default set.
// - After a committed change transaction the working record equals the handlers' values (all
//   groups), and, once registered, the set handler's value equals the active-set index.
// - The active-set index is 0 or 1, and changes only when a change of "vorPane.CvtSet" commits
//   (or by ResetAllSets and Load, which set it before they publish it, so that publishing it
//   switches no set).
// - Once registered, the reference record of the handler set (and the handlers' reference
//   values) hold the active set's default set, also after a switch that rolled back.
// - Pending redraw and pending force are set only while a request is pending; a pending force
//   stays set until the request runs.
// - Used on the user-interface thread only; nothing is locked.

#include "conversion/binding/LCvtParOverrides.h"
#include "conversion/record/LCvtPars.h"
#include "platform/gdi/UiTypes.h"
#include "system/messages/LMsgReceiverMS.h"
#include "system/messages/LMsgRegistryRef.h"
#include "system/values/LValueHandlerBiRef.h"
#include "system/values/LValueHandlerT.h"
#include "system/values/LValueInt.h"
#include "system/values/LValueNotifyMsgDecoder.h"

#include <array>
#include <cstdint>

class LArchiveBase;
class LEnvironmentSourceInterface;
class LInteractiveDisplayInterface;
class LLaserDeviceSelectorInterface;

class LCvtParManager : public LMsgReceiverMS, public LValueNotifyMsgDecoder {
public:
    /// Number of parameter sets.
    static constexpr int32_t kSetCount = 2;
    /// The set of the viewport's interactive rendering and quick renders.
    static constexpr int32_t kRealTimeSet = 0;
    /// The set of final renders.
    static constexpr int32_t kRenderSet = 1;
    /// The path of the published active-set index.
    static constexpr const char* kSetPath = "vorPane.CvtSet";
    /// The registry key (below the program's store) and value of the stored device name.
    static constexpr const char* kDeviceKey = "vorPane max ZDV";
    static constexpr const char* kDeviceValue = "LaserDevice";
    /// The version pair of the scene block, and the oldest version Load reads.
    static constexpr int32_t kSceneVersion = 1;
    static constexpr int32_t kSceneOldestReader = 1;
    static constexpr int32_t kSceneOldestAccepted = 0;
    /// The titles of the message boxes of a failed settings file.
    static constexpr const char* kLoadSettingsTitle = "Load vorPane max Settings";
    static constexpr const char* kSaveSettingsTitle = "Save vorPane max Settings";

    /// Builds both default sets (the record defaults with the sets column of CvtParsTable.def),
    /// each user set as its default set and the working record as user set 0; set 0 active.
    /// Installs the manager when no other is installed. Publishes and registers nothing.
    LCvtParManager() noexcept;

    LCvtParManager(const LCvtParManager&) = delete;
    LCvtParManager& operator=(const LCvtParManager&) = delete;

    /// Uninstalls the manager when it is installed, then disconnects its references and leaves
    /// "vorPane.CvtSet".
    ~LCvtParManager() override;

    /// True while this manager is the one GetCvtParManager gives.
    [[nodiscard]] bool IsInstalled() const noexcept;

    /// The host's display that redraw requests go to; null detaches it. While none is attached
    /// a request is remembered as if deferred, and runs with the next RunPendingConversion.
    void SetDisplay(LInteractiveDisplayInterface* display) noexcept { m_display = display; }

    /// The window that owns the device dialog and the message boxes: the host's main window.
    /// Null (the default) shows them without an owner.
    void SetOwnerWindow(HWND window) noexcept { m_ownerWindow = window; }

    /// The device selection dialog ChooseDevice runs; null detaches it. While none is attached
    /// ChooseDevice cannot ask and fails as if the user had cancelled.
    void SetDeviceSelector(LLaserDeviceSelectorInterface* selector) noexcept {
        m_deviceSelector = selector;
    }
    /// The device selection dialog attached, or null.
    [[nodiscard]] LLaserDeviceSelectorInterface* GetDeviceSelector() const noexcept {
        return m_deviceSelector;
    }

    /// Where the environment overrides are read, borrowed; null (the default) is the process
    /// environment. Only the first scene load reads it (ApplyEnvironmentOverrides).
    void SetEnvironmentSource(LEnvironmentSourceInterface* source) noexcept {
        m_environment = source;
    }

    /// The first call registers the conversion parameter handlers (RegisterCvtParHandlers) and
    /// the set handler at "vorPane.CvtSet", connects the manager at "Converter",
    /// "Converter.max" and "vorPane.CvtSet", and then, with conversions suppressed, publishes
    /// the active-set index, makes the active default set the reference, publishes it, and
    /// publishes the working record with the stored device name (ReadDeviceName) and its kind's
    /// defaults (ApplyDeviceKindDefaults) (PublishRecord). Later calls return at once.
    void EnsureRegistered();

    /// True once EnsureRegistered has run.
    [[nodiscard]] bool IsRegistered() const noexcept { return m_registered; }

    /// Sends the active-set index to "vorPane.CvtSet" (flags 0x10400); the error is dropped.
    void PublishActiveSetIndex();

    /// Makes set `index` active and returns the previous active-set index. When `index` is the
    /// active one nothing is sent. Otherwise the index goes to "vorPane.CvtSet" (flags 0x10400),
    /// whose handler clamps it into 0 .. 1 silently; the switch itself runs in that change's
    /// transaction (OnValueChanging, OnValueCommitted). Registers first (EnsureRegistered).
    int32_t SelectSet(int32_t index);

    /// Copies both default sets over the user sets, makes set 0 active and publishes it with the
    /// device (and, unless `deviceOnly`, the viewport switches and o_display_zdv_color) carried
    /// over from the working record; then asks for a complete redraw. Conversions are deferred
    /// meanwhile, so the redraw runs once, at the end.
    void ResetAllSets(bool deviceOnly);

    /// Publishes default set `index` (0 or 1) as the current values of the active set, with the
    /// device and the viewport switches carried over; o_display_zdv_color takes the default
    /// set's value. The active-set index and the reference stay. Any other index does nothing.
    void LoadDefaultSet(int32_t index);

    /// Publishes `record` (all groups, flags 0x10400, cleaned through the table on the way) with
    /// conversions deferred; registers first.
    void PublishRecord(const LCvtPars& record);

    /// Copies session fields from the working record into `record`: o_zdv_addr_or_name; unless
    /// `deviceOnly`, also the twelve viewport switches, o_display_zdv_color unless
    /// `keepZdvColor`, and with `extended` the 35 extended session fields (auto maximize, colour
    /// model, stereo 3-D, preserved depth, soft blanking). Which parameter is which the session
    /// column of CvtParsTable.def says.
    void CopySessionFields(LCvtPars& record, bool extended, bool keepZdvColor,
                           bool deviceOnly) const noexcept;

    /// Asks the host for a new rendering: dropped while ConversionSuppressCount is above 0;
    /// remembered while ConversionDeferCount is above 0 or no display is attached (a request
    /// with `redraw` sets pending redraw, and pending force when `force` is set, which later
    /// requests do not clear); otherwise clears what was pending and calls the display's
    /// SetInteractiveDisplay(redraw, the working record's o_max_interactive_rendering, force).
    void RequestConversion(bool redraw, bool force);

    /// Issues the remembered request (RequestConversion with the pending redraw and force), if
    /// any.
    void RunPendingConversion();

    /// True when the scene has anything to save: set 1 is active, or the working record differs
    /// from default set 0, or a user set from its default set (all groups, the device name
    /// included).
    [[nodiscard]] bool NeedsToSave() const noexcept;

    /// Writes the scene block (see the class comment) into `archive`. Errors go to the
    /// archive's error record, which the caller checks.
    void Save(LArchiveBase& archive) const noexcept;

    /// Reads a scene block at the archive's position and publishes it: the index, the user
    /// sets and the working record (stored groups only; the device and the other session fields
    /// stay), each overridden by the environment, then the index's default set as the reference
    /// and a redraw. A block the archive cannot read completely (a rejected version, truncated
    /// or malformed data anywhere, the trailing count included) changes nothing and publishes
    /// nothing; the reason is in the archive's error record. Registers first (EnsureRegistered).
    void Load(LArchiveBase& archive);

    /// Applies the environment overrides (read on the first call, LCvtParOverrides) to a record
    /// just loaded for set `index`: the reset mode replaces it by a default set (and may change
    /// `index`: mode RealTimeDefaults to 0, mode RenderDefaults to 1 when `applyIndex` is set),
    /// then the single parameters are set.
    void ApplyEnvironmentOverrides(LCvtPars& record, int32_t& index, bool applyIndex);

    /// The override state (read by the first ApplyEnvironmentOverrides).
    [[nodiscard]] const LCvtParOverrides& GetOverrides() const noexcept { return m_overrides; }

    /// Sets `record`'s o_zdv_addr_or_name to the stored device name when the registry value can
    /// be read; otherwise the field stays. Registry errors are not reported.
    void ReadDeviceName(LCvtPars& record) const noexcept;

    /// When `record` names another device kind (LD2000 or not) than the working record, merges
    /// the defaults of the new kind into both default sets, makes the active default set the
    /// reference, and merges them into both user sets and `record`: every field still at the old
    /// kind's record default takes the new kind's. Conversions are deferred meanwhile. The
    /// working record follows when the caller publishes `record`.
    void ApplyDeviceKindDefaults(LCvtPars& record);

    /// Makes sure a device is chosen. With a device named and `force` clear, returns true at
    /// once. Otherwise runs the device dialog over the owner window with the current name and
    /// the remember flag (on when no name is stored or the stored one equals the current name
    /// without regard to case). On cancel (or without a dialog) returns false and changes
    /// nothing. On confirm stores the chosen name when remember is on, applies its kind's
    /// defaults and publishes it; returns whether a device is named then.
    bool ChooseDevice(bool force);

    /// Loads the settings file `path` into the published values: the file's stored groups (the
    /// record defaults where it lacks a field) replace the working record's; the device, the
    /// viewport switches, o_display_zdv_color and the unstored groups stay, as do the index and
    /// the reference. On an error shows it in a box titled "Load vorPane max Settings" over
    /// `owner` (the window the user chose the file in; null: the owner window), naming the file,
    /// changes nothing and returns false. Registers first.
    bool LoadSettingsFile(const char* path, HWND owner = nullptr);

    /// Saves the stored groups of the working record as the settings file `path` (missing
    /// folders created, an earlier file replaced only by a complete new one). On an error shows
    /// it in a box titled "Save vorPane max Settings" over `owner` (as LoadSettingsFile), naming
    /// the file, and returns false.
    bool SaveSettingsFile(const char* path, HWND owner = nullptr);

    /// Hands the message to the notify decoder.
    bool Receive(LMsg& message) override { return LValueNotifyMsgDecoder::Receive(message); }

    /// A change is under way (kind 0). When it is a change of "vorPane.CvtSet" at its final step
    /// (or one not acting on the final step only) to the set other than the active one: the
    /// working record goes into the active user set, the new set's default set becomes the
    /// reference, and the new user set is published with the session fields carried over. All
    /// of it joins the running transaction.
    void OnValueChanging(const LValueNotifyMsg& message);

    /// A change was committed (kind 2); intermediate steps of interactive changes are ignored.
    /// Through "vorPane.CvtSet": the set handler's value 0 or 1 becomes the active-set index.
    /// Through "Converter": the working record is read from the handlers and a redraw requested.
    /// Through "Converter.max": the working record is read; the redraw is left to the
    /// notification through "Converter", which every such transaction also sends.
    void OnValueCommitted(const LValueNotifyMsg& message);

    /// A change was rolled back (kind 1). Through "vorPane.CvtSet": the handlers' reference
    /// values went back with it, but the reference record, which a switch writes at once, may
    /// hold another set's defaults; the active default set is made the reference again then.
    void OnValueRolledBack(const LValueNotifyMsg& message);

    void OnChanging(LValueNotifyMsg& message) override { OnValueChanging(message); }
    void OnRolledBack(LValueNotifyMsg& message) override { OnValueRolledBack(message); }
    void OnCommitted(LValueNotifyMsg& message) override { OnValueCommitted(message); }

    /// The values now published.
    [[nodiscard]] const LCvtPars& GetWorkingRecord() const noexcept { return m_working; }

    /// The active set, 0 or 1.
    [[nodiscard]] int32_t GetActiveSetIndex() const noexcept { return m_activeSet; }

    /// User set and default set `index`; `index` must be 0 or 1.
    [[nodiscard]] const LCvtPars& GetUserSet(int32_t index) const noexcept;
    [[nodiscard]] const LCvtPars& GetDefaultSet(int32_t index) const noexcept;

    /// The remembered request: whether one is pending, and its redraw and force.
    [[nodiscard]] bool IsRequestPending() const noexcept { return m_requestPending; }
    [[nodiscard]] bool IsPendingRedraw() const noexcept { return m_pendingRedraw; }
    [[nodiscard]] bool IsPendingForce() const noexcept { return m_pendingForce; }

private:
    // Shows the file `path` (as the user reads it) and `error`'s text under it in a message box
    // with one OK button titled `title`, over `owner`, or the owner window for null.
    void ShowError(const CError& error, const char* title, const char* path,
                   HWND owner) const noexcept;

    bool m_registered = false;
    bool m_requestPending = false;
    bool m_pendingRedraw = false;
    bool m_pendingForce = false;
    // The value "vorPane.CvtSet": 0 .. 1, step 0.1, reference marking off, enabled.
    LValueHandlerT<LValueInt> m_setHandler;
    // Deliver the notifications of every conversion parameter, of the o_max_... parameters, and
    // of the set handler (to which the last one also sends).
    LMsgRegistryFromRef m_converterRef;
    LMsgRegistryFromRef m_maxRef;
    LValueHandlerBiRef m_setRef;
    LCvtPars m_working;
    std::array<LCvtPars, kSetCount> m_userSets;
    int32_t m_activeSet = kRealTimeSet;
    std::array<LCvtPars, kSetCount> m_defaultSets;
    // Borrowed from the plug-in's interactive display, which detaches itself before it goes
    // (SetDisplay).
    LInteractiveDisplayInterface* m_display = nullptr;
    // The host's main window (SetOwnerWindow), the device dialog (SetDeviceSelector, borrowed)
    // and the environment the overrides are read from (SetEnvironmentSource, borrowed; null:
    // the process environment).
    HWND m_ownerWindow = nullptr;
    LLaserDeviceSelectorInterface* m_deviceSelector = nullptr;
    LEnvironmentSourceInterface* m_environment = nullptr;
    // The environment's overrides, read by the first scene load. The program has one manager, so
    // they are read once per process.
    LCvtParOverrides m_overrides;
};

/// The installed manager, or null when none is.
[[nodiscard]] LCvtParManager* GetCvtParManager() noexcept;
