#include "scene/LTriHalfSpace.h"

#include "scene/ExtractionChunks.h"
#include "scene/LRenderGeometry.h"
#include "scene/SceneTolerances.h"
#include "tests/scene/SceneFixtures.h"
#include "tests/support/FailingAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using scene_fixtures::AddScreenTriangle;
using scene_fixtures::RandomTriangle;
using scene_fixtures::V;

// A small triangle with its lower left corner at (x, y).
LTrianglePoints Small(double x, double y) {
    return {V(x, y, 1), V(x + 1, y, 1), V(x, y + 1, 1)};
}

// A triangle spanning x from x0 to x1 at the bottom of the unit strip.
LTrianglePoints Span(double x0, double x1) {
    return {V(x0, 0, 1), V(x1, 0, 1), V(x0, 0.5, 1)};
}

// The tree below `node` as text: its own list in brackets, then "L" and the low subtree, then
// "H" and the high subtree.
std::string Describe(const LRenderGeometry& g, int32_t node) {
    const LTriHalfSpace& n = g.treeNodes[node];
    std::string text = "[";
    if (n.list != 0) {
        for (int32_t p = n.list; g.triLists[p] != 0; ++p) {
            text += (p == n.list ? "" : ",") + std::to_string(g.triLists[p]);
        }
    }
    text += "]";
    if (n.lowChild != 0) {
        EXPECT_EQ(g.treeNodes[n.lowChild].parent, node);
        text += "L" + Describe(g, n.lowChild);
    }
    if (n.highChild != 0) {
        EXPECT_EQ(g.treeNodes[n.highChild].parent, node);
        text += "H" + Describe(g, n.highChild);
    }
    return text;
}

// The indices a walk yields from its first triangle to the end.
std::vector<int32_t> Drain(LTriHalfSpaceItor& itor, const LClipTriangle* first) {
    std::vector<int32_t> yielded;
    for (const LClipTriangle* t = first; t != nullptr; t = itor.Next()) {
        EXPECT_EQ(t, &itor.geometry->clipTriangles[itor.TriangleIndex()]);
        yielded.push_back(itor.TriangleIndex());
    }
    EXPECT_EQ(itor.Next(), nullptr) << "the end stays the end";
    EXPECT_EQ(itor.triangle, nullptr);
    return yielded;
}

// Whether the segment a-b meets the box in x and y (clipped against its four sides).
bool SegmentMeetsBox(const V& a, const V& b, const LBoundBox3D& box) {
    double t0 = 0.0;
    double t1 = 1.0;
    const double d[2] = {b.x - a.x, b.y - a.y};
    const double p[2] = {a.x, a.y};
    const double lo[2] = {box.minX, box.minY};
    const double hi[2] = {box.maxX, box.maxY};
    for (int k = 0; k < 2; ++k) {
        if (d[k] == 0.0) {
            if (p[k] < lo[k] || p[k] > hi[k]) {
                return false;
            }
            continue;
        }
        double s0 = (lo[k] - p[k]) / d[k];
        double s1 = (hi[k] - p[k]) / d[k];
        if (s0 > s1) {
            std::swap(s0, s1);
        }
        t0 = std::max(t0, s0);
        t1 = std::min(t1, s1);
    }
    return t0 <= t1;
}

std::vector<int32_t> FullWalk(const LRenderGeometry& g) {
    LTriHalfSpaceItor itor;
    return Drain(itor, itor.Start(g, 1));
}

