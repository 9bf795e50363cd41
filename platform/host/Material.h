#pragma once

// Materials: what a surface looks like. A material answers its colours per material id and
// shades a point of a ShadeContext into the context's output.

#include "platform/host/Reference.h"
#include "platform/host/ShadeContext.h"

#pragma GCC visibility push(default)

// Material flags (MtlBase::TestMtlFlag).
inline constexpr int MTL_MEDIT_BACKLIGHT = 0x200; ///< the material editor lights it from behind

// Requirement bits (MtlBase::Requirements).
inline constexpr ULONG MTLREQ_FACEMAP = 0x20; ///< the material maps each face's own square

class MtlBase : public ReferenceTarget {
public:
    SClass_ID SuperClassID() override { return MATERIAL_CLASS_ID; }

    /// Brings the material to time t and narrows `valid` to the time it holds.
    virtual void Update(TimeValue t, Interval& valid);
    /// What the material needs of the renderer for sub-material `subMtlNum` (MTLREQ_*).
    virtual ULONG Requirements(int subMtlNum);

    BOOL TestMtlFlag(int mask) const { return (mtlFlags & mask) != 0 ? TRUE : FALSE; }
    void SetMtlFlag(int mask, BOOL on = TRUE) {
        mtlFlags = on ? mtlFlags | mask : mtlFlags & ~mask;
    }

private:
    int mtlFlags = 0;
};

class Mtl : public MtlBase {
public:
    virtual int NumSubMtls() { return 0; }
    virtual Mtl* GetSubMtl(int) { return nullptr; }
    /// The colours of material id `mtlNum`, front or back face.
    virtual Color GetAmbient(int mtlNum = 0, BOOL backFace = FALSE) = 0;
    virtual Color GetDiffuse(int mtlNum = 0, BOOL backFace = FALSE) = 0;
    virtual Color GetSpecular(int mtlNum = 0, BOOL backFace = FALSE) = 0;
    /// Shades the point of `sc` into sc.out.
    virtual void Shade(ShadeContext& sc) = 0;
};

/// The host's standard material: three colours and a shininess s in 0..1 (specular exponent
/// 2^(10 s)), the same for every material id. It shades like this, with N the context's normal
/// and R its reflection vector, over the lights 0..nLights-1 that illuminate the point with
/// colour L, direction d, dot_nl and diffuse coefficient k:
/// - an ambient-only light adds L * ambient to the ambient sum;
/// - any other light adds k * L to the diffuse sum when it affects diffuse, and, when it
///   affects specular and s' = d . R is above 0, s'^exponent * L * dot_nl to the specular sum;
/// - out.c = (0.3 * ambientLight + diffuse sum) * diffuse + specular sum * specular + ambient
///   sum; out.t = 0.
class StdMtl : public Mtl {
public:
    Class_ID ClassID() override { return stdMtlClassID; }
    Color GetAmbient(int mtlNum = 0, BOOL backFace = FALSE) override;
    Color GetDiffuse(int mtlNum = 0, BOOL backFace = FALSE) override;
    Color GetSpecular(int mtlNum = 0, BOOL backFace = FALSE) override;
    void Shade(ShadeContext& sc) override;
    /// MTLREQ_FACEMAP when face mapping is on.
    ULONG Requirements(int subMtlNum) override;
    ReferenceTarget* Clone(RemapDir& remap) override;

    Color ambient = Color(0.5f, 0.5f, 0.5f);
    Color diffuse = Color(0.5f, 0.5f, 0.5f);
    Color specular = Color(0.9f, 0.9f, 0.9f);
    float shininess = 0.2f;
    /// Face mapping; the material editor's backlight is the flag MTL_MEDIT_BACKLIGHT.
    bool faceMap = false;
};

/// The host's multi material: material id i takes sub-material i mod count (its own answers for
/// id i). An empty multi material, or an empty slot, is black and shades to black.
class MultiMtl : public Mtl {
public:
    ~MultiMtl() override;

    Class_ID ClassID() override { return multiMtlClassID; }
    int NumSubMtls() override { return static_cast<int>(subs.size()); }
    Mtl* GetSubMtl(int i) override;
    /// Sets the number of slots; slots cut off let go of their materials. FALSE when memory
    /// runs out.
    BOOL SetNumSubMtls(int n);
    /// Puts a material in slot i (held as reference i); FALSE when i is not a slot.
    BOOL SetSubMtl(int i, Mtl* material);

    Color GetAmbient(int mtlNum = 0, BOOL backFace = FALSE) override;
    Color GetDiffuse(int mtlNum = 0, BOOL backFace = FALSE) override;
    Color GetSpecular(int mtlNum = 0, BOOL backFace = FALSE) override;
    /// Shades with the sub-material of sc.mtlNum.
    void Shade(ShadeContext& sc) override;
    ULONG Requirements(int subMtlNum) override;
    void Update(TimeValue t, Interval& valid) override;

    int NumRefs() override { return static_cast<int>(subs.size()); }
    ReferenceTarget* GetReference(int i) override;
    void SetReference(int i, ReferenceTarget* target) override;

private:
    /// The sub-material for material id `mtlNum`, or null.
    Mtl* For(int mtlNum) const;

    std::vector<Mtl*> subs;
};

#pragma GCC visibility pop
