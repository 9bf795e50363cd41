#pragma once

// Parameter blocks: the named, typed and animatable parameters of a plug-in's object, described
// once per class by a table (ParamBlockDesc2) and held per object in a block (IParamBlock2).
//
// A description is a table of rows, one per parameter, written with designated initialisers:
//
//     ParamBlockDesc2 desc(0, "params", 0, &classDesc, P_AUTO_CONSTRUCT, 0,
//         {{.map = 0, .dialog = 101, .title = 1018}},
//         {{.id = 0, .internalName = "Width", .type = TYPE_FLOAT, .flags = P_ANIMATABLE,
//           .defaultValue = ParamValue::Float(1.0f), .range = ParamRange{0.0, 10.0}}});
//
// A description with an owner class registers itself with that class (ClassDesc2), which makes
// the blocks of new objects (MakeAutoParamBlocks) and opens their rollouts.
//
// Values over time: a parameter without keys has one value for all time. Setting a value while
// the host animates (Animating) sets a key at t on an animatable parameter; the first key at a
// time other than 0 also keeps the old value as a key at 0. A parameter that has keys takes
// every change as a key at t, in animate mode or not, so no key is ever lost. Between keys
// floats and points are interpolated linearly and integers linearly and rounded to the nearest;
// truth values hold the earlier key; outside the keys the nearest key holds. GetValue narrows
// the caller's validity interval to the time around t in which the value stays the same.
//
// SetValue stores the value, tells the host that the scene changed (NotifyHostEdit), then calls
// the parameter's accessor, which may set further values (re-entering SetValue).

#include "platform/host/Color.h"
#include "platform/host/Point.h"
#include "platform/host/Reference.h"

#include <initializer_list>
#include <vector>

#pragma GCC visibility push(default)

class ClassDesc2;
class IParamBlock2;
class ParamMap2UserDlgProc;

using ParamID = short;
using BlockID = short;
using MapID = short;
using StringResID = int;

/// The types of parameters.
enum ParamType2 {
    TYPE_FLOAT = 0,
    TYPE_INT = 1,
    TYPE_RGBA = 2, ///< a colour, kept as a Point3 (red, green, blue)
    TYPE_POINT3 = 3,
    TYPE_BOOL = 4, ///< an integer, 0 or not
};

// Flags of a parameter.
inline constexpr int P_ANIMATABLE = 0x0001;
inline constexpr int P_RESET_DEFAULT = 0x0020;

// Flags of a block description.
inline constexpr USHORT P_AUTO_CONSTRUCT = 0x0002; ///< MakeAutoParamBlocks makes the block
inline constexpr USHORT P_AUTO_UI = 0x0004;        ///< BeginEditParams opens its rollouts
inline constexpr USHORT P_MULTIMAP = 0x0020;       ///< several rollouts

// Flags of a rollout.
inline constexpr int APPENDROLL_CLOSED = 0x0001; ///< the rollout starts closed

// Controls of a parameter's user interface.
enum ParamControl {
    CONTROL_NONE = 0,
    CONTROL_CHECKBOX = 1,
    CONTROL_SPINNER = 2,
    CONTROL_RADIO = 3,
    CONTROL_COLORSWATCH = 4,
    CONTROL_LISTBOX = 5,
    CONTROL_COMBOBOX = 6, ///< items: the combo box; values: the string ids of its entries
};

/// A value of a parameter of any type.
struct ParamValue {
    int i = 0;
    float f = 0.0f;
    Point3 p{};

    static constexpr ParamValue Int(int v) { return ParamValue{v, 0.0f, Point3()}; }
    static constexpr ParamValue Float(float v) { return ParamValue{0, v, Point3()}; }
    static constexpr ParamValue Point(Point3 v) { return ParamValue{0, 0.0f, v}; }
};

/// The range the user interface keeps a number in (the block itself stores any value).
struct ParamRange {
    double low;
    double high;
};

/// The control of a parameter on one rollout: the kind, the ids of its dialog items (an edit
/// and a spinner, a check box, the radio buttons, ...), and the values of radio buttons (the
/// string ids of a combo box's entries).
struct ParamUI {
    ParamControl control = CONTROL_NONE;
    MapID map = 0;
    std::vector<int> items{};
    std::vector<int> values{};
};

/// A value handed to an accessor.
union PB2Value {
    int i;
    float f;
    Point3* p;
};

/// Code that watches a parameter: the block calls Set after the parameter changed.
class PBAccessor {
public:
    virtual ~PBAccessor() = default;
    /// `v` holds the new value (i for integers and truth values, f for floats, p for points).
    virtual void Set(PB2Value& v, ReferenceMaker* owner, ParamID id, int tabIndex, TimeValue t);
};

/// One row of a description: a parameter.
struct ParamDef {
    ParamID id = 0;
    const char* internalName = "";
    ParamType2 type = TYPE_INT;
    int flags = 0;
    StringResID localName = 0;
    ParamValue defaultValue{};
    bool hasRange = false;
    ParamRange range{0.0, 0.0};
    ParamUI ui{};
    PBAccessor* accessor = nullptr;
};

