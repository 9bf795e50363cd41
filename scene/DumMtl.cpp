/*
 * Shades nodes with a plain material built from a wire colour, which GetDefaultMaterial creates on
 * demand and DumMtlHolder deletes.
 */
#include "scene/DumMtl.h"

#include <cmath>
#include <new>

namespace {

// Red sits in the lowest byte: 0xFF8000 gives red 0, green 128/255 and blue 1.
Color FromWireColor(uint32_t wire) {
    return Color(static_cast<float>(wire & 0xFF) / 255.0f,
                 static_cast<float>((wire >> 8) & 0xFF) / 255.0f,
                 static_cast<float>((wire >> 16) & 0xFF) / 255.0f);
}

} // namespace

// ambient copies diffuse, so diffuse must stay declared first. The exponent is 2 to the power 2,
// which is 4.
DumMtl::DumMtl(uint32_t wireColor)
    : diffuse(FromWireColor(wireColor)), ambient(diffuse), shininess(std::exp2(10.0f * 0.2f)) {}

Color DumMtl::GetAmbient(int, BOOL) {
    return diffuse;
}

Color DumMtl::GetDiffuse(int, BOOL) {
    return diffuse;
}

Color DumMtl::GetSpecular(int, BOOL) {
    return specular;
}

void DumMtl::Shade(ShadeContext& sc) {
    const Point3 normal = sc.Normal();
    const Point3 reflection = sc.ReflectVector();
    Color ambientSum;
    Color diffuseSum;
    Color specularSum;
    for (int i = 0; i < sc.nLights; ++i) {
        LightDesc* light = sc.Light(i);
        Color colour;
        Point3 dir;
        float dot_nl = 0.0f;
        float diffuseCoef = 0.0f;
        if (light == nullptr || !light->Illuminate(sc, normal, colour, dir, dot_nl, diffuseCoef)) {
            continue;
        }
        if (light->ambientOnly) {
            ambientSum += colour * ambient;
            continue;
        }
        if (light->affectDiffuse) {
            diffuseSum += colour * diffuseCoef;
        }
        const float s = DotProd(dir, reflection);
        // Testing s keeps pow away from negative bases. With s = 0.5 the highlight factor is
        // 0.0625 times dot_nl.
        if (light->affectSpecular && s > 0.0f) {
            specularSum += colour * (std::pow(s, shininess) * dot_nl);
        }
    }
    sc.out.t = Color();
    sc.out.c =
        (sc.ambientLight * 0.3f + diffuseSum) * diffuse + specularSum * specular + ambientSum;
}

DumMtlHolder::~DumMtlHolder() {
    if (material != nullptr) {
        material->DeleteThis();
    }
}

DumMtl* GetDefaultMaterial(DumMtlHolder& holder, uint32_t wireColor) {
    // A filled holder ignores wireColor, so a different colour needs its own holder. After a
    // failed allocation the next call tries again.
    if (holder.material == nullptr) {
        holder.material = new (std::nothrow) DumMtl(wireColor);
    }
    return holder.material;
}
