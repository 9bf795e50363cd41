/*
 * Checks how a screen triangle is filled in and how it cuts a segment into pieces. Set takes over
 * the face data and derives the bounding box; ClipSegment combines these with the extractor's
 * tolerances, the segment's node, faces and flags, and a mask of wanted flags. It writes flags,
 * start and end of the pieces to parallel arrays and returns their number. Smaller depth is
 * nearer, in orthographic and perspective views alike. A covered stretch becomes hidden or loses
 * silhouette bits, and pieces that fail the mask are left out.
 */
#include "scene/LClipTriangle.h"

#include "scene/EdgeFlags.h"
#include "scene/LLineExtractor.h"
#include "tests/scene/SceneFixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using scene_fixtures::MakeFace;
using scene_fixtures::V;

// One expected piece; start and end are fractions of the input segment, 0 at p0 and 1 at p1.
struct Piece {
    double start;
    double end;
    uint32_t flags;
};

// The triangle all rows cut against: screen corners (2, -1), (8, -1), (5, 2), so that the
// segment (0, 0)-(10, 0) enters it at t = 0.3 and leaves it at t = 0.7. Node 1, face 10, with
// neighbours 11 and 12, front-facing, hiding. Its depth is 1, or slopes from 1 to 3 across.
LClipTriangle MakeTriangle(bool sloped) {
    LClipTriangle t;
    // Sloped, the depth is 1 + (x - 2) / 3: about 1.33 where the segment enters at x = 3 and 2.67
    // where it leaves at x = 7.
    const LTrianglePoints screen{V(2, -1, 1), V(8, -1, sloped ? 3 : 1), V(5, 2, sloped ? 2 : 1)};
    t.Set(1, MakeFace(10, 11, 12, -1), 0, screen, false, false, true);
    return t;
}

TEST(LClipTriangleTest, SetFillsEveryField) {
    LClipTriangle t;
    // Set must clear this, so it starts with a value other than zero.
    t.work = 0x33;
    const LTrianglePoints screen{V(2, -1, 1), V(8, -1, 3), V(5, 2, 2)};
    t.Set(4, MakeFace(9, 1, -1, 3), 6, screen, true, true, false);
    EXPECT_EQ(t.owner, 4);
    EXPECT_EQ(t.face, 9);
    EXPECT_EQ(t.neighbours[0], 1);
    EXPECT_EQ(t.neighbours[1], -1);
    EXPECT_EQ(t.neighbours[2], 3);
    EXPECT_EQ(t.materialId, 6);
    EXPECT_TRUE(t.backFacing);
    EXPECT_TRUE(t.nullFace);
    EXPECT_FALSE(t.hides);
    EXPECT_EQ(t.work, 0);
    EXPECT_EQ(t.box.minX, 2.0);
    EXPECT_EQ(t.box.maxX, 8.0);
    EXPECT_EQ(t.box.minY, -1.0);
    EXPECT_EQ(t.box.maxY, 2.0);
    EXPECT_EQ(t.box.minZ, 1.0);
    EXPECT_EQ(t.box.maxZ, 3.0);
}

