// Resource data update over the recording kernel: the routine each request
// takes and the exact words it writes.
#include "chip/cil_resource_update.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "cil/cil_resource_destroy.h"
#include "chip/cil_views.h"
#include "bridges/opengl/cil/cil_test_device.h"

namespace zticd {
namespace {

using Words = std::vector<uint32_t>;

class CilResourceUpdate : public CilDeviceTest {
 protected:
  void SetUp() override {
    CilDeviceTest::SetUp();
    target.addressWord = 0x00100000;
    target.size = 0x100000;
    staging.addressWord = 0x00800000;
    staging.size = 0x100000;
    device->inlineUploadLimit = 0xC0000000u | 0x10000;  // only the low 30 bits count
    data.resize(0x20000 / 4);
    std::iota(data.begin(), data.end(), 0xA0000000u);
  }
  // The words one update writes at a cursor of the test.
  Words run(CilUpdateRequest* q, HRESULT expected = 0) {
    std::vector<uint32_t> buffer(40000);
    uint32_t* cursor = buffer.data();
    EXPECT_EQ(cilUpdateResourceData(q, device.get(), &cursor), expected);
    return Words(buffer.data(), cursor);
  }
  CilUpdateRequest request(uint32_t offset, uint32_t size, uint32_t flags = 0) {
    CilUpdateRequest q = {};
    q.target = &target;
    q.targetOffset = offset;
    q.flags = flags;
    q.source = data.data();
    q.byteCount = size;
    return q;
  }
  Words dataWords(uint32_t first, uint32_t count) {
    return Words(data.begin() + first, data.begin() + first + count);
  }

