// The vertex format table, the index range of an indexed draw, and the
// write marks and flush and wait requests of the GPU-write ordering.
#include "hw/draw/hw_vertex_streams.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cil/cil_resource.h"
#include "hw/device/hw_gpu_writes.h"
#include "bridges/opengl/hw/hw_state_fixture.h"

namespace zticd {
namespace {

// A spot check of single entries comes first, then two tables that go through sizes 1 to 4 of the
// listed types. Each table is kept in the shape of its data: three columns where the flags change
// the entry, one where they do not.
TEST(HwVertexFormatTable, EntriesFollowTheChipFormats) {
  struct Row {
    uint32_t type, size;
    bool normalized, integer;
    uint32_t code;
    uint16_t fixup;
  };
  const Row rows[] = {
      {0x1400, 3, true, false, 31, 0x4000},  {0x1400, 1, false, false, 110, 0xC004}, {0x1400, 3, false, true, 32, 0x6000},
      {0x1401, 4, true, false, 28, 0},       {0x1401, 2, false, false, 110, 0x8000}, {0x1402, 3, true, false, 13, 0x4000},
      {0x1402, 2, false, false, 109, 0},     {0x1403, 1, false, false, 108, 0xC008}, {0x1403, 4, false, true, 12, 0},
      {0x1404, 3, true, false, 8, 0x4011},   {0x1404, 4, true, false, 4, 0x0011},    {0x1404, 2, false, false, 18, 1},
      {0x1405, 4, true, false, 3, 0x0022},   {0x1405, 1, false, false, 42, 2},       {0x1406, 4, false, false, 2, 0},
      {0x140B, 3, false, false, 10, 0x4000}, {0x140C, 1, false, false, 43, 0xC040},  {0x140A, 3, false, false, 6, 0xFFFF},
      {0x140A, 4, true, false, 2, 0xFFFF},   {0x1407, 2, false, false, 16, 0xFFFF},  {0x140E, 4, true, false, 2, 0xFFFF},
  };
  hwInitVertexFormatTable();
  // The assertion on the pointer stops the test before the first dereference, since a lookup can
  // return null. Type and size are printed in hex so that a failing row can be found.
  for (const Row& r : rows) {
    const HwVertexFormat* f = hwVertexFormatOf(r.type, r.size, r.normalized, r.integer);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->code, r.code) << std::hex << r.type << " " << r.size;
    EXPECT_EQ(f->fixup, r.fixup) << std::hex << r.type << " " << r.size;
  }
  // The rows whose columns differ, whole: codes and fixups by size 1-4.
  struct Column {
    // Indexed by size - 1, so the entry for three components is codes[2] and fixups[2].
    uint32_t codes[4];
    uint16_t fixups[4];
  };
  struct Full {
    uint32_t type;
    Column normalized, plain, integer;
  };
  const Full full[] = {
      {0x1400, {{63, 51, 31, 31}, {0, 0, 0x4000, 0}}, {{110, 110, 110, 110}, {0xC004, 0x8004, 0x4004, 0x0004}},
       {{64, 52, 32, 32}, {0, 0, 0x6000, 0}}},
      {0x1401, {{61, 49, 28, 28}, {0, 0, 0x4000, 0}}, {{110, 110, 110, 110}, {0xC000, 0x8000, 0x4000, 0}},
       {{62, 50, 30, 30}, {0, 0, 0x6000, 0}}},
      {0x1402, {{58, 37, 13, 13}, {0, 0, 0x4000, 0}}, {{108, 109, 108, 108}, {0xC000, 0, 0x4000, 0}},
       {{59, 38, 14, 14}, {0, 0, 0x6000, 0}}},
      {0x1403, {{56, 35, 11, 11}, {0, 0, 0x4000, 0}}, {{108, 109, 108, 108}, {0xC008, 0x0008, 0x4008, 0x0008}},
       {{57, 36, 12, 12}, {0, 0, 0x6000, 0}}},
      {0x1404, {{43, 18, 8, 4}, {0x4011, 0x4011, 0x4011, 0x0011}}, {{43, 18, 8, 4}, {1, 1, 1, 1}},
       {{43, 18, 8, 4}, {0, 0, 0, 0}}},
      {0x1405, {{42, 17, 7, 3}, {0x4022, 0x4022, 0x4022, 0x0022}}, {{42, 17, 7, 3}, {2, 2, 2, 2}},
       {{42, 17, 7, 3}, {0, 0, 0, 0}}},
  };
  for (const Full& r : full)
    for (uint32_t size = 1; size <= 4; ++size) {
      const Column* columns[3] = {&r.normalized, &r.plain, &r.integer};
      // Each pair is (normalized, integer) in the order of the columns above, so both arrays must
      // be reordered together. Both flags set at once is left to the Same rows below.
      const bool flags[3][2] = {{true, false}, {false, false}, {false, true}};
      for (int c = 0; c < 3; ++c) {
        const HwVertexFormat* f = hwVertexFormatOf(r.type, size, flags[c][0], flags[c][1]);
        EXPECT_EQ(f->code, columns[c]->codes[size - 1]) << std::hex << r.type << " " << size << " " << c;
        EXPECT_EQ(f->fixup, columns[c]->fixups[size - 1]) << std::hex << r.type << " " << size << " " << c;
      }
    }
  // Rows whose three columns are the same.
  struct Same {
    uint32_t type;
    uint32_t codes[4];
    uint16_t fixups[4];
  };
  const Same same[] = {
      {0x1406, {41, 16, 6, 2}, {0, 0, 0, 0}},
      {0x140B, {54, 34, 10, 10}, {0, 0, 0x4000, 0}},
      {0x140C, {43, 18, 8, 4}, {0xC040, 0x8040, 0x4040, 0x0040}},
      {0x140D, {41, 16, 6, 2}, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}},
  };
  for (const Same& r : same)
    for (uint32_t size = 1; size <= 4; ++size)
      for (int k = 0; k < 4; ++k) {
        // The two bits of k run through the four flag pairs: k & 2 is normalized and k & 1 is
        // integer. So k = 3 passes both as true and must still find the same entry.
        const HwVertexFormat* f = hwVertexFormatOf(r.type, size, k & 2, k & 1);
        EXPECT_EQ(f->code, r.codes[size - 1]) << std::hex << r.type << " " << size << " " << k;
        EXPECT_EQ(f->fixup, r.fixups[size - 1]) << std::hex << r.type << " " << size << " " << k;
      }
  // The expected index is 78: 0x1402 is two past 0x1400 and gives 64, size 3 gives 12, and the
  // normalized flag adds 2.
  EXPECT_EQ(hwVertexFormatIndex(0x1402, 3, true, false), 2u * 32 + 12 + 2);
  // A size of 0 and a type past the last known one give null, not a neighbouring entry of the
  // table.
  EXPECT_EQ(hwVertexFormatOf(0x1406, 0, false, false), nullptr);
  EXPECT_EQ(hwVertexFormatOf(0x140F, 1, false, false), nullptr);
}

