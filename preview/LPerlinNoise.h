#pragma once

// Smooth value noise for the preview's fog: a volume of nx x ny x nz floats in [0, 1] summed from
// octaves of smoothed random lattices, its 8-bit form, the cache file that keeps the 8-bit form
// between runs, and the table that shapes it into fog (clouds, gain, structure).
//
// The float volume works in three planes A, B and C of (nx + 4)(ny + 4)(nz + 4) floats each. A
// lattice of sizes (bx, by, bz) lies in a plane x fastest with strides bx + 4 and
// (bx + 4)(by + 4); every axis has two border cells on each side around the interior cells
// 2 .. b + 1, which WrapBorder fills so that the lattice repeats with period b:
//
//     cell   0      1      2 .. b + 1     b + 2   b + 3
//            =b     =b+1   interior       =2      =3
//
// A dense volume (an octave's result, the sum in C) lies x fastest with strides nx and nx ny.
// One octave of lattice frequency f: fill the lattice of min(n, f) cells per axis with random
// values (A), wrap it, smooth it with (1/4, 1/2, 1/4) along x, y and z (A -> B -> A -> B), wrap
// it again and resample it linearly to the full size one axis at a time (B -> A -> B -> A), then
// add it to C with the octave's amplitude. After the last octave C is normalised to [0, 1].
//
// Invariants: the sizes are 0 and the planes null while the volume is empty; otherwise all three
// planes hold (nx + 4)(ny + 4)(nz + 4) floats. The noise is deterministic: the same sizes, base
// frequency, octaves, persistence and seed give the same bytes. User-interface thread only.

#include "system/archive/LArchiveBase.h"
#include "system/base/XRef.h"

#include <array>
#include <cstdint>

/// Asked once per slice of each generation pass whether to stop.
class LPerlinNoiseCallback {
public:
    virtual ~LPerlinNoiseCallback() = default;
    /// True stops the generation.
    virtual bool CheckAbort() = 0;

protected:
    LPerlinNoiseCallback() = default;
    LPerlinNoiseCallback(const LPerlinNoiseCallback&) = default;
    LPerlinNoiseCallback& operator=(const LPerlinNoiseCallback&) = default;
};

class LPerlinNoiseBase {
public:
    virtual ~LPerlinNoiseBase() = default;

protected:
    LPerlinNoiseBase() = default;
    LPerlinNoiseBase(const LPerlinNoiseBase&) = default;
    LPerlinNoiseBase& operator=(const LPerlinNoiseBase&) = default;
};

class LPerlinNoiseFloat : public LPerlinNoiseBase {
public:
    /// The plane indices.
    enum Plane { kPlaneA = 0, kPlaneB = 1, kPlaneC = 2 };

    /// An empty volume (sizes 0, no planes, the generator seeded with 0); `callback` (borrowed,
    /// may be null) is asked during generation.
    explicit LPerlinNoiseFloat(LPerlinNoiseCallback* callback = nullptr) noexcept;

    void SetCallback(LPerlinNoiseCallback* callback) noexcept { m_callback = callback; }

    /// Makes the noise of nx x ny x nz cells from `octaves` octaves, the first of lattice
    /// frequency `baseFrequency`, each next one of twice the frequency and `persistence` times
    /// the amplitude, from the generator seeded with `seed`. False, with the volume empty, when
    /// a size is below 1, the planes cannot be allocated or the callback asked to stop.
    bool Generate(int nx, int ny, int nz, int baseFrequency, int octaves, float persistence,
                  uint32_t seed);

    /// The steps of Generate; each returns false when the callback asked to stop.
    /// Sets the sizes and allocates the three planes; false (the volume cleared) when a size is
    /// below 1, the planes would not fit 32-bit counts or the heap gives no memory.
    bool Allocate(int nx, int ny, int nz);
    /// Drops the planes; sizes 0; the generator seeded with 0.
    void Clear() noexcept;
    void Seed(uint32_t seed) noexcept;
    /// Every cell of the plane becomes 0.
    bool ZeroPlane(Plane plane);
    /// Every cell of the bordered lattice (bx, by, bz) in `plane` gets a value in [0, 1).
    bool FillRandom(int bx, int by, int bz, Plane plane);
    /// Makes the bordered lattice (bx, by, bz) in `plane` periodic (see the diagram above).
    bool WrapBorder(int bx, int by, int bz, Plane plane);
    /// Smooths the lattice from `from` along x into `to`, along y back and along z into `to`.
    bool Smooth(int bx, int by, int bz, Plane from, Plane to);
    /// Resamples the lattice (bx, by, bz) in `from` to the dense full size in `to`; uses `from`
    /// again as the middle step's target.
    bool Resample(int bx, int by, int bz, Plane from, Plane to);
    /// Every dense cell of `to` grows by `amplitude` times the cell of `from`.
    bool Accumulate(float amplitude, Plane from, Plane to);
    /// One octave of lattice frequency `frequency` added to C with `amplitude`.
    bool Octave(int frequency, float amplitude);
    /// Maps the dense cells of `plane` to [0, 1]; all cells 0 when they are all equal.
    bool Normalise(Plane plane);
    /// Each dense cell v of C as trunc(v x 256) limited to 0..255, into nx ny nz bytes.
    void ToBytes(uint8_t* buffer) const noexcept;