TEST(LTriHalfSpaceTest, TreeShapes) {
    struct Case {
        const char* name;
        std::vector<LTrianglePoints> triangles;
        const char* tree;
    };
    const Case cases[] = {
        {"no clip triangles", {}, "[]"},
        {"four triangles stay in the root, however spread",
         {Small(0, 0), Small(500, 0), Small(0, 500), Small(500, 500)},
         "[1,2,3,4]"},
        {"five in two clusters split along x",
         {Small(0, 0), Small(0.5, 0), Small(0, 0.5), Small(100, 0), Small(100.5, 0.5)},
         "[]L[1,2,3]H[4,5]"},
        {"five identical triangles stay in one leaf",
         {Small(3, 3), Small(3, 3), Small(3, 3), Small(3, 3), Small(3, 3)},
         "[1,2,3,4,5]"},
        {"inside the middle half goes high, across it stays",
         {Span(0, 1), Span(0.5, 1), Span(0, 0.5), Span(99, 100),
          Span(25 + 2 * kTreeSplitEpsilon, 75 - 2 * kTreeSplitEpsilon), Span(24, 76)},
         "[6]L[1,2,3]H[4,5]"},
        {"as wide as tall splits along y",
         {Small(0, 0), Small(0, 0), Small(99, 0), Small(0, 99), Small(0, 99)},
         "[]L[1,2,3]H[4,5]"},
        {"wider than tall splits along x",
         {Small(0, 0), Small(0, 0), Small(99, 0), Small(0, 98.9), Small(0, 98.9)},
         "[]L[1,2,4,5]H[3]"},
        {"a leaf of five splits again below",
         {Small(0, 0), Small(2, 0), Small(0, 0), Small(2, 0), Small(0, 0), Small(100, 0)},
         "[]L[]L[1,3,5]H[2,4]H[6]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LRenderGeometry g;
        g.Clear();
        for (const LTrianglePoints& t : c.triangles) {
            ASSERT_NE(AddScreenTriangle(g, t), 0);
        }
        ASSERT_EQ(g.BuildTriangleTree(), 1);
        EXPECT_TRUE(g.HasTree());
        EXPECT_EQ(Describe(g, 1), c.tree);
        const int32_t m = g.clipTriangles.GetCount();
        EXPECT_EQ(FullWalk(g).size(), static_cast<size_t>(m - 1));
        if (m == 1) {
            EXPECT_EQ(g.treeNodes[1].box.minX, LBoundBox3D::EmptyBoxLimit) << "an empty box";
            EXPECT_EQ(g.treeNodes[1].list, 0);
        }
    }
}

TEST(LTriHalfSpaceTest, ProbesAtTheEdges) {
    LRenderGeometry g;
    g.Clear();
    for (int i = 0; i < 40; ++i) {
        ASSERT_NE(AddScreenTriangle(g, Small(10.0 * (i % 8), 10.0 * (i / 8))), 0);
    }
    ASSERT_EQ(g.BuildTriangleTree(), 1);

    // A segment beside the root's box ends the walk at once.
    LTriHalfSpaceLineItor line;
    EXPECT_EQ(line.Start(g, 1, V(-5, -5, 1), V(-5, 100, 1)), nullptr);
    EXPECT_EQ(line.node, 0);
    EXPECT_EQ(line.Next(), nullptr);

    // A probe whose box touches triangle 40's box only at its x-max face still finds it.
    LClipTriangle probe;
    probe.Set(9, scene_fixtures::MakeFace(0), 0,
              LTrianglePoints{V(71, 40, 1), V(75, 40, 1), V(75, 41, 1)}, false, false, true);
    LTriHalfSpaceTriItor tri;
    const std::vector<int32_t> found = Drain(tri, tri.Start(g, 1, probe));
    EXPECT_NE(std::find(found.begin(), found.end(), 40), found.end());

    // A start node outside the tree finds nothing.
    LTriHalfSpaceItor all;
    EXPECT_EQ(all.Start(g, g.treeNodes.GetCount()), nullptr);
    EXPECT_EQ(all.Start(g, 0), nullptr);
}

// A copy of a line walk, given a shorter segment, goes on after the current triangle and finds
// only later ones.
TEST(LTriHalfSpaceTest, CopiedLineWalkGoesOnAfterItsTriangle) {
    LRenderGeometry g;
    g.Clear();
    for (int i = 0; i < 64; ++i) {
        ASSERT_NE(AddScreenTriangle(g, Small(3.0 * i, 0)), 0);
    }
    ASSERT_EQ(g.BuildTriangleTree(), 1);
    const std::vector<int32_t> order = FullWalk(g);

    LTriHalfSpaceLineItor line;
    const LClipTriangle* t = line.Start(g, 1, V(-1, 0.5, 1), V(200, 0.5, 1));
    for (int i = 0; i < 10 && t != nullptr; ++i) {
        t = line.Next();
    }
    ASSERT_NE(t, nullptr);
    const int32_t current = line.TriangleIndex();
    LTriHalfSpaceLineItor copy = line;
    copy.start = V(60, 0.5, 1);
    copy.end = V(120, 0.5, 1);
    const std::vector<int32_t> later = Drain(copy, copy.Next());
    const auto at = std::find(order.begin(), order.end(), current);
    ASSERT_NE(at, order.end());
    for (int32_t index : later) {
        EXPECT_NE(std::find(at + 1, order.end(), index), order.end())
            << index << " comes after " << current;
    }
    for (auto it = at + 1; it != order.end(); ++it) {
        if (g.clipTriangles[*it].box.OverlapsSegmentXY(copy.start, copy.end)) {
            EXPECT_NE(std::find(later.begin(), later.end(), *it), later.end()) << *it;
        }
    }
    // The original goes on unchanged.
    const std::vector<int32_t> rest = Drain(line, line.Next());
    EXPECT_EQ(rest.size(), static_cast<size_t>(order.end() - at - 1));
}

// Random scenes, uniform and "few huge over many small": every walk is complete for its probe,
// yields each triangle once and in the depth-first order of the full walk.
TEST(LTriHalfSpaceTest, SeededWalksAreComplete) {
    struct Shape {
        const char* name;
        int count;
        int huge;
    };
    static const Shape shapes[] = {
        {"uniform", 2000, 0}, {"few huge over many small", 2000, 20}, {"tiny", 7, 0}};
    for (const Shape& shape : shapes) {
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(std::string(shape.name) + " seed " + std::to_string(seed));
            std::mt19937 rng(seed);
            LRenderGeometry g;
            g.Clear();
            for (int i = 0; i < shape.count; ++i) {
                const bool huge = i % (shape.count / (shape.huge + 1) + 1) == 0 && shape.huge > 0;
                ASSERT_NE(AddScreenTriangle(g, RandomTriangle(rng, 1000, huge ? 600 : 8)), 0);
            }
            ASSERT_EQ(g.BuildTriangleTree(), 1);
            g.useTiles = true;
            ASSERT_TRUE(g.BuildTriangleTiles(0.0));
            const std::vector<int32_t> order = FullWalk(g);
            ASSERT_EQ(std::set<int32_t>(order.begin(), order.end()).size(),
                      static_cast<size_t>(shape.count));
            std::vector<int32_t> rank(static_cast<size_t>(shape.count) + 1);
            for (size_t i = 0; i < order.size(); ++i) {
                rank[static_cast<size_t>(order[i])] = static_cast<int32_t>(i);
            }

            g.acceptEveryNode = true;
            EXPECT_EQ(FullWalk(g), order);
            LTriHalfSpaceLineItor everything;
            EXPECT_EQ(Drain(everything, everything.Start(g, 1, V(-9, -9, 0), V(-8, -9, 0))), order)
                << "the test switch accepts every node";
            g.acceptEveryNode = false;

            const auto checkWalk = [&](const std::vector<int32_t>& yielded, auto meets) {
                std::set<int32_t> seen;
                int32_t last = -1;
                for (int32_t index : yielded) {
                    EXPECT_TRUE(seen.insert(index).second) << index << " twice";
                    EXPECT_GT(rank[static_cast<size_t>(index)], last) << "depth-first order";
                    last = rank[static_cast<size_t>(index)];
                }
                for (int32_t i = 1; i <= shape.count; ++i) {
                    if (meets(g.clipTriangles[i])) {
                        EXPECT_TRUE(seen.count(i) != 0) << "triangle " << i << " skipped";
                    }
                }
            };
            std::uniform_real_distribution<double> where(-50.0, 1050.0);
            for (int probe = 0; probe < 20; ++probe) {
                const V a(where(rng), where(rng), 1);
                const V b = probe % 2 == 0 ? V(where(rng), where(rng), 1) : V(a.x + 5, a.y + 3, 1);
                LTriHalfSpaceLineItor line;
                checkWalk(Drain(line, line.Start(g, 1, a, b)),
                          [&](const LClipTriangle& t) { return t.box.OverlapsSegmentXY(a, b); });
                LClipTriangle probeTriangle;
                probeTriangle.Set(1, scene_fixtures::MakeFace(0), 0,
                                  RandomTriangle(rng, 1000, probe % 2 == 0 ? 30 : 300), false,
                                  false, true);
                LTriHalfSpaceTriItor tri;
                const std::vector<int32_t> treeProbe = Drain(tri, tri.Start(g, 1, probeTriangle));
                checkWalk(treeProbe, [&](const LClipTriangle& t) {
                    return t.box.Overlaps(probeTriangle.box);
                });

                // The tile index: for a box, exactly the tree walk's triangles whose box meets
                // it, in the same order; for a segment, every triangle whose box it overlaps
                // and that is not too far from it to be cut, in the tree's order.
                ASSERT_TRUE(g.tiles.Ready());
                const auto indices = [&](const std::vector<int32_t>& ranks) {
                    std::vector<int32_t> out;
                    for (const int32_t r : ranks) {
                        out.push_back(g.tiles.TriangleAt(r));
                    }
                    return out;
                };
                std::vector<int32_t> ranks;
                ASSERT_TRUE(g.tiles.BoxCandidates(probeTriangle.box, ranks));
                std::vector<int32_t> meeting;
                for (const int32_t i : treeProbe) {
                    if (g.clipTriangles[i].box.Overlaps(probeTriangle.box)) {
                        meeting.push_back(i);
                    }
                }
                EXPECT_EQ(indices(ranks), meeting);

                // The flat layout: after the exact box test, the same triangles in the same
                // order; what the rounding lets through besides is still in the tree's order.
                ASSERT_TRUE(g.treeBoxes.Ready());
                LTriangleBoxes::Walk flatWalk;
                std::vector<int32_t> flat;
                for (int32_t i = flatWalk.Start(g.treeBoxes, probeTriangle.box); i != 0;
                     i = flatWalk.Next()) {
                    flat.push_back(i);
                }
                EXPECT_EQ(flatWalk.Next(), 0) << "the end stays the end";
                checkWalk(flat, [&](const LClipTriangle& t) {
                    return t.box.Overlaps(probeTriangle.box);
                });
                std::erase_if(flat, [&](int32_t i) {
                    return !g.clipTriangles[i].box.Overlaps(probeTriangle.box);
                });
                EXPECT_EQ(flat, meeting);
                ASSERT_TRUE(g.tiles.SegmentCandidates(a, b, ranks));
                const std::vector<int32_t> fromTiles = indices(ranks);
                checkWalk(fromTiles, [&](const LClipTriangle& t) {
                    return t.box.OverlapsSegmentXY(a, b) && SegmentMeetsBox(a, b, t.box);
                });
                for (const int32_t i : fromTiles) {
                    EXPECT_TRUE(g.clipTriangles[i].box.OverlapsSegmentXY(a, b)) << i;
                }
            }
        }
    }
}

