// The fog noise: how the planes are walked. Every pass asks the callback once per slice (z step)
// before it works on it.

#include "preview/LPerlinNoise.h"

#include "system/base/XAString.h"
#include "system/files/Random.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The random lattice values are 24-bit fractions.
constexpr int32_t kNoiseRandomRange = 1 << 24;
// The smoothing kernel (1/4, 1/2, 1/4).
constexpr float kNoiseSmoothSide = 0.25F;
// Twice the side weight plus the centre weight is 1, so smoothing leaves a constant area
// unchanged.
constexpr float kNoiseSmoothCentre = 0.5F;
// The start values of the search for the extremes, as the noise has always used them.
constexpr float kNoiseMinStart = 1000000.0F;
constexpr float kNoiseMaxStart = -1000000.0F;
// The largest lattice frequency an octave uses; beyond it every axis is dense anyway.
constexpr int kNoiseFrequencyLimit = 1 << 30;

// The cell of a plane at (x, y, z) with the row length `sx` and the rows per slice `sy`.
inline size_t NoiseCell(int x, int y, int z, int sx, int sy) noexcept {
    // x runs fastest, then y, then z: with sx = sy = 8 the cell (2, 3, 1) is 2 + 8 * (3 + 8) = 90.
    // The arithmetic is in size_t; the caller must pass the row length and row count the plane
    // currently has, since these change from pass to pass.
    return static_cast<size_t>(x) +
           static_cast<size_t>(sx) * (static_cast<size_t>(y) + static_cast<size_t>(sy) * z);
}

// v truncated towards 0 and limited to 0..255 (not-a-number gives 0).
inline int NoiseByteOf(float v) noexcept {
    // Written as a negated comparison so that not-a-number, which fails every comparison, lands
    // here too.
    if (!(v > 0.0F)) {
        return 0;
    }
    // The limit is tested before the cast, since casting a float beyond the range of int is
    // undefined.
    return v >= 255.0F ? 255 : static_cast<int>(v);
}

// The position e = b k / n between lattice cells: the lower cell and the weight of the upper.
struct NoiseStep {
    int cell;
    float weight;
};
// With b = 4 lattice cells, n = 8 output cells and k = 3, e is 1.5: cell 1, weight 0.5. The
// product is taken in 64 bits because b times k can exceed 32 bits. The caller reads cell + 1 as
// well, which for the last steps is the first border cell behind the lattice.
inline NoiseStep NoiseStepOf(int b, int k, int n) noexcept {
    const float e = static_cast<float>(static_cast<int64_t>(b) * k) / static_cast<float>(n);
    const int i = static_cast<int>(e);
    return NoiseStep{i, e - static_cast<float>(i)};
}

} // namespace

// Starts without planes and with the generator at seed 0. The callback may be null and is kept as
// a plain pointer, so it must outlive its use here.
LPerlinNoiseFloat::LPerlinNoiseFloat(LPerlinNoiseCallback* callback) noexcept
    : m_callback(callback) {
    Seed(0);
}

// Without a callback the generation cannot be aborted.
bool LPerlinNoiseFloat::Aborted() {
    return m_callback != nullptr && m_callback->CheckAbort();
}

// The generator's state is kept in this object, so a seed and the order of the draws determine the
// lattice values.
void LPerlinNoiseFloat::Seed(uint32_t seed) noexcept {
    SeedRandomState(seed, &m_random[0], &m_random[1]);
}

// Resets the generator to seed 0 as well, so a caller that wants another seed must set it after
// this call.
void LPerlinNoiseFloat::Clear() noexcept {
    for (XRef<float>& plane : m_planes) {
        plane.Reset();
    }
    m_nx = m_ny = m_nz = 0;
    Seed(0);
}

