// The tiled inline write on the built kernel driver and the chip: a pattern
// in a system-memory resource lands in a tiled video-memory surface pixel by
// pixel where the tile layout puts it, through whole tiles and through the
// runs of the block path.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bridges/opengl/cil/alloc_kernel_fixture.h"
#include "bridges/opengl/cil/cil_settings_values.h"
#include "cil/cil_device.h"
#include "cil/cil_device_open.h"
#include "cil/cil_format.h"
#include "chip/cil_packet_upload.h"
#include "cil/cil_packets.h"
#include "chip/cil_register_defaults.h"
#include "cil/cil_resource_destroy.h"

namespace zticd {
namespace {

// The test's fences pass at once, so the kernel driver may hand a buffer's
// DMA memory on before the chip ran it: the chip runs what was submitted
// whenever a new buffer opens, as a chip that keeps up would have.
uint32_t chipKeepsUp(CmContext* context, CmBufferEvent* event) {
  if (event->event == kCmBufferOpened) probeRunChip();
  return openingPackets(context, event);
}

class CilPacketUploadOnTheChip : public AllocKernelTest {
 protected:
  void SetUp() override {
    AllocKernelTest::SetUp();
    probePointChipAtGart();
    openCommandBuffer();
    context.bufferCallback = chipKeepsUp;
    device.cmContext = &context;
    device.chipClass = &chip;
    device.gpuCount = 1;
    chip.chipClass = kCilChipClass16;
    readSettingsFromKey(&device, {{"ZTGDW_SW_Resource_Upload", 1}});
    cilFillControlWords(&device);
    CilAllocDesc desc = {0x10000, kCilDefaultBufferFlags, 0, kCilDeviceBufferKind, nullptr, &record, 1, 0};
    ASSERT_EQ(cilAllocGpuMemory(&desc, &device), 0);
    probeClearChipLogs();
  }
  void TearDown() override {
    cilRetireResources(&device, 1);
    if (record.allocation) cilFreeGpuMemory(&record, &device);
    clearSettingValues();
    AllocKernelTest::TearDown();
  }
  std::vector<uint8_t> readBack(uint32_t size) {
    std::vector<uint8_t> bytes(size);
    const uint64_t address = probeAllocationAddress(record.allocation->kernelHandle);
    EXPECT_TRUE(probeChipRead(address, bytes.data(), size));
    return bytes;
  }
  void clearTarget() {
    const std::vector<uint8_t> zero(0x10000, 0xEE);
    const uint64_t address = probeAllocationAddress(record.allocation->kernelHandle);
    ASSERT_TRUE(probeChipWrite(address, zero.data(), zero.size()));
  }
  void runToCompletion() {
    ASSERT_EQ(cmSubmitBuffer(&context), 0);
    ASSERT_EQ(probeSubmissions().back().patchStatus, 0);
    EXPECT_GT(probeRunChip(), 0u);
    std::string text;
    EXPECT_EQ(probeChipStatus(&text), 0u) << text;
  }

