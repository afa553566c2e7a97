// Object-name tables: runs of used names (first fit, merging, freeing),
// objects under names in the direct array and in the hash, the move to
// hashing with many names, sharing between contexts and their threads.
#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "bridges/opengl/context/gc_test_support.h"
#include "glcore/name_table.h"

namespace zticd_test {
namespace {

using namespace zticd;
using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;  // first, last

// The tables here hold plain ints in place of real objects: this destructor
// lets every one die and counts the calls.
std::atomic<int32_t> objectsDestroyed{0};
bool countingDestructor(GlContext*, void*) { return ++objectsDestroyed, true; }

class NameTableTest : public GlContextTest {
 protected:
  void SetUp() override {
    GlContextTest::SetUp();
    gc_ = create();
    ASSERT_NE(gc_, nullptr);
    objectsDestroyed = 0;
  }
  // A table of its own (the display-list shape without sharing).
  NameTable* table(uint32_t directSize = 1024, uint32_t directMax = 8192, uint32_t buckets = 8192) {
    NameTable* t = gcNameTableCreate(gc_, directSize, directMax, buckets, countingDestructor, false);
    tables_.push_back(t);
    return t;
  }
  void TearDown() override {
    for (NameTable* t : tables_) gcNameTableRelease(t, gc_);
    GlContextTest::TearDown();
  }
  static Ranges ranges(const NameTable* t) {
    Ranges out;
    for (const NameRange* r = t->usedRanges; r; r = r->next) out.emplace_back(r->first, r->first + r->count - 1);
    return out;
  }
  // Ranges built by generating last names and freeing the gaps.
  void use(NameTable* t, const Ranges& wanted) {
    for (const auto& r : wanted)
      for (uint32_t n = r.first; n <= r.second; ++n) gcNameTableMarkUsed(t, gc_, n);
    ASSERT_EQ(ranges(t), wanted);
  }