class HwIndexRangeTest : public HwStateFixture {};

// The scan reads its input from the draw description and writes the result back into it. After the
// call vertexCount holds the end of the range, not a number of vertices: the bytes 9, 3, 200 give
// 3 and 201.
TEST_F(HwIndexRangeTest, ScanGivesFirstAndOnePastTheLastIndex) {
  const std::vector<uint8_t> bytes = {9, 3, 200};
  const std::vector<uint16_t> shorts = {0xFFFF, 7, 12};
  // One past 0xFFFFFFFF would wrap to 0 in 32 bits, so the end is expected to stop at 0xFFFFFFFF.
  // The 16-bit 0xFFFF above has room and gives 0x10000.
  const std::vector<uint32_t> ints = {5, 0xFFFFFFFFu, 2};
  const std::vector<uint32_t> small = {0, 0, 0};
  // The first index holds the extreme.
  const std::vector<uint8_t> firstBytes = {1, 3, 9};
  // Here 40 is both the first index and the largest, so the range is 3 to 41. A scan that took
  // only its minimum from the first element would end at 10.
  const std::vector<uint16_t> firstShorts = {40, 3, 9};
  const std::vector<uint32_t> firstInts = {0, 70000, 9};
  struct Case {
    const char* what;
    uint32_t type, count;
    const void* data;
    uint32_t first, end;
  };
  const Case cases[] = {
      {"bytes", 0x1401, 3, bytes.data(), 3, 201},
      {"shorts", 0x1403, 3, shorts.data(), 7, 0x10000},
      {"largest 32-bit index does not wrap", 0x1405, 3, ints.data(), 2, 0xFFFFFFFFu},
      {"index 0 only", 0x1405, 3, small.data(), 0, 1},
      {"smallest byte first", 0x1401, 3, firstBytes.data(), 1, 10},
      {"largest short first", 0x1403, 3, firstShorts.data(), 3, 41},
      {"smallest int first", 0x1405, 3, firstInts.data(), 0, 70001},
      {"no indices leave the range empty", 0x1405, 0, ints.data(), 0, 0},
  };
  for (const Case& c : cases) {
    DrawDescription& d = gc_->drawDescription;
    // The reset is needed for every case: a range that is already set is kept, so the result of
    // the previous case would otherwise stand in for a new scan.
    d = {};
    d.indexType = c.type;
    d.indexCount = c.count;
    d.indexPointer = c.data;
    hwComputeIndexRange(gc_, hw_);
    EXPECT_EQ(d.firstVertex, c.first) << c.what;
    EXPECT_EQ(d.vertexCount, c.end) << c.what;
  }
  // A known range is kept.
  DrawDescription& d = gc_->drawDescription;
  d = {};
  d.indexType = 0x1401;
  d.indexCount = 3;
  d.indexPointer = bytes.data();
  // Scanning these bytes would give 3 and 201. The values 1 and 4 differ from both, so finding
  // them unchanged shows that no scan replaced them.
  d.firstVertex = 1;
  d.vertexCount = 4;
  hwComputeIndexRange(gc_, hw_);
  EXPECT_EQ(d.firstVertex, 1u);
  EXPECT_EQ(d.vertexCount, 4u);
}