/// One rollout of a description.
struct ParamRollout {
    MapID map = 0;
    int dialog = 0;
    StringResID title = 0;
    int flags = 0;
    ParamMap2UserDlgProc* proc = nullptr;
};

/// The description of a block: its id, names, owner class, flags, the reference number the
/// owner holds the block at, its rollouts and its parameters in declaration order.
class ParamBlockDesc2 {
public:
    /// Registers with `owner` when given. Ids must be distinct (an assertion checks it).
    ParamBlockDesc2(BlockID id, const char* internalName, StringResID localName, ClassDesc2* owner,
                    USHORT flags, int refNo, std::initializer_list<ParamRollout> rollouts,
                    std::initializer_list<ParamDef> params);

    BlockID ID() const { return id; }
    const char* InternalName() const { return internalName; }
    StringResID LocalName() const { return localName; }
    ClassDesc2* Owner() const { return owner; }
    USHORT Flags() const { return flags; }
    int RefNo() const { return refNo; }
    int Count() const { return static_cast<int>(params.size()); }
    /// Row i (declaration order), or null.
    const ParamDef* GetParamDef(int i) const;
    /// The row whose internal name is `name` (without regard to case), or null.
    const ParamDef* GetParamDefByName(const char* name) const;
    /// The index of `id` in declaration order, or -1.
    int IDtoIndex(ParamID id) const;
    int NumRollouts() const { return static_cast<int>(rollouts.size()); }
    const ParamRollout& GetRollout(int i) const { return rollouts[static_cast<size_t>(i)]; }

private:
    BlockID id;
    const char* internalName;
    StringResID localName;
    ClassDesc2* owner;
    USHORT flags;
    int refNo;
    std::vector<ParamRollout> rollouts;
    std::vector<ParamDef> params;
};

/// The parameters of one object.
class IParamBlock2 : public ReferenceTarget {
public:
    /// A block of `desc` with every default, owned by `owner` (who is told by RefAdded when a
    /// maker takes the block as a reference and it has no owner yet).
    IParamBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner);

    Class_ID ClassID() override { return Class_ID(0x56500010, 0); }
    BlockID ID() const { return desc->ID(); }
    ParamBlockDesc2* GetDesc() const { return desc; }
    ReferenceMaker* GetOwner() const { return owner; }
    ParamID IndextoID(int i) const;
    int IDtoIndex(ParamID id) const { return desc->IDtoIndex(id); }

    /// The value of parameter `id` at t, narrowing `valid` (see above). FALSE, with `v` and
    /// `valid` unchanged, for an unknown id, a table index other than 0, or a parameter of
    /// another type: integers read TYPE_INT and TYPE_BOOL, floats TYPE_FLOAT, points and colours
    /// TYPE_POINT3 and TYPE_RGBA.
    BOOL GetValue(ParamID id, TimeValue t, int& v, Interval& valid, int tabIndex = 0);
    BOOL GetValue(ParamID id, TimeValue t, float& v, Interval& valid, int tabIndex = 0);
    BOOL GetValue(ParamID id, TimeValue t, Point3& v, Interval& valid, int tabIndex = 0);
    BOOL GetValue(ParamID id, TimeValue t, Color& v, Interval& valid, int tabIndex = 0);
    /// Sets parameter `id` at t (see above); FALSE, changing nothing, in the cases of GetValue.
    BOOL SetValue(ParamID id, TimeValue t, int v, int tabIndex = 0);
    BOOL SetValue(ParamID id, TimeValue t, float v, int tabIndex = 0);
    BOOL SetValue(ParamID id, TimeValue t, const Point3& v, int tabIndex = 0);
    BOOL SetValue(ParamID id, TimeValue t, const Color& v, int tabIndex = 0);
    /// The value at t, or 0 (the zero point) when GetValue fails.
    int GetInt(ParamID id, TimeValue t = 0);
    float GetFloat(ParamID id, TimeValue t = 0);
    Point3 GetPoint3(ParamID id, TimeValue t = 0);

    /// Host: the keys of parameter `id` (0 for an unknown id).
    int NumKeys(ParamID id) const;
    /// Puts every parameter flagged P_RESET_DEFAULT back to its default, without keys.
    void ResetAll();

    /// A new block of the same description with the same values and keys, no owner yet.
    ReferenceTarget* Clone(RemapDir& remap) override;
    void RefAdded(ReferenceMaker* maker) override;

private:
    struct Key {
        TimeValue t;
        ParamValue value;
    };
    struct Track {
        ParamValue constant;
        std::vector<Key> keys;
    };

    /// The track of `id` when its type is one of `first`/`second`, else null.
    Track* Find(ParamID id, int tabIndex, ParamType2 first, ParamType2 second,
                const ParamDef** def = nullptr);
    ParamValue Evaluate(const Track& track, ParamType2 type, TimeValue t, Interval& valid) const;
    BOOL Store(ParamID id, TimeValue t, const ParamValue& value, int tabIndex, ParamType2 first,
               ParamType2 second);

    ParamBlockDesc2* desc;
    ReferenceMaker* owner;
    std::vector<Track> tracks; ///< in the description's order
};

/// A new block of `desc` for `owner` (allocated on the host's heap); null when memory runs out.
IParamBlock2* CreateParameterBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner);

#pragma GCC visibility pop