  GlContext* gc_ = nullptr;
  std::vector<NameTable*> tables_;
};

TEST_F(NameTableTest, GenerationFillsTheFirstGapThatFitsAndMergesRuns) {
  const struct {
    Ranges before;
    uint32_t count;
    uint32_t first;
    Ranges after;
  } cases[] = {
      {{}, 3, 1, {{1, 3}}},
      {{{4, 5}}, 3, 1, {{1, 5}}},
      {{{4, 5}}, 2, 1, {{1, 2}, {4, 5}}},
      {{{1, 3}, {5, 9}}, 1, 4, {{1, 9}}},
      {{{1, 3}, {5, 9}}, 2, 10, {{1, 3}, {5, 11}}},
      {{{2, 3}}, 1, 1, {{1, 3}}},
      {{{1, 3}, {7, 9}}, 3, 4, {{1, 9}}},
      {{{1, 0xFFFFFFF0u}}, 16, 0, {{1, 0xFFFFFFF0u}}},  // would pass the largest name
      {{{1, 0xFFFFFFF0u}}, 15, 0, {{1, 0xFFFFFFF0u}}},
      {{{1, 0xFFFFFFF0u}}, 14, 0xFFFFFFF1u, {{1, 0xFFFFFFFEu}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "gen " << c.count);
    NameTable* t = table();
    if (c.before.size() == 1 && c.before[0].second - c.before[0].first > 1000) {
      ASSERT_EQ(gcNameTableGenNames(t, gc_, c.before[0].second), 1u);
    } else {
      use(t, c.before);
    }
    EXPECT_EQ(gcNameTableGenNames(t, gc_, c.count), c.first);
    EXPECT_EQ(ranges(t), c.after);
  }
  EXPECT_EQ(gcNameTableGenNames(table(), gc_, 0), 0u);
}

TEST_F(NameTableTest, MarkingAndFreeingKeepRunsSortedDisjointAndMerged) {
  NameTable* t = table();
  const struct {
    uint32_t name;
    Ranges after;
  } marks[] = {
      {7, {{7, 7}}},          {6, {{6, 7}}},           {8, {{6, 8}}},
      {10, {{6, 8}, {10, 10}}}, {9, {{6, 10}}},        {2, {{2, 2}, {6, 10}}},
      {7, {{2, 2}, {6, 10}}}, {4, {{2, 2}, {4, 4}, {6, 10}}}, {3, {{2, 4}, {6, 10}}},
  };
  for (const auto& m : marks) {
    gcNameTableMarkUsed(t, gc_, m.name);
    EXPECT_EQ(ranges(t), m.after) << "mark " << m.name;
  }
  const struct {
    Ranges before;
    uint32_t first, count;
    Ranges after;
  } frees[] = {
      {{{1, 9}}, 4, 3, {{1, 3}, {7, 9}}},
      {{{1, 9}}, 1, 3, {{4, 9}}},
      {{{1, 9}}, 7, 5, {{1, 6}}},
      {{{1, 3}, {5, 9}, {12, 14}}, 2, 12, {{1, 1}, {14, 14}}},
      {{{1, 3}, {5, 9}}, 1, 20, {}},
      {{{5, 9}}, 1, 3, {{5, 9}}},
  };
  for (const auto& f : frees) {
    NameTable* u = table();
    use(u, f.before);
    gcNameTableFreeNames(u, gc_, f.first, f.count);
    EXPECT_EQ(ranges(u), f.after) << "free " << f.first << " + " << f.count;
  }
}

TEST_F(NameTableTest, ANameIsAnObjectOnlyOnceSomethingIsStoredUnderIt) {
  NameTable* t = table();
  int object = 0;
  EXPECT_EQ(gcNameTableGenNames(t, gc_, 3), 1u);
  EXPECT_FALSE(gcNameTableIsName(t, 0));
  EXPECT_FALSE(gcNameTableIsName(t, 2));  // generated, never bound
  EXPECT_TRUE(gcNameTableIsUsed(t, 2));
  EXPECT_FALSE(gcNameTableIsName(t, 9));  // never generated
  EXPECT_FALSE(gcNameTableIsUsed(t, 9));
  ASSERT_EQ(gcNameTableStore(t, gc_, 2, &object), 1);
  EXPECT_TRUE(gcNameTableIsName(t, 2));
  EXPECT_EQ(gcNameTableLookup(t, 2), &object);
  // A name bound without Gen becomes used at its first bind.
  ASSERT_EQ(gcNameTableStore(t, gc_, 40, &object), 1);
  EXPECT_FALSE(gcNameTableIsName(t, 40));
  gcNameTableMarkUsed(t, gc_, 40);
  EXPECT_TRUE(gcNameTableIsName(t, 40));
  gcNameTableDeleteName(t, gc_, 2);
  EXPECT_EQ(objectsDestroyed.load(), 1);
  EXPECT_EQ(gcNameTableLookup(t, 2), nullptr);
  EXPECT_FALSE(gcNameTableIsName(t, 2));
  gcNameTableDeleteName(t, gc_, 3);  // no object: nothing to destroy
  EXPECT_EQ(objectsDestroyed.load(), 1);
}

TEST_F(NameTableTest, TheDirectArrayGrowsInStepsThenTheTableMovesToHashing) {
  NameTable* t = table(1024, 8192, 8192);  // the texture table's shape
  static int objects[9000];
  EXPECT_EQ(t->directSize, 1024u);
  ASSERT_EQ(gcNameTableStore(t, gc_, 1500, &objects[1500]), 1);
  EXPECT_EQ(t->directSize, 2001u);
  ASSERT_EQ(gcNameTableStore(t, gc_, 7691, &objects[7691]), 1);
  EXPECT_EQ(t->directSize, 8192u);
  for (uint32_t n = 1; n < 3000; n += 3) ASSERT_EQ(gcNameTableStore(t, gc_, n, &objects[n]), 1);
  EXPECT_EQ(t->hashBuckets, nullptr);
  ASSERT_EQ(gcNameTableStore(t, gc_, 8192, &objects[8192]), 1);
  EXPECT_EQ(t->directObjects, nullptr);
  EXPECT_EQ(t->directSize, 0u);
  for (uint32_t n = 1; n < 3000; n += 3) ASSERT_EQ(gcNameTableLookup(t, n), &objects[n]) << n;
  EXPECT_EQ(gcNameTableLookup(t, 1500), &objects[1500]);
  EXPECT_EQ(gcNameTableLookup(t, 7691), &objects[7691]);
  EXPECT_EQ(gcNameTableLookup(t, 8192), &objects[8192]);
  EXPECT_EQ(gcNameTableLookup(t, 2), nullptr);
  // Deleting and storing again stays with the hash.
  for (uint32_t n = 1; n < 3000; n += 3) {
    gcNameTableMarkUsed(t, gc_, n);
    gcNameTableDeleteName(t, gc_, n);
  }
  EXPECT_EQ(objectsDestroyed.load(), 1000);
  EXPECT_EQ(gcNameTableLookup(t, 4), nullptr);
  ASSERT_EQ(gcNameTableStore(t, gc_, 5, &objects[5]), 1);
  EXPECT_EQ(t->directObjects, nullptr);
  EXPECT_EQ(gcNameTableLookup(t, 5), &objects[5]);

  // A table with maximum 0 hashes from the start.
  NameTable* counters = gc_->names[kNamesCounters];
  EXPECT_EQ(counters->directObjects, nullptr);
  ASSERT_EQ(gcNameTableStore(counters, gc_, 3, &objects[3]), 1);
  EXPECT_EQ(counters->directObjects, nullptr);
  EXPECT_EQ(gcNameTableLookup(counters, 3), &objects[3]);
  // The counter table's destructor frees real counter objects: take the
  // stand-in object out again before the context goes.
  ASSERT_EQ(gcNameTableStore(counters, gc_, 3, nullptr), 1);
}

TEST_F(NameTableTest, AGrowthThatCannotAllocateKeepsTheTableIntact) {
  NameTable* t = table(16, 64, 16);
  static int objects[100];
  for (uint32_t n = 1; n < 16; ++n) ASSERT_EQ(gcNameTableStore(t, gc_, n, &objects[n]), 1);
  void** before = t->directObjects;
  for (uint32_t name : {20u, 70u}) {  // growth of the array, then the move to hashing
    for (uint32_t fail = 1; fail < 20; ++fail) {
      ztplat::win32FailHeapAlloc(fail);
      int32_t stored = gcNameTableStore(t, gc_, name, &objects[name % 100]);
      ztplat::win32FailHeapAlloc(0);
      if (stored) break;
      EXPECT_EQ(gc_->errorLatch, static_cast<uint32_t>(GL_OUT_OF_MEMORY));
      gc_->errorLatch = 0;
      // Either the table is as it was, or it moved to hashing whole and only
      // the new name's entry was missing.
      if (t->directObjects) {
        EXPECT_EQ(t->directObjects, before);
        EXPECT_EQ(t->hashBuckets, nullptr);
      }
      for (uint32_t n = 1; n < 16; ++n) ASSERT_EQ(gcNameTableLookup(t, n), &objects[n]);
      EXPECT_EQ(gcNameTableLookup(t, name), nullptr);
    }
    before = t->directObjects;
  }
  EXPECT_EQ(t->directObjects, nullptr);
  for (uint32_t n = 1; n < 16; ++n) EXPECT_EQ(gcNameTableLookup(t, n), &objects[n]);
  EXPECT_EQ(gcNameTableLookup(t, 70), &objects[70]);
  EXPECT_EQ(gcNameTableLookup(t, 20), &objects[20]);
}

TEST_F(NameTableTest, EachNamespaceStartsWithItsOwnSizes) {
  const struct {
    int ns;
    uint32_t directSize, directMax, buckets;
    bool locked;  // shareable: used under the shared-object lock
  } spaces[] = {
      {kNamesLists, 1024, 120000, 16384, true},   {kNamesTextures, 1024, 8192, 8192, true},
      {kNamesBuffers, 1024, 16000, 8192, true},   {kNamesPrograms, 256, 1024, 512, true},
      {kNamesGlslObjects, 256, 1024, 512, true},  {kNamesAtiFragmentShaders, 0, 0, 2048, true},
      {kNamesExtVertexShaders, 0, 0, 2048, true}, {kNamesFramebuffers, 512, 4096, 4096, true},
      {kNamesRenderbuffers, 1024, 4096, 4096, true}, {kNamesVertexArrays, 256, 1024, 512, false},
      {kNamesQueries, 256, 1024, 512, false},     {kNamesCounters, 0, 0, 512, false},
  };
  for (const auto& s : spaces) {
    const NameTable* t = gc_->names[s.ns];
    SCOPED_TRACE(s.ns);
    EXPECT_EQ(t->directSize, s.directSize);
    EXPECT_EQ(t->directMax, s.directMax);
    EXPECT_EQ(t->bucketCount, s.buckets);
    EXPECT_EQ(t->bucketMask, s.buckets - 1);
    EXPECT_EQ(t->directObjects != nullptr, s.directSize != 0);
    EXPECT_EQ(t->hashBuckets, nullptr);
    EXPECT_EQ(t->refCount, 1);
    EXPECT_EQ(t->lock != nullptr, s.locked);
  }
}

TEST_F(NameTableTest, SharedTablesLiveUntilTheirLastContextAndFreeEachObjectOnce) {
  GlContext* other = create();
  ASSERT_NE(other, nullptr);
  static int objects[4];
  NameTable* programs = gc_->names[kNamesPrograms];
  // The shared table holds plain stand-in objects: the counting destructor
  // frees them in place of the program objects' own.
  programs->freeObject = countingDestructor;
  ASSERT_EQ(gcNameTableGenNames(programs, gc_, 3), 1u);
  for (uint32_t n = 1; n <= 3; ++n) ASSERT_EQ(gcNameTableStore(programs, gc_, n, &objects[n]), 1);
  ASSERT_EQ(other->procs.shareLists(other, gc_), 1);
  for (int ns = 0; ns < kGcNameSpaceCount; ++ns) {
    const bool shared = ns < 9;
    EXPECT_EQ(other->names[ns] == gc_->names[ns], shared) << ns;
    EXPECT_EQ(gc_->names[ns]->refCount, shared ? 2 : 1) << ns;
  }
  EXPECT_TRUE(gcNameTableIsName(other->names[kNamesPrograms], 2));
  EXPECT_EQ(gcNameTableGenNames(other->names[kNamesPrograms], other, 1), 4u);

  // The first release frees nothing; the last frees every object once.
  ASSERT_EQ(gc_->procs.destroy(gc_), 1);
  std::erase(created_, gc_);
  EXPECT_EQ(objectsDestroyed.load(), 0);
  EXPECT_EQ(programs->refCount, 1);
  EXPECT_EQ(gcNameTableLookup(other->names[kNamesPrograms], 3), &objects[3]);
  ASSERT_EQ(other->procs.destroy(other), 1);
  std::erase(created_, other);
  EXPECT_EQ(objectsDestroyed.load(), 3);
  gc_ = create();  // for the fixture's own tables
}

TEST_F(NameTableTest, GenBindAndDeleteFromTwoThreadsSharingListsNeverRace) {
  GlContext* other = create();
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(other->procs.shareLists(other, gc_), 1);
  gc_->names[kNamesPrograms]->freeObject = countingDestructor;  // the objects are stand-ins
  static int object;
  constexpr int kRounds = 2000;
  std::vector<uint32_t> names[2];
  auto work = [&](GlContext* gc, std::vector<uint32_t>* out) {
    NameTable* t = gc->names[kNamesPrograms];
    for (int i = 0; i < kRounds; ++i) {
      uint32_t first = gcNameTableGenNames(t, gc, 2);
      gcNameTableStore(t, gc, first, &object);
      gcNameTableMarkUsed(t, gc, first);
      out->push_back(first);
      out->push_back(first + 1);
      if (i % 3 == 0) {  // give one name back; the other stays used
        gcNameTableDeleteName(t, gc, first);
        gcNameTableFreeNames(t, gc, first, 1);
      }
    }
  };
  std::thread a(work, gc_, &names[0]);
  std::thread b(work, other, &names[1]);
  a.join();
  b.join();
  // No name was handed out twice while it was in use: every name whose first
  // owner kept it is unique.
  NameTable* t = gc_->names[kNamesPrograms];
  std::vector<uint32_t> kept;
  for (const auto& list : names)
    for (uint32_t n : list)
      if (gcNameTableIsUsed(t, n)) kept.push_back(n);
  std::sort(kept.begin(), kept.end());
  const Ranges used = ranges(t);
  uint64_t usedCount = 0;
  for (const auto& r : used) usedCount += r.second - r.first + 1;
  std::vector<uint32_t> unique = kept;
  unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
  EXPECT_EQ(usedCount, unique.size());
  for (size_t i = 1; i < used.size(); ++i) EXPECT_GT(used[i].first, used[i - 1].second + 1);
  EXPECT_EQ(objectsDestroyed.load(), 2 * ((kRounds + 2) / 3));
}

}  // namespace
}  // namespace zticd_test