// Holds a 2D texture with one level and two slices, so a subresource index here equals the slice
// number. The resource only points at records_, which lets the tests set and read the marks
// directly.
class HwGpuWritesTest : public HwStateFixture {
 protected:
  void SetUp() override {
    HwStateFixture::SetUp();
    resource_.dimension = kCilDimTex2D;
    resource_.mipLevels = 1;
    resource_.subresourceCount = 2;
    resource_.subresources = records_;
  }
  CilResource resource_ = {};
  CilSubresource records_[2] = {};
};

TEST_F(HwGpuWritesTest, ColourWriteThenSamplingFlushesOnce) {
  // The fields after the resource are the first subresource, the number of levels and the number
  // of slices. This range covers records_[0] alone.
  const HwResourceRange range = {&resource_, 0, 1, 1};
  // The mark takes the next sequence number, stamps the record with it and requests a wait. The
  // read check below finds sequence 1 newer than the last flush, requests the flush, moves
  // lastFlushedSequence up to 1 and clears the flags.
  hwMarkResourceWritten(&range, hw_, 0x1);
  EXPECT_EQ(hw_->writeSequence, 1u);
  EXPECT_EQ(hw_->device.waitPending & 0x20u, 0x20u);
  EXPECT_EQ(records_[0].writeFlags, 0x1u);
  EXPECT_EQ(records_[0].writeSequence, 1u);
  hwCheckResourceReads(hw_, &range, 0x20);
  EXPECT_EQ(hw_->device.flushPending, 0x20u);
  EXPECT_EQ(hw_->lastFlushedSequence, 1u);
  EXPECT_EQ(records_[0].writeFlags, 0u);
  // A second read without a new write asks for nothing.
  hw_->device.flushPending = 0;
  hwCheckResourceReads(hw_, &range, 0x20);
  EXPECT_EQ(hw_->device.flushPending, 0u);
}

TEST_F(HwGpuWritesTest, StreamOutputWriteAsksForTheStreamOutputWait) {
  const HwResourceRange range = {&resource_, 1, 1, 1};
  records_[1].writeFlags = 0x2;  // an earlier depth-kept mark stays
  // A mark of 0x10 is stored in the record as 0x20 and is added to what is there: 0x2 | 0x20 =
  // 0x22.
  hwMarkResourceWritten(&range, hw_, 0x10);
  EXPECT_EQ(records_[1].writeFlags, 0x22u);
  // So does an earlier colour mark.
  records_[0].writeFlags = 0x1;
  const HwResourceRange first = {&resource_, 0, 1, 1};
  hwMarkResourceWritten(&first, hw_, 0x10);
  EXPECT_EQ(records_[0].writeFlags, 0x21u);
  hw_->lastStreamOutWaitSequence = 0;
  // The second mark has raised the write sequence to 2, but the range read here was stamped with
  // 1. The wait sequence must take the record's number, not the newest one. The request is 0x4,
  // not the 0x20 that a colour write causes.
  hwCheckResourceReads(hw_, &range, 0x20);
  EXPECT_EQ(hw_->device.flushPending, 0x4u);
  EXPECT_EQ(hw_->lastStreamOutWaitSequence, 1u);
}