// The flat layout's boxes are rounded outwards to single precision: each bound is the nearest
// float on its outer side, so a box never shrinks; NaN stays NaN and meets everything.
TEST(LTriHalfSpaceTest, FlatBoxesRoundOutwards) {
    constexpr double kFloatMax = std::numeric_limits<float>::max();
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    static const double values[] = {0.0,         -0.0,   1.0 / 3.0, -1.0 / 3.0, 16777217.0,
                                    -16777217.0, 1e-46,  -1e-46,    kFloatMax,  -kFloatMax,
                                    1e300,       -1e300, kInfinity, -kInfinity, 512.25};
    for (const double d : values) {
        SCOPED_TRACE(d);
        LBoundBox3D box;
        box.minX = box.minY = box.minZ = d;
        box.maxX = box.maxY = box.maxZ = d;
        const LTriangleBoxes::Box r = LTriangleBoxes::Round(box);
        for (const float lo : {r.minX, r.minY, r.minZ}) {
            EXPECT_LE(static_cast<double>(lo), d);
            if (std::isfinite(d) && static_cast<double>(lo) != d) {
                EXPECT_GT(
                    static_cast<double>(std::nextafter(lo, std::numeric_limits<float>::infinity())),
                    d)
                    << "the nearest float below";
            }
        }
        for (const float hi : {r.maxX, r.maxY, r.maxZ}) {
            EXPECT_GE(static_cast<double>(hi), d);
            if (std::isfinite(d) && static_cast<double>(hi) != d) {
                EXPECT_LT(static_cast<double>(
                              std::nextafter(hi, -std::numeric_limits<float>::infinity())),
                          d)
                    << "the nearest float above";
            }
        }
        EXPECT_TRUE(r.Overlaps(r));
    }
    LBoundBox3D nan;
    nan.minX = nan.maxX = std::numeric_limits<double>::quiet_NaN();
    nan.minY = nan.minZ = 0.0;
    nan.maxY = nan.maxZ = 1.0;
    const LTriangleBoxes::Box r = LTriangleBoxes::Round(nan);
    EXPECT_TRUE(std::isnan(r.minX) && std::isnan(r.maxX));
    LBoundBox3D far;
    far.minX = far.minY = far.minZ = 500.0;
    far.maxX = far.maxY = far.maxZ = 600.0;
    EXPECT_EQ(nan.Overlaps(far), r.Overlaps(LTriangleBoxes::Round(far)));
}