TEST(LClipTriangleTest, ClipSegmentCases) {
    LLineExtractor extractor;
    scene_fixtures::SetOrthoIdentity(extractor);
    const double tolT = extractor.cvtPars.o_max_epsilon_tri_clip_t;

    // kFront lacks the end bits and kF has both. Inner pieces made by a cut carry neither, because
    // their ends are not ends of the edge.
    constexpr uint32_t kFold = 0x0001;
    constexpr uint32_t kFront = kFold | kEdgeFrontFacing | kEdgeVisible;
    constexpr uint32_t kF = kFront | kEdgeEndBits;
    constexpr uint32_t kAll = kEdgeKindMask | kEdgeFacingMask | kEdgeVisibilityMask;
    constexpr uint32_t kVisibleOnly = kEdgeKindMask | kEdgeFacingMask | kEdgeVisible;
    constexpr uint32_t kHiddenF = kFold | kEdgeFrontFacing | kEdgeHidden;
    // Face lists end with -1. The triangle's face is 10, so only the first list names it.
    static const int32_t localWithT[] = {3, 10, -1};
    static const int32_t localWithoutT[] = {3, -1};

    struct Case {
        const char* name;
        // Used by the row whose segment has depth 0.5 + 0.1 * x. Its far end, 1.5, is deeper than
        // the triangle's nearest depth 1, so the boxes alone cannot decide. At x = 3 and x = 7 it
        // has 0.8 and 1.2 against 1.33 and 2.67, so it is in front throughout and the pieces join
        // into one.
        bool sloped;
        int32_t node;
        // A triangle of the segment's own node does not cut it when it is faceA or faceB, or a
        // neighbour with the same facing. A neighbour facing the other way does.
        int32_t faceA;
        int32_t faceB;
        const int32_t* local;
        uint32_t flags;
        uint32_t mask;
        V p0;
        V p1;
        std::vector<Piece> pieces;
    };
    // The flat triangle has depth 1. The row from depth 0 to 2 passes through it at x = 5, so it
    // is hidden only from t = 0.5 to the outline at 0.7.
    const V a(0, 0, 2);
    const V b(10, 0, 2);       // behind the triangle
    const V aFront(0, 0, 0.5); // in front of it
    const V bFront(10, 0, 0.5);
    const std::vector<Piece> whole{{0, 1, kF}};
    constexpr uint32_t kBack = (kF & ~kEdgeFrontFacing) | kEdgeBackFacing;
    // The local silhouette is the only kind here. Where a listed face takes it away, no kind is
    // left, so the middle piece vanishes instead of staying as a fold.
    constexpr uint32_t kLocal = (kF & ~kFold) | kEdgeLocalSilhouette;
    constexpr uint32_t kLocalFront = kEdgeLocalSilhouette | kEdgeFrontFacing | kEdgeVisible;
    // Leaves out the fold kind, so a plain fold segment yields no pieces at all, not even where it
    // is visible.
    constexpr uint32_t kSilhouetteOnly = kEdgeSilhouette | kEdgeFacingMask | kEdgeVisibilityMask;
    // clang-format off
    const Case cases[] = {
        // name, then sloped, node, face A, face B, local faces, flags, mask, p0, p1; then pieces
        // Own faces.
        {"own face as A",
         false, 1, 10, -1, nullptr, kF, kAll, a, b, whole},
        {"own face as B",
         false, 1, 5, 10, nullptr, kF, kAll, a, b, whole},
        {"neighbour of the same facing",
         false, 1, 11, -1, nullptr, kF, kAll, a, b, whole},
        {"neighbour facing the other way",
         false, 1, 12, -1, nullptr, kBack, kAll, a, b,
         {{0, 0.3, kBack & ~kEdgeEndIsEnd},
          {0.3, 0.7, kFold | kEdgeBackFacing | kEdgeHidden},
          {0.7, 1, kBack & ~kEdgeStartIsEnd}}},
        // The depth pre-test, and its exceptions for silhouettes of the triangle's own node.
        {"box behind the segment",
         false, 2, 0, -1, nullptr, kF, kAll, aFront, bFront, whole},
        {"own-node silhouette in front of its face",
         false, 1, 20, -1, nullptr, kF | kEdgeSilhouette, kAll, aFront, bFront,
         {{0, 0.3, kEdgeStartIsEnd | kFront | kEdgeSilhouette},
          {0.3, 0.7, kFront},
          {0.7, 1, kEdgeEndIsEnd | kFront | kEdgeSilhouette}}},
        {"local face takes the local silhouette",
         false, 1, 20, -1, localWithT, kLocal, kAll, aFront, bFront,
         {{0, 0.3, kEdgeStartIsEnd | kLocalFront}, {0.7, 1, kEdgeEndIsEnd | kLocalFront}}},
        {"a face not in the local list stays behind",
         false, 1, 20, -1, localWithoutT, kLocal, kAll, aFront, bFront,
         {{0, 1, kLocal}}},
        // Another node's hiding triangle.
        {"front, hidden, front",
         false, 2, 0, -1, nullptr, kF, kAll, a, b,
         {{0, 0.3, kEdgeStartIsEnd | kFront}, {0.3, 0.7, kHiddenF}, {0.7, 1, kEdgeEndIsEnd | kFront}}},
        {"hidden piece dropped by the mask",
         false, 2, 0, -1, nullptr, kF, kVisibleOnly, a, b,
         {{0, 0.3, kEdgeStartIsEnd | kFront}, {0.7, 1, kEdgeEndIsEnd | kFront}}},
        {"wholly in front: the pieces merge",
         true, 2, 0, -1, nullptr, kF, kAll, aFront, V(10, 0, 1.5), whole},
        {"passing through the triangle",
         false, 2, 0, -1, nullptr, kF, kAll, V(0, 0, 0), b,
         {{0, 0.5, kF & ~kEdgeEndIsEnd}, {0.5, 0.7, kHiddenF}, {0.7, 1, kEdgeEndIsEnd | kFront}}},
        {"flags failing the mask",
         false, 2, 0, -1, nullptr, kF, kSilhouetteOnly, a, b, {}},
        {"wholly inside the outline",
         false, 2, 0, -1, nullptr, kF, kAll, V(4, 0, 2), V(6, 0, 2),
         {{0, 1, kHiddenF | kEdgeEndIsEnd}}},
        {"a tiny first piece is absorbed",
         false, 2, 0, -1, nullptr, kF, kAll, V(3 - 4e-5, 0, 2), V(13 - 4e-5, 0, 2),
         {{0, 0.400004, kHiddenF}, {0.400004, 1, kEdgeEndIsEnd | kFront}}},
        {"missing the triangle on screen",
         false, 2, 0, -1, nullptr, kF, kAll, V(0, 5, 2), V(10, 5, 2), whole},
        {"ending before the triangle",
         false, 2, 0, -1, nullptr, kF, kAll, V(-10, 0, 2), V(2.5, 0, 2), whole},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LClipTriangle t = MakeTriangle(c.sloped);
        uint32_t flags[LClipTriangle::ClipPieceCount] = {};
        double start[LClipTriangle::ClipPieceCount] = {};
        double end[LClipTriangle::ClipPieceCount] = {};
        const int n = t.ClipSegment(extractor, c.node, c.faceA, c.faceB, c.local, c.flags, c.mask,
                                    c.p0, c.p1, flags, start, end);
        // Must stop on a mismatch, since the loop below indexes the expected pieces by n.
        ASSERT_EQ(n, static_cast<int>(c.pieces.size()));
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(start[i], c.pieces[i].start, 1e-5);
            EXPECT_NEAR(end[i], c.pieces[i].end, 1e-5);
            EXPECT_EQ(flags[i], c.pieces[i].flags) << std::hex << flags[i];
            // No piece may be as short as the tolerance. The row starting at x = 3 - 4e-5 enters
            // the triangle at t = 4e-6; that sliver joins the hidden piece, which then runs from 0
            // to (7 - 3 + 4e-5) / 10 = 0.400004.
            EXPECT_GT(end[i] - start[i], tolT);
            if (i > 0) {
                // Gaps are allowed, as the mask may have dropped a piece in between.
                EXPECT_GE(start[i], end[i - 1]) << "pieces come in line order";
            }
        }
    }
}

