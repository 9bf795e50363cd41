#include "platform/host/Node.h"

#include "platform/host/Material.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <vector>

namespace {

/// The count of host-side edits; a cached world state is good while it is unchanged.
uint64_t hostEdits = 0;

/// Ancestors GetNodeTM keeps on the stack; a deeper chain goes to the heap.
constexpr size_t kInlineAncestors = 32;

/// Half a turn, in degrees: keyed angles further apart than this about an axis go round as
/// keyed, and each piece of such a turn stays below it, so that the shorter arc is the keyed way.
constexpr double kHalfTurnDegrees = 180.0;

/// How far (relative to 1 and the element's size) a transform made of keyed angles may lie from
/// the keyed transform and still be it: float rounding of the two ways of making it.
constexpr float kKeyedTransformTolerance = 1e-4f;

Matrix3 Blend(const Matrix3& a, const Matrix3& b, float f) {
    Matrix3 result;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 3; ++column) {
            result.m[row][column] = a.m[row][column] + (b.m[row][column] - a.m[row][column]) * f;
        }
    }
    return result;
}

float Blend(float a, float b, float f) {
    return a + (b - a) * f;
}

Point3 Blend(const Point3& a, const Point3& b, float f) {
    return a + (b - a) * f;
}

/// The rotation `f` of the way between the angles `from` and `to` (degrees about x, then y, then
/// z). Up to half a turn about every axis, the shorter arc between the two rotations; wider, the
/// turn goes round as keyed in equal pieces whose angles add up to less than half a turn each,
/// from the rotation of the angles between them at one piece's start to that at its end.
Quat KeyedTurn(const Point3& from, const Point3& to, float f) {
    const double d[3] = {double{to.x} - from.x, double{to.y} - from.y, double{to.z} - from.z};
    const double widest = std::max({std::fabs(d[0]), std::fabs(d[1]), std::fabs(d[2])});
    const double sum = std::fabs(d[0]) + std::fabs(d[1]) + std::fabs(d[2]);
    const double pieces =
        widest > kHalfTurnDegrees ? std::floor(sum / kHalfTurnDegrees) + 1.0 : 1.0;
    const double at = f * pieces;
    const double piece = std::clamp(std::floor(at), 0.0, pieces - 1.0);
    const auto angles = [&](double share) {
        return Point3(static_cast<float>(from.x + d[0] * share),
                      static_cast<float>(from.y + d[1] * share),
                      static_cast<float>(from.z + d[2] * share));
    };
    return Slerp(EulerDegreesToQuat(angles(piece / pieces)),
                 EulerDegreesToQuat(angles((piece + 1.0) / pieces)),
                 static_cast<float>(at - piece));
}

/// The transform `f` of the way from the key `a` to the key `b` (Node.h says how).
template <class TransformKey>
Matrix3 TransformBetween(const TransformKey& a, const TransformKey& b, float f) {
    const bool keyedTurn = a.keyedDegrees && b.keyedDegrees;
    // Taken apart, a mirror is a scale of -1 on every axis and a half turn: slerped towards its
    // unmirrored neighbour, it would shrink to a point and turn about an axis neither key has.
    // Keyed angles keep the mirror in the scale of the mirrored axes alone, and turn as keyed.
    if (!a.apart || !b.apart || (!keyedTurn && Mirrors(a.parts) != Mirrors(b.parts))) {
        return Blend(a.value, b.value, f);
    }
    AffineParts parts;
    parts.t = Blend(a.parts.t, b.parts.t, f);
    parts.k = Blend(a.parts.k, b.parts.k, f);
    parts.q = keyedTurn ? KeyedTurn(a.degrees, b.degrees, f) : Slerp(a.parts.q, b.parts.q, f);
    return ComposeAffine(parts);
}