TEST_F(HwGpuWritesTest, MarksOlderThanTheLastFlushCauseNoFlush) {
  const HwResourceRange range = {&resource_, 0, 1, 1};
  hwMarkResourceWritten(&range, hw_, 0x1);
  // The mark was stamped with sequence 1, so a last flush at 5 already covers it although its flag
  // is still set.
  hw_->lastFlushedSequence = 5;
  hwCheckResourceReads(hw_, &range, 0x40);
  EXPECT_EQ(hw_->device.flushPending, 0u);
}

TEST_F(HwGpuWritesTest, WholeResourceCheckClearsTheRecordsFlagsAndKeepsItsSequence) {
  const HwResourceRange range = {&resource_, 0, 1, 1};
  resource_.bufferWriteFlags = 0x20;
  resource_.bufferWriteSequence = 7;
  hw_->lastFlushedSequence = 3;
  // A check with 0x80 looks at the resource's own record. Its sequence 7 is newer than the last
  // flush at 3, so a flush is requested and lastFlushedSequence becomes 7.
  hwCheckResourceReads(hw_, &range, 0x80);
  EXPECT_EQ(hw_->device.flushPending, 0x20u);
  EXPECT_EQ(hw_->lastFlushedSequence, 7u);
  EXPECT_EQ(resource_.bufferWriteFlags, 0u);
  EXPECT_EQ(resource_.bufferWriteSequence, 7u);
  // The per-subresource marks are not part of the whole-resource check.
  records_[0].writeFlags = 0x1;
  // Sequence 9 is newer than the last flush at 7, so this mark would cause a flush if the check
  // looked at it. A result of 0 therefore shows that it was skipped.
  records_[0].writeSequence = 9;
  hw_->device.flushPending = 0;
  hwCheckResourceReads(hw_, &range, 0x80);
  EXPECT_EQ(hw_->device.flushPending, 0u);
  EXPECT_EQ(records_[0].writeFlags, 0x1u);
}