// In a perspective view the depth tolerance grows with the distance of the segment's start:
// a segment lying within it of the triangle's plane counts as in front.
TEST(LClipTriangleTest, PerspectiveDepthToleranceScalesWithDistance) {
    LLineExtractor extractor;
    scene_fixtures::SetOrthoIdentity(extractor);
    extractor.perspective = true;
    extractor.cvtPars.o_max_epsilon_tri_clip_rz = 1e-3;
    extractor.cvtPars.o_max_epsilon_tri_clip_distQ = 1e6;
    // The triangle has face 0, like the segment below, but belongs to node 2 and not node 1, so it
    // is not taken for the segment's own face.
    LClipTriangle t;
    // Perspective depth is 1/z: -0.1 for a face 10 units in front of the eye.
    t.Set(2, MakeFace(0), 0, LTrianglePoints{V(2, -1, -0.1), V(8, -1, -0.1), V(5, 2, -0.1)}, false,
          false, true);
    constexpr uint32_t kF = 0x1 | kEdgeFrontFacing | kEdgeVisible;
    constexpr uint32_t kAll = kEdgeKindMask | kEdgeFacingMask | kEdgeVisibilityMask;
    uint32_t flags[4];
    double start[4];
    double end[4];
    // dz = 1e-3 x 0.1: a segment 0.00005 deeper is within it, one 0.0002 deeper is not.
    EXPECT_EQ(t.ClipSegment(extractor, 1, 0, -1, nullptr, kF, kAll, V(0, 0, -0.09995),
                            V(10, 0, -0.09995), flags, start, end),
              1);
    // One piece with unchanged flags: the segment counts as in front although it is slightly
    // deeper.
    EXPECT_EQ(flags[0], kF);
    EXPECT_EQ(t.ClipSegment(extractor, 1, 0, -1, nullptr, kF, kAll, V(0, 0, -0.0998),
                            V(10, 0, -0.0998), flags, start, end),
              3);
    // The middle piece, from t = 0.3 to 0.7, is the covered one.
    EXPECT_EQ(flags[1] & kEdgeVisibilityMask, kEdgeHidden);
}

} // namespace