/// Whether `made` is `keyed` within float rounding.
bool SameTransform(const Matrix3& made, const Matrix3& keyed) {
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 3; ++column) {
            const float scale = 1.0f + std::fabs(keyed.m[row][column]);
            if (!(std::fabs(made.m[row][column] - keyed.m[row][column]) <=
                  kKeyedTransformTolerance * scale)) {
                return false;
            }
        }
    }
    return true;
}

/// The value of a keyed track at t (keys sorted by time), `between(a, b, f)` the value `f` of
/// the way from key a to key b, narrowing `valid` to the time around t in which it stays the
/// same.
template <class Key, class V, class Between>
V Evaluate(const std::vector<Key>& keys, TimeValue t, Interval* valid, const V& none,
           Between between) {
    if (keys.empty()) {
        return none;
    }
    Interval same = FOREVER;
    V value = keys.front().value;
    if (t <= keys.front().t) {
        same.Set(TIME_NegInfinity, keys.front().t);
    } else if (t >= keys.back().t) {
        same.Set(keys.back().t, TIME_PosInfinity);
        value = keys.back().value;
    } else {
        const auto after =
            std::upper_bound(keys.begin(), keys.end(), t,
                             [](TimeValue time, const Key& key) { return time < key.t; });
        const Key& a = *(after - 1);
        const Key& b = *after;
        const float f = static_cast<float>(static_cast<double>(t - a.t) / (b.t - a.t));
        value = t == a.t ? a.value : between(a, b, f);
        same.SetInstant(t);
    }
    if (valid) {
        *valid &= same;
    }
    return value;
}

/// The transform of a track of transform keys at t (see Evaluate).
template <class TransformKey>
Matrix3 EvaluateTransform(const std::vector<TransformKey>& keys, TimeValue t, Interval* valid) {
    return Evaluate(keys, t, valid, Matrix3(),
                    [](const TransformKey& a, const TransformKey& b, float f) {
                        return TransformBetween(a, b, f);
                    });
}

/// Puts a key at its place in time, replacing one at the same time.
template <class Key>
BOOL Insert(std::vector<Key>& keys, const Key& key) {
    const auto at = std::lower_bound(keys.begin(), keys.end(), key.t,
                                     [](const Key& k, TimeValue time) { return k.t < time; });
    if (at != keys.end() && at->t == key.t) {
        *at = key;
        return TRUE;
    }
    try {
        keys.insert(at, key);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    return TRUE;
}

/// Takes `child` out of `siblings`, looking from the end: a child that was added last goes at
/// once, so that taking back the nodes just added is linear in their number.
void RemoveChild(std::vector<INode*>& siblings, const INode* child) {
    const auto at = std::find(siblings.rbegin(), siblings.rend(), child);
    if (at != siblings.rend()) {
        siblings.erase(std::next(at).base());
    }
}

} // namespace

void NotifyHostEdit() {
    ++hostEdits;
}

INode::~INode() {
    // The subtree goes from its leaves up, last children first, without recursion: each node
    // deleted here has no children left, so its own destructor goes no deeper, and it is the last
    // child of its parent, which takes it out of the list at once.
    INode* at = this;
    while (at != this || !children.empty()) {
        if (!at->children.empty()) {
            at = at->children.back();
            continue;
        }
        INode* up = at->parent;
        delete at;
        at = up;
    }
    if (parent) {
        RemoveChild(parent->children, this);
    }
    cache = Cache();
    DeleteAllRefs();
}

INode* INode::GetChildNode(int i) const {
    return i >= 0 && i < NumberOfChildren() ? children[static_cast<size_t>(i)] : nullptr;
}

