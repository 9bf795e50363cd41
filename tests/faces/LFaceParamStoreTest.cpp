/*
 * Checks how a store keeps one record per face for each layer, in step with the mesh, while
 * selections are stored, faces come and go, and stores are copied or appended. A layer either
 * applies whole, with a set and no records, or per face, where each record holds seven one-byte
 * indices into the layer's sets. Most tests build a mesh of separate triangles, give a fresh store
 * its face count, store sets told apart by their priority, and compare the layer written out as
 * text. The rest cover the limit of 256 sets, lookups with bad arguments, and the shared default
 * stores.
 */
#include "faces/LFaceParamStore.h"

#include "system/tasks/Diagnostics.h"
#include "tests/faces/FaceParamTesting.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {

using faces_test::Bits;
using faces_test::Describe;
using faces_test::FaceBytes;
using faces_test::Marked;
using faces_test::Marks;
using faces_test::Select;
using faces_test::Triangles;

/// A store of the mesh's faces, as a new channel starts.
XRef<LFaceParamStore> StoreFor(const Mesh& mesh) {
    // The new store has no layers yet; the first GetLayer call makes them. Only the face count is
    // set here, and it has to match the mesh whose selections are stored later.
    XRef<LFaceParamStore> store = LFaceParamStore::New();
    EXPECT_TRUE(store);
    EXPECT_TRUE(store->FacesCreated(0, static_cast<ULONG>(mesh.getNumFaces())));
    return store;
}

/// Stores a marked set for the mesh's face selection on layer 0.
void StoreFaces(LFaceParamStore& store, Mesh& mesh, std::initializer_list<int> faces, int mark) {
    // Replaces the mesh's earlier face selection, so each call stores for exactly the faces given.
    // A failed assertion leaves this helper only, and the calling test runs on.
    Select(mesh, MESH_FACE, faces);
    ASSERT_TRUE(store.GetLayer(0)->StoreForFaceSelection(Marked(mark), mesh));
}

std::string Summary(const LFaceParamStore& store, int32_t layer = 0) {
    // The layer is picked by position and must exist already, because GetLayerAt, unlike GetLayer,
    // is not used here to make one.
    return "faces " + std::to_string(store.GetFaceCount()) + "; " +
           Describe(store.GetLayerAt(layer));
}

// The record of a face whose three edges, face and three vertices all use set 0.
const std::string kZeros = "0000000";

/// `count` records of seven equal digits `d`.
std::string Repeat(int count, const std::string& record) {
    // A count of 0 gives an empty string, which Join then leaves out.
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += (text.empty() ? "" : " ") + record;
    }
    return text;
}

std::string Join(std::initializer_list<std::string> parts) {
    std::string text;
    // Empty parts are skipped so that they leave no double blank, which would break the exact text
    // comparison.
    for (const std::string& part : parts) {
        if (!part.empty()) {
            text += (text.empty() ? "" : " ") + part;
        }
    }
    return text;
}