// Gives each plane room for the full volume plus two border cells on either side of each axis: 64
// x 64 x 1 takes 68 * 68 * 5 = 23120 cells. Any smaller lattice or half-resampled volume fits in
// the same memory, so the passes can exchange planes without allocating.
bool LPerlinNoiseFloat::Allocate(int nx, int ny, int nz) {
    Clear();
    if (nx < 1 || ny < 1 || nz < 1) {
        return false;
    }
    const int64_t cells = (static_cast<int64_t>(nx) + 4) * (static_cast<int64_t>(ny) + 4) *
                          (static_cast<int64_t>(nz) + 4);
    // The array's count is a 32-bit number.
    if (cells > INT32_MAX) {
        return false;
    }
    const auto count = static_cast<int32_t>(cells);
    for (XRef<float>& plane : m_planes) {
        if (plane.NewArrayToFill(count, count) == nullptr) {
            // Drops the planes already made, so that a failure leaves the volume empty rather than
            // partly allocated.
            Clear();
            return false;
        }
    }
    // The sizes are set only once all planes exist.
    m_nx = nx;
    m_ny = ny;
    m_nz = nz;
    return true;
}

// Clears the whole allocation, border room included; Accumulate needs the sum to start from 0.
bool LPerlinNoiseFloat::ZeroPlane(Plane plane) {
    float* p = PlaneData(plane);
    const size_t slice = static_cast<size_t>(m_nx + 4) * static_cast<size_t>(m_ny + 4);
    for (int z = 0; z < m_nz + 4; ++z) {
        if (Aborted()) {
            return false;
        }
        std::fill_n(p + slice * z, slice, 0.0F);
    }
    return true;
}

// Fills the border cells too, although WrapBorder then overwrites them. Those draws still advance
// the generator, so limiting the loops to the inner cells would change the pattern a seed gives.
bool LPerlinNoiseFloat::FillRandom(int bx, int by, int bz, Plane plane) {
    float* p = PlaneData(plane);
    const size_t slice = static_cast<size_t>(bx + 4) * static_cast<size_t>(by + 4);
    for (int z = 0; z < bz + 4; ++z) {
        if (Aborted()) {
            return false;
        }
        float* s = p + slice * z;
        for (size_t i = 0; i < slice; ++i) {
            s[i] = static_cast<float>(
                       RandomBelowState(kNoiseRandomRange, &m_random[0], &m_random[1])) /
                   static_cast<float>(kNoiseRandomRange);
        }
    }
    return true;
}

// Makes the lattice periodic. The inner cells of an axis of length b stand at 2 to b + 1; with b =
// 4, cells 0 and 1 take cells 4 and 5, and cells 6 and 7 take cells 2 and 3. The axes must go in
// the order x, y, z: the row copies carry the finished x border along, and the slice copies carry
// both, which fills the edges and corners.
bool LPerlinNoiseFloat::WrapBorder(int bx, int by, int bz, Plane plane) {
    float* p = PlaneData(plane);
    const int sx = bx + 4;
    const int sy = by + 4;
    const size_t rowBytes = static_cast<size_t>(sx) * sizeof(float);
    const size_t slice = static_cast<size_t>(sx) * static_cast<size_t>(sy);
    for (int z = 2; z < bz + 2; ++z) {
        if (Aborted()) {
            return false;
        }
        for (int y = 2; y < by + 2; ++y) {
            float* row = p + NoiseCell(0, y, z, sx, sy);
            row[0] = row[bx];
            row[1] = row[bx + 1];
            row[bx + 2] = row[2];
            row[bx + 3] = row[3];
        }
        const auto copyRow = [&](int to, int from) {
            std::memcpy(p + NoiseCell(0, to, z, sx, sy), p + NoiseCell(0, from, z, sx, sy),
                        rowBytes);
        };
        copyRow(0, by);
        copyRow(1, by + 1);
        copyRow(by + 2, 2);
        copyRow(by + 3, 3);
    }
    const auto copySlice = [&](int to, int from) {
        std::memcpy(p + slice * to, p + slice * from, slice * sizeof(float));
    };
    copySlice(0, bz);
    copySlice(1, bz + 1);
    copySlice(bz + 2, 2);
    copySlice(bz + 3, 3);
    return true;
}

