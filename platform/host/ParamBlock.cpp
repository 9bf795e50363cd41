/*
 * Stores the parameters of one object as tracks, each a constant plus an optional list of keys,
 * and reads or writes them by id, type and time. The tracks run parallel to the rows of the
 * description, so a row's index is also its track's index. The typed GetValue overloads pass
 * through Find and Evaluate, the typed SetValue overloads through Find inside Store. Evaluate
 * relies on Store keeping keys sorted with one key per time. A successful Store ends by telling
 * the host and then the parameter's accessor.
 */
#include "platform/host/ParamBlock.h"

#include "platform/host/ClassDesc.h"
#include "platform/host/Interface.h"
#include "platform/host/Node.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cmath>
#include <limits>

namespace {

// Compares without regard to case. A null name matches nothing, not even another null.
bool SameName(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) {
        return false;
    }
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        // The casts matter because tolower is undefined for negative char values.
        if (std::tolower(static_cast<unsigned char>(*a)) !=
            std::tolower(static_cast<unsigned char>(*b))) {
            return false;
        }
    }
    // At least one string has ended here, so they are equal only if both have: "Width" matches
    // "width" but not "Widths".
    return *a == *b;
}

// Rounds halves upward, so 2.5 gives 3 and -2.5 gives -2. Values outside the int range are clamped
// first, as casting them would be undefined.
int RoundToInt(double value) {
    const double rounded = std::floor(value + 0.5);
    // Written as a negated comparison so that NaN also lands here.
    if (!(rounded >= std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    if (rounded > std::numeric_limits<int>::max()) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(rounded);
}

bool SameValue(const ParamValue& a, const ParamValue& b) {
    return a.i == b.i && a.f == b.f && a.p == b.p;
}

ParamValue BlendValue(const ParamValue& a, const ParamValue& b, ParamType2 type, double f) {
    ParamValue result = a;
    switch (type) {
    case TYPE_FLOAT:
        result.f = static_cast<float>(a.f + (b.f - a.f) * f);
        break;
    case TYPE_INT:
        // Working in double keeps the difference of two distant integers from overflowing. From 10
        // to 20 at f = 0.25 the result is 12.5, which rounds to 13.
        result.i = RoundToInt(a.i + (static_cast<double>(b.i) - a.i) * f);
        break;
    case TYPE_RGBA:
    case TYPE_POINT3:
        result.p = a.p + (b.p - a.p) * static_cast<float>(f);
        break;
    case TYPE_BOOL:
        break;
    }
    return result;
}

} // namespace

void PBAccessor::Set(PB2Value&, ReferenceMaker*, ParamID, int, TimeValue) {}

ParamBlockDesc2::ParamBlockDesc2(BlockID blockId, const char* name, StringResID local,
                                 ClassDesc2* ownerClass, USHORT blockFlags, int reference,
                                 std::initializer_list<ParamRollout> maps,
                                 std::initializer_list<ParamDef> rows)
    : id(blockId), internalName(name ? name : ""), localName(local), owner(ownerClass),
      flags(blockFlags), refNo(reference), rollouts(maps), params(rows) {
    // Compares each pair of rows once. IDtoIndex returns the first match, so a second row with the
    // same id could not be reached.
    for (size_t i = 0; i < params.size(); ++i) {
        for (size_t j = i + 1; j < params.size(); ++j) {
            assert(params[i].id != params[j].id && "two parameters of one block share an id");
        }
    }
    // Comes last, so the owner class is handed a description whose rows are already in place.
    if (owner) {
        owner->AddParamBlockDesc(this);
    }
}

const ParamDef* ParamBlockDesc2::GetParamDef(int i) const {
    return i >= 0 && i < Count() ? &params[static_cast<size_t>(i)] : nullptr;
}

const ParamDef* ParamBlockDesc2::GetParamDefByName(const char* name) const {
    for (const ParamDef& def : params) {
        if (SameName(def.internalName, name)) {
            return &def;
        }
    }
    return nullptr;
}

int ParamBlockDesc2::IDtoIndex(ParamID paramId) const {
    for (size_t i = 0; i < params.size(); ++i) {
        if (params[i].id == paramId) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

IParamBlock2::IParamBlock2(ParamBlockDesc2* description, ReferenceMaker* maker)
    : desc(description), owner(maker) {
    // One track per row, in row order; Find and NumKeys index the tracks with what IDtoIndex
    // returns.
    tracks.resize(static_cast<size_t>(desc->Count()));
    for (int i = 0; i < desc->Count(); ++i) {
        tracks[static_cast<size_t>(i)].constant = desc->GetParamDef(i)->defaultValue;
    }
}

ParamID IParamBlock2::IndextoID(int i) const {
    const ParamDef* def = desc->GetParamDef(i);
    return def ? def->id : static_cast<ParamID>(-1);
}

IParamBlock2::Track* IParamBlock2::Find(ParamID paramId, int tabIndex, ParamType2 first,
                                        ParamType2 second, const ParamDef** found) {
    const int i = desc->IDtoIndex(paramId);
    // A parameter holds a single value, so 0 is the one table index accepted.
    if (i < 0 || tabIndex != 0) {
        return nullptr;
    }
    const ParamDef* def = desc->GetParamDef(i);
    // Refusing other types keeps callers from reading or writing a ParamValue field that the
    // parameter does not use.
    if (def->type != first && def->type != second) {
        return nullptr;
    }
    if (found) {
        *found = def;
    }
    return &tracks[static_cast<size_t>(i)];
}

ParamValue IParamBlock2::Evaluate(const Track& track, ParamType2 type, TimeValue t,
                                  Interval& valid) const {
    const auto& keys = track.keys;
    // Without keys the value holds for all time, so the caller's interval is left as it is.
    if (keys.empty()) {
        return track.constant;
    }
    // Before the first key and after the last one the value is constant, so validity reaches to
    // infinity on that side. These two returns also guarantee that the search below finds a key on
    // both sides of t.
    if (t <= keys.front().t) {
        valid &= Interval(TIME_NegInfinity, keys.front().t);
        return keys.front().value;
    }
    if (t >= keys.back().t) {
        valid &= Interval(keys.back().t, TIME_PosInfinity);
        return keys.back().value;
    }
    // Finds the first key later than t. With keys at 0, 100 and 200 and t = 100, b is the key at
    // 200 and a the one at 100.
    const auto after = std::upper_bound(
        keys.begin(), keys.end(), t, [](TimeValue time, const Key& key) { return time < key.t; });
    const Key& a = *(after - 1);
    const Key& b = *after;
    // Equal neighbours give a flat stretch, valid from key to key including both ends.
    if (SameValue(a.value, b.value)) {
        valid &= Interval(a.t, b.t);
        return a.value;
    }
    if (type == TYPE_BOOL) {
        // A truth value switches exactly at b.t, so the earlier value is valid up to one tick
        // before.
        valid &= Interval(a.t, b.t - 1);
        return a.value;
    }
    // Between differing keys the value is treated as changing at every tick, so it is valid at t
    // alone, even when t falls on a key.
    Interval instant;
    instant.SetInstant(t);
    valid &= instant;
    if (t == a.t) {
        return a.value;
    }
    // The keys have distinct, ascending times, so the divisor is above zero and the fraction lies
    // between 0 and 1.
    return BlendValue(a.value, b.value, type, static_cast<double>(t - a.t) / (b.t - a.t));
}

BOOL IParamBlock2::GetValue(ParamID paramId, TimeValue t, int& v, Interval& valid, int tabIndex) {
    const ParamDef* def = nullptr;
    const Track* track = Find(paramId, tabIndex, TYPE_INT, TYPE_BOOL, &def);
    if (track == nullptr) {
        return FALSE;
    }
    v = Evaluate(*track, def->type, t, valid).i;
    return TRUE;
}

BOOL IParamBlock2::GetValue(ParamID paramId, TimeValue t, float& v, Interval& valid, int tabIndex) {
    const Track* track = Find(paramId, tabIndex, TYPE_FLOAT, TYPE_FLOAT);
    if (track == nullptr) {
        return FALSE;
    }
    v = Evaluate(*track, TYPE_FLOAT, t, valid).f;
    return TRUE;
}

BOOL IParamBlock2::GetValue(ParamID paramId, TimeValue t, Point3& v, Interval& valid,
                            int tabIndex) {
    const Track* track = Find(paramId, tabIndex, TYPE_POINT3, TYPE_RGBA);
    if (track == nullptr) {
        return FALSE;
    }
    // Colours also pass as TYPE_POINT3 here, as both types blend the same way.
    v = Evaluate(*track, TYPE_POINT3, t, valid).p;
    return TRUE;
}

BOOL IParamBlock2::GetValue(ParamID paramId, TimeValue t, Color& v, Interval& valid, int tabIndex) {
    Point3 p;
    if (!GetValue(paramId, t, p, valid, tabIndex)) {
        return FALSE;
    }
    v = Color(p.x, p.y, p.z);
    return TRUE;
}

BOOL IParamBlock2::Store(ParamID paramId, TimeValue t, const ParamValue& value, int tabIndex,
                         ParamType2 first, ParamType2 second) {
    const ParamDef* def = nullptr;
    Track* track = Find(paramId, tabIndex, first, second, &def);
    if (track == nullptr) {
        return FALSE;
    }
    // A track that has keys stays keyed whatever the animate mode or flags. Otherwise a key is
    // made only while animating and only for an animatable parameter.
    const bool keyed = !track->keys.empty() || (Animating() && (def->flags & P_ANIMATABLE) != 0);
    try {
        if (!keyed) {
            track->constant = value;
        } else {
            auto& keys = track->keys;
            // Without a key at 0 the new value would apply to all times. A constant of 1.0 set to
            // 5.0 at t = 100 becomes keys 0 and 100, so t = 50 reads 3.0.
            if (keys.empty() && t != 0) {
                keys.push_back(Key{0, track->constant});
            }
            // Finds the first key not earlier than t. Overwriting on an equal time and inserting
            // before it otherwise keeps the keys sorted and their times unique, as Evaluate
            // requires.
            const auto at =
                std::lower_bound(keys.begin(), keys.end(), t,
                                 [](const Key& key, TimeValue time) { return key.t < time; });
            if (at != keys.end() && at->t == t) {
                at->value = value;
            } else {
                keys.insert(at, Key{t, value});
            }
        }
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    // Reached only after the value is stored, so the host and the accessor can already read it
    // back.
    NotifyHostEdit();
    if (def->accessor) {
        // The accessor sees the value as stored; the point it gets is a copy of its own.
        Point3 point = value.p;
        // A union, so only the member that fits the parameter's type is filled.
        PB2Value v{};
        switch (def->type) {
        case TYPE_FLOAT:
            v.f = value.f;
            break;
        case TYPE_INT:
        case TYPE_BOOL:
            v.i = value.i;
            break;
        case TYPE_RGBA:
        case TYPE_POINT3:
            v.p = &point;
            break;
        }
        // Nothing here stops recursion: an accessor that sets its own parameter comes back through
        // Store and must end the chain itself.
        def->accessor->Set(v, owner, paramId, tabIndex, t);
    }
    return TRUE;
}

BOOL IParamBlock2::SetValue(ParamID paramId, TimeValue t, int v, int tabIndex) {
    // Truth values share this overload and are stored as given, not reduced to 0 or 1.
    return Store(paramId, t, ParamValue::Int(v), tabIndex, TYPE_INT, TYPE_BOOL);
}

BOOL IParamBlock2::SetValue(ParamID paramId, TimeValue t, float v, int tabIndex) {
    return Store(paramId, t, ParamValue::Float(v), tabIndex, TYPE_FLOAT, TYPE_FLOAT);
}

BOOL IParamBlock2::SetValue(ParamID paramId, TimeValue t, const Point3& v, int tabIndex) {
    return Store(paramId, t, ParamValue::Point(v), tabIndex, TYPE_POINT3, TYPE_RGBA);
}

BOOL IParamBlock2::SetValue(ParamID paramId, TimeValue t, const Color& v, int tabIndex) {
    return SetValue(paramId, t, Point3(v.r, v.g, v.b), tabIndex);
}

int IParamBlock2::GetInt(ParamID paramId, TimeValue t) {
    int v = 0;
    // GetValue needs an interval to narrow; the result is dropped, so callers who cache the value
    // should use GetValue instead.
    Interval valid = FOREVER;
    return GetValue(paramId, t, v, valid) ? v : 0;
}

float IParamBlock2::GetFloat(ParamID paramId, TimeValue t) {
    float v = 0.0f;
    Interval valid = FOREVER;
    return GetValue(paramId, t, v, valid) ? v : 0.0f;
}

Point3 IParamBlock2::GetPoint3(ParamID paramId, TimeValue t) {
    Point3 v;
    Interval valid = FOREVER;
    return GetValue(paramId, t, v, valid) ? v : Point3();
}

int IParamBlock2::NumKeys(ParamID paramId) const {
    const int i = desc->IDtoIndex(paramId);
    return i < 0 ? 0 : static_cast<int>(tracks[static_cast<size_t>(i)].keys.size());
}

// Parameters without the flag keep both their constant and their keys. Accessors are not called,
// and the host is told once for the whole reset.
void IParamBlock2::ResetAll() {
    for (int i = 0; i < desc->Count(); ++i) {
        const ParamDef* def = desc->GetParamDef(i);
        if ((def->flags & P_RESET_DEFAULT) != 0) {
            Track& track = tracks[static_cast<size_t>(i)];
            track.constant = def->defaultValue;
            track.keys.clear();
        }
    }
    NotifyHostEdit();
}

ReferenceTarget* IParamBlock2::Clone(RemapDir& remap) {
    IParamBlock2* clone = nullptr;
    try {
        // The clone shares the description and starts without an owner, so the first maker to
        // reference it becomes the owner through RefAdded.
        clone = new IParamBlock2(desc, nullptr);
        clone->tracks = tracks;
    } catch (const std::bad_alloc&) {
        // Set only when the block was made but copying its tracks ran out of memory; the partial
        // clone is released here.
        if (clone) {
            clone->DeleteThis();
        }
        return nullptr;
    }
    BaseClone(this, clone, remap);
    return clone;
}

void IParamBlock2::RefAdded(ReferenceMaker* maker) {
    // Later makers that reference the block do not replace the first owner, which is the one
    // passed to accessors.
    if (owner == nullptr) {
        owner = maker;
    }
}

// Gives null for a missing description as well, since the constructor reads it at once.
IParamBlock2* CreateParameterBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner) {
    if (desc == nullptr) {
        return nullptr;
    }
    try {
        return new IParamBlock2(desc, owner);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