// The behaviour of storing, the face events and appending, each on a fresh store of a mesh of
// ten separate triangles.
TEST(LFaceParamStoreTest, StoringEventsAndAppending) {
    struct Row {
        const char* name;
        std::function<std::string(LFaceParamStore&, Mesh&)> run;
        std::string want;
    };
    // In the wanted texts the position of a mark in the list of sets is the index the digits refer
    // to: with "sets 0 7", digit 1 means the set marked 7.
    const Row rows[] = {
        {"faces 2 and 3",
         [](LFaceParamStore& store, Mesh& mesh) {
             // The first partial store on a layer without sets puts the defaults in as set 0, for
             // the faces not selected, and the new set behind them as set 1.
             StoreFaces(store, mesh, {2, 3}, 7);
             return Summary(store);
         },
         "faces 10; key 0, per-face, sets 0 7, records " +
             Join({Repeat(2, kZeros), Repeat(2, "1111111"), Repeat(6, kZeros)})},
        {"faces 2 and 3, then 2, 3 and 4",
         [](LFaceParamStore& store, Mesh& mesh) {
             StoreFaces(store, mesh, {2, 3}, 7);
             // Faces 2 and 3 move on to set 2, so no record names set 1 any more. It stays in the
             // list all the same, and the indices of the other sets do not shift.
             StoreFaces(store, mesh, {2, 3, 4}, 8);
             return Summary(store);
         },
         "faces 10; key 0, per-face, sets 0 7 8, records " +
             Join({Repeat(2, kZeros), Repeat(3, "2222222"), Repeat(5, kZeros)})},
        {"every face, after a partial store",
         [](LFaceParamStore& store, Mesh& mesh) {
             StoreFaces(store, mesh, {2, 3}, 7);
             // A selection of every face makes records pointless: the layer drops them together
             // with the earlier sets and applies whole again, with mark 8 as its only set.
             StoreFaces(store, mesh, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 8);
             return Summary(store);
         },
         "faces 10; key 0, whole, sets 8, records -"},
        {"no face: a layer without sets gets set 0",
         [](LFaceParamStore& store, Mesh& mesh) {
             // Storing for an empty selection succeeds but does not add mark 7. The layer only
             // gains the default set, so that it has something to apply.
             StoreFaces(store, mesh, {}, 7);
             return Summary(store);
         },
         "faces 10; key 0, whole, sets 0, records -"},
        {"edges 0 and 1 of face 0",
         [](LFaceParamStore& store, Mesh& mesh) {
             // Edge k joins vertices k and (k + 1) % 3. Edges 0 and 1 therefore touch all three
             // vertices, which gives 1 1 0 for the edges and 1 1 1 for the vertices; the face
             // digit stays 0 because edge 2 is not selected.
             Select(mesh, MESH_EDGE, {0, 1});
             EXPECT_TRUE(store.GetLayer(0)->StoreForEdgeSelection(Marked(7), mesh));
             return Summary(store);
         },
         "faces 10; key 0, per-face, sets 0 7, records " + Join({"1100111", Repeat(9, kZeros)})},
        {"the three edges of face 1, edge 2 of face 2",
         [](LFaceParamStore& store, Mesh& mesh) {
             // Edges 3 to 5 are all of face 1, so its face digit is set too. Edge 8 is 3 * 2 + 2,
             // edge 2 of face 2, which runs from vertex 2 back to vertex 0: hence 001 0 101.
             Select(mesh, MESH_EDGE, {3, 4, 5, 8});
             EXPECT_TRUE(store.GetLayer(0)->StoreForEdgeSelection(Marked(7), mesh));
             return Summary(store);
         },
         "faces 10; key 0, per-face, sets 0 7, records " +
             Join({kZeros, "1111111", "0010101", Repeat(7, kZeros)})},
        {"vertices 0 and 1",
         [](LFaceParamStore& store, Mesh& mesh) {
             // An edge takes the set when both its ends are selected. Here that is edge 0 alone,
             // and the face keeps set 0 since its third vertex is not selected.
             Select(mesh, MESH_VERTEX, {0, 1});
             EXPECT_TRUE(store.GetLayer(0)->StoreForVertexSelection(Marked(7), mesh));
             return Summary(store);
         },
         "faces 10; key 0, per-face, sets 0 7, records " + Join({"1000110", Repeat(9, kZeros)})},
        {"the vertices of face 3",
         [](LFaceParamStore& store, Mesh& mesh) {
             // With all three corners selected, the edges between them and the face itself take
             // the set as well.
             Select(mesh, MESH_VERTEX, {9, 10, 11});
             EXPECT_TRUE(store.GetLayer(0)->StoreForVertexSelection(Marked(7), mesh));
             return Summary(store);
         },
         "faces 10; key 0, per-face, sets 0 7, records " +
             Join({Repeat(3, kZeros), "1111111", Repeat(6, kZeros)})},
        {"layer key 3",
         [](LFaceParamStore& store, Mesh&) {
             // Asking for key 3 also makes the layers 0 to 2 below it, so a layer's position
             // equals its key. None of them has a set until something is stored.
             EXPECT_NE(store.GetLayer(3), nullptr);
             std::string text = std::to_string(store.GetLayerCount()) + " layers";
             for (int32_t i = 0; i < store.GetLayerCount(); ++i) {
                 text += "; " + Describe(store.GetLayerAt(i));
             }
             return text;
         },
         "4 layers; key 0, whole, sets -, records -; key 1, whole, sets -, records -; "
         "key 2, whole, sets -, records -; key 3, whole, sets -, records -"},
        {"interpolated from (4, 0.2) and (7, 0.7)",
         [](LFaceParamStore& store, Mesh& mesh) {
             StoreFaces(store, mesh, {4}, 7);
             StoreFaces(store, mesh, {7}, 8);
             ULONG sources[] = {4, 7};
             float coefficients[] = {0.2f, 0.7f};
             // Indices cannot be blended, so face 0 takes the whole record of the source with the
             // largest coefficient: face 7 with 0.7, which names set 2.
             EXPECT_TRUE(store.FaceInterpolated(2, sources, coefficients, 0));
             return Summary(store);
         },
         "faces 10; key 0, per-face, sets 0 7 8, records " +
             Join({"2222222", Repeat(3, kZeros), "1111111", Repeat(2, kZeros), "2222222",
                   Repeat(2, kZeros)})},
        {"interpolated from a single -1",
         [](LFaceParamStore& store, Mesh& mesh) {
             StoreFaces(store, mesh, {7}, 8);
             ULONG sources[] = {0xFFFFFFFFu};
             float coefficients[] = {1.0f};
             // The source -1, here as an unsigned value, stands for no face. The call succeeds and
             // face 7 keeps the record it had.
             EXPECT_TRUE(store.FaceInterpolated(1, sources, coefficients, 7));
             return Summary(store);
         },
         "faces 10; key 0, per-face, sets 0 8, records " +
             Join({Repeat(7, kZeros), "1111111", Repeat(2, kZeros)})},
        {"appending five faces with an equal set",
         [](LFaceParamStore& store, Mesh& mesh) {
             Select(mesh, MESH_OBJECT, {});
             EXPECT_TRUE(store.GetLayer(0)->StoreForAll(Marked(7)));
             XRef<LFaceParamStore> other = StoreFor(Triangles(5));
             EXPECT_TRUE(other->GetLayer(0)->StoreForAll(Marked(7)));
             // Both layers apply whole with equal sets, so one set still describes all 15 faces
             // and no records are needed.
             EXPECT_TRUE(store.Append(*other));
             return Summary(store);
         },
         "faces 15; key 0, whole, sets 7, records -"},
        {"appending five faces with a different set",
         [](LFaceParamStore& store, Mesh&) {
             EXPECT_TRUE(store.GetLayer(0)->StoreForAll(Marked(7)));
             XRef<LFaceParamStore> other = StoreFor(Triangles(5));
             EXPECT_TRUE(other->GetLayer(0)->StoreForAll(Marked(9)));
             // Two different sets no longer fit a layer that applies whole. It turns per-face: the
             // ten old faces name set 0, which is mark 7 here and not the defaults, and the five
             // new ones name set 1.
             EXPECT_TRUE(store.Append(*other));
             return Summary(store);
         },
         "faces 15; key 0, per-face, sets 7 9, records " +
             Join({Repeat(10, kZeros), Repeat(5, "1111111")})},
        {"appending a per-face layer",
         [](LFaceParamStore& store, Mesh& mesh) {
             StoreFaces(store, mesh, {0}, 7);
             Mesh small = Triangles(3);
             XRef<LFaceParamStore> other = StoreFor(small);
             StoreFaces(*other, small, {2}, 9);
             // The other layer's sets go behind ours unmerged, even its defaults, which we already
             // have. Its indices grow by our two sets: 0 becomes 2 for its first two faces, and 1
             // becomes 3 for its last.
             EXPECT_TRUE(store.Append(*other));
             return Summary(store);
         },
         "faces 13; key 0, per-face, sets 0 7 0 9, records " +
             Join({"1111111", Repeat(9, kZeros), Repeat(2, "2222222"), "3333333"})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Mesh mesh = Triangles(10);
        XRef<LFaceParamStore> store = StoreFor(mesh);
        EXPECT_EQ(row.run(*store, mesh), row.want);
    }
}

// The face events on a store of six faces whose layer 0 names set f for face f, and whose
// layer 1 applies whole: each row's face count and the face byte of each record.
TEST(LFaceParamStoreTest, FaceEventsKeepRecordsWithTheFaces) {
    struct Row {
        const char* name;
        std::function<bool(LFaceParamStore&)> event;
        bool result;
        int32_t faces;
        std::string records;
    };
    // Each digit string lists the face bytes after the event. As face f starts out with set f, the
    // digits tell which original face every record came from, and a 0 beyond the first is a new
    // face with the default set.
    const Row rows[] = {
        {"created at the end", [](auto& s) { return s.FacesCreated(6, 2); }, true, 8,
         "0 1 2 3 4 5 0 0"},
        {"created within (never shrinks)", [](auto& s) { return s.FacesCreated(2, 1); }, true, 6,
         "0 1 2 3 4 5"},
        {"created past the end", [](auto& s) { return s.FacesCreated(8, 1); }, true, 9,
         "0 1 2 3 4 5 0 0 0"},
        {"cloned and appended",
         [](auto& s) {
             // The clones go to the end in ascending order of their source, each with a copy of
             // its record.
             return s.FacesClonedAndAppended(Bits(6, {1, 4}));
         },
         true, 8, "0 1 2 3 4 5 1 4"},
        {"cloned by a larger set",
         [](auto& s) {
             // A set larger than the table first grows it to 8 faces, with set 0 for the two new
             // ones. Then faces 2 and 7 are cloned behind those, which gives the final 2 and 0.
             return s.FacesClonedAndAppended(Bits(8, {2, 7}));
         },
         true, 10, "0 1 2 3 4 5 0 0 2 0"},
        {"deleted by set",
         [](auto& s) {
             return s.FacesDeleted(Bits(6, {0, 5}));
         },
         true, 4, "1 2 3 4"},
        {"deleted by a larger set",
         [](auto& s) {
             // The table grows to 8 here too before faces 1 and 7 are removed, so one added face
             // with set 0 remains and the count is 6 again.
             return s.FacesDeleted(Bits(8, {1, 7}));
         },
         true, 6, "0 2 3 4 5 0"},
        {"deleted by range", [](auto& s) { return s.FacesDeleted(2, 2); }, true, 4, "0 1 4 5"},
        {"deleted to the end", [](auto& s) { return s.FacesDeleted(4, 10); }, true, 4, "0 1 2 3"},
        {"deleted past the end", [](auto& s) { return s.FacesDeleted(6, 1); }, true, 6,
         "0 1 2 3 4 5"},
        {"deleted: none", [](auto& s) { return s.FacesDeleted(1, 0); }, true, 6, "0 1 2 3 4 5"},
        {"all deleted",
         [](auto& s) {
             // This event returns nothing, so the row supplies the result itself.
             s.AllFacesDeleted();
             return true;
         },
         true, 0, "-"},
        {"copied", [](auto& s) { return s.FaceCopied(5, 0); }, true, 6, "5 1 2 3 4 5"},
        {"copied from outside", [](auto& s) { return s.FaceCopied(6, 0); }, false, 6,
         "0 1 2 3 4 5"},
        {"copied to outside", [](auto& s) { return s.FaceCopied(0, 6); }, false, 6, "0 1 2 3 4 5"},
        {"interpolated to outside",
         [](auto& s) {
             ULONG sources[] = {1};
             float coefficients[] = {1.0f};
             return s.FaceInterpolated(1, sources, coefficients, 6);
         },
         false, 6, "0 1 2 3 4 5"},
        {"interpolated without sources",
         [](auto& s) { return s.FaceInterpolated(0, nullptr, nullptr, 0); }, false, 6,
         "0 1 2 3 4 5"},
        {"interpolated, a source outside skipped",
         [](auto& s) {
             // Face 40 does not exist, so its larger coefficient is ignored and face 3 wins with
             // 0.1.
             ULONG sources[] = {40, 3};
             float coefficients[] = {0.9f, 0.1f};
             return s.FaceInterpolated(2, sources, coefficients, 0);
         },
         true, 6, "3 1 2 3 4 5"},
        {"interpolated, -1 after the best resets the choice",
         [](auto& s) {
             // Sources are read in order, and -1 discards the best one found so far whatever its
             // own coefficient. No source is left, so face 0 keeps its record, yet the call still
             // succeeds.
             ULONG sources[] = {2, 0xFFFFFFFFu};
             float coefficients[] = {0.5f, 0.0f};
             return s.FaceInterpolated(2, sources, coefficients, 0);
         },
         true, 6, "0 1 2 3 4 5"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Mesh mesh = Triangles(6);
        XRef<LFaceParamStore> store = StoreFor(mesh);
        // Starts at 1 because the first store brings the default set in as set 0, which face 0
        // keeps. The set stored for face f then gets index f.
        for (int f = 1; f < 6; ++f) {
            StoreFaces(*store, mesh, {f}, 100 + f);
        }
        // A second layer that applies whole shows that the events leave such a layer without
        // records.
        ASSERT_TRUE(store->GetLayer(1)->StoreForAll(Marked(9, 1)));
        EXPECT_EQ(row.event(*store), row.result);
        EXPECT_EQ(store->GetFaceCount(), row.faces);
        const LFaceParamLayer& layer = store->GetLayerAt(0);
        // Holds for refused events and for an emptied store too: a per-face layer has as many
        // records as the store has faces.
        EXPECT_EQ(layer.GetRecordCount(), store->GetFaceCount());
        EXPECT_EQ(FaceBytes(layer), row.records);
        EXPECT_EQ(Describe(store->GetLayerAt(1)), "key 1, whole, sets 9, records -");
    }
}

// Faces created inside the table (at + num below the record count) once shrank a per-face
// layer while the face count kept the larger value, so the layer no longer matched the mesh.
TEST(LFaceParamStoreTest, FacesCreatedInsideNeverShrinksALayer) {
    Mesh mesh = Triangles(5);
    XRef<LFaceParamStore> store = StoreFor(mesh);
    StoreFaces(*store, mesh, {1, 3}, 7);
    // The range ends at 2 + 1 = 3, inside the five faces, so neither the face count nor the
    // records may change.
    ASSERT_TRUE(store->FacesCreated(2, 1));
    EXPECT_EQ(store->GetFaceCount(), 5);
    const LFaceParamLayer& layer = store->GetLayerAt(0);
    EXPECT_EQ(FaceBytes(layer), "0 1 0 1 0");
    // GetRefs gives the records only when their number equals the face count asked for, so a layer
    // of another length would give null here.
    const LFaceParamRef* refs = layer.GetRefs(5);
    ASSERT_NE(refs, nullptr) << "the layer still describes the five faces";
    EXPECT_EQ(layer.Lookup(refs, 3, kPartFace)->isectPriority, 7);
    EXPECT_EQ(layer.Lookup(refs, 4, kPartFace)->isectPriority, 0);
}

// Set indices are one byte: a layer at 256 sets shares an equal set, or falls back to set 0
// with a log line; the records never name a set the layer lacks.
TEST(LFaceParamStoreTest, ThreeHundredPartialStoresStayWithin256Sets) {
    // The log goes to a temporary file, so that the fallback lines can be counted after the loop.
    std::FILE* log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    SetDiagnosticsSwitches(DiagnosticsSwitches{.console = true});
    SetDiagnosticsConsole(nullptr, log);

    Mesh mesh = Triangles(10);
    XRef<LFaceParamStore> store = StoreFor(mesh);
    int fallbacks = 0;
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE(i);
        // Past the limit, even stores repeat an earlier set, odd ones bring a new one.
        const bool repeat = i >= 255 && i % 2 == 0;
        // Store i puts mark 1000 + i at index i + 1, so i = 254 fills the last index, 255. After
        // that i = 256 repeats mark 1001, which is set 2, while i = 255 brings the new mark 5255,
        // for which there is no room.
        const int mark = i < 255 ? 1000 + i : repeat ? 1000 + (i - 255) : 5000 + i;
        const int face = i % 10;
        StoreFaces(*store, mesh, {face}, mark);
        const LFaceParamLayer& layer = store->GetLayerAt(0);
        // For i = 256 this gives 256 - 255 + 1 = 2, the index of the earlier equal set; a new mark
        // past the limit has to end at 0.
        const int want = i < 255 ? i + 1 : repeat ? i - 255 + 1 : 0;
        fallbacks += i >= 255 && !repeat ? 1 : 0;
        // The first store adds two sets, the defaults and its own, and each later one adds one,
        // until the layer holds 256.
        EXPECT_EQ(layer.GetSetCount(), std::min(i + 2, 256));
        EXPECT_EQ(layer.GetRecords()[face].part[kPartFace], want);
        // All records are checked after every store, not just the one written, because each part
        // of a record must name a set that exists.
        for (int32_t f = 0; f < layer.GetRecordCount(); ++f) {
            for (const uint8_t index : layer.GetRecords()[f].part) {
                ASSERT_LT(index, layer.GetSetCount());
            }
        }
    }

    std::string text(4096, '\0');
    // A stream that was written to has to be repositioned before it can be read.
    std::rewind(log);
    text.resize(std::fread(text.data(), 1, text.size(), log));
    std::fclose(log);
    ResetDiagnostics();
    // The file is closed by now, so the console must no longer refer to it.
    SetDiagnosticsConsole(nullptr, nullptr);
    int lines = 0;
    for (size_t at = text.find("falls back to set 0"); at != std::string::npos;
         at = text.find("falls back to set 0", at + 1)) {
        ++lines;
    }
    // The odd values from 255 to 299 make 23 fallbacks. The fixed number makes sure that the loop
    // really went past the limit, so that the comparison of the log lines below is not one of zero
    // with zero.
    EXPECT_EQ(fallbacks, 23);
    EXPECT_EQ(lines, fallbacks) << text;
}

// Appending a per-face layer whose sets would pass 256: the sets that fit go behind ours, the
// others share an equal set of ours or fall back to set 0.
TEST(LFaceParamStoreTest, AppendingPastTheSetLimit) {
    SetDiagnosticsSwitches(DiagnosticsSwitches{.printffOff = true});
    Mesh mesh = Triangles(10);
    XRef<LFaceParamStore> store = StoreFor(mesh);
    // 199 stores and the default set make 200 sets, which leaves room for 56 more.
    for (int i = 0; i < 199; ++i) {
        StoreFaces(*store, mesh, {i % 10}, 1000 + i);
    }
    ASSERT_EQ(store->GetLayerAt(0).GetSetCount(), 200);

    Mesh big = Triangles(100);
    XRef<LFaceParamStore> other = StoreFor(big);
    // Face 0 is left out and keeps the default set, so the other layer ends up with 100 sets and
    // set k belongs to face k.
    for (int k = 1; k < 100; ++k) {
        // Set k names face k; set 80 equals our set 6 (mark 1005).
        StoreFaces(*other, big, {k}, k == 80 ? 1005 : 2000 + k);
    }
    ASSERT_TRUE(store->Append(*other));
    ResetDiagnostics();

    const LFaceParamLayer& layer = store->GetLayerAt(0);
    EXPECT_EQ(store->GetFaceCount(), 110);
    ASSERT_EQ(layer.GetRecordCount(), 110);
    ASSERT_EQ(layer.GetSetCount(), 256);
    for (int k = 0; k < 100; ++k) {
        SCOPED_TRACE(k);
        // Their sets 0 to 55 fill our indices 200 to 255. Set 80 shares our set 6, stored above
        // with i = 5, and the others past 55 have no equal among ours and end at 0.
        const int want = k < 56 ? 200 + k : k == 80 ? 6 : 0;
        // The appended faces follow our ten, so their face k has record 10 + k.
        for (const uint8_t index : layer.GetRecords()[10 + k].part) {
            EXPECT_EQ(index, want);
        }
        EXPECT_EQ(layer.GetSet(want).isectPriority, k == 0    ? 0
                                                    : k < 56  ? 2000 + k
                                                    : k == 80 ? 1005
                                                              : 0);
    }
}

TEST(LFaceParamStoreTest, RebaseMovesIndicesBehindOurSets) {
    // The table is looked up by the source index and gives the replacement for indices that do not
    // fit a byte once moved; here 6 leads to 17, 9 to 18, and the rest to 0.
    LFaceParamWide wide{};
    wide.wide[6] = 17;
    wide.wide[9] = 18;
    struct Row {
        int32_t base;
        int32_t limit;
        LFaceParamRef source;
        const LFaceParamWide* wide;
        LFaceParamRef want;
    };
    // An index is moved by base, and one that reaches limit is replaced by base itself: with base
    // 3 and limit 5, index 2 would be 5 and becomes 3. With base 250, index 5 gives 255 and still
    // fits, but 6 gives 256 and is taken from the table, or becomes 0 without one. With base 256
    // even the replacement no longer fits, so everything goes through the table.
    const Row rows[] = {
        {3, 5, {{0, 1, 2, 0, 1, 2, 9}}, nullptr, {{3, 4, 3, 3, 4, 3, 3}}},
        {0, 1, {{0, 1, 0, 0, 0, 0, 0}}, nullptr, {{0, 0, 0, 0, 0, 0, 0}}},
        {250, 260, {{0, 5, 6, 9, 10, 1, 255}}, &wide, {{250, 255, 17, 18, 250, 251, 250}}},
        {250, 260, {{0, 5, 6, 9, 10, 1, 255}}, nullptr, {{250, 255, 0, 0, 250, 251, 250}}},
        {256, 258, {{0, 1, 2, 0, 0, 0, 0}}, &wide, {{0, 0, 0, 0, 0, 0, 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "base " << row.base << ", limit " << row.limit);
        LFaceParamRef out{};
        RebaseFaceParamRef(out, row.base, row.limit, row.source, row.wide);
        for (int k = 0; k < kFaceParamParts; ++k) {
            EXPECT_EQ(out.part[k], row.want.part[k]) << "part " << k;
        }
    }
}

TEST(LFaceParamStoreTest, LookupReadsWhatTheRecordsName) {
    Mesh mesh = Triangles(4);
    XRef<LFaceParamStore> store = StoreFor(mesh);
    // Without any set there is not even a set 0 to fall back to, so this is the one case here
    // where Lookup gives null.
    EXPECT_EQ(store->GetLayer(0)->Lookup(nullptr, 0, kPartFace), nullptr) << "a layer without sets";
    // Edge 3 is edge 0 of face 1, so set 1 goes to that edge and to its ends, vertices 0 and 1,
    // but not to the face.
    Select(mesh, MESH_EDGE, {3});
    ASSERT_TRUE(store->GetLayer(0)->StoreForEdgeSelection(Marked(7), mesh));
    StoreFaces(*store, mesh, {2}, 8);
    LFaceParamLayer& layer = *store->GetLayer(0);

    const LFaceParamRef* refs = layer.GetRefs(4);
    ASSERT_NE(refs, nullptr);
    EXPECT_EQ(layer.GetRefs(5), nullptr) << "records for another face count";
    struct Row {
        const LFaceParamRef* refs;
        int32_t face;
        int32_t part;
        int32_t mark;
    };
    // Missing records, a face outside 0 to 3 and a part outside the seven all read set 0 and never
    // give null, so a caller can use the result as soon as the layer has a set.
    const Row rows[] = {
        {refs, 1, kPartEdge0, 7},      {refs, 1, kPartVertex1, 7}, {refs, 1, kPartEdge1, 0},
        {refs, 1, kPartVertex2, 0},    {refs, 2, kPartFace, 8},    {refs, 0, kPartFace, 0},
        {nullptr, 2, kPartFace, 0},    {refs, 4, kPartFace, 0},    {refs, -1, kPartFace, 0},
        {refs, 2, kFaceParamParts, 0}, {refs, 2, -1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "face " << row.face << ", part " << row.part);
        const LFaceLaserParams* params = layer.Lookup(row.refs, row.face, row.part);
        ASSERT_NE(params, nullptr);
        EXPECT_EQ(params->isectPriority, row.mark);
    }
    // Records that name sets the layer no longer has read set 0.
    ASSERT_TRUE(layer.SetSetCount(2));
    // Two sets remain, 0 and 1. Face 2 still names set 2 and so reads set 0, while edge 0 of face
    // 1 names set 1 and is not affected. The records are read through the pointer taken earlier,
    // so cutting the sets must leave them in place.
    EXPECT_EQ(layer.Lookup(refs, 2, kPartFace)->isectPriority, 0);
    EXPECT_EQ(layer.Lookup(refs, 1, kPartEdge0)->isectPriority, 7);
}

TEST(LFaceParamStoreTest, CopiesAreDeep) {
    Mesh mesh = Triangles(4);
    XRef<LFaceParamStore> store = StoreFor(mesh);
    StoreFaces(*store, mesh, {1}, 7);
    // Storing on layer 2 makes layer 1 as well, which is why the copy has three layers.
    ASSERT_TRUE(store->GetLayer(2)->StoreForAll(Marked(9, 2)));
    XRef<LFaceParamStore> copy = LFaceParamStore::New();
    ASSERT_TRUE(copy->CopyFrom(*store));
    // Done while the copy still has the mesh's four faces; the deletion after it takes the copy
    // out of step with the mesh.
    StoreFaces(*copy, mesh, {2}, 8);
    ASSERT_TRUE(copy->FacesDeleted(0, 1));
    // The original shows neither the new mark 8 nor the deleted face, so sets, records and face
    // count are all held separately.
    EXPECT_EQ(Summary(*store), "faces 4; key 0, per-face, sets 0 7, records " +
                                   Join({kZeros, "1111111", Repeat(2, kZeros)}));
    EXPECT_EQ(Summary(*copy), "faces 3; key 0, per-face, sets 0 7 8, records " +
                                  Join({"1111111", "2222222", kZeros}));
    EXPECT_EQ(Describe(copy->GetLayerAt(2)), "key 2, whole, sets 9, records -");
    EXPECT_EQ(copy->GetLayerCount(), 3);
}

TEST(LFaceParamStoreTest, LayerKeysOutsideZeroToSevenAreRefused) {
    XRef<LFaceParamStore> store = LFaceParamStore::New();
    EXPECT_EQ(store->GetLayer(-1), nullptr);
    EXPECT_EQ(store->GetLayer(8), nullptr);
    // A refused key must not leave any layers behind.
    EXPECT_EQ(store->GetLayerCount(), 0);
    ASSERT_NE(store->GetLayer(7), nullptr);
    EXPECT_EQ(store->GetLayerCount(), 8);
    EXPECT_EQ(store->GetLayerAt(7).GetKey(), 7);
}

TEST(LFaceParamStoreTest, DefaultStores) {
    const XRef<LFaceParamStore> zero = GetDefaultFaceParamStore(0);
    const XRef<LFaceParamStore> one = GetDefaultFaceParamStore(1);
    ASSERT_TRUE(zero);
    ASSERT_TRUE(one);
    // Every number but 1 leads to the store of set 0. The addresses are compared because callers
    // share one object and do not each get an equal copy.
    EXPECT_EQ(GetDefaultFaceParamStore(2).Get(), zero.Get());
    EXPECT_EQ(GetDefaultFaceParamStore(-1).Get(), zero.Get());
    EXPECT_EQ(GetDefaultFaceParamStore(1).Get(), one.Get());
    for (const LFaceParamStore* store : {zero.Get(), one.Get()}) {
        EXPECT_EQ(store->GetFaceCount(), 0);
        ASSERT_EQ(store->GetLayerCount(), 1);
        EXPECT_EQ(Marks(store->GetLayerAt(0)), "0");
        // A store without faces can still serve a mesh of any size, since a layer that applies
        // whole needs no records.
        EXPECT_FALSE(store->GetLayerAt(0).IsPerFace());
    }
    EXPECT_EQ(zero->GetLayerAt(0).GetSet(0).color.source, kColorMaterialDiffuse);
    EXPECT_EQ(one->GetLayerAt(0).GetSet(0).color.source, kColorIlluminated);
}

// The default stores are made once however many threads ask first at the same time (each test
// runs in a process of its own, so these are the first calls).
TEST(LFaceParamStoreTest, DefaultStoresAreMadeOnceForConcurrentFirstCalls) {
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    std::vector<const LFaceParamStore*> seen(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            // Holds every thread until all eight have arrived, so that their first calls overlap
            // as much as possible.
            start.arrive_and_wait();
            // Each thread writes an element of its own, so the vector needs no lock; the joins
            // below make the writes visible to the checks.
            seen[static_cast<size_t>(i)] = GetDefaultFaceParamStore(i % 2).Get();
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_NE(seen[static_cast<size_t>(i)], nullptr);
        // Even threads asked for store 0 and odd ones for store 1, so each is compared with the
        // first thread of its kind.
        EXPECT_EQ(seen[static_cast<size_t>(i)], seen[static_cast<size_t>(i % 2)]);
    }
    EXPECT_NE(seen[0], seen[1]);
}

} // namespace