// Applies the kernel along one axis after the other, which equals a three-dimensional kernel at
// less cost. The planes alternate, so `from` serves as scratch and holds no usable lattice
// afterwards; the result is in `to`. The wrapped border gives the inner cells their neighbours
// across the edge.
bool LPerlinNoiseFloat::Smooth(int bx, int by, int bz, Plane from, Plane to) {
    float* a = PlaneData(from);
    float* b = PlaneData(to);
    const int sx = bx + 4;
    const int sy = by + 4;
    const int sz = bz + 4;
    const size_t slice = static_cast<size_t>(sx) * static_cast<size_t>(sy);
    // Along x, A into B.
    for (int z = 0; z < sz; ++z) {
        if (Aborted()) {
            return false;
        }
        for (int y = 0; y < sy; ++y) {
            const float* in = a + NoiseCell(0, y, z, sx, sy);
            float* out = b + NoiseCell(0, y, z, sx, sy);
            // The outermost cells have only one neighbour and are copied as they are. They lie in
            // the border, which Resample wraps again before it reads it.
            out[0] = in[0];
            out[sx - 1] = in[sx - 1];
            for (int x = 1; x < sx - 1; ++x) {
                out[x] = (in[x - 1] + in[x + 1]) * kNoiseSmoothSide + in[x] * kNoiseSmoothCentre;
            }
        }
    }
    // Along y, B into A.
    for (int z = 0; z < sz; ++z) {
        if (Aborted()) {
            return false;
        }
        const float* in = b + slice * z;
        float* out = a + slice * z;
        // The first and last rows are copied for the same reason as the outermost cells along x.
        std::memcpy(out, in, static_cast<size_t>(sx) * sizeof(float));
        std::memcpy(out + static_cast<size_t>(sx) * (sy - 1),
                    in + static_cast<size_t>(sx) * (sy - 1),
                    static_cast<size_t>(sx) * sizeof(float));
        for (int y = 1; y < sy - 1; ++y) {
            const float* previous = in + static_cast<size_t>(sx) * (y - 1);
            const float* here = in + static_cast<size_t>(sx) * y;
            const float* next = in + static_cast<size_t>(sx) * (y + 1);
            float* row = out + static_cast<size_t>(sx) * y;
            for (int x = 0; x < sx; ++x) {
                row[x] = (previous[x] + next[x]) * kNoiseSmoothSide + here[x] * kNoiseSmoothCentre;
            }
        }
    }
    // Along z, A into B.
    std::memcpy(b, a, slice * sizeof(float));
    // The last slice, like the first one above, has no neighbour on one side.
    std::memcpy(b + slice * (sz - 1), a + slice * (sz - 1), slice * sizeof(float));
    for (int z = 1; z < sz - 1; ++z) {
        if (Aborted()) {
            return false;
        }
        const float* previous = a + slice * (z - 1);
        const float* here = a + slice * z;
        const float* next = a + slice * (z + 1);
        float* out = b + slice * z;
        for (size_t i = 0; i < slice; ++i) {
            out[i] = (previous[i] + next[i]) * kNoiseSmoothSide + here[i] * kNoiseSmoothCentre;
        }
    }
    return true;
}