    [[nodiscard]] int GetSizeX() const noexcept { return m_nx; }
    [[nodiscard]] int GetSizeY() const noexcept { return m_ny; }
    [[nodiscard]] int GetSizeZ() const noexcept { return m_nz; }
    [[nodiscard]] bool IsEmpty() const noexcept { return m_planes[kPlaneC].IsNull(); }
    /// The first cell of a plane (null while empty); the dense result starts at C's first cell.
    [[nodiscard]] const float* GetPlane(Plane plane) const noexcept {
        return m_planes[plane].Get();
    }

private:
    // True when the callback asks to stop.
    bool Aborted();
    float* PlaneData(Plane plane) noexcept { return m_planes[plane].Get(); }

    int m_nx = 0;
    int m_ny = 0;
    int m_nz = 0;
    LPerlinNoiseCallback* m_callback = nullptr;
    XRef<float> m_planes[3];
    uint32_t m_random[2] = {0, 0};
};

class LPerlinNoiseUChar : public LPerlinNoiseBase {
public:
    LPerlinNoiseUChar() noexcept = default;

    /// Takes the sizes of `volume` and its bytes (ToBytes); false, cleared, when the volume is
    /// empty or the heap gives no block.
    bool FromFloat(const LPerlinNoiseFloat& volume);
    /// Sizes 0, no data.
    void Clear() noexcept;
    /// The cache file: version pair (0, 0), the three sizes and the byte count as counts, then
    /// the bytes.
    void Write(LArchiveBase& archive) const noexcept;
    /// Reads what Write wrote. Before any memory is allocated the byte count is checked against
    /// the three sizes (their product checked in 64 bits) and against the bytes left in the
    /// archive; a count that fails either records the archive's error. Whenever the archive
    /// ends with an error, the volume is cleared.
    void Read(LArchiveBase& archive) noexcept;
    /// Read, keeping only what serves a texture of `width` x `height` x `depth`: a volume of
    /// another width or height, or with fewer slices, is refused at its header with the
    /// archive's error "LPerlinNoiseUChar: a volume of ... does not serve ...!" (nothing
    /// allocated); of a deeper one the first `depth` slices are read and the rest passed over,
    /// so the volume has that depth. A file can then never make the reader hold more than the
    /// texture.
    void ReadServing(LArchiveBase& archive, int width, int height, int depth) noexcept;

    [[nodiscard]] int GetSizeX() const noexcept { return m_nx; }
    [[nodiscard]] int GetSizeY() const noexcept { return m_ny; }
    [[nodiscard]] int GetSizeZ() const noexcept { return m_nz; }
    [[nodiscard]] bool HasData() const noexcept { return !m_data.IsNull(); }
    [[nodiscard]] const uint8_t* GetData() const noexcept { return m_data.Get(); }

private:
    // Read, and ReadServing with the served sizes (null: the whole volume).
    void ReadVolume(LArchiveBase& archive, const std::array<int, 3>* served) noexcept;

    int m_nx = 0;
    int m_ny = 0;
    int m_nz = 0;
    XRef<uint8_t> m_data;
};

/// 255 - trunc(sharpness^max(0, value - coverage) x 255): clear air where the noise is at or
/// below the coverage, denser fog the further it rises above it.
[[nodiscard]] int FogCloudValue(int coverage, float sharpness, int value) noexcept;

/// The octaves from lattice frequency 2^`baseExponent` until the frequency reaches every size:
/// 1, and one more for each doubling (base 3 and 256 give 6). At least 1.
[[nodiscard]] int FogOctaveCount(int baseExponent, int p, int q, int r) noexcept;

/// What shapes the noise into fog.
struct FogShape {
    bool clouds = true;
    int cloudCoverage = 115;
    float cloudSharpness = 0.97F;
    float cloudMix = 0.3F;
    float gain = 1.4F;
    float structure = 1.0F;
};

/// The table each noise byte goes through: the clouds mixed in, the gain, then the structure,
/// which blends towards uniform full fog (0 gives 255 everywhere, 1 leaves the table).
[[nodiscard]] std::array<uint8_t, 256> MakeFogShapeTable(const FogShape& shape) noexcept;
