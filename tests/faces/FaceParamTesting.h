#pragma once

// What the tests of the per-face parameters share: meshes of separate triangles with their
// selections, parameter sets told apart by their priority, and layers written out as text.

#include "faces/LFaceParamStore.h"
#include "platform/host/Mesh.h"

#include <cstdint>
#include <initializer_list>
#include <string>

namespace faces_test {

/// A set that differs from the defaults, and from every set of another mark, by its priority.
inline LFaceLaserParams Marked(int32_t mark, int32_t layer = 0) {
    LFaceLaserParams params;
    params.isectPriority = mark;
    params.layer = layer;
    return params;
}

/// A mesh of `faces` separate triangles: face f has the vertices 3f, 3f + 1 and 3f + 2.
inline Mesh Triangles(int faces) {
    Mesh mesh;
    mesh.setNumVerts(3 * faces);
    mesh.setNumFaces(faces);
    for (int f = 0; f < faces; ++f) {
        mesh.getFace(f).setVerts(3 * f, 3 * f + 1, 3 * f + 2);
    }
    return mesh;
}

/// `size` bits with those of `set` on.
inline BitArray Bits(int size, std::initializer_list<int> set) {
    BitArray bits(size);
    for (const int i : set) {
        bits.Set(i);
    }
    return bits;
}

/// Selects faces, edges (3f + k) or vertices of the mesh at that level.
inline void Select(Mesh& mesh, DWORD level, std::initializer_list<int> set) {
    mesh.selLevel = level;
    switch (level) {
    case MESH_FACE:
        mesh.faceSel = Bits(mesh.getNumFaces(), set);
        break;
    case MESH_EDGE:
        mesh.edgeSel = Bits(3 * mesh.getNumFaces(), set);
        break;
    case MESH_VERTEX:
        mesh.vertSel = Bits(mesh.getNumVerts(), set);
        break;
    }
}

/// The records of a layer, one group of seven digits (e0 e1 e2 face v0 v1 v2) per face,
/// separated by blanks; "-" without records.
inline std::string Records(const LFaceParamLayer& layer) {
    std::string text;
    for (int32_t f = 0; f < layer.GetRecordCount(); ++f) {
        if (!text.empty()) {
            text += ' ';
        }
        for (const uint8_t index : layer.GetRecords()[f].part) {
            text += std::to_string(index);
        }
    }
    return text.empty() ? "-" : text;
}

/// The face byte of each record, separated by blanks; "-" without records.
inline std::string FaceBytes(const LFaceParamLayer& layer) {
    std::string text;
    for (int32_t f = 0; f < layer.GetRecordCount(); ++f) {
        text += (text.empty() ? "" : " ") + std::to_string(layer.GetRecords()[f].part[kPartFace]);
    }
    return text.empty() ? "-" : text;
}

/// The marks (priorities) of a layer's sets, separated by blanks; "-" without sets.
inline std::string Marks(const LFaceParamLayer& layer) {
    std::string text;
    for (int32_t i = 0; i < layer.GetSetCount(); ++i) {
        text += (text.empty() ? "" : " ") + std::to_string(layer.GetSet(i).isectPriority);
    }
    return text.empty() ? "-" : text;
}

/// A layer as "key K, per-face|whole, sets MARKS, records RECORDS".
inline std::string Describe(const LFaceParamLayer& layer) {
    return "key " + std::to_string(layer.GetKey()) + ", " +
           (layer.IsPerFace() ? "per-face" : "whole") + ", sets " + Marks(layer) + ", records " +
           Records(layer);
}

} // namespace faces_test
