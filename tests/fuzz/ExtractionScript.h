#pragma once

// The bytes of the line-extraction fuzz target (ExtractionFuzz.cpp) and the writer of its seeds:
// a camera, a frame and up to eight nodes with their meshes, per-face bytes and parameters.
// Numbers are little-endian; reading past the end gives 0.
//
//     header      u8 flags (1 orthographic, 2 render hidden, 4 preserve z, 8 no automatic
//                 depth, 16 preview, 32 material editor), u8 render type (mod 5),
//                 u16 width, u16 height (each mod 2049), 4 x u16 region,
//                 f32 fov, zoom, hither, yon, 12 x f32 world-to-camera transform, u8 nodes (mod 9)
//     node        u8 flags (1 hidden, 2 not renderable, 4 selected, 8 faint, 16 a light),
//                 12 x f32 transform,
//                 u16 vertices (mod 1025), each 3 x f32,
//                 u16 faces (mod 2049), each 3 x u16 corners (not checked), u32 smoothing,
//                 u8 edge visibility bits, u8 material id,
//                 u8 map channels (bit 1: vertex colours, channel 0; bit 2: texture coordinates,
//                 channel 1; each present one: u16 map vertices (mod 1025) with 3 x f32 each,
//                 then per face 3 x u16 map corners),
//                 u8 carrier (mod 3: 0 the default store, 1 the object's extension with one
//                 parameter set, 2 the mesh's channel with a store made by steps)
//     carrier 1   parameter set
//     carrier 2   u16 store faces (mod 4097), u8 steps (mod 17), each: u8 kind (mod 5: 0 whole
//                 object, 1 faces, 2 edges, 3 vertices, 4 cut the sets back), u8 layer (mod 8),
//                 then kinds 0-3: a parameter set and u8 selection pattern; kind 4: u8 sets
//     parameter   (read within the modifier's ranges: local silhouette mod 11, crease repeat,
//     set         repeats, overlap groups and noise filter & 15, crease extra & 3, colour source
//                 & 7, axis mod 9, channel mod 100, steps: the byte + 1)
//                 i32 edge kinds, u8 local silhouette, u8 switches (1 same material, 2 generate,
//                 4 receive, 8 hide front, 16 hide back, 32 crease repeat, 64 crease extra,
//                 128 fine interpolation), i8 intersection priority, u8 crease repeat,
//                 u8 crease extra, u8 minimum repeat, u8 maximum repeat, u8 overlap groups,
//                 u8 noise filter, u8 colour source, u8 vertex colours, 3 x u8 custom colour,
//                 u8 contour axis, u8 contour channel, u8 contour steps, f32 minAt, maxAt, shift
//
// Selection pattern p: part i is selected when (i x 37 + p) mod 8 < p / 32.

#include "faces/LFaceLaserParams.h"
#include "platform/host/Matrix3.h"
#include "platform/host/Mesh.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fuzz {

enum ExtractionFlags : uint8_t {
    kExtractOrtho = 1,
    kExtractRenderHidden = 2,
    kExtractPreserveZ = 4,
    kExtractNoAutoDepth = 8,
    kExtractPreview = 16,
    kExtractMaterialEditor = 32,
};

enum ExtractionNodeFlags : uint8_t {
    kNodeHidden = 1,
    kNodeNotRenderable = 2,
    kNodeSelected = 4,
    kNodeFaint = 8,
    kNodeLight = 16,
};

enum class StoreStep : uint8_t { kWhole, kFaces, kEdges, kVertices, kCutSets, kCount };

inline constexpr int kMaxNodes = 8;
inline constexpr int kMaxVertices = 1024;
inline constexpr int kMaxFaces = 2048;
inline constexpr int kMaxStoreFaces = 4096;
inline constexpr int kMaxStoreSteps = 16;

/// The byte of a contour step count: counts run from 1 to 256 and the byte holds the count less
/// one, so that every byte reads as a usable count (`ContourStepsOfByte`).
inline uint8_t ContourStepsByte(int32_t steps) {
    return static_cast<uint8_t>(std::clamp(steps, 1, 256) - 1);
}

/// The contour step count a byte stands for.
inline int32_t ContourStepsOfByte(uint8_t byte) {
    return int32_t{byte} + 1;
}

/// Whether part i is selected by pattern p (see the file comment).
inline bool Selected(int i, int p) {
    return (i * 37 + p) % 8 < p / 32;
}