  CilChipClassRecord chip = {};
  CilDevice device = {};
  CilAllocRecord record = {};
};

TEST_F(CilPacketUploadOnTheChip, TiledWritesPutEveryPixelWhereTheTileLayoutSays) {
  struct Row {
    const char* name;
    uint32_t bpp, width, height, tilesPerRow;
    uint32_t subFlags;  // 0x1: fast-clear values, so the block path
    uint32_t pixel11;   // byte offset of pixel (1, 1) in the first tile
  };
  const Row rows[] = {
      {"8-bit, one whole tile", 8, 128, 128, 1, 0, 9},
      {"32-bit, two whole tiles", 32, 128, 64, 2, 0, 20},
      {"32-bit, two tiles in 4 KB runs", 32, 128, 64, 2, 0x1, 20},
      {"16-bit, runs", 16, 128, 64, 1, 0x1, 18},
      {"64-bit, whole tile", 64, 64, 32, 1, 0, 40},
      {"128-bit, runs", 128, 32, 32, 1, 0x1, 48},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    clearTarget();
    const uint32_t bytesPerPixel = r.bpp / 8;
    const uint32_t pitch = r.width * bytesPerPixel;
    std::vector<uint8_t> pixels(size_t{pitch} * r.height);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 31 + (i >> 9) + 1);

    CilSliceRecord sourceSlice = {}, targetSlice = {};
    sourceSlice.cpuAddress = pixels.data();
    CilSubresource ss = {}, ts = {};
    ss.width = ts.width = r.width;
    ss.height = ts.height = r.height;
    ss.rowPitch = ts.rowPitch = pitch;
    ts.pitchInTiles = r.tilesPerRow;
    ts.flags = r.subFlags;
    ss.slices = &sourceSlice;
    ts.slices = &targetSlice;
    CilResource s = {}, t = {};
    s.placement = 1;
    t.placement = 2;
    s.dimension = t.dimension = kCilDimTex2D;
    s.bitsPerElement = t.bitsPerElement = r.bpp;
    s.subresources = &ss;
    t.subresources = &ts;
    s.subresourceCount = t.subresourceCount = 1;
    t.layout = kCilLayoutTiled;
    t.allocations = &record;
    t.allocationRecordCount = 1;
    CilBltDesc d = {};
    d.source = &s;
    d.target = &t;
    d.sourceBox = {0, 0, static_cast<int32_t>(r.width), static_cast<int32_t>(r.height), 0, 1};
    d.targetBox = d.sourceBox;
    ASSERT_TRUE(cilCanTiledWrite(&d, &device));
    ASSERT_EQ(cilTiledWrite(&device, &d), 0);
    runToCompletion();

    const std::vector<uint8_t> out = readBack(r.tilesPerRow * (r.width * r.height * bytesPerPixel / r.tilesPerRow));
    EXPECT_EQ(std::memcmp(out.data() + r.pixel11, pixels.data() + pitch + bytesPerPixel, bytesPerPixel), 0)
        << "pixel (1, 1)";
    uint32_t wrong = 0;
    for (uint32_t y = 0; y < r.height; ++y)
      for (uint32_t x = 0; x < r.width; ++x) {
        const uint32_t at = cilTiledOffset(y, x, r.bpp, r.tilesPerRow, kCilLayoutTiled);
        wrong += std::memcmp(out.data() + at, pixels.data() + size_t{y} * pitch + x * bytesPerPixel, bytesPerPixel) != 0;
      }
    EXPECT_EQ(wrong, 0u);
  }
}

// A whole-tile reservation that cannot be had fails the write and leaves
// the surface as it was; the opening wait already committed still runs.
TEST_F(CilPacketUploadOnTheChip, FailedTileLeavesTheRestUntouched) {
  clearTarget();
  std::vector<uint8_t> pixels(512 * 64, 0x5A);
  CilSliceRecord sourceSlice = {}, targetSlice = {};
  sourceSlice.cpuAddress = pixels.data();
  CilSubresource ss = {}, ts = {};
  ss.width = ts.width = 128;
  ss.height = ts.height = 64;
  ss.rowPitch = ts.rowPitch = 512;
  ts.pitchInTiles = 2;
  ss.slices = &sourceSlice;
  ts.slices = &targetSlice;
  CilResource s = {}, t = {};
  s.placement = 1;
  t.placement = 2;
  s.dimension = t.dimension = kCilDimTex2D;
  s.bitsPerElement = t.bitsPerElement = 32;
  s.subresources = &ss;
  t.subresources = &ts;
  s.subresourceCount = t.subresourceCount = 1;
  t.layout = kCilLayoutTiled;
  t.allocations = &record;
  t.allocationRecordCount = 1;
  CilBltDesc d = {};
  d.source = &s;
  d.target = &t;
  d.sourceBox = {0, 0, 128, 64, 0, 1};
  d.targetBox = d.sourceBox;
  ASSERT_TRUE(cilCanTiledWrite(&d, &device));
  // Buffers of 1,024 dwords: room for the opening wait, not for a tile.
  const uint32_t room = context.engines[0].bufferSize;
  context.engines[0].bufferSize = 1024;
  const HRESULT status = cilTiledWrite(&device, &d);
  context.engines[0].bufferSize = room;
  EXPECT_EQ(status, static_cast<HRESULT>(0x80004005u));
  runToCompletion();
  const std::vector<uint8_t> out = readBack(0x8000);
  EXPECT_EQ(out, std::vector<uint8_t>(0x8000, 0xEE));
}

// The host-data blit on the chip: the rows of a system-memory source travel
// in the command stream and land in the untiled video-memory target at the
// target rectangle, row after row at the target's pitch; the extra pixel of
// an odd 16-bit row is clipped away and the bytes around the rectangle stay.
TEST_F(CilPacketUploadOnTheChip, InlineBlitsLandEveryRowAtTheTargetRectangle) {
  struct Row {
    const char* name;
    uint32_t bpp, width, height, left, top, pitch, limit;
  };
  const Row rows[] = {
      {"32-bit, 5x3 at (2, 1)", 32, 5, 3, 2, 1, 256, 0x4000},
      {"16-bit, odd width 3x2 at (1, 0), padded", 16, 3, 2, 1, 0, 128, 0x4000},
      {"32-bit, 4x6 in bands of 2 rows", 32, 4, 6, 0, 2, 64, 1032},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    clearTarget();
    device.inlineUploadLimit = r.limit;
    const uint32_t bytesPerPixel = r.bpp / 8;
    const uint32_t sourcePitch = r.width * bytesPerPixel;
    std::vector<uint8_t> pixels(size_t{sourcePitch} * r.height);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 + 3);

    CilSliceRecord sourceSlice = {}, targetSlice = {};
    sourceSlice.cpuAddress = pixels.data();
    CilSubresource ss = {}, ts = {};
    ss.width = r.width;
    ss.height = r.height;
    ss.rowPitch = sourcePitch;
    ts.width = r.pitch / bytesPerPixel;
    ts.height = 64;
    ts.rowPitch = r.pitch;
    ss.slices = &sourceSlice;
    ts.slices = &targetSlice;
    CilResource s = {}, t = {};
    s.placement = 1;
    t.placement = 2;
    s.dimension = t.dimension = kCilDimTex2D;
    s.bitsPerElement = t.bitsPerElement = r.bpp;
    s.subresources = &ss;
    t.subresources = &ts;
    s.subresourceCount = t.subresourceCount = 1;
    t.allocations = &record;
    t.allocationRecordCount = 1;
    CilBltDesc d = {};
    d.source = &s;
    d.target = &t;
    d.sourceBox = {0, 0, static_cast<int32_t>(r.width), static_cast<int32_t>(r.height), 0, 1};
    d.targetBox = {static_cast<int32_t>(r.left), static_cast<int32_t>(r.top), static_cast<int32_t>(r.left + r.width),
                   static_cast<int32_t>(r.top + r.height), 0, 1};
    readSettingsFromKey(&device, {{"ZTGDW_SW_Resource_Upload", 1}, {"ZTGDW_2D_Resource_Upload", 1}});
    ASSERT_TRUE(cilCanInlineBlit(&d, &device));
    ASSERT_EQ(cilInlineBlit(&device, &d), 0);
    runToCompletion();

    const std::vector<uint8_t> out = readBack(r.pitch * (r.top + r.height + 1));
    uint32_t wrong = 0, touched = 0;
    for (uint32_t y = 0; y < r.top + r.height + 1; ++y)
      for (uint32_t x = 0; x < r.pitch / bytesPerPixel; ++x) {
        const uint8_t* at = out.data() + size_t{y} * r.pitch + x * bytesPerPixel;
        const bool inside = x >= r.left && x < r.left + r.width && y >= r.top && y < r.top + r.height;
        if (inside) {
          const uint8_t* want = pixels.data() + size_t{y - r.top} * sourcePitch + (x - r.left) * bytesPerPixel;
          wrong += std::memcmp(at, want, bytesPerPixel) != 0;
        } else {
          for (uint32_t b = 0; b < bytesPerPixel; ++b) touched += at[b] != 0xEE;
        }
      }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(touched, 0u) << "bytes outside the rectangle changed";
    // Pixel (left, top) by value: the source's first bytes.
    EXPECT_EQ(out[size_t{r.top} * r.pitch + r.left * bytesPerPixel], 3u);
    EXPECT_EQ(out[size_t{r.top} * r.pitch + r.left * bytesPerPixel + 1], 10u);
  }
}

}  // namespace
}  // namespace zticd