// Only the mark 0x10 on a buffer reaches the resource's own record. The colour write and the
// texture case leave that record with its earlier flag and sequence 0.
TEST_F(HwGpuWritesTest, StreamOutputIntoABufferWritesItsWholeResourceRecord) {
  struct Case {
    const char* what;
    uint32_t dimension;  // 1 buffer, 3 two-dimensional
    uint32_t flags;      // of the mark
    uint32_t recordFlags, recordSequence;
    uint32_t flushAfterWholeCheck;
  };
  const Case cases[] = {
      {"stream output into a buffer", 1, 0x10, 0x20, 1, 0x20},
      {"colour write of a buffer", 1, 0x1, 0, 0, 0},
      {"stream output into a texture", 3, 0x10, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CilResource r = {};
    CilSubresource sub[1] = {};
    r.dimension = c.dimension;
    r.mipLevels = r.subresourceCount = 1;
    r.subresources = sub;
    r.bufferWriteFlags = 0x1;  // an earlier record flag stays
    // The counters are shared by the cases, so they start from 0 each time and the mark of every
    // case gets sequence 1.
    hw_->writeSequence = 0;
    hw_->lastFlushedSequence = 0;
    hw_->device.flushPending = 0;
    const HwResourceRange range = {&r, 0, 1, 1};
    hwMarkResourceWritten(&range, hw_, c.flags);
    EXPECT_EQ(r.bufferWriteFlags, 0x1u | c.recordFlags);
    EXPECT_EQ(r.bufferWriteSequence, c.recordSequence);
    hwCheckResourceReads(hw_, &range, 0x80);
    // In the last two cases the earlier flag 0x1 has sequence 0, which is not newer than the last
    // flush at 0. No flush is requested, yet the check still clears the flag.
    EXPECT_EQ(hw_->device.flushPending, c.flushAfterWholeCheck);
    EXPECT_EQ(r.bufferWriteFlags, 0u);
  }
}

TEST_F(HwGpuWritesTest, WaitAndFlushWordsOutsideClass14) {
  uint32_t words[8] = {};
  // Both emitters write at cmdCursor and advance it, so the words of the wait come before those of
  // the flush in one array. The pending bits must be 0 afterwards, or the next call would emit the
  // same requests again.
  hw_->cmdCursor = words;
  hw_->device.waitPending = 0x20;
  hw_->device.flushPending = 0x24;
  hwEmitEngineWait(hw_);
  hwEmitEngineFlush(hw_);
  EXPECT_EQ(hw_->cmdCursor - words, 5);
  EXPECT_EQ(std::vector<uint32_t>(words, words + 5),
            (std::vector<uint32_t>{0x55000008, 1, 0x55360004, 1, 0x18040000}));
  EXPECT_EQ(hw_->device.waitPending, 0u);
  EXPECT_EQ(hw_->device.flushPending, 0u);
}

TEST_F(HwGpuWritesTest, ClassFourteenWaitsAndFlushesThroughTheChipLayer) {
  chip_.chipClass = 14;
  // Bit 0x20 is bit 5, which selects entry 5 of both arrays. The values show up in the low bits of
  // the words: 0x1234 in 0x44021234 and 0x55 in 0x44030055.
  hw_->device.fenceValue[5] = 0x1234;
  hw_->device.flushValue[5] = 0x55;
  uint32_t words[8] = {};
  hw_->cmdCursor = words;
  hw_->device.waitPending = 0x20;
  hwEmitEngineWait(hw_);
  ASSERT_GE(hw_->cmdCursor - words, 1);
  EXPECT_EQ(words[0], 0x44021234u);
  EXPECT_EQ(hw_->device.waitPending, 0u);
  // Only the first word of the wait is fixed by this test, so the flush is measured from wherever
  // the wait left the cursor.
  uint32_t* flush = hw_->cmdCursor;
  hw_->device.flushPending = 0x20;
  hwEmitEngineFlush(hw_);
  EXPECT_EQ(hw_->cmdCursor - flush, 1);
  EXPECT_EQ(flush[0], 0x44030055u);
  EXPECT_EQ(hw_->device.flushPending, 0u);
}

// A mark of 0x4 sets 0x4 for depth and 0x10 for stencil, and 0x2 sets 0x2 and 0x8. Each part
// replaces only its own bits, and the usage flags and the companion decide which record takes
// them.
TEST_F(HwGpuWritesTest, DepthStencilUseMarksDepthAndTheStencilCompanion) {
  struct Case {
    const char* what;
    uint32_t usage;       // resource flags: 2 depth, 4 stencil
    bool companion;       // a separate stencil resource
    uint32_t flags;       // of the mark
    uint32_t depthFlags;  // write flags of the resource's subresource 0
    uint32_t stencilFlags;  // of the stencil part (the resource or the companion)
  };
  const Case cases[] = {
      {"depth and stencil written", 0x6, false, 0x4, 0x4 | 0x10, 0x4 | 0x10},
      {"depth and stencil kept", 0x6, false, 0x2, 0x2 | 0x8, 0x2 | 0x8},
      // The depth resource's own stencil bits stay; the companion takes them.
      {"depth written, companion stencil", 0x2, true, 0x4, 0x4 | 0x8, 0x10},
      // No depth held: its depth bits stay.
      {"stencil-only use kept", 0x4, false, 0x8, 0x4 | 0x8, 0x4 | 0x8},
  };
  for (const Case& c : cases) {
    CilResource depth = {}, stencil = {};
    // Two slices each; the mark covers slice 0 only.
    CilSubresource depthRecords[2] = {}, stencilRecords[2] = {};
    CilDepthGroup group = {};
    depth.dimension = stencil.dimension = kCilDimTex2D;
    depth.mipLevels = stencil.mipLevels = 1;
    depth.subresourceCount = stencil.subresourceCount = 2;
    depth.subresources = depthRecords;
    stencil.subresources = stencilRecords;
    depth.usage = c.usage;
    stencil.usage = kCilUsageStencil;
    if (c.companion) {
      // The companion is found through the depth group. Without one, the stencil bits go into the
      // record of the depth resource itself.
      group.stencil = &stencil;
      depth.depthGroup = &group;
    }
    // A mark of the other kind first: the new use replaces it.
    depthRecords[0].writeFlags = (c.flags & 0x4) ? 0x2 | 0x8 : 0x4 | 0x10;
    const HwResourceRange range = {&depth, 0, 1, 1};
    hwMarkResourceWritten(&range, hw_, c.flags);
    EXPECT_EQ(depthRecords[0].writeFlags, c.depthFlags) << c.what;
    EXPECT_EQ(depthRecords[0].writeSequence, hw_->writeSequence) << c.what;
    const CilSubresource& s = c.companion ? stencilRecords[0] : depthRecords[0];
    EXPECT_EQ(s.writeFlags, c.stencilFlags) << c.what;
    EXPECT_EQ(depthRecords[1].writeFlags, 0u) << c.what;
    EXPECT_EQ(stencilRecords[1].writeFlags, 0u) << c.what;
  }
  // A written depth target read as a texture asks for the flush; kept
  // depth-stencil marks do not.
  CilResource depth = {};
  CilSubresource record = {};
  depth.dimension = kCilDimTex2D;
  depth.mipLevels = depth.subresourceCount = 1;
  depth.subresources = &record;
  depth.usage = 0x2;
  const HwResourceRange range = {&depth, 0, 1, 1};
  // Each mark takes a new sequence newer than the last flush, so the kind of mark alone decides
  // the result.
  for (uint32_t flags : {0x2u, 0x4u}) {
    hw_->device.flushPending = 0;
    hwMarkResourceWritten(&range, hw_, flags);
    hwCheckResourceReads(hw_, &range, 0x20);
    EXPECT_EQ(hw_->device.flushPending, flags == 0x4 ? 0x20u : 0u) << flags;
  }
}

TEST_F(HwGpuWritesTest, MarksCoverEverySliceOfTheRangeAndOneOfAVolume) {
  CilResource r = {};
  CilSubresource records[6] = {};
  r.dimension = kCilDimTex2D;
  r.mipLevels = 2;
  r.subresourceCount = 6;  // three slices of two levels
  r.subresources = records;
  // Subresources are numbered slice by slice, index = slice * 2 + level. Level 1 of three slices
  // is therefore 1, 3 and 5.
  const HwResourceRange range = {&r, 1, 1, 3};
  hwMarkResourceWritten(&range, hw_, 0x1);
  const uint32_t want[6] = {0, 1, 0, 1, 0, 1};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(records[k].writeFlags, want[k]) << k;
  // A read of slice 0's level 1 clears that mark and leaves slice 1's.
  const HwResourceRange one = {&r, 1, 1, 1};
  hwCheckResourceReads(hw_, &one, 0x40);
  EXPECT_EQ(records[1].writeFlags, 0u);
  EXPECT_EQ(records[3].writeFlags, 1u);
  records[1].writeFlags = 1;
  hw_->device.flushPending = 0;
  // The read above moved the last flush up to sequence 1, the number these records carry. Without
  // going back to 0 they would count as flushed and the next check would request nothing.
  hw_->lastFlushedSequence = 0;
  // Reads check every level of every slice and clear what they checked.
  const HwResourceRange all = {&r, 0, 2, 3};
  hwCheckResourceReads(hw_, &all, 0x40);
  EXPECT_EQ(hw_->device.flushPending, 0x20u);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(records[k].writeFlags, 0u) << k;
  // A volume has one slice.
  CilSubresource volumeRecords[2] = {};
  r.dimension = kCilDimVolume;
  r.mipLevels = 1;
  r.subresourceCount = 2;
  r.subresources = volumeRecords;
  // The range asks for two slices, but only the first record may be marked because the resource is
  // a volume.
  const HwResourceRange volume = {&r, 0, 1, 2};
  hwMarkResourceWritten(&volume, hw_, 0x1);
  EXPECT_EQ(volumeRecords[0].writeFlags, 1u);
  EXPECT_EQ(volumeRecords[1].writeFlags, 0u);
  // No flags: no new sequence and no wait.
  const uint32_t sequence = hw_->writeSequence;
  // Earlier marks left a wait request behind, so it is cleared to show that an empty mark adds
  // none.
  hw_->device.waitPending = 0;
  hwMarkResourceWritten(&volume, hw_, 0);
  EXPECT_EQ(hw_->writeSequence, sequence);
  EXPECT_EQ(hw_->device.waitPending, 0u);
}

}  // namespace
}  // namespace zticd