/// Writes the byte form above.
class ExtractionWriter {
public:
    void U8(int v) { bytes.push_back(static_cast<uint8_t>(v)); }
    void U16(int v) {
        U8(v & 0xFF);
        U8((v >> 8) & 0xFF);
    }
    void U32(uint32_t v) {
        U16(static_cast<int>(v & 0xFFFF));
        U16(static_cast<int>(v >> 16));
    }
    void F32(float f) {
        uint32_t v = 0;
        std::memcpy(&v, &f, sizeof v);
        U32(v);
    }
    void Matrix(const Matrix3& m) {
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 3; ++c) {
                F32(m.m[r][c]);
            }
        }
    }

    void Header(int flags, int renderType, int width, int height, float fov, float zoom,
                float hither, float yon, const Matrix3& worldToCamera, int nodes) {
        U8(flags);
        U8(renderType);
        U16(width);
        U16(height);
        for (int i = 0; i < 4; ++i) {
            U16(0);
        }
        F32(fov);
        F32(zoom);
        F32(hither);
        F32(yon);
        Matrix(worldToCamera);
        U8(nodes);
    }

    /// A node with a mesh; the carrier follows (Params or StoreSteps).
    void Node(int flags, const Matrix3& tm, const Mesh& mesh, int carrier) {
        U8(flags);
        Matrix(tm);
        U16(mesh.getNumVerts());
        for (int i = 0; i < mesh.getNumVerts(); ++i) {
            const Point3& p = mesh.getVert(i);
            F32(p.x);
            F32(p.y);
            F32(p.z);
        }
        U16(mesh.getNumFaces());
        for (int f = 0; f < mesh.getNumFaces(); ++f) {
            const Face& face = mesh.getFace(f);
            for (int k = 0; k < 3; ++k) {
                U16(static_cast<int>(face.getVert(k)));
            }
            U32(face.getSmGroup());
            U8(face.getEdgeVis(0) | face.getEdgeVis(1) << 1 | face.getEdgeVis(2) << 2);
            U8(face.getMatID());
        }
        int maps = 0;
        for (const int channel : {0, 1}) {
            maps |= mesh.mapSupport(channel) ? 1 << channel : 0;
        }
        U8(maps);
        for (const int channel : {0, 1}) {
            if ((maps & (1 << channel)) == 0) {
                continue;
            }
            U16(mesh.getNumMapVerts(channel));
            for (int i = 0; i < mesh.getNumMapVerts(channel); ++i) {
                const Point3& p = mesh.mapVerts(channel)[i];
                F32(p.x);
                F32(p.y);
                F32(p.z);
            }
            for (int f = 0; f < mesh.getNumFaces(); ++f) {
                const TVFace& face = mesh.mapFaces(channel)[f];
                for (int k = 0; k < 3; ++k) {
                    U16(static_cast<int>(face.t[k]));
                }
            }
        }
        U8(carrier);
    }

    void Params(const LFaceLaserParams& p) {
        U32(static_cast<uint32_t>(p.edgeKinds));
        U8(p.localSilhouette);
        U8((p.locSilMatId ? 1 : 0) | (p.isectGenerate ? 2 : 0) | (p.isectReceive ? 4 : 0) |
           (p.hideFront ? 8 : 0) | (p.hideBack ? 16 : 0) | (p.creaseRepeatOn ? 32 : 0) |
           (p.creaseExtraOn ? 64 : 0) | (p.fineInterpolation ? 128 : 0));
        U8(p.isectPriority);
        U8(p.creaseRepeat);
        U8(p.creaseExtra);
        U8(p.minRepeat);
        U8(p.maxRepeat);
        U8(p.overlapGroups);
        U8(p.noiseFilter);
        U8(p.color.source);
        U8(p.color.useVertexColor ? 1 : 0);
        for (const float c : p.color.customColor) {
            U8(static_cast<int>(c * 255.0f));
        }
        U8(p.contour.axis);
        U8(p.contour.channel);
        U8(ContourStepsByte(p.contour.steps));
        F32(static_cast<float>(p.contour.minAt));
        F32(static_cast<float>(p.contour.maxAt));
        F32(static_cast<float>(p.contour.shift));
    }

    std::vector<uint8_t> bytes;
};

} // namespace fuzz
