/*
 * Decides which light reaches a shaded point, for omni, directional and spot lights, and keeps the
 * node lists that exempt objects from it. A StdLight holds the settings and the list, and makes a
 * descriptor that carries its own copy of the list. Update refreshes that copy from the light
 * evaluated at the render time, and Illuminate then works from it and the light state and matrices
 * inherited from the base descriptor.
 */
#include "platform/host/Light.h"

#include "platform/host/Node.h"
#include "platform/host/ShadeContext.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

/// The descriptor of a StdLight.
class StdLightDesc final : public ObjLightDesc {
public:
    StdLightDesc(INode* node, const ExclList& exclusions)
        : ObjLightDesc(node), exclusions(exclusions) {}

    int Update(TimeValue t, const RendContext& rc, RenderGlobalContext* rgc, BOOL shadows,
               BOOL shadowGeomChanged) override {
        const int updated = ObjLightDesc::Update(t, rc, rgc, shadows, shadowGeomChanged);
        if (updated) {
            // The list may have changed since the descriptor was made, so it is read again. If the
            // node no longer evaluates to a light, the previous copy stays.
            const ObjectState state = inode->EvalWorldState(t);
            if (auto* light = dynamic_cast<LightObject*>(static_cast<Object*>(state.obj))) {
                exclusions = light->GetExclList();
            }
        }
        return updated;
    }

    // FALSE means no light from here. The early exits leave colour and angle values unset, while a
    // surface facing away gets them filled in and still returns FALSE.
    BOOL Illuminate(ShadeContext& sc, const Point3& normal, Color& color, Point3& dir,
                    float& dot_nl, float& diffuseCoef) override {
        if (!ls.on || exclusions.Excludes(sc.Node(), NT_AFFECT_ILLUM)) {
            return FALSE;
        }
        const Point3 p = sc.P();
        if (ls.type == DIRECT_LGT) {
            // The light shines down its negative z axis, so its z axis in camera space points back
            // towards it, the same for each point.
            dir = FNormalize(lightToCam.GetRow(2));
        } else {
            dir = FNormalize(lightPos - p);
            if (ls.type == SPOT_LGT && !InsideCone(p * camToLight)) {
                return FALSE;
            }
        }
        // A point exactly at the light has no direction to it, so no angle can be measured.
        if (dir == Point3()) {
            return FALSE;
        }
        color = ls.color * ls.intens;
        dot_nl = DotProd(normal, dir);
        diffuseCoef = dot_nl;
        return dot_nl > 0.0f ? TRUE : FALSE;
    }

private:
    /// Whether a point in light space lies inside the spot's fall-off cone (or pyramid).
    bool InsideCone(const Point3& q) const {
        // Points in front of the light have negative z. The negated test below also turns away a
        // depth that is not a number.
        const double depth = -static_cast<double>(q.z);
        if (!(depth > 0.0)) {
            return false;
        }
        const double halfAngle = static_cast<double>(ls.fallsize) * 0.5 * std::numbers::pi / 180.0;
        // Half the full angle gives the radius at this depth: a 90 degree fall-off at depth 10
        // reaches about 10, so (6, 7) is inside and (8, 8) outside.
        const double spread = std::tan(halfAngle) * depth;
        if (ls.shape == RECT_LIGHT) {
            // Widens x and narrows y by the same factor, keeping the area: aspect 4 with spread 10
            // allows x to 20 and y to 5. An aspect of zero or less lights nothing and is caught
            // before the division.
            const double root = std::sqrt(std::max(static_cast<double>(ls.aspect), 0.0));
            return root > 0.0 && std::fabs(q.x) <= spread * root && std::fabs(q.y) <= spread / root;
        }
        return std::hypot(static_cast<double>(q.x), static_cast<double>(q.y)) <= spread;
    }

    ExclList exclusions;
};

} // namespace

int ExclList::FindNode(INode* node) const {
    const auto found = std::find(nodes.begin(), nodes.end(), node);
    return found == nodes.end() ? -1 : static_cast<int>(found - nodes.begin());
}

// A node already listed keeps its place and its index is returned; -1 means no memory was left.
int ExclList::AddNode(INode* node) {
    const int found = FindNode(node);
    if (found >= 0) {
        return found;
    }
    try {
        nodes.push_back(node);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return Count() - 1;
}

// Later nodes move down by one, so indices held beyond i must be looked up again.
void ExclList::RemoveNode(int i) {
    if (i >= 0 && i < Count()) {
        nodes.erase(nodes.begin() + i);
    }
}

bool ExclList::Excludes(INode* node, ULONG flag) const {
    if (!TestFlag(flag)) {
        return false;
    }
    const bool listed = FindNode(node) >= 0;
    // In include mode the list names the only nodes affected, so an empty list excludes every
    // node.
    return TestFlag(NT_INCLUDE) ? !listed : listed;
}

// A type other than spot or directional becomes an omni light, which keeps ClassID in step with
// the settings.
StdLight::StdLight(int type) {
    settings.type = type == SPOT_LGT || type == DIRECT_LGT ? type : OMNI_LGT;
}

Class_ID StdLight::ClassID() {
    switch (settings.type) {
    case SPOT_LGT:
        return spotLightClassID;
    case DIRECT_LGT:
        return directLightClassID;
    default:
        return omniLightClassID;
    }
}

RefResult StdLight::EvalLightState(TimeValue, Interval&, LightState* state) {
    if (state == nullptr) {
        return REF_FAIL;
    }
    *state = settings;
    return REF_SUCCEED;
}

ObjLightDesc* StdLight::CreateLightDesc(INode* node, BOOL) {
    try {
        return new StdLightDesc(node, exclusions);
    } catch (const std::bad_alloc&) {
        // Either the descriptor or the copy of the list found no memory.
        return nullptr;
    }
}

ReferenceTarget* StdLight::Clone(RemapDir& remap) {
    auto* clone = new (std::nothrow) StdLight(settings.type);
    if (clone == nullptr) {
        return nullptr;
    }
    clone->settings = settings;
    try {
        clone->exclusions = exclusions;
    } catch (const std::bad_alloc&) {
        // The half-made clone is released here, as the caller only receives null. BaseClone runs
        // only after the copy has succeeded.
        clone->DeleteThis();
        return nullptr;
    }
    BaseClone(this, clone, remap);
    return clone;
}
