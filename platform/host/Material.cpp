/*
 * Shades surface points with either one set of colours or a list of sub-materials. The standard
 * material sums what each light contributes and combines the sums into the context's output. The
 * multi material computes no colour itself: it maps the material id to a slot and forwards the
 * call, and its slots double as its references.
 */
#include "platform/host/Material.h"

#include <cmath>

void MtlBase::Update(TimeValue, Interval&) {}

ULONG MtlBase::Requirements(int) {
    return 0;
}

Color StdMtl::GetAmbient(int, BOOL) {
    return ambient;
}

Color StdMtl::GetDiffuse(int, BOOL) {
    return diffuse;
}

Color StdMtl::GetSpecular(int, BOOL) {
    return specular;
}

ULONG StdMtl::Requirements(int) {
    return faceMap ? MTLREQ_FACEMAP : 0;
}

void StdMtl::Shade(ShadeContext& sc) {
    const Point3 normal = sc.Normal();
    const Point3 reflection = sc.ReflectVector();
    // The default shininess of 0.2 gives an exponent of 2^2 = 4, and 1 gives 2^10 = 1024, a far
    // tighter highlight.
    const float exponent = std::exp2(10.0f * shininess);
    Color ambientSum;
    Color diffuseSum;
    Color specularSum;
    for (int i = 0; i < sc.nLights; ++i) {
        LightDesc* light = sc.Light(i);
        Color color;
        Point3 dir;
        float dot_nl = 0.0f;
        float diffuseCoef = 0.0f;
        if (light == nullptr || !light->Illuminate(sc, normal, color, dir, dot_nl, diffuseCoef)) {
            continue;
        }
        if (light->ambientOnly) {
            ambientSum += color * ambient;
            continue;
        }
        if (light->affectDiffuse) {
            diffuseSum += color * diffuseCoef;
        }
        const float s = DotProd(dir, reflection);
        // A reflection turned away from the light gives no highlight; the test also keeps negative
        // bases out of pow, which returns NaN for them when the exponent is fractional.
        if (light->affectSpecular && s > 0.0f) {
            specularSum += color * (std::pow(s, exponent) * dot_nl);
        }
    }
    sc.out.t = Color();
    sc.out.c =
        (sc.ambientLight * 0.3f + diffuseSum) * diffuse + specularSum * specular + ambientSum;
}

ReferenceTarget* StdMtl::Clone(RemapDir& remap) {
    auto* clone = new (std::nothrow) StdMtl();
    if (clone == nullptr) {
        return nullptr;
    }
    clone->ambient = ambient;
    clone->diffuse = diffuse;
    clone->specular = specular;
    clone->shininess = shininess;
    clone->faceMap = faceMap;
    clone->SetMtlFlag(MTL_MEDIT_BACKLIGHT, TestMtlFlag(MTL_MEDIT_BACKLIGHT));
    BaseClone(this, clone, remap);
    return clone;
}

MultiMtl::~MultiMtl() {
    // References are let go here because, once this body ends, subs is destroyed and virtual calls
    // no longer reach this class's overrides.
    DeleteAllRefs();
}

Mtl* MultiMtl::GetSubMtl(int i) {
    return i >= 0 && i < NumSubMtls() ? subs[static_cast<size_t>(i)] : nullptr;
}

BOOL MultiMtl::SetNumSubMtls(int n) {
    if (n < 0) {
        return FALSE;
    }
    // Slots to be cut are cleared through ReplaceReference while they still exist; shrinking first
    // would lose the pointers with their references still held.
    for (int i = NumSubMtls() - 1; i >= n; --i) {
        ReplaceReference(i, nullptr);
    }
    try {
        subs.resize(static_cast<size_t>(n), nullptr);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    return TRUE;
}

BOOL MultiMtl::SetSubMtl(int i, Mtl* material) {
    return ReplaceReference(i, material) == REF_SUCCEED ? TRUE : FALSE;
}

Mtl* MultiMtl::For(int mtlNum) const {
    const int count = static_cast<int>(subs.size());
    if (count == 0) {
        return nullptr;
    }
    // The remainder takes the sign of mtlNum, so count is added to wrap negative ids: with 3
    // slots, id 7 gives slot 1 and id -1 gives -1 + 3 = 2.
    const int slot = ((mtlNum % count) + count) % count;
    return subs[static_cast<size_t>(slot)];
}

Color MultiMtl::GetAmbient(int mtlNum, BOOL backFace) {
    Mtl* sub = For(mtlNum);
    // The id is passed on unreduced, so a nested multi material applies its own count to the full
    // number.
    return sub ? sub->GetAmbient(mtlNum, backFace) : Color();
}

Color MultiMtl::GetDiffuse(int mtlNum, BOOL backFace) {
    Mtl* sub = For(mtlNum);
    return sub ? sub->GetDiffuse(mtlNum, backFace) : Color();
}

Color MultiMtl::GetSpecular(int mtlNum, BOOL backFace) {
    Mtl* sub = For(mtlNum);
    return sub ? sub->GetSpecular(mtlNum, backFace) : Color();
}

void MultiMtl::Shade(ShadeContext& sc) {
    if (Mtl* sub = For(sc.mtlNum)) {
        sub->Shade(sc);
        return;
    }
    sc.out.c = Color();
    sc.out.t = Color();
}

ULONG MultiMtl::Requirements(int subMtlNum) {
    Mtl* sub = For(subMtlNum);
    return sub ? sub->Requirements(subMtlNum) : 0;
}

void MultiMtl::Update(TimeValue t, Interval& valid) {
    for (Mtl* sub : subs) {
        if (sub) {
            sub->Update(t, valid);
        }
    }
}

ReferenceTarget* MultiMtl::GetReference(int i) {
    return GetSubMtl(i);
}

void MultiMtl::SetReference(int i, ReferenceTarget* target) {
    // A target that is not a Mtl casts to null; comparing target itself below tells it apart from
    // a request to clear the slot.
    auto* material = dynamic_cast<Mtl*>(target);
    // A material that contained itself would never be freed.
    if (i >= 0 && i < NumSubMtls() && (target == nullptr || material != nullptr) &&
        material != this) {
        subs[static_cast<size_t>(i)] = material;
    }
}
