#include "mesh/record_arena.h"

#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace diskmap {
namespace {

// The runs of a pool list every record it made once, in creation order,
// whatever their length and however many blocks the pool took (a block
// holds 56 edges at first, then ever more).
TEST(RecordArena, RunsListEveryRecordOnceInCreationOrder) {
    for (const std::size_t made : {std::size_t{0}, std::size_t{1}, std::size_t{56}, std::size_t{57},
                                   std::size_t{5000}, std::size_t{120000}}) {
        RecordArena arena;
        std::vector<const Edge*> created;
        for (std::size_t i = 0; i < made; ++i) created.push_back(arena.create<Edge>());
        EXPECT_EQ(arena.recordCount<Edge>(), made);
        for (const std::size_t longest : {std::size_t{1}, std::size_t{7}, std::size_t{1000}, made + 1}) {
            SCOPED_TRACE(std::to_string(made) + " edges, runs of at most " + std::to_string(longest));
            std::vector<const Edge*> listed;
            const std::size_t runs = arena.runCount<Edge>(longest);
            for (std::size_t k = 0; k < runs; ++k) {
                const RecordArena::Run<Edge> run = arena.run<Edge>(k, longest);
                ASSERT_GT(run.count, 0u);
                ASSERT_LE(run.count, longest);
                for (std::size_t i = 0; i < run.count; ++i) listed.push_back(run.first + i);
            }
            EXPECT_EQ(listed, created);
        }
        EXPECT_EQ(arena.recordCount<Face>(), 0u);  // each kind in a pool of its own
    }
}

// A record's place is its rank in creation order, in whichever block it
// lies, and recordAt gives the record back; a record made with new or lying
// in another kind's pool has no place.
TEST(RecordArena, PlacesCountRecordsInCreationOrder) {
    RecordArena arena;
    std::vector<Vertex*> made;
    for (int i = 0; i < 70000; ++i) made.push_back(arena.create<Vertex>());
    for (std::size_t k = 0; k < made.size(); k += 7) {
        ASSERT_EQ(arena.placeOf(made[k]), k);
        ASSERT_EQ(arena.recordAt<Vertex>(k), made[k]);
    }
    EXPECT_EQ(arena.placeOf(made.back()), made.size() - 1);
    const Vertex outside;
    EXPECT_EQ(arena.placeOf(&outside), RecordArena::kNoPlace);
    const auto* elsewhere = reinterpret_cast<const Vertex*>(arena.create<Edge>());
    EXPECT_EQ(arena.placeOf(elsewhere), RecordArena::kNoPlace);
    for (Vertex* v : made) arena.destroy(v);
}

// A destroyed record keeps its place in the runs, as a default record that
// owns nothing, and the records around it keep their values.
TEST(RecordArena, ADestroyedRecordLeavesADefaultRecordInItsPlace) {
    RecordArena arena;
    std::vector<Face*> faces;
    for (int id = 1; id <= 3; ++id) {
        Face* f = arena.create<Face>();
        f->id = id;
        f->attributes = "a face attribute string long enough to own memory " + std::to_string(id);
        faces.push_back(f);
    }
    arena.destroy(faces[1]);
    const RecordArena::Run<Face> run = arena.run<Face>(0, 10);
    ASSERT_EQ(run.count, 3u);
    EXPECT_EQ(run.first[0].id, 1);
    EXPECT_EQ(run.first[1].id, 0);
    EXPECT_TRUE(run.first[1].attributes.empty());
    EXPECT_TRUE(arena.inert(&run.first[1]));
    EXPECT_EQ(run.first[2].id, 3);
    arena.destroy(faces[0]);
    arena.destroy(faces[2]);
}

// A probe answers as the arena does, for records of its pool in any block,
// records made with new and records of another kind's pool, and two probes
// of one pool answer independently.
TEST(RecordArena, ProbesAnswerAsTheArena) {
    RecordArena arena;
    std::vector<const Halfedge*> pooled;
    for (int i = 0; i < 20000; ++i) pooled.push_back(arena.create<Halfedge>());
    const Halfedge outside;
    const auto* elsewhere = reinterpret_cast<const Halfedge*>(arena.create<Edge>());
    RecordArena::Probe<Halfedge> first(arena);
    RecordArena::Probe<Halfedge> second(arena);
    for (std::size_t i = 0; i < pooled.size(); i += 997) {
        const Halfedge* far = pooled[pooled.size() - 1 - i];
        EXPECT_TRUE(first.owns(pooled[i]));
        EXPECT_TRUE(second.owns(far));
        EXPECT_FALSE(first.owns(&outside));
        EXPECT_FALSE(second.owns(elsewhere));
        EXPECT_EQ(first.owns(far), arena.owns(far));
    }
}

}  // namespace
}  // namespace diskmap