// Stretches the lattice to the full size by linear interpolation, one axis per pass: (bx, by, bz)
// becomes (nx, by, bz), then (nx, ny, bz), then (nx, ny, nz). Each pass reads what the last one
// wrote, so `from` is overwritten. The result in `to` is dense, without a border, and must be
// indexed with the row length nx.
bool LPerlinNoiseFloat::Resample(int bx, int by, int bz, Plane from, Plane to) {
    // Smoothing leaves the outer border cells out of step with the inner ones, and the x pass
    // reads the cell after the last inner one.
    if (!WrapBorder(bx, by, bz, from)) {
        return false;
    }
    float* lattice = PlaneData(from);
    float* out = PlaneData(to);
    const int nx = m_nx;
    const int ny = m_ny;
    const int nz = m_nz;
    // Along x: the lattice rows of `from` into `to`, a bordered volume (nx, by, bz).
    for (int z = 2; z < bz + 2; ++z) {
        if (Aborted()) {
            return false;
        }
        for (int y = 2; y < by + 2; ++y) {
            // Starting at column 2 makes lattice cell 0 the first inner cell.
            const float* row = lattice + NoiseCell(2, y, z, bx + 4, by + 4);
            float* target = out + NoiseCell(2, y, z, nx + 4, by + 4);
            for (int k = 0; k < nx; ++k) {
                const NoiseStep s = NoiseStepOf(bx, k, nx);
                // With bx = 4, nx = 8 and k = 7, s is cell 3 with weight 0.5, so the value is the
                // mean of cell 3 and the border copy of cell 0. This is what lets the noise
                // continue seamlessly across its edge.
                target[k] = s.weight * row[s.cell + 1] + (1.0F - s.weight) * row[s.cell];
            }
        }
    }
    // The x pass wrote only the inner cells, in a new layout, so the rest still holds old values.
    // The y pass reads the row behind the last one and needs it wrapped.
    if (!WrapBorder(nx, by, bz, to)) {
        return false;
    }
    // Along y: rows of `to` into `from`, a bordered volume (nx, ny, bz).
    for (int z = 2; z < bz + 2; ++z) {
        if (Aborted()) {
            return false;
        }
        for (int j = 0; j < ny; ++j) {
            const NoiseStep s = NoiseStepOf(by, j, ny);
            const float* low = out + NoiseCell(0, 2 + s.cell, z, nx + 4, by + 4);
            const float* high = out + NoiseCell(0, 3 + s.cell, z, nx + 4, by + 4);
            // The lattice in `from` is used up by now, so its memory can take the next stage with
            // its longer axes.
            float* target = lattice + NoiseCell(0, 2 + j, z, nx + 4, ny + 4);
            // Whole rows are mixed, so the x border is carried along.
            for (int x = 0; x < nx + 4; ++x) {
                target[x] = s.weight * high[x] + (1.0F - s.weight) * low[x];
            }
        }
    }
    // The z pass reads the slice behind the last inner one.
    if (!WrapBorder(nx, ny, bz, from)) {
        return false;
    }
    // Along z: slices of `from` into `to`, dense.
    for (int i = 0; i < nz; ++i) {
        if (Aborted()) {
            return false;
        }
        const NoiseStep s = NoiseStepOf(bz, i, nz);
        for (int y = 0; y < ny; ++y) {
            const float* low = lattice + NoiseCell(2, 2 + y, 2 + s.cell, nx + 4, ny + 4);
            const float* high = lattice + NoiseCell(2, 2 + y, 3 + s.cell, nx + 4, ny + 4);
            // The target has no border: its rows are nx long and its slices ny rows, as Accumulate
            // expects.
            float* target = out + NoiseCell(0, y, i, nx, ny);
            for (int x = 0; x < nx; ++x) {
                target[x] = s.weight * high[x] + (1.0F - s.weight) * low[x];
            }
        }
    }
    return true;
}

// Both planes are read as dense volumes, so `from` must be the finished output of Resample.
bool LPerlinNoiseFloat::Accumulate(float amplitude, Plane from, Plane to) {
    const float* in = PlaneData(from);
    float* out = PlaneData(to);
    const size_t slice = static_cast<size_t>(m_nx) * static_cast<size_t>(m_ny);
    for (int z = 0; z < m_nz; ++z) {
        if (Aborted()) {
            return false;
        }
        for (size_t i = slice * z; i < slice * (z + 1); ++i) {
            out[i] += amplitude * in[i];
        }
    }
    return true;
}