  CilAllocRecord target = {};
  CilAllocRecord staging = {};
  std::vector<uint32_t> data;
};

Words cat(std::initializer_list<Words> parts) {
  Words all;
  for (const Words& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST_F(CilResourceUpdate, InlineWritePackets) {
  // 64 bytes: one packet of 16 dwords; 4,104 bytes: 1,024 dwords then 2.
  CilUpdateRequest q = request(8, 64);
  EXPECT_EQ(run(&q), cat({{0x4144000F, 0x00100008}, dataWords(0, 16)}));
  q = request(0x40, 4104);
  EXPECT_EQ(run(&q), cat({{0x414403FF, 0x00100040}, dataWords(0, 1024), {0x41440001, 0x00101040},
                          dataWords(1024, 2)}));
  // Nothing to write: the frame only (here none).
  q = request(0, 0);
  EXPECT_EQ(run(&q), Words{});
  // On chips with the doubled-table capability the first bytes go again.
  CilChipCaps caps = {};
  caps.flags = 0x100;
  device->caps = &caps;
  q = request(0, 64);
  q.repeatLength = 16;
  EXPECT_EQ(run(&q), cat({{0x4144000F, 0x00100000}, dataWords(0, 16), {0x41440003, 0x00100000}, dataWords(0, 4)}));
  q.repeatLength = 64;  // not below the count: no repeat
  EXPECT_EQ(run(&q).size(), 18u);
}

TEST_F(CilResourceUpdate, Inline2DBlits) {
  const Words open = {0x25000424, 0, 0x25016830, 0x00100000, 0x00503FC0};
  const Words close = {0x25006804, 0xFFFFFFFF};
  // Kind 13, small: the 2D host-data route, 8 whole dwords at dword 2.
  CilUpdateRequest q = request(8, 32, 13);
  EXPECT_EQ(run(&q),
            cat({open, {0x25006804, 0xFFFFFFFF, 0x11CC2600, 2, 0x2008, 0x14000008}, dataWords(0, 8), close}));
  // A start at byte 1 and an end inside a dword: lanes masked off on both ends.
  std::vector<uint8_t> bytes = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  q = request(1, 6, 0);
  q.source = bytes.data();
  EXPECT_EQ(run(&q), cat({open,
                          {0x25006804, 0xFFFFFF00, 0x11CC2600, 0, 0x2001, 0x14000001, 0x33221100},
                          {0x25006804, 0x00FFFFFF, 0x11CC2600, 1, 0x2001, 0x14000001, 0x00665544},
                          close}));
  // Inside one dword: bytes 1-2 only.
  q = request(1, 2, 0);
  q.source = bytes.data();
  EXPECT_EQ(run(&q), cat({open, {0x25006804, 0x00FFFF00, 0x11CC2600, 0, 0x2001, 0x14000001, 0x00221100}, close}));
}

TEST_F(CilResourceUpdate, CopyFromStaging2D) {
  // 100,000 bytes between 64-byte-aligned offsets: 6 rows of 4,080
  // elements, the lines moved on, then 520 elements.
  CilUpdateRequest q = request(0, 100000, 13);
  q.staging = &staging;
  const uint32_t moved = 6 * 16320;
  EXPECT_EQ(run(&q), Words({0x25000424, 0, 0x25036830, 0x00100000, 0x00503FC0, 0x00800000, 0x00503FC0,
                            0x25006804, 0xFFFFFFFF, 0x11CC2100, 0, 0, 4080 | 6 << 13,
                            0x25016830, 0x00100000 + moved, 0x00500820, 0x25016838, 0x00800000 + moved, 0x00500820,
                            0x11CC2100, 0, 0, 520 | 1 << 13, 0x25006804, 0xFFFFFFFF}));
  // Source 2 bytes past a dword, target aligned: 16-bit elements (format 82).
  q = request(0, 8, 13);
  q.staging = &staging;
  q.sourceOffset = 2;
  EXPECT_EQ(run(&q), Words({0x25000424, 0, 0x25036830, 0x00100000, 0x00520008, 0x00800000, 0x0052000A,
                            0x25006804, 0xFFFFFFFF, 0x11CC2100, 1, 0, 4 | 1 << 13, 0x25006804, 0xFFFFFFFF}));
  // Offsets that differ in bit 0: refused, nothing written.
  q = request(0, 8, 13);
  q.staging = &staging;
  q.sourceOffset = 1;
  EXPECT_EQ(run(&q, kCilUpdateOddOffsets), Words{});
  // A source offset at the end of the staging allocation: the frame only.
  q = request(0, 8, 13);
  q.staging = &staging;
  q.sourceOffset = 0x100000;
  EXPECT_EQ(run(&q), Words({0x25000424, 0, 0x25036830, 0x00100000, 0x00500000, 0x00900000, 0x00500000, 0x25006804,
                            0xFFFFFFFF}));
  // A source offset past the staging allocation: nothing.
  q = request(0, 8, 13);
  q.staging = &staging;
  q.sourceOffset = 0x100001;
  EXPECT_EQ(run(&q), Words{});
}

TEST_F(CilResourceUpdate, CopyEngineAndRouteChoice) {
  // A caller's staging allocation: the copy engine, one piece.
  CilUpdateRequest q = request(0x40, 0x2000);
  q.staging = &staging;
  q.sourceOffset = 0x50;
  // Offsets that differ modulo 32 take the 2D copy.
  EXPECT_EQ(run(&q)[0], 0x25000424u);
  q = request(0x40, 0x2000);
  q.staging = &staging;
  q.sourceOffset = 0x80;
  EXPECT_EQ(run(&q), Words({0x30020000, 0x00800080, 0x00100040}));
  // Pieces of at most 0xFFFC0 bytes; chip class 14 uses the dword form.
  useClass(14);
  q = request(0, 0x100000);
  q.staging = &staging;
  EXPECT_EQ(run(&q), Words({0x30FFFC04, 0x00800000, 0x00100000, 0x30000404, 0x00800000 + 0xFFFC0,
                            0x00100000 + 0xFFFC0}));
  // Sync with the 3D engine around it (class 16): kind 5 before, kind 8 after.
  useClass(16);
  q = request(0x40, 0x100, 0x100);
  q.staging = &staging;
  q.sourceOffset = 0x40;
  EXPECT_EQ(run(&q), Words({0x55000008, 1, 0x55360004, 1, 0x18040000, 0x30001000, 0x00800040, 0x00100040,
                            0x55000008, 8, 0x55220004, 8, 0x18040000}));
  EXPECT_EQ(device->fenceValue[5], 1u);
  EXPECT_EQ(device->fenceValue[8], 1u);
  // Deferred: the pre-sync once until the device word is cleared, no post-sync.
  q.flags = 0x300;
  EXPECT_EQ(run(&q), Words({0x55000008, 1, 0x55360004, 1, 0x18040000, 0x30001000, 0x00800040, 0x00100040}));
  EXPECT_EQ(run(&q), Words({0x30001000, 0x00800040, 0x00100040}));
  EXPECT_EQ(device->deferredSync, 1u);
}

TEST_F(CilResourceUpdate, FastClearAndSeveralGpusFrameTheUpload) {
  struct Row {
    const char* name;
    uint32_t unit0, unit1, gpus;
    Words before, after;
  };
  const Row rows[] = {
      {"unit 0", 1u << 18, 0, 1, {0x54005803, 0x250059A5, 0, 0x40000}, {0x250059A5, 0xFFFFFFFF, 0x40000}},
      {"unit 1", 0, 1u << 18, 1, {0x54005803, 0x250059A9, 0, 0x40000}, {0x250059A9, 0xFFFFFFFF, 0x40000}},
      {"two GPUs, shadow bits clear", 0, 0, 2, {0x54005803, 0x250059A5, 0, 0x40000, 0x250059A9, 0, 0x40000}, {}},
      {"other format bits", 0xFFFBFFFF, 0, 1, {}, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    device->fastClearEnables[0] = r.unit0;
    device->fastClearEnables[1] = r.unit1;
    device->gpuCount = r.gpus;
    CilUpdateRequest q = request(0, 8);
    EXPECT_EQ(run(&q), cat({r.before, {0x41440001, 0x00100000}, dataWords(0, 2), r.after}));
  }
}

// Without a cursor the update reserves and commits its own room; a large
// request gets a staging allocation of its own, copied from the source and
// released with the request's staging fields cleared.
TEST_F(CilResourceUpdate, OwnRoomAndOwnStaging) {
  device->inlineUploadLimit = 16;
  CilUpdateRequest q = request(0, 8);
  ASSERT_EQ(cilUpdateResourceData(&q, device.get(), nullptr), 0);
  q = request(0x48, 64);
  ASSERT_EQ(cilUpdateResourceData(&q, device.get(), nullptr), 0);
  EXPECT_EQ(q.staging, nullptr);
  EXPECT_EQ(q.sourceOffset, 0u);
  ASSERT_EQ(cmSubmitBuffer(&context), 0);
  const Words words = submitted();
  ASSERT_EQ(words.size(), 4u + 3);
  EXPECT_EQ(Words(words.begin(), words.begin() + 4), cat({{0x41440001, 0x00100000}, dataWords(0, 2)}));
  EXPECT_EQ(words[4], 0x30000400u);
  EXPECT_EQ(words[6], 0x00100048u);
  // The staging allocation was made and is destroyed once the buffer's
  // fence has passed (here: at the forced release of a device teardown).
  ASSERT_EQ(kernel.createdAllocations.size(), 1u);
  cilRetireResources(device.get(), 1);
  EXPECT_EQ(destroyedHandles().size(), 1u);
}

TEST_F(CilResourceUpdate, DescriptorModeWritesViewWords) {
  // Three entries: a one-dimensional view 10,000 texels wide, no view, a 2D
  // view. The words are the views' descriptor words, not their bytes.
  CilResource resource = {};
  CilViewDesc wide = {};
  wide.resource = &resource;
  wide.dimension = 1;
  wide.width1D = 10000;
  wide.words[0] = 0x0F85;
  wide.words[kCilTexA] = 0x2A345678;
  wide.words[kCilTexW] = 0x00FF00FF;
  wide.words[kCilTexD] = 0x0000ABCD;
  wide.words[kCilTexE] = 0x00047FFF;
  CilViewDesc flat = {};
  flat.resource = &resource;
  flat.dimension = 2;
  flat.words[kCilTexA] = 0x11111111;
  flat.words[kCilTexW] = 0x22222222;
  flat.words[kCilTexD] = 0x33333333;
  flat.words[kCilTexE] = 0x44444444;
  const CilViewDesc* views[3] = {&wide, nullptr, &flat};
  struct Case {
    const char* name;
    uint32_t caps, resourceState;
    Words entries;
  } const cases[] = {
      {"plain chip", 0, 0,
       {0x2A345678, 0x00FF00FF, 0x0000ABCD, 0x00047FFF, 0x10000000, 0, 0, 0, 0x11111111, 0x22222222, 0x33333333,
        0x44444444}},
      {"wide 1D on a chip with bit 8", 0x100, 0,
       {0x12345678, 0x00022000, 0x0000ABCD, 0x00046F80, 0x10000000, 0, 0, 0, 0x11111111, 0x22222222, 0x33333333,
        0x44444444}},
      {"wide 1D on a chip with bit 9", 0x200, 0,
       {0x12345678, 0x00022000, 0x0000ABCD, 0x00046F80, 0x10000000, 0, 0, 0, 0x11111111, 0x22222222, 0x33333333,
        0x44444444}},
      {"alternate allocation drops bit 18", 0, 1,
       {0x2A345678, 0x00FF00FF, 0x0000ABCD, 0x00007FFF, 0x10000000, 0, 0, 0, 0x11111111, 0x22222222, 0x33333333,
        0x44404444}},
  };
  CilChipCaps caps = {};
  device->caps = &caps;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    caps.flags = c.caps;
    resource.state = c.resourceState;
    // The inline memory write: 12 dwords at byte 8.
    CilUpdateRequest q = request(8, 48);
    q.source = views;
    q.sourceFlags = kCilUpdateViewSource;
    EXPECT_EQ(run(&q), cat({{0x4144000B, 0x00100008}, c.entries}));
    // Kind 13: one 2D host-data blit of 12 dwords at dword 2.
    q = request(8, 48, 13);
    q.source = views;
    q.sourceFlags = kCilUpdateViewSource;
    EXPECT_EQ(run(&q), cat({{0x25000424, 0, 0x25016830, 0x00100000, 0x00503FC0, 0x25006804, 0xFFFFFFFF, 0x11CC2600,
                             2, 0x200C, 0x1400000C},
                            c.entries,
                            {0x25006804, 0xFFFFFFFF}}));
    // The writer alone, from entry 1: the null entry, then the 2D view.
    uint32_t out[8] = {};
    q.byteCount = 32;
    EXPECT_EQ(cilWriteViewDescriptors(&q, device.get(), 1, out), out + 8);
    EXPECT_EQ(Words(out, out + 8), Words(c.entries.begin() + 4, c.entries.end()));
  }
}

}  // namespace
}  // namespace zticd
