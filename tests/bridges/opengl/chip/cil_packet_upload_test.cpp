// Packet uploads over the recording kernel: which descriptors each path
// takes, the in-tile swizzles, the host-data band sizes and the exact band
// stream, the fast-clear bit around it, and failed reservations.
#include "chip/cil_packet_upload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "bridges/opengl/cil/cil_test_device.h"

namespace zticd {
namespace {

using Words = std::vector<uint32_t>;

// A one-subresource resource with its slice record and allocation record.
struct Res {
  // The resource points at its sibling members, so a Res must stay where it was built: a copy
  // would still point into the original. Placement 1, system memory, also gets real bytes, while
  // other placements have only the allocation record.
  Res(uint32_t placement, uint32_t bpp, uint32_t width, uint32_t height, uint32_t pitch) {
    // The surface base that the expected addresses start from, such as 0x00400100 for a slice at
    // byte 0x100.
    record.addressWord = 0x00400000;
    record.size = 0x100000;
    r.placement = placement;
    r.dimension = kCilDimTex2D;
    r.format = 7;
    r.bitsPerElement = bpp;
    r.usage = kCilUsageColour;
    r.allocations = &record;
    r.allocationRecordCount = 1;
    r.subresourceCount = 1;
    r.subresources = &sub;
    sub.width = width;
    sub.height = height;
    sub.rowPitch = pitch;
    sub.slices = &slice;
    if (placement == 1) {
      bytes.resize(size_t{pitch} * height);
      // Neighbouring bytes differ, so a copy that is off by a pixel changes the words sent.
      for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13 + 5);
      slice.cpuAddress = bytes.data();
    }
  }
  std::vector<uint8_t> bytes;
  CilAllocRecord record = {};
  CilSliceRecord slice = {};
  CilSubresource sub = {};
  CilResource r = {};
};

// Keeps pointers to both resources, so they must outlive the descriptor. Boxes are left, top,
// right, bottom and a slice range, with right and bottom exclusive: {4, 4, 20, 12, 0, 1} is 16 by
// 8 pixels. The flags stay zero unless a test sets them.
CilBltDesc descOf(Res* s, Res* t, CilBltBox sb, CilBltBox tb) {
  CilBltDesc d = {};
  d.source = &s->r;
  d.target = &t->r;
  d.sourceBox = sb;
  d.targetBox = tb;
  return d;
}

// Counts the places where the whole run occurs, overlapping ones included. Adding the run's length
// to i, instead of subtracting it from the stream's size, keeps the unsigned arithmetic from
// wrapping when the stream is shorter than the run. The result is then 0.
size_t countRun(const Words& w, const Words& run) {
  size_t n = 0;
  for (size_t i = 0; i + run.size() <= w.size(); ++i) n += std::equal(run.begin(), run.end(), w.begin() + i);
  return n;
}

// Both upload paths on and no pipeline flush per draw (on by default), as
// the fixture's adapter key holds them.
constexpr SettingValue kUpload2d = {"ZTGDW_2D_Resource_Upload", 1};
constexpr SettingValue kUploadSw = {"ZTGDW_SW_Resource_Upload", 1};
constexpr SettingValue kNoFlush = {"ZTGDW_FlushPipePerDraw", 0};

class CilPacketUpload : public CilDeviceTest {
 protected:
  void SetUp() override {
    CilDeviceTest::SetUp();
    // Each later call lists the full set of settings again, because a new call replaces the
    // earlier values.
    readSettings({kUpload2d, kUploadSw, kNoFlush});
    // A fixed limit keeps the band sizes predictable. Tests that want several bands lower it.
    device->inlineUploadLimit = 0x10000;
  }
  // Drops earlier submissions, calls the upload, submits what it committed and returns those
  // words. The status goes out through the pointer because the words are the return value.
  Words run(HRESULT* status, HRESULT (*fn)(CilDevice*, const CilBltDesc*), const CilBltDesc& d) {
    kernel.renders.clear();
    *status = fn(device.get(), &d);
    // Happens after a failed call too, so that the words it had already committed can be examined.
    cmSubmitBuffer(&context);
    return submitted();
  }
};

TEST_F(CilPacketUpload, InlinePredicateTakesOnlyWhatTheHostDataBlitCanDo) {
  struct Row {
    const char* name;
    // A plain function pointer, so the lambdas below cannot capture and get all they may change as
    // parameters.
    void (*change)(CilBltDesc*, Res*, Res*, CilDevice*);
    bool taken;
  };
  // Rows start from the same accepted upload, so a refusal is due to the row's own change. The
  // size limit lies between 4095, which is taken, and 4096, which is not. Bit 4 of the
  // descriptor's flags lifts the demand for equal formats. A target rectangle from 250 to 266
  // keeps its 16 pixels but passes the target's edge at 256.
  const Row rows[] = {
      {"plain 32-bit upload", [](CilBltDesc*, Res*, Res*, CilDevice*) {}, true},
      {"16-bit source", [](CilBltDesc*, Res* s, Res* t, CilDevice*) { s->r.bitsPerElement = t->r.bitsPerElement = 16; }, true},
      {"8-bit source", [](CilBltDesc*, Res* s, Res*, CilDevice*) { s->r.bitsPerElement = 8; }, false},
      {"ZTGDW_UseCPUBlt 1", [](CilBltDesc*, Res*, Res*, CilDevice* v) { readSettingsFromKey(v, {kUpload2d, kUploadSw, kNoFlush, {"ZTGDW_UseCPUBlt", 1}}); }, false},
      {"source not system memory", [](CilBltDesc*, Res* s, Res*, CilDevice*) { s->r.placement = 2; }, false},
      {"target in system memory", [](CilBltDesc*, Res*, Res* t, CilDevice*) { t->r.placement = 1; }, false},
      {"source format 149", [](CilBltDesc*, Res* s, Res* t, CilDevice*) { s->r.format = t->r.format = 149; }, false},
      {"formats differ", [](CilBltDesc*, Res* s, Res*, CilDevice*) { s->r.format = 8; }, false},
      {"formats differ, flags bit 4", [](CilBltDesc* d, Res* s, Res*, CilDevice*) { s->r.format = 8; d->flags = 0x10; }, true},
      {"empty source", [](CilBltDesc* d, Res*, Res*, CilDevice*) { d->sourceBox.right = d->sourceBox.left; }, false},
      {"stretched", [](CilBltDesc* d, Res*, Res*, CilDevice*) { d->targetBox.right += 1; }, false},
      {"flag 0x100 differs", [](CilBltDesc*, Res* s, Res*, CilDevice*) { s->sub.flags = 0x100; }, false},
      {"target slice placed", [](CilBltDesc*, Res*, Res* t, CilDevice*) { t->slice.log2Height = 1; }, false},
      {"source 4096 wide", [](CilBltDesc*, Res* s, Res*, CilDevice*) { s->sub.width = 4096; }, false},
      {"source 4095 wide", [](CilBltDesc*, Res* s, Res*, CilDevice*) { s->sub.width = 4095; }, true},
      {"source 4096 high", [](CilBltDesc*, Res* s, Res*, CilDevice*) { s->sub.height = 4096; }, false},
      {"target flag 0x80", [](CilBltDesc*, Res*, Res* t, CilDevice*) { t->sub.flags = 0x80; }, false},
      {"source state 0x40000", [](CilBltDesc*, Res* s, Res*, CilDevice*) { s->r.state = 0x40000; }, false},
      {"target state 0x40000", [](CilBltDesc*, Res*, Res* t, CilDevice*) { t->r.state = 0x40000; }, false},
      {"predicated region open", [](CilBltDesc*, Res*, Res*, CilDevice* v) { v->predicateActive = 1; }, false},
      {"cube source", [](CilBltDesc*, Res* s, Res*, CilDevice*) { s->r.dimension = 5; }, false},
      {"ZTGDW_2D_Resource_Upload 0", [](CilBltDesc*, Res*, Res*, CilDevice* v) { readSettingsFromKey(v, {{"ZTGDW_2D_Resource_Upload", 0}, kUploadSw, kNoFlush}); }, false},
      {"source rectangle past the source", [](CilBltDesc* d, Res*, Res*, CilDevice*) { d->sourceBox.left = 60; d->sourceBox.right = 70; d->targetBox.right = 10; }, false},
      {"target rectangle past the target", [](CilBltDesc* d, Res*, Res*, CilDevice*) { d->targetBox.left = 250; d->targetBox.right = 266; }, false},
      {"source without memory", [](CilBltDesc*, Res* s, Res*, CilDevice*) { s->slice.cpuAddress = nullptr; }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Built anew for each row, so that no change carries over to the next.
    Res s(1, 32, 64, 64, 256), t(2, 32, 256, 256, 1024);
    CilBltDesc d = descOf(&s, &t, {0, 0, 16, 8, 0, 1}, {4, 4, 20, 12, 0, 1});
    // Some rows change settings or the predicate state on the device itself, so it is copied whole
    // and put back after the check.
    CilDevice saved = *device;
    row.change(&d, &s, &t, device.get());
    EXPECT_EQ(cilCanInlineBlit(&d, device.get()), row.taken);
    *device = saved;
  }
}

TEST_F(CilPacketUpload, TiledPredicateTakesWholeSourcesIntoAlignedTiledBlocks) {
  struct Row {
    const char* name;
    void (*change)(CilBltDesc*, Res*, Res*, CilDevice*);
    bool taken;
  };
  // A 32-bit tile is 64 by 64 pixels, which is why a left edge of 32 or a height of 48 rows is
  // refused. Format 19 may go to its partner 33 without help, but to 34 only with bit 4 of the
  // flags. Sizes of 24 and 96 bits are refused. A cube is accepted here as a target, though the
  // inline blit turns down a cube source.
  const Row rows[] = {
      {"64 x 64 block at (64, 128)", [](CilBltDesc*, Res*, Res*, CilDevice*) {}, true},
      {"64 x 64 block at (32, 128)", [](CilBltDesc* d, Res*, Res*, CilDevice*) { d->targetBox.left = 32; d->targetBox.right = 96; }, false},
      {"paired format 19 -> 33", [](CilBltDesc*, Res* s, Res* t, CilDevice*) { s->r.format = 19; t->r.format = 33; }, true},
      {"format 19 -> 34", [](CilBltDesc*, Res* s, Res* t, CilDevice*) { s->r.format = 19; t->r.format = 34; }, false},
      {"formats differ, flags bit 4", [](CilBltDesc* d, Res* s, Res* t, CilDevice*) { s->r.format = 19; t->r.format = 34; d->flags = 0x10; }, true},
      {"flag 0x100 differs", [](CilBltDesc*, Res*, Res* t, CilDevice*) { t->sub.flags = 0x100; }, false},
      {"source not system memory", [](CilBltDesc*, Res* s, Res*, CilDevice*) { s->r.placement = 0; }, false},
      {"ZTGDW_UseCPUBlt 1", [](CilBltDesc*, Res*, Res*, CilDevice* v) { readSettingsFromKey(v, {kUpload2d, kUploadSw, kNoFlush, {"ZTGDW_UseCPUBlt", 1}}); }, false},
      {"target usage 0x2", [](CilBltDesc*, Res*, Res* t, CilDevice*) { t->r.usage = 0x2; }, false},
      {"source usage 0x2", [](CilBltDesc*, Res* s, Res*, CilDevice*) { s->r.usage = 0x2; }, false},
      {"source tiled", [](CilBltDesc*, Res* s, Res*, CilDevice*) { s->r.layout = 0x8; }, false},
      {"source pixel pairs", [](CilBltDesc*, Res* s, Res*, CilDevice*) { s->r.layout = 0x80; }, false},
      {"target untiled", [](CilBltDesc*, Res*, Res* t, CilDevice*) { t->r.layout = 0; }, false},
      {"target pixel pairs", [](CilBltDesc*, Res*, Res* t, CilDevice*) { t->r.layout = 0x88; }, false},
      {"target state 0x40000", [](CilBltDesc*, Res*, Res* t, CilDevice*) { t->r.state = 0x40000; }, false},
      {"predicated region open", [](CilBltDesc*, Res*, Res*, CilDevice* v) { v->predicateActive = 1; }, false},
      {"part of the source", [](CilBltDesc* d, Res*, Res*, CilDevice*) { d->sourceBox.right = 32; d->targetBox.right = 96; }, false},
      {"48 rows", [](CilBltDesc* d, Res* s, Res*, CilDevice*) { s->sub.height = 48; d->sourceBox.bottom = 48; d->targetBox.bottom = 176; }, false},
      {"96 bits per pixel", [](CilBltDesc*, Res* s, Res* t, CilDevice*) { s->r.bitsPerElement = t->r.bitsPerElement = 96; }, false},
      {"24 bits per pixel", [](CilBltDesc*, Res* s, Res* t, CilDevice*) { s->r.bitsPerElement = t->r.bitsPerElement = 24; }, false},
      {"cube target", [](CilBltDesc*, Res*, Res* t, CilDevice*) { t->r.dimension = 5; }, true},
      {"volume target", [](CilBltDesc*, Res*, Res* t, CilDevice*) { t->r.dimension = 4; }, false},
      {"ZTGDW_SW_Resource_Upload 0", [](CilBltDesc*, Res*, Res*, CilDevice* v) { readSettingsFromKey(v, {kUpload2d, {"ZTGDW_SW_Resource_Upload", 0}, kNoFlush}); }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Res s(1, 32, 64, 64, 256), t(2, 32, 256, 256, 1024);
    // Layout 0x8 marks the target as tiled. Four tiles of 64 pixels make up its width of 256.
    t.r.layout = 0x8;
    t.sub.pitchInTiles = 4;
    // Exactly one tile: the second column and the third row of tiles.
    CilBltDesc d = descOf(&s, &t, {0, 0, 64, 64, 0, 1}, {64, 128, 128, 192, 0, 1});
    CilDevice saved = *device;
    row.change(&d, &s, &t, device.get());
    EXPECT_EQ(cilCanTiledWrite(&d, device.get()), row.taken);
    *device = saved;
  }
}

TEST_F(CilPacketUpload, SwizzlesPlaceTileBytesByPixelSize) {
  struct Row {
    const char* name;
    // Takes a byte's index inside the 16 KB tile and the source pitch, and returns where that byte
    // lies in the untiled source.
    uint32_t (*fn)(uint32_t, uint32_t);
    uint32_t byteIndex;
    // With a pitch of 1000 the result can be read by eye: the thousands are the row and the
    // remainder is the byte within the row.
    uint32_t expected;  // with a source pitch of 1000
  };
  // Each index bit moves either x or y. For 32-bit pixels, index 20 is 16 + 4: the 4 is one pixel
  // to the right and the 16 is one row down, so 1004. Index 16383 sets all the bits and shows the
  // tile's size, 256 bytes by 64 rows at 32 bits and 512 by 32 at 128. The block variant for 64
  // bits swaps bits 4 and 5: 16 gives a row and 32 gives 16 bytes.
  const Row rows[] = {
      {"8: b0-b2", cilSwizzle8, 7, 7},          {"8: b3 y0", cilSwizzle8, 8, 1000},
      {"8: b6 x3", cilSwizzle8, 64, 8},          {"8: b13 y6", cilSwizzle8, 0x2000, 64000},
      {"8: all bits", cilSwizzle8, 16383, 127 + 127 * 1000},
      {"16: b3 x3", cilSwizzle16, 8, 8},         {"16: b4 y0", cilSwizzle16, 16, 1000},
      {"16: b7 x4", cilSwizzle16, 128, 16},      {"16: b12 x7", cilSwizzle16, 0x1000, 128},
      {"16: b13 y5", cilSwizzle16, 0x2000, 32000},
      {"32: b6 x4", cilSwizzle32, 64, 16},       {"32: b7 y2", cilSwizzle32, 128, 4000},
      {"32: x 1, y 1", cilSwizzle32, 20, 1004},  {"32: all bits", cilSwizzle32, 16383, 255 + 63 * 1000},
      {"64: b4 x4", cilSwizzle64, 16, 16},       {"64: b5 y0", cilSwizzle64, 32, 1000},
      {"64: b7 x5", cilSwizzle64, 128, 32},      {"64: b12 x8", cilSwizzle64, 0x1000, 256},
      {"64: b13 y4", cilSwizzle64, 0x2000, 16000},
      {"64 blocks: b4 y0", cilSwizzle64Block, 16, 1000}, {"64 blocks: b5 x4", cilSwizzle64Block, 32, 16},
      {"64 blocks: b6 y1", cilSwizzle64Block, 64, 2000},
      {"128: b4 x4", cilSwizzle128, 16, 16},     {"128: b5 y0", cilSwizzle128, 32, 1000},
      {"128: b6 x5", cilSwizzle128, 64, 32},     {"128: b7 y1", cilSwizzle128, 128, 2000},
      {"128: all bits", cilSwizzle128, 16383, 511 + 31 * 1000},
  };
  for (const Row& row : rows) EXPECT_EQ(row.fn(row.byteIndex, 1000), row.expected) << row.name;
}

TEST_F(CilPacketUpload, HostDataBandsStayUnderFourTimesTheLimitAndAlwaysMove) {
  struct Row {
    const char* name;
    uint32_t limit;
    uint64_t rowBytes;
    uint32_t rowsLeft, rows;
  };
  // The numbers fit a budget of 4 * (limit - 1,024) bytes in 32-bit arithmetic. A limit of 0x10000
  // gives 258,048 bytes, which is 63 rows of 4,096. A limit of 1,100 gives 304, less than a row,
  // and one row is still sent so that the blit moves on. A limit of 0 wraps to a huge budget and
  // takes all 300 rows. With no rows left the answer is 0, not 1.
  const Row rows[] = {
      {"0x10000 limit, 4 KB rows", 0x10000, 4096, 500, 63},
      {"fewer rows left than fit", 0x10000, 4096, 10, 10},
      {"only the low 30 bits of the limit count", 0x40010000, 4096, 500, 63},
      {"budget of 0 bytes: one row per band", 1024, 256, 9, 1},
      {"a row wider than the budget: one row", 1100, 4096, 9, 1},
      {"limit 0: the 32-bit budget wraps", 0, 4096, 300, 300},
      {"no rows left", 0x10000, 4096, 0, 0},
  };
  for (const Row& row : rows)
    EXPECT_EQ(cilInlineBandRows(row.limit, row.rowBytes, row.rowsLeft), row.rows) << row.name;
}

// A 16-bit source three pixels wide is sent four wide with the clip words,
// the extra pixel zero; target 0's shadow brackets the blit.
TEST_F(CilPacketUpload, HostDataBandStreamIsExact) {
  Res s(1, 16, 8, 4, 16), t(2, 16, 64, 64, 128);
  t.slice.byteOffset = 0x100;
  // Bit 18 of the shadow is the fast-clear bit, and having it set is what brings in the first and
  // last three words of the stream.
  device->fastClearEnables[0] = 1u << 18;
  // One row of 16 bytes and two pixels of two bytes, so byte 20.
  const uint8_t* p = s.bytes.data() + 1 * 16 + 2 * 2;  // source (2, 1)
  // Reads a pixel low byte first, the order in which it must sit in the stream's dwords.
  auto pixels = [&](uint32_t row, uint32_t i) -> uint32_t {
    const uint8_t* q = p + row * 16 + i * 2;
    return q[0] | q[1] << 8;
  };
  // Positions hold y in the high half and x in the low half. 0x00070005 is the corner (5, 7), and
  // 0x00080007 is the last pixel inside, (7, 8), so that bound is inclusive. The extent 0x00020004
  // is two rows of the padded width four. Each row is two dwords, the second with only the third
  // pixel in its low half. The waits for kinds 5 and 8 come before the fast-clear bit is set
  // again.
  const Words expected = {
      0x250059A5, 0, 0x40000,
      0x25000424, 0, 0x25006804, 0xFFFFFFFF, 0x25016830, 0x00400100, 0x00520080,
      0x59CC25E0, 0x00070005, 0x00080007, 0x00070005, 0x00020004, 0x14000004,
      pixels(0, 0) | pixels(0, 1) << 16, pixels(0, 2), pixels(1, 0) | pixels(1, 1) << 16, pixels(1, 2),
      0x54005803, 0x55000008, 1, 0x55360004, 1, 0x18040000, 0x55000008, 8, 0x55220004, 8, 0x18040000,
      0x250059A5, 0xFFFFFFFF, 0x40000,
  };
  CilBltDesc d = descOf(&s, &t, {2, 1, 5, 3, 0, 1}, {5, 7, 8, 9, 0, 1});
  ASSERT_TRUE(cilCanInlineBlit(&d, device.get()));
  // Starts as a value the call should not return, so the 0 checked below must have been written by
  // it.
  HRESULT status = 1;
  EXPECT_EQ(run(&status, cilInlineBlit, d), expected);
  EXPECT_EQ(status, 0);
}

TEST_F(CilPacketUpload, FastClearBitIsClearedByShadowOrGpuCountAndSetAgainByShadowOnly) {
  struct Row {
    const char* name;
    uint32_t shadow0, shadow1, gpus;
    size_t clear0, clear1, set0, set1;
  };
  // A second GPU is enough to clear the bit on both targets, but only a target's own shadow sets
  // it again. In the last row 0x3FFFF fills the bits just below bit 18 and 0x80000 is the one just
  // above, so neither counts.
  const Row rows[] = {
      {"no shadow, one GPU", 0, 0, 1, 0, 0, 0, 0},
      {"no shadow, two GPUs", 0, 0, 2, 1, 1, 0, 0},
      {"target 1's shadow", 0, 1u << 18, 1, 0, 1, 0, 1},
      {"both shadows, two GPUs", 1u << 18, 1u << 18, 2, 1, 1, 1, 1},
      {"other bits of the format word", 0x3FFFF, 0x80000, 1, 0, 0, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Res s(1, 32, 8, 4, 32), t(2, 32, 64, 64, 256);
    device->fastClearEnables[0] = row.shadow0;
    device->fastClearEnables[1] = row.shadow1;
    device->gpuCount = row.gpus;
    HRESULT status = 1;
    // Four by two pixels fit in one band.
    const Words w = run(&status, cilInlineBlit, descOf(&s, &t, {0, 0, 4, 2, 0, 1}, {0, 0, 4, 2, 0, 1}));
    EXPECT_EQ(status, 0);
    // Header, value, mask: the mask 0x40000 limits the write to bit 18, and the value is all zeros
    // or all ones. Header 0x250059A5 belongs to target 0 and 0x250059A9 to target 1.
    EXPECT_EQ(countRun(w, {0x250059A5, 0, 0x40000}), row.clear0);
    EXPECT_EQ(countRun(w, {0x250059A9, 0, 0x40000}), row.clear1);
    EXPECT_EQ(countRun(w, {0x250059A5, 0xFFFFFFFF, 0x40000}), row.set0);
    EXPECT_EQ(countRun(w, {0x250059A9, 0xFFFFFFFF, 0x40000}), row.set1);
  }
}

TEST_F(CilPacketUpload, HostDataBlitIsCutIntoBandsFromTheTop) {
  struct Row {
    const char* name;
    uint32_t limit;
    uint32_t layout;  // source
    // Rows in the high half and width in the low half, so 0x00020040 is two rows of 64 pixels.
    Words extents;    // extent word of each band
    // y is in the high half, so 0x000A0000 is row 10 at x 0.
    Words positions;
  };
  // 32-bit rows 64 pixels wide (256 bytes; block-compressed sources count
  // four rows of 64 rounded up to 64: 1,024 bytes).
  const Row rows[] = {
      {"two rows a band", 1152, 0, {0x00020040, 0x00020040, 0x00010040}, {0x000A0000, 0x000C0000, 0x000E0000}},
      {"one band", 0x10000, 0, {0x00050040}, {0x000A0000}},
      {"budget 0: one row a band", 1024, 0, {0x00010040, 0x00010040, 0x00010040, 0x00010040, 0x00010040},
       {0x000A0000, 0x000B0000, 0x000C0000, 0x000D0000, 0x000E0000}},
      {"blocks of four rows", 1024 + 512, 0x40, {0x00020040, 0x00020040, 0x00010040}, {0x000A0000, 0x000C0000, 0x000E0000}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Res s(1, 32, 64, 8, 256), t(2, 32, 64, 64, 256);
    s.r.layout = row.layout;
    device->inlineUploadLimit = row.limit;
    HRESULT status = 1;
    // Five rows go to y 10. With a limit of 1,152 the budget is 512 bytes, two rows of 256, so the
    // bands have 2, 2 and 1 rows and start at 10, 12 and 14.
    const Words w = run(&status, cilInlineBlit, descOf(&s, &t, {0, 1, 64, 6, 0, 1}, {0, 10, 64, 15, 0, 1}));
    EXPECT_EQ(status, 0);
    Words extents, positions;
    // The bound keeps the two words after a header readable. An even row needs no padding, so this
    // header is 0x59CC2600 and not the 0x59CC25E0 of the clipped blit, and the position follows it
    // directly.
    for (size_t i = 0; i + 3 < w.size(); ++i)
      if (w[i] == 0x59CC2600) {
        positions.push_back(w[i + 1]);
        extents.push_back(w[i + 2]);
      }
    EXPECT_EQ(extents, row.extents);
    EXPECT_EQ(positions, row.positions);
  }
}

TEST_F(CilPacketUpload, FailedReservationsAreReportedAndWriteNothingMore) {
  struct Row {
    const char* name;
    HRESULT (*fn)(CilDevice*, const CilBltDesc*);
    uint32_t width, bpp;
    uint32_t tiledTarget;
    uint32_t flushPipe;
  };
  // One row of 1,024 pixels is already 1,024 dwords, so even the smallest band cannot fit. A whole
  // tile is four packets of header, address and 1,024 dwords, 4 * 1,026 = 4,104, reserved in one
  // piece.
  const Row rows[] = {
      {"host-data band larger than a buffer", cilInlineBlit, 1024, 32, 0, 0},
      {"whole tile of 4,104 dwords", cilTiledWrite, 64, 32, 1, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Res s(1, row.bpp, row.width, 64, row.width * row.bpp / 8), t(2, row.bpp, row.width, 64, row.width * row.bpp / 8);
    if (row.tiledTarget) {
      t.r.layout = 0x8;
      t.sub.pitchInTiles = 1;
    }
    readSettings({kUpload2d, kUploadSw, {"ZTGDW_FlushPipePerDraw", row.flushPipe}});
    CilBltDesc d = descOf(&s, &t, {0, 0, static_cast<int32_t>(row.width), 64, 0, 1},
                          {0, 0, static_cast<int32_t>(row.width), 64, 0, 1});
    HRESULT status = 0;
    // The reservation keeps 11 dwords back, which leaves 1,013 of the 1,024.
    context.engines[0].bufferSize = 1024;  // room for no more than 1,013 dwords
    const Words w = run(&status, row.fn, d);
    EXPECT_EQ(status, static_cast<HRESULT>(0x80004005u));
    // Words committed before the failure may still be in the stream, so the test does not ask for
    // an empty one. It checks that no 4 KB packet and, below, no blit header got out.
    EXPECT_EQ(countRun(w, {0x414403FF}), 0u);
    EXPECT_EQ(std::count_if(w.begin(), w.end(), [](uint32_t x) { return (x >> 24) == 0x59; }), 0);
  }
}

// Fast-clear values on the target send a whole-subresource write through
// runs of the block path: a 64 x 64 32-bit tile in 4 KB runs of 32 x 32,
// column by column (offsets 0, 0x2000, 0x1000, 0x3000 in the tile); whole
// tiles go in four packets in order.
TEST_F(CilPacketUpload, TiledWriteTakesTheBlockPathForFastClearedOrPartialTargets) {
  struct Row {
    const char* name;
    uint32_t targetFlags;
    uint32_t targetWidth;
    CilBltBox targetBox;
    Words addresses;  // of the 4 KB packets, in order
  };
  // Addresses start at 0x400000, the base given by Res. When only the right half of a 128-pixel
  // target is written, the block path starts in the second tile, 0x4000 further on. A target 32
  // pixels wide has only the left column of runs, at 0 and 0x2000, although it still occupies a
  // full tile.
  const Row rows[] = {
      {"whole subresource: whole tile", 0, 64, {0, 0, 64, 64, 0, 1}, {0x400000, 0x401000, 0x402000, 0x403000}},
      {"fast-clear values valid", 0x1, 64, {0, 0, 64, 64, 0, 1}, {0x400000, 0x402000, 0x401000, 0x403000}},
      {"part of the target", 0, 128, {64, 0, 128, 64, 0, 1}, {0x404000, 0x406000, 0x405000, 0x407000}},
      {"target narrower than a tile", 0, 32, {0, 0, 32, 64, 0, 1}, {0x400000, 0x402000}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Taken from the target box, so the source is always used whole, as the predicate demands.
    const uint32_t sourceWidth = static_cast<uint32_t>(row.targetBox.right - row.targetBox.left);
    Res s(1, 32, sourceWidth, 64, sourceWidth * 4), t(2, 32, row.targetWidth, 64, row.targetWidth * 4);
    t.r.layout = 0x8;
    // A target narrower than 64 pixels would divide to 0 tiles per row, but it still takes up one.
    t.sub.pitchInTiles = std::max(row.targetWidth / 64, 1u);
    t.sub.flags = row.targetFlags;
    CilBltDesc d = descOf(&s, &t, {0, 0, static_cast<int32_t>(sourceWidth), 64, 0, 1}, row.targetBox);
    ASSERT_TRUE(cilCanTiledWrite(&d, device.get()));
    HRESULT status = 1;
    const Words w = run(&status, cilTiledWrite, d);
    EXPECT_EQ(status, 0);
    Words addresses;
    // 0x414403FF announces 0x3FF + 1 = 1,024 dwords, which is 4 KB, and the word after it is the
    // target address.
    for (size_t i = 0; i + 1 < w.size(); ++i)
      if (w[i] == 0x414403FF) addresses.push_back(w[i + 1]);
    EXPECT_EQ(addresses, row.addresses);
    // The opening wait and flush for kind 5, the closing ones for kind 8.
    EXPECT_EQ(Words(w.begin(), w.begin() + 5), (Words{0x55000008, 1, 0x55360004, 1, 0x18040000}));
    // The closing sequence may occur only once for the whole write, not once per run or tile.
    EXPECT_EQ(countRun(w, {0x55000008, 8, 0x55220004, 8, 0x18040000}), 1u);
  }
}

// Runs whose target offset is not 16-byte aligned go through update
// requests of kind 22 with the synchronise bit, one per run; a failed
// request fails the write.
TEST_F(CilPacketUpload, UnalignedRunsGoThroughUpdateRequests) {
  struct Row {
    const char* name;
    uint32_t room;  // dwords a reservation may ask for; 0: the whole buffer
    HRESULT status;
    size_t requests;
  };
  // Byte 8 shifts all four runs off the 16-byte boundary, so none can go as a direct packet. In
  // the second row 1,013 dwords are fewer than the 1,024 that the data of one run needs, so the
  // first request already fails.
  const Row rows[] = {
      {"slice at byte 8: four requests of 4 KB", 0, 0, 4},
      {"no room for a request", 1013, static_cast<HRESULT>(0x80004005u), 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Res s(1, 32, 64, 64, 256), t(2, 32, 64, 64, 256);
    t.r.layout = 0x8;
    t.sub.pitchInTiles = 1;
    // Fast-clear values valid: this forces the block path even though the whole subresource is
    // written.
    t.sub.flags = 0x1;
    t.slice.byteOffset = 8;
    const uint32_t size = context.engines[0].bufferSize;
    // The 11 dwords held back by a reservation are added on top, so exactly row.room can be asked
    // for.
    if (row.room) context.engines[0].bufferSize = row.room + 11;
    HRESULT status = 1;
    const Words w = run(&status, cilTiledWrite, descOf(&s, &t, {0, 0, 64, 64, 0, 1}, {0, 0, 64, 64, 0, 1}));
    context.engines[0].bufferSize = size;
    EXPECT_EQ(status, row.status);
    // No run may slip through as a direct packet, whether the write succeeds or fails.
    EXPECT_EQ(countRun(w, {0x414403FF}), 0u);
    EXPECT_EQ(countRun(w, {0x25016830}), row.requests);
  }
}

// ZTGDW_KickOffPerDraw submits after every host-data band and after every
// band of whole tiles.
TEST_F(CilPacketUpload, KickOffPerDrawSubmitsEachBand) {
  struct Row {
    const char* name;
    bool tiled;
    uint32_t limit, rows;
    size_t submissions;
  };
  // A limit of 1,152 allows two rows of 256 bytes per band, so five rows take three submissions.
  // Tiled writes do not depend on the limit here: 128 rows are two bands of one tile height, 64
  // rows each.
  const Row rows[] = {
      {"host data, bands of two rows", false, 1152, 5, 3},
      {"host data, one band", false, 0x10000, 5, 1},
      {"whole tiles, two bands of 64 rows", true, 0x10000, 128, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Res s(1, 32, 64, row.rows, 256), t(2, 32, 64, row.rows, 256);
    if (row.tiled) {
      t.r.layout = 0x8;
      t.sub.pitchInTiles = 1;
    }
    device->inlineUploadLimit = row.limit;
    readSettings({kUpload2d, kUploadSw, kNoFlush, {"ZTGDW_KickOffPerDraw", 1}});
    const CilBltDesc d = descOf(&s, &t, {0, 0, 64, static_cast<int32_t>(row.rows), 0, 1},
                                {0, 0, 64, static_cast<int32_t>(row.rows), 0, 1});
    kernel.renders.clear();
    // Called directly and not through run, whose own submission at the end would be counted along
    // with those of the bands.
    const HRESULT status = row.tiled ? cilTiledWrite(device.get(), &d) : cilInlineBlit(device.get(), &d);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(kernel.renders.size(), row.submissions);
    // Leaves the setting out again, which turns it off, and the submission after it sends whatever
    // is still committed so that the next row starts with an empty buffer.
    readSettings({kUpload2d, kUploadSw, kNoFlush});
    cmSubmitBuffer(&context);
  }
}

}  // namespace
}  // namespace zticd