// Adds one layer of noise to plane C; A and B are scratch. The chain stops at the first step that
// is aborted, and its order matters because each step relies on the plane and layout the previous
// one left.
bool LPerlinNoiseFloat::Octave(int frequency, float amplitude) {
    // An axis never gets more lattice cells than the volume has, which also keeps the lattice
    // within the allocated planes: 64 x 64 x 8 at frequency 16 uses a lattice of 16 x 16 x 8.
    const int bx = std::max(1, std::min(m_nx, frequency));
    const int by = std::max(1, std::min(m_ny, frequency));
    const int bz = std::max(1, std::min(m_nz, frequency));
    // The lattice, made periodic so the smoothing and the resampling wrap around.
    return FillRandom(bx, by, bz, kPlaneA) && WrapBorder(bx, by, bz, kPlaneA) &&
           // Smoothed into B, resampled back into A at the full size, then summed into C.
           Smooth(bx, by, bz, kPlaneA, kPlaneB) && Resample(bx, by, bz, kPlaneB, kPlaneA) &&
           Accumulate(amplitude, kPlaneA, kPlaneC);
}

// Maps the lowest value to 0 and the highest to 1. This takes two passes, since the extremes must
// be known before the first cell is changed.
bool LPerlinNoiseFloat::Normalise(Plane plane) {
    float* p = PlaneData(plane);
    const size_t slice = static_cast<size_t>(m_nx) * static_cast<size_t>(m_ny);
    float low = kNoiseMinStart;
    float high = kNoiseMaxStart;
    for (int z = 0; z < m_nz; ++z) {
        if (Aborted()) {
            return false;
        }
        for (size_t i = slice * z; i < slice * (z + 1); ++i) {
            low = std::min(low, p[i]);
            high = std::max(high, p[i]);
        }
    }
    const float range = high - low;
    // A flat volume has no range to divide by and becomes all 0.
    const float scale = range > 0.0F ? 1.0F / range : 0.0F;
    for (int z = 0; z < m_nz; ++z) {
        if (Aborted()) {
            return false;
        }
        for (size_t i = slice * z; i < slice * (z + 1); ++i) {
            p[i] = range > 0.0F ? (p[i] - low) * scale : 0.0F;
        }
    }
    return true;
}

// Sums the octaves in plane C and normalises the sum. With base frequency 4, persistence 0.5 and
// three octaves, the frequencies are 4, 8 and 16 with the amplitudes 1, 0.5 and 0.25. With no
// octaves the result is a volume of zeros, which still counts as success.
bool LPerlinNoiseFloat::Generate(int nx, int ny, int nz, int baseFrequency, int octaves,
                                 float persistence, uint32_t seed) {
    if (!Allocate(nx, ny, nz)) {
        return false;
    }
    // Must follow Allocate, which resets the generator to seed 0 through Clear.
    Seed(seed);
    bool going = ZeroPlane(kPlaneC);
    float amplitude = 1.0F;
    int frequency = std::clamp(baseFrequency, 1, kNoiseFrequencyLimit);
    for (int o = 0; o < octaves && going; ++o) {
        going = Octave(frequency, amplitude);
        amplitude *= persistence;
        // A frequency below 2^30 doubles to at most 2^31 - 2, so the int cannot overflow however
        // many octaves are asked for.
        frequency = frequency < kNoiseFrequencyLimit ? frequency * 2 : frequency;
    }
    going = going && Normalise(kPlaneC);
    if (!going) {
        // An aborted volume is dropped, so that no half-summed noise can be taken for a result.
        Clear();
    }
    return going;
}

// The buffer must hold one byte per cell, without a border. A value of 0.5 becomes 128; 1.0 would
// give 256 and is limited to 255. Without a plane or a buffer nothing is written.
void LPerlinNoiseFloat::ToBytes(uint8_t* buffer) const noexcept {
    const float* c = GetPlane(kPlaneC);
    if (c == nullptr || buffer == nullptr) {
        return;
    }
    const size_t cells = static_cast<size_t>(m_nx) * static_cast<size_t>(m_ny) * m_nz;
    for (size_t i = 0; i < cells; ++i) {
        buffer[i] = static_cast<uint8_t>(NoiseByteOf(c[i] * 256.0F));
    }
}

