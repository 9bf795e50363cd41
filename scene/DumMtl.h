#pragma once

// The material of a node that has none: its wire colour as diffuse and ambient colour, a grey
// specular highlight, shaded by the lights of the point like the host's standard material.

#include "platform/host/Material.h"

#include <cstdint>

class DumMtl : public Mtl {
public:
    /// A material of the wire colour `wireColor` (red in bits 0-7, green 8-15, blue 16-23).
    explicit DumMtl(uint32_t wireColor);

    Class_ID ClassID() override { return Class_ID(0x4EFD2694, 0x37C809F4); }
    Color GetAmbient(int mtlNum = 0, BOOL backFace = FALSE) override;
    Color GetDiffuse(int mtlNum = 0, BOOL backFace = FALSE) override;
    Color GetSpecular(int mtlNum = 0, BOOL backFace = FALSE) override;

    /// With N the context's normal and R its reflection vector, over the lights 0..nLights-1
    /// that illuminate the point with colour L, direction d, dot_nl and diffuse coefficient k:
    /// an ambient-only light adds L x `ambient` to the ambient sum; any other adds k L to the
    /// diffuse sum when it affects diffuse, and s^`shininess` L dot_nl to the specular sum when
    /// it affects specular and s = d . R is above 0. Output: transparency 0, colour
    /// (0.3 ambientLight + diffuse sum) x `diffuse` + specular sum x `specular` + ambient sum.
    void Shade(ShadeContext& sc) override;

    Color diffuse;
    Color ambient;
    Color specular = Color(0.2f, 0.2f, 0.2f);
    /// 2 raised to 10 x 0.2 in single precision.
    float shininess;
};

/// Owns the default material of one colouring call: made on first use, deleted with the holder.
class DumMtlHolder {
public:
    DumMtlHolder() = default;
    ~DumMtlHolder();
    DumMtlHolder(const DumMtlHolder&) = delete;
    DumMtlHolder& operator=(const DumMtlHolder&) = delete;

    DumMtl* material = nullptr;
};

/// The holder's material, made from `wireColor` the first time; null when memory runs out.
[[nodiscard]] DumMtl* GetDefaultMaterial(DumMtlHolder& holder, uint32_t wireColor);