// Split with its subtrees on workers, the tree is the one the calling thread alone makes (node
// numbers aside): the same lists under the same parents, so every walk is the same.
TEST(LTriHalfSpaceTest, TreeOnWorkersIsTheSameTree) {
    LExtractionWorkers pool;
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        LRenderGeometry alone;
        LRenderGeometry shared;
        alone.Clear();
        shared.Clear();
        for (int i = 0; i < 6000; ++i) {
            const LTrianglePoints t = RandomTriangle(rng, 1000, i % 300 == 0 ? 600 : 8);
            ASSERT_NE(AddScreenTriangle(alone, t), 0);
            ASSERT_NE(AddScreenTriangle(shared, t), 0);
        }
        ASSERT_EQ(alone.BuildTriangleTree(), 1);
        for (const int32_t workers : {2, 8}) {
            ASSERT_EQ(shared.BuildTriangleTree(&pool, workers), 1);
            EXPECT_EQ(Describe(shared, 1), Describe(alone, 1)) << workers << " workers";
            EXPECT_EQ(shared.treeNodes.GetCount(), alone.treeNodes.GetCount());
            EXPECT_EQ(FullWalk(shared), FullWalk(alone));
        }
    }
}

// Without list space there is no tree, and every walk yields every clip triangle in index
// order, as an unsplit root would: lines stay correctly hidden, only slower.
TEST(LTriHalfSpaceTest, WithoutListSpaceEveryWalkYieldsEverything) {
    struct Case {
        const char* name;
        bool cleared; // the store was cleared before the triangles came, so the root fits
    };
    static const Case cases[] = {{"no list space", true}, {"no root", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LRenderGeometry g;
        if (c.cleared) {
            g.Clear();
        }
        std::mt19937 rng(7);
        constexpr int kCount = 3000; // 2 x 3000 list entries exceed the first block
        for (int i = 0; i < kCount; ++i) {
            ASSERT_NE(AddScreenTriangle(g, RandomTriangle(rng, 1000, 5)), 0);
        }
        {
            ScopedAllocationLimit noMemory(0);
            EXPECT_EQ(g.BuildTriangleTree(), 0);
        }
        EXPECT_FALSE(g.HasTree());
        std::vector<int32_t> all(kCount);
        for (int i = 0; i < kCount; ++i) {
            all[static_cast<size_t>(i)] = i + 1;
        }
        EXPECT_EQ(FullWalk(g), all);
        LTriHalfSpaceLineItor line;
        EXPECT_EQ(Drain(line, line.Start(g, 1, V(-5, -5, 1), V(-6, -5, 1))), all)
            << "even a segment beside every triangle";
        LTriHalfSpaceTriItor tri;
        EXPECT_EQ(Drain(tri, tri.Start(g, 1, g.clipTriangles[5])), all);
        // A copy goes on from its place in the flat walk too.
        LTriHalfSpaceItor walk;
        static_cast<void>(walk.Start(g, 1));
        static_cast<void>(walk.Next());
        LTriHalfSpaceItor copy = walk;
        EXPECT_EQ(Drain(copy, copy.Next()).front(), 3);

        // With memory back, a build makes the tree again.
        EXPECT_EQ(g.BuildTriangleTree(), 1);
        EXPECT_TRUE(g.HasTree());
        EXPECT_EQ(FullWalk(g).size(), static_cast<size_t>(kCount));
    }
}

// An abort while building leaves the root a leaf that keeps every triangle.
TEST(LTriHalfSpaceTest, AbortLeavesACompleteLeaf) {
    std::atomic<uint8_t> abort{1};
    LRenderGeometry g;
    g.abortFlag = &abort;
    g.Clear();
    std::mt19937 rng(3);
    for (int i = 0; i < 100; ++i) {
        ASSERT_NE(AddScreenTriangle(g, RandomTriangle(rng, 1000, 5)), 0);
    }
    ASSERT_EQ(g.BuildTriangleTree(), 1);
    EXPECT_EQ(g.treeNodes.GetCount(), 2) << "the root alone";
    EXPECT_EQ(FullWalk(g).size(), 100u);
    abort = 0;
    ASSERT_EQ(g.BuildTriangleTree(), 1);
    EXPECT_GT(g.treeNodes.GetCount(), 2);
    EXPECT_EQ(FullWalk(g).size(), 100u);
}

// A second frame of the same size allocates nothing: Clear keeps every block.
TEST(LTriHalfSpaceTest, ClearKeepsTheBlocksForTheNextFrame) {
    LRenderGeometry g;
    g.visits.queryId = 41;
    for (int frame = 0; frame < 2; ++frame) {
        g.Clear();
        std::mt19937 rng(5);
        std::unique_ptr<ScopedAllocationLimit> noMemory;
        if (frame == 1) {
            noMemory = std::make_unique<ScopedAllocationLimit>(0);
        }
        for (int i = 0; i < 5000; ++i) {
            ASSERT_NE(AddScreenTriangle(g, RandomTriangle(rng, 1000, 5)), 0);
        }
        ASSERT_EQ(g.BuildTriangleTree(), 1);
        EXPECT_TRUE(g.HasTree());
    }
    EXPECT_EQ(g.visits.queryId, 41) << "Clear keeps the query id";
    g.Init();
    EXPECT_EQ(g.visits.queryId, 41) << "Init keeps the query id";
    EXPECT_EQ(g.clipTriangles.GetCount(), 0);
    EXPECT_EQ(g.clipTriangles.items.GetReserve(), LRenderGeometry::BlockSize);
}

} // namespace