// Drops the old bytes first, so after a failure this volume is empty and does not keep its former
// contents.
bool LPerlinNoiseUChar::FromFloat(const LPerlinNoiseFloat& volume) {
    Clear();
    const int64_t cells =
        static_cast<int64_t>(volume.GetSizeX()) * volume.GetSizeY() * volume.GetSizeZ();
    if (volume.IsEmpty() || cells <= 0 || cells > INT32_MAX) {
        return false;
    }
    const auto count = static_cast<int32_t>(cells);
    uint8_t* bytes = m_data.NewArrayToFill(count, count);
    if (bytes == nullptr) {
        return false;
    }
    volume.ToBytes(bytes);
    // The sizes are taken over last, once there are bytes to go with them.
    m_nx = volume.GetSizeX();
    m_ny = volume.GetSizeY();
    m_nz = volume.GetSizeZ();
    return true;
}

void LPerlinNoiseUChar::Clear() noexcept {
    m_data.Reset();
    m_nx = m_ny = m_nz = 0;
}

// Writes the version, the three sizes, the byte count and then the bytes. ReadVolume expects this
// order and demands that the count equal the product of the sizes.
void LPerlinNoiseUChar::Write(LArchiveBase& archive) const noexcept {
    archive.WriteVersion(0, 0);
    archive.WriteCount(m_nx);
    archive.WriteCount(m_ny);
    archive.WriteCount(m_nz);
    // A volume with data has at most 2^31 - 1 bytes (FromFloat, Read).
    const auto count = static_cast<int32_t>(HasData() ? int64_t{m_nx} * m_ny * m_nz : 0);
    archive.WriteCount(count);
    if (count > 0) {
        archive.WriteRaw(m_data.Get(), count);
    }
}

void LPerlinNoiseUChar::Read(LArchiveBase& archive) noexcept {
    ReadVolume(archive, nullptr);
}

// Accepts only a volume that can fill a texture of this width, height and depth, and keeps just
// the slices it needs.
void LPerlinNoiseUChar::ReadServing(LArchiveBase& archive, int width, int height,
                                    int depth) noexcept {
    const std::array<int, 3> served = {width, height, depth};
    ReadVolume(archive, &served);
}

// The sizes are set at the very end and a failed read drops its bytes, so each early return leaves
// the volume empty. A null `served` takes the volume whole, at whatever size it has.
void LPerlinNoiseUChar::ReadVolume(LArchiveBase& archive,
                                   const std::array<int, 3>* served) noexcept {
    Clear();
    static_cast<void>(archive.ReadSubVersion(0, 0));
    const int32_t nx = archive.ReadCount();
    const int32_t ny = archive.ReadCount();
    const int32_t nz = archive.ReadCount();
    if (archive.HasError()) {
        return;
    }
    const int32_t count = archive.ReadCount();
    if (archive.HasError()) {
        return;
    }
    // The count must be the volume's, and the bytes must still be there, before anything is
    // allocated for them. The product is checked: sizes from a file may reach 2^31 - 1 each.
    int64_t cells = 0;
    // The product of two 32-bit sizes fits in 64 bits; only the third factor can overflow. As the
    // sizes are not negative here, a negative count cannot match the product and is refused too.
    if (nx < 0 || ny < 0 || nz < 0 || __builtin_mul_overflow(int64_t{nx} * ny, nz, &cells) ||
        cells != count) {
        archive.SetError(XAString<char>::Format("LPerlinNoiseUChar: %d bytes announced for a "
                                                "volume of %d x %d x %d!",
                                                count, nx, ny, nz)
                             .CStr());
        return;
    }
    // Only what serves the texture is read: its width and height, and of a deeper volume the
    // first slices.
    int32_t depth = nz;
    if (served != nullptr) {
        const auto [width, height, slices] = *served;
        // Width and height must match exactly, because leaving out columns or rows would need more
        // than cutting off the end. Slices lie one after the other, so a deeper volume can simply
        // be read in part.
        if (nx != width || ny != height || nz < slices || slices < 1) {
            archive.SetError(XAString<char>::Format("LPerlinNoiseUChar: a volume of %d x %d x %d "
                                                    "does not serve %d x %d x %d!",
                                                    nx, ny, nz, width, height, slices)
                                 .CStr());
            return;
        }
        depth = slices;
    }
    // depth is at most nz, so this is no more than count and fits in 32 bits.
    const auto kept = static_cast<int32_t>(int64_t{nx} * ny * depth);
    if (count > 0) {
        if (!archive.CanArrive(static_cast<uint64_t>(count))) {
            return;
        }
        uint8_t* bytes = m_data.NewArrayToFill(kept, kept);
        if (bytes == nullptr) {
            archive.SetError("Out of memory!");
            return;
        }
        // The slices not kept are skipped, so the archive stands behind the volume for whatever is
        // read next. A file of 64 x 64 x 16 serving 64 x 64 x 4 keeps 16384 bytes and skips 49152.
        const int32_t rest = count - kept;
        if (archive.ReadRaw(bytes, kept, kept) < kept ||
            (rest > 0 && archive.SkipRaw(rest, rest) != rest) || archive.HasError()) {
            Clear();
            // An error the archive already reported is kept, as it is more exact than this one.
            if (!archive.HasError()) {
                archive.SetError("End of file!");
            }
            return;
        }
    }
    m_nx = nx;
    m_ny = ny;
    m_nz = depth;
}