BOOL INode::AttachChild(INode* child) {
    if (child == nullptr || child == this) {
        return FALSE;
    }
    // Only a node with children can be an ancestor of this one; a leaf is attached without a
    // walk up the tree, so that a chain is built in time linear in its depth.
    if (!child->children.empty()) {
        for (const INode* ancestor = parent; ancestor != nullptr; ancestor = ancestor->parent) {
            if (ancestor == child) {
                return FALSE;
            }
        }
    }
    try {
        // Grown by half again, so that a node of many children takes them in linear time.
        if (children.size() == children.capacity()) {
            children.reserve(children.size() + children.size() / 2 + 4);
        }
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    if (child->parent) {
        RemoveChild(child->parent->children, child);
    }
    child->parent = this;
    children.push_back(child);
    return TRUE;
}

BOOL INode::IsNodeHidden(BOOL) const {
    return hidden ? TRUE : FALSE;
}

void INode::Hide(BOOL on) {
    hidden = on != FALSE;
}

void INode::SetRenderable(BOOL on) {
    renderable = on ? TRUE : FALSE;
}

BOOL INode::SetTransformKey(TimeValue t, const Matrix3& tm) {
    TransformKey key{t, tm, AffineParts(), false, false, Point3()};
    key.apart = DecomposeAffine(tm, key.parts);
    return Insert(transformKeys, key);
}

BOOL INode::SetTransformKey(TimeValue t, const Matrix3& tm, const Point3& degrees) {
    TransformKey key{t, tm, AffineParts(), false, false, Point3()};
    key.apart = DecomposeAffine(tm, key.parts);
    if (key.apart && std::isfinite(degrees.x) && std::isfinite(degrees.y) &&
        std::isfinite(degrees.z)) {
        // The keyed rotation, and the scale along each of its axes (a mirror as a negative
        // scale), when they make the transform.
        AffineParts keyed;
        keyed.t = tm.GetTrans();
        keyed.q = EulerDegreesToQuat(degrees);
        const Matrix3 turn = RotationMatrix(keyed.q);
        for (int i = 0; i < 3; ++i) {
            keyed.k[i] = DotProd(tm.GetRow(i), turn.GetRow(i));
        }
        if (SameTransform(ComposeAffine(keyed), tm)) {
            key.parts = keyed;
            key.keyedDegrees = true;
            key.degrees = degrees;
        }
    }
    return Insert(transformKeys, key);
}

Matrix3 INode::GetNodeTM(TimeValue t, Interval* valid) const {
    // The product runs from the root down, local * (parent's local * (...)), as each node's
    // transform is its keys' times its parent's. The chain of ancestors is kept aside, not on the
    // call stack: a tree read from a file may be any depth.
    size_t depth = 0;
    for (const INode* node = this; node != nullptr; node = node->parent) {
        ++depth;
    }
    std::array<const INode*, kInlineAncestors> nearChain;
    std::vector<const INode*> farChain;
    const INode** chain = nearChain.data();
    if (depth > nearChain.size()) {
        farChain.resize(depth);
        chain = farChain.data();
    }
    size_t i = 0;
    for (const INode* node = this; node != nullptr; node = node->parent) {
        chain[i++] = node;
    }
    Matrix3 world = EvaluateTransform(chain[depth - 1]->transformKeys, t, valid);
    for (i = depth - 1; i-- > 0;) {
        world = EvaluateTransform(chain[i]->transformKeys, t, valid) * world;
    }
    return world;
}

Matrix3 INode::GetObjTMAfterWSM(TimeValue t, Interval* valid) const {
    return GetNodeTM(t, valid);
}

BOOL INode::SetVisibilityKey(TimeValue t, float visibility) {
    return Insert(visibilityKeys, Key<float>{t, visibility});
}

float INode::GetVisibility(TimeValue t, Interval* valid) const {
    return Evaluate(visibilityKeys, t, valid, 1.0f, [](const auto& a, const auto& b, float f) {
        return Blend(a.value, b.value, f);
    });
}

BOOL INode::SetObjectRef(Object* base) {
    return ReplaceReference(0, base) == REF_SUCCEED ? TRUE : FALSE;
}

BOOL INode::SetMtl(Mtl* mtl) {
    return ReplaceReference(1, mtl) == REF_SUCCEED ? TRUE : FALSE;
}

Modifier* INode::GetModifier(int i) const {
    return i >= 0 && i < NumModifiers() ? modifiers[static_cast<size_t>(i)].modifier : nullptr;
}

BOOL INode::AddModifier(Modifier* modifier) {
    if (modifier == nullptr) {
        return FALSE;
    }
    try {
        modifiers.push_back(Slot{nullptr, ModContext()});
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    if (ReplaceReference(NumRefs() - 1, modifier) != REF_SUCCEED) {
        modifiers.pop_back();
        return FALSE;
    }
    return TRUE;
}

ReferenceTarget* INode::GetReference(int i) {
    if (i == 0) {
        return object;
    }
    if (i == 1) {
        return material;
    }
    return GetModifier(i - 2);
}

void INode::SetReference(int i, ReferenceTarget* target) {
    if (i == 0) {
        auto* base = dynamic_cast<Object*>(target);
        if (target == nullptr || base != nullptr) {
            object = base;
        }
    } else if (i == 1) {
        auto* mtl = dynamic_cast<Mtl*>(target);
        if (target == nullptr || mtl != nullptr) {
            material = mtl;
        }
    } else if (i - 2 < NumModifiers()) {
        auto* modifier = dynamic_cast<Modifier*>(target);
        if (target == nullptr || modifier != nullptr) {
            modifiers[static_cast<size_t>(i - 2)].modifier = modifier;
        }
    }
    NotifyHostEdit();
}

ObjectState INode::EvalWorldState(TimeValue t, BOOL evalHidden) {
    if (!evalHidden && hidden) {
        return ObjectState();
    }
    if (cache.valid && cache.t == t && cache.edit == hostEdits) {
        return cache.state;
    }
    // The count is taken before the run: an edit made while the modifiers run leaves the
    // result uncached.
    const uint64_t edit = hostEdits;
    bool cacheable = true;
    ObjectState state = RunPipeline(t, cacheable);
    cache = Cache();
    if (cacheable) {
        cache.valid = true;
        cache.t = t;
        cache.edit = edit;
        cache.state = state;
    }
    return state;
}

ObjectState INode::RunPipeline(TimeValue t, bool& cacheable) {
    if (object == nullptr) {
        return ObjectState();
    }
    RemapDir remap;
    ReferenceTarget* copy = object->Clone(remap);
    auto* clone = dynamic_cast<Object*>(copy);
    if (clone == nullptr) {
        if (copy) {
            copy->DeleteThis();
        }
        return ObjectState();
    }
    ObjectState state(clone);
    const int count = NumModifiers();
    for (int i = 0; i < count; ++i) {
        Slot& slot = modifiers[static_cast<size_t>(i)];
        Modifier* modifier = slot.modifier;
        if (modifier == nullptr) {
            continue;
        }
        if (!modifier->LocalValidity(t).InInterval(t)) {
            cacheable = false;
        }
        Object* input = state.obj;
        if (input == nullptr) {
            break;
        }
        const Class_ID type = modifier->InputType();
        if (!(type == defObjectClassID) && !input->IsSubClassOf(type)) {
            continue;
        }
        // Extensions that depend on a channel the modifier changes hear of it before and
        // after; the object may be another one after the modifier.
        const ChannelMask changed = modifier->ChannelsChanged();
        const bool last = i == count - 1;
        const auto tell = [&](bool before) {
            Object* current = state.obj;
            for (int x = 0; current != nullptr && x < current->NumXTCObjects(); ++x) {
                XTCObject* extension = current->GetXTCObject(x);
                if ((extension->DependsOn() & changed) == 0) {
                    continue;
                }
                if (before) {
                    extension->PreChanChangedNotify(t, slot.context, &state, this, modifier, last);
                } else {
                    extension->PostChanChangedNotify(t, slot.context, &state, this, modifier, last);
                }
            }
        };
        tell(true);
        modifier->ModifyObject(t, slot.context, &state, this);
        tell(false);
    }
    return state;
}