// Values up to the coverage give 0, since any sharpness to the power 0 is 1. Above it, a sharpness
// between 0 and 1 lets the result climb towards 255: coverage 100, sharpness 0.5 and value 102
// give 0.25 * 255, cut to 63, so 192.
int FogCloudValue(int coverage, float sharpness, int value) noexcept {
    const int above = std::max(0, value - coverage);
    return 255 - NoiseByteOf(std::pow(sharpness, static_cast<float>(above)) * 255.0F);
}

// Counts the octaves until the frequency reaches the largest of the three sizes. Exponent 2 with
// 64, 64 and 16 runs through 4, 8, 16, 32 and 64, which makes 5. The 64-bit frequency can pass the
// largest int without overflowing.
int FogOctaveCount(int baseExponent, int p, int q, int r) noexcept {
    int64_t frequency = int64_t{1} << std::clamp(baseExponent, 0, 30);
    int octaves = 1;
    while (frequency < p || frequency < q || frequency < r) {
        frequency *= 2;
        ++octaves;
    }
    return octaves;
}

// Works out the shaping once for each possible noise byte, so that a volume can be shaped by table
// lookup. The order is cloud mix, gain, then structure, and the first two limit their result to
// 0..255 before the next step uses it.
std::array<uint8_t, 256> MakeFogShapeTable(const FogShape& shape) noexcept {
    std::array<int, 256> t{};
    for (int v = 0; v < 256; ++v) {
        t[static_cast<size_t>(v)] = v;
    }
    for (int& entry : t) {
        if (shape.clouds) {
            const float cloud =
                static_cast<float>(FogCloudValue(shape.cloudCoverage, shape.cloudSharpness, entry));
            // A mix of 0 keeps the noise value and 1 takes the cloud value alone.
            entry = NoiseByteOf((1.0F - shape.cloudMix) * static_cast<float>(entry) +
                                shape.cloudMix * cloud);
        }
        // A gain of 2 turns 100 into 200, while 200 stops at 255.
        entry = NoiseByteOf(static_cast<float>(entry) * shape.gain);
    }
    // The structure is a fixed-point weight in 1/65536, and the base lifts the values so that 255
    // stays 255. A structure of 0.5 gives weight 32768 and base 255 - 127 = 128, so entry 0
    // becomes 128 and entry 255 becomes 127 + 128 = 255. At 0.001 or below, the start values stand
    // and the whole table is 255.
    int64_t weight = 0;
    int64_t base = 255;
    // Near 1 the weight is set exactly, so the entries pass through unchanged.
    if (shape.structure >= 0.999F) {
        weight = 65536;
        base = 0;
    } else if (shape.structure > 0.001F) {
        weight = static_cast<int64_t>(shape.structure * 65536.0F);
        base = 255 - weight * 255 / 65536;
    }
    std::array<uint8_t, 256> table{};
    for (size_t v = 0; v < 256; ++v) {
        table[v] = static_cast<uint8_t>(t[v] * weight / 65536 + base);
    }
    return table;
}
