// Mipmap generation over the recording kernel: which method a texture
// takes, the downsampling passes with their level sizes and colour-target
// set-ups, the hand-over to 3D-engine draws at a level of width or height
// 1, the draws of volume textures, and a failed reservation.
#include "chip/cil_mipmaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "chip/cil_packet_builders.h"
#include "cil/cil_neighbours.h"
#include "bridges/opengl/cil/cil_test_device.h"

namespace zticd {
namespace {

using Words = std::vector<uint32_t>;

// A texture of `levels` levels per slice, each level half the one above.
struct Texture {
  Texture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels, uint32_t slices, uint32_t bpp = 32) {
    record.addressWord = 0x00800000;
    record.size = 0x100000;
    r.dimension = depth > 1 ? kCilDimVolume : kCilDimTex2D;
    r.width = width;
    r.height = height;
    r.depth = depth;
    r.mipLevels = levels;
    r.arraySize = slices;
    r.subresourceCount = levels * slices;
    r.bitsPerElement = bpp;
    r.format = 30;
    r.layout = 0x8;
    r.usage = kCilUsageTexture | kCilUsageColour;
    r.colourGroup = &group;  // counted while in use
    r.allocations = &record;
    r.allocationRecordCount = 1;
    subs.resize(r.subresourceCount);
    sliceRecords.resize(r.subresourceCount * depth);
    for (uint32_t k = 0; k < slices; ++k)
      for (uint32_t l = 0; l < levels; ++l) {
        CilSubresource& s = subs[k * levels + l];
        s.width = std::max(width >> l, 1u);
        s.height = std::max(height >> l, 1u);
        s.sliceCount = std::max(depth >> l, 1u);
        s.rowPitch = s.width * bpp / 8;
        s.slices = &sliceRecords[(k * levels + l) * depth];
      }
    r.subresources = subs.data();
    view.resource = &r;
    view.dimension = depth > 1 ? 4 : 3;
    view.mipCount = levels;
    view.sliceCount = slices;
    view.format = 30;
  }
  CilAllocRecord record = {};
  CilColourGroup group = {};
  std::vector<CilSliceRecord> sliceRecords;
  std::vector<CilSubresource> subs;
  CilResource r = {};
  CilViewDesc view = {};
};

size_t count(const Words& w, uint32_t word) { return static_cast<size_t>(std::count(w.begin(), w.end(), word)); }
Words valuesAfter(const Words& w, uint32_t header) {
  Words out;
  for (size_t i = 0; i + 1 < w.size(); ++i)
    if (w[i] == header) out.push_back(w[i + 1]);
  return out;
}

}  // namespace
}  // namespace zticd

// The 3D-engine draws that mipmap generation hands over, seen by wrapping the
// draw at link time (the test program links with --wrap for it); the draw
// itself still runs.
#define ZT_BLT3D_DRAW _ZN5zticd12cilBlt3dDrawEPNS_9CilDeviceEPNS_10CilBltDescEPPj
#define ZT_WRAP_NAME(prefix, name) prefix##name
#define ZT_WRAP(prefix, name) ZT_WRAP_NAME(prefix, name)
namespace zticd {
namespace {
std::vector<CilBltDesc> gDraws;
}  // namespace
}  // namespace zticd
extern "C" HRESULT ZT_WRAP(__real_, ZT_BLT3D_DRAW)(zticd::CilDevice*, zticd::CilBltDesc*, uint32_t**);
extern "C" HRESULT ZT_WRAP(__wrap_, ZT_BLT3D_DRAW)(zticd::CilDevice* device, zticd::CilBltDesc* desc,
                                                   uint32_t** cursor) {
  zticd::gDraws.push_back(*desc);
  return ZT_WRAP(__real_, ZT_BLT3D_DRAW)(device, desc, cursor);
}

namespace zticd {
namespace {

class CilMipmaps : public CilDeviceTest {
 protected:
  void SetUp() override {
    CilDeviceTest::SetUp();
    cilInitPacketTemplates(device.get());
    device->surfaceSlotCount = 47;
    device->clientKind = 0x20000;
  }
  Words run(Texture& t, uint32_t filter, HRESULT* status) {
    gDraws.clear();
    kernel.renders.clear();
    const CilMipRequest q = {&t.view, filter};
    *status = cilGenerateMips(device.get(), &q);
    cmSubmitBuffer(&context);
    return submitted();
  }
};

TEST_F(CilMipmaps, MethodFollowsFilterTilingViewAndFormat) {
  struct Row {
    const char* name;
    void (*change)(Texture*, CilDevice*);
    uint32_t filter;
    bool downsample;
  };
  static CilChipCaps caps300 = {};
  caps300.flags = 0x300;
  const Row rows[] = {
      {"filter 2, tiled", [](Texture*, CilDevice*) {}, 2, true},
      {"filter 3", [](Texture*, CilDevice*) {}, 3, true},
      {"filter 1", [](Texture*, CilDevice*) {}, 1, false},
      {"untiled", [](Texture* t, CilDevice*) { t->r.layout = 0; }, 2, false},
      {"8 bits per pixel", [](Texture* t, CilDevice*) { t->r.bitsPerElement = 8; }, 2, false},
      {"format 83, capability bits 0x300", [](Texture* t, CilDevice* d) { t->view.format = 83; d->caps = &caps300; }, 2, false},
      {"format 84 without them", [](Texture* t, CilDevice*) { t->view.format = 84; }, 2, true},
      {"format 84, capability bits 0x300", [](Texture* t, CilDevice* d) { t->view.format = 84; d->caps = &caps300; }, 2, false},
      {"format 30, capability bits 0x300", [](Texture*, CilDevice* d) { d->caps = &caps300; }, 2, true},
      {"format 150", [](Texture* t, CilDevice*) { t->view.format = 150; }, 2, false},
      {"format 151", [](Texture* t, CilDevice*) { t->view.format = 151; }, 2, false},
      {"records without a depth count: one draw a level",
       [](Texture* t, CilDevice*) { for (CilSubresource& s : t->subs) s.sliceCount = 0; }, 1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Texture t(16, 16, 1, 3, 1);
    device->caps = nullptr;
    row.change(&t, device.get());
    HRESULT status = 1;
    const Words w = run(t, row.filter, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(count(w, 0xD4401001) > 0, row.downsample);
    EXPECT_EQ(gDraws.size(), row.downsample ? 0u : 2u);
  }
  device->caps = nullptr;
}

// A 64 x 64 tiled texture with 7 levels in two array slices: six passes,
// each sized for the level below and with one set-up per slice.
TEST_F(CilMipmaps, DownsamplingWritesOnePassPerLevel) {
  Texture t(64, 64, 1, 7, 2);
  HRESULT status = 1;
  const Words w = run(t, 2, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(valuesAfter(w, 0x24001408), (Words{0x00200020, 0x00100010, 0x00080008, 0x00040004, 0x00020002, 0x00010001}));
  EXPECT_EQ(count(w, 0xD4401001), 12u);
  EXPECT_EQ(valuesAfter(w, 0x24001400), Words(6, 3));
  EXPECT_EQ(valuesAfter(w, 0x24001C00), Words(6, 0x8060));
  EXPECT_EQ(valuesAfter(w, 0x24005804), Words(6, 0x1B));
  EXPECT_EQ(valuesAfter(w, 0x24001404), Words{0});
  EXPECT_EQ(valuesAfter(w, 0x24000000).front(), 53u);
  EXPECT_TRUE(gDraws.empty());
  EXPECT_EQ(t.r.useCount, 0u);
  // Each pass ends with its sync (0x54005803) right after the set-up of its
  // last slice.
  EXPECT_EQ(count(w, 0x54005803), 6u);
  size_t syncsAfterSetUps = 0;
  for (size_t i = 0; i + 1 < w.size(); ++i) syncsAfterSetUps += w[i] == 0xD4401001 && w[i + 1] == 0x54005803;
  EXPECT_EQ(syncsAfterSetUps, 6u);

  readSettings({{"ZTGDW_DisableMeridal4SmallTrianglePerfFix", 1}});
  device->clientKind = 0x90001;
  const Words fixed = run(t, 3, &status);
  // The device words of each pass, in their places between the pass's own.
  const Words before = {0x54001408, 0x54001803, 0x24001814, 0x30, 0x24001800, 0xE, 0x24001804, 0xFFFF};
  const Words after = {0x54001804, 0x54001808, 0x54001C03, 0x24001C10, 0, 0x24001C04, 0, 0x54001C04, 0x24005804};
  size_t befores = 0, afters = 0;
  for (size_t i = 0; i + after.size() <= fixed.size(); ++i) {
    befores += i + before.size() <= fixed.size() && std::equal(before.begin(), before.end(), fixed.begin() + i);
    afters += std::equal(after.begin(), after.end(), fixed.begin() + i);
  }
  EXPECT_EQ(befores, 6u);
  EXPECT_EQ(afters, 6u);
  EXPECT_EQ(valuesAfter(fixed, 0x24005804), Words(6, 0x4000001B));
  EXPECT_EQ(valuesAfter(fixed, 0x24000000).front(), 52u);
  for (uint32_t family : {0x40000u, 0x90000u}) {
    device->clientKind = family;
    EXPECT_EQ(valuesAfter(run(t, 2, &status), 0x24000000).front(), 52u) << std::hex << family;
  }
  device->clientKind = 0x90002;
  EXPECT_EQ(valuesAfter(run(t, 2, &status), 0x24000000).front(), 53u);
}

// An 8-bit texture takes the downsampling method only when it is one pixel
// wide or high: its pass header (0x24001404, 0) is written and, its first
// level being one pixel wide, every level goes to the 3D engine.
TEST_F(CilMipmaps, EightBitTexturesOfWidthOrHeightOneTakeTheDownsamplingMethod) {
  struct Row {
    const char* name;
    uint32_t width, height;
    size_t headers;
  };
  const Row rows[] = {{"1 x 16", 1, 16, 1}, {"16 x 1", 16, 1, 1}, {"16 x 16", 16, 16, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Texture t(row.width, row.height, 1, 3, 1, 8);
    HRESULT status = 1;
    const Words w = run(t, 2, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(valuesAfter(w, 0x24001404).size(), row.headers);
    EXPECT_EQ(count(w, 0xD4401001), 0u);
    EXPECT_EQ(gDraws.size(), 2u);
  }
}

// Level sizes travel in 13 bits each: an 8192 x 2 texture's second level is
// 4096 x 1, (1 << 16) | 0x1000.
TEST_F(CilMipmaps, LevelSizesKeepThirteenBits) {
  Texture t(8192, 2, 1, 2, 1);
  HRESULT status = 1;
  const Words w = run(t, 2, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(valuesAfter(w, 0x24001408), (Words{0x00011000}));
}

// Pass 0 of a 64 x 64 texture whose level l starts at byte 0x4000 x l of an
// allocation at 0x00800000 binds level 1 (0x00804000) as the target and
// level 0 (0x00800000) as the second surface; a view format other than the
// resource's goes into the target's format word.
TEST_F(CilMipmaps, PassBindsLevelsAtTheirAddressesInTheViewFormat) {
  struct Row {
    const char* name;
    uint32_t viewFormat;
    uint32_t formatWordCode;  // bits 1-8 of the word after 0x240759a4
  };
  const Row rows[] = {
      {"view format 31 on a format-30 resource", 31, 31},
      {"view format 30: the resource's", 30, 30},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Texture t(64, 64, 1, 7, 1);
    for (uint32_t l = 0; l < 7; ++l) t.subs[l].slices[0].byteOffset = 0x4000 * l;
    t.view.format = row.viewFormat;
    HRESULT status = 1;
    const Words w = run(t, 2, &status);
    EXPECT_EQ(status, 0);
    const Words targets = valuesAfter(w, 0x2400587c), seconds = valuesAfter(w, 0x240058bc);
    ASSERT_EQ(targets.size(), 6u);
    ASSERT_EQ(seconds.size(), 6u);
    EXPECT_EQ(targets[0], 0x00804000u);
    EXPECT_EQ(seconds[0], 0x00800000u);
    EXPECT_EQ(targets[5], 0x00818000u);
    EXPECT_EQ(seconds[5], 0x00814000u);
    const Words formats = valuesAfter(w, 0x240759a4);
    ASSERT_EQ(formats.size(), 6u);
    for (uint32_t f : formats) EXPECT_EQ((f >> 1) & 0xFF, row.formatWordCode);
  }
}

// A resource with derivedFlags 0x400 is drawn in the copy format of the blit
// table: view format 9 draws as format 3.
TEST_F(CilMipmaps, BlitTableFormatServesResourcesWithLayoutBit10) {
  struct Row {
    const char* name;
    uint32_t layout, viewFormat, drawFormat;
  };
  const Row rows[] = {
      {"layout 0x8 | 0x400, view format 9: format 3", 0x8 | 0x400, 9, 3},
      {"layout 0x8 | 0x400, view format 31: format 30", 0x8 | 0x400, 31, 30},
      {"layout 0x8, view format 9: format 9", 0x8, 9, 9},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Texture t(16, 16, 1, 3, 2);
    t.r.layout = row.layout;
    t.view.format = row.viewFormat;
    HRESULT status = 1;
    run(t, 1, &status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(gDraws.size(), 4u);
    for (const CilBltDesc& d : gDraws) {
      EXPECT_EQ(d.sourceViewFormat, row.drawFormat);
      EXPECT_EQ(d.targetViewFormat, row.drawFormat);
    }
  }
}

TEST_F(CilMipmaps, LevelOfWidthOrHeightOneHandsTheRestToThe3DEngine) {
  struct Row {
    const char* name;
    uint32_t width, height, levels;
    size_t passes;
    Words drawSources;  // source subresource of each 3D draw
  };
  const Row rows[] = {
      {"2 x 1: all levels by 3D draws", 2, 1, 2, 0, {0}},
      {"4 x 2: one pass, then level 1 by a draw", 4, 2, 3, 1, {1}},
      {"16 x 4: two passes, then levels 2 and 3", 16, 4, 5, 2, {2, 3}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Texture t(row.width, row.height, 1, row.levels, 1);
    HRESULT status = 1;
    const Words w = run(t, 2, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(count(w, 0xD4401001), row.passes);
    Words sources, targets;
    for (const CilBltDesc& d : gDraws) {
      sources.push_back(d.sourceSubresource);
      targets.push_back(d.targetSubresource);
    }
    EXPECT_EQ(sources, row.drawSources);
    for (size_t i = 0; i < sources.size(); ++i) EXPECT_EQ(targets[i], sources[i] + 1);
  }
}

// One draw per depth slice of each smaller level, with the level sizes as
// the boxes.
TEST_F(CilMipmaps, VolumeTexturesDrawEveryDepthSliceOfEachLevel) {
  Texture t(8, 8, 4, 3, 1);
  HRESULT status = 1;
  const Words w = run(t, 2, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(count(w, 0xD4401001), 0u);
  struct Draw {
    uint32_t source, target, slice;
    int32_t sourceRight, targetRight;
  };
  const Draw expected[] = {{0, 1, 0, 8, 4}, {0, 1, 1, 8, 4}, {1, 2, 0, 4, 2}};
  ASSERT_EQ(gDraws.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const CilBltDesc& d = gDraws[i];
    EXPECT_EQ(d.sourceSubresource, expected[i].source);
    EXPECT_EQ(d.targetSubresource, expected[i].target);
    EXPECT_EQ(d.sourceSlice, expected[i].slice);
    EXPECT_EQ(d.targetSlice, expected[i].slice);
    EXPECT_EQ(d.sourceBox.right, expected[i].sourceRight);
    EXPECT_EQ(d.targetBox.right, expected[i].targetRight);
    EXPECT_EQ(d.targetBox.bottom, expected[i].targetRight);
    EXPECT_EQ(d.targetBox.left, 0);
    EXPECT_EQ(d.targetBox.top, 0);
    EXPECT_EQ(d.sourceBox.left, 0);
    EXPECT_EQ(d.sourceBox.top, 0);
    EXPECT_EQ(d.targetBox.front, 0);
    EXPECT_EQ(d.targetBox.back, 1);
    EXPECT_EQ(d.sourceBox.front, 0);
    EXPECT_EQ(d.sourceBox.back, 1);
    EXPECT_EQ(d.flags, 0x10004000u);
    EXPECT_EQ(d.filterMode, 2u);
    EXPECT_EQ(d.sourceViewFormat, 30u);
    EXPECT_EQ(d.targetViewFormat, 30u);
    EXPECT_EQ(d.source, &t.r);
    EXPECT_EQ(d.target, &t.r);
  }
}

TEST_F(CilMipmaps, SingleLevelHasNothingToMake) {
  for (uint32_t filter : {1u, 2u}) {
    Texture t(16, 16, 1, 1, 2);
    HRESULT status = 1;
    EXPECT_TRUE(run(t, filter, &status).empty());
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(gDraws.empty());
    const CilMipRequest q = {&t.view, filter};
    EXPECT_EQ(cilGenerateMips3D(device.get(), &q), 0);
    EXPECT_EQ(cilGenerateMipsDownsample(device.get(), &q), 0);
    EXPECT_TRUE(gDraws.empty());
  }
}

// 7 levels in 2 slices ask for (24 x 2 + 55) x 6 + 185 = 803 dwords.
TEST_F(CilMipmaps, ReservationIsSizedByLevelsAndSlicesAndItsFailureReported) {
  struct Row {
    const char* name;
    uint32_t room;  // dwords a reservation may ask for
    HRESULT status;
    size_t passes;
    bool class14 = false;
  };
  const Row rows[] = {
      {"room for 803 dwords", 803, 0, 12},
      {"room for 802", 802, static_cast<HRESULT>(0x80004005u), 0},
      {"chip class 14: 803 + 3 x 2 x 6 = 839 dwords", 839, 0, 12, true},
      {"chip class 14, room for 838", 838, static_cast<HRESULT>(0x80004005u), 0, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    useClass(row.class14 ? kCilChipClass14 : kCilChipClass16);
    Texture t(64, 64, 1, 7, 2);
    const uint32_t size = context.engines[0].bufferSize;
    context.engines[0].bufferSize = row.room + 11;  // the command manager holds 11 back
    HRESULT status = 1;
    const Words w = run(t, 2, &status);
    context.engines[0].bufferSize = size;
    EXPECT_EQ(status, row.status);
    EXPECT_EQ(count(w, 0xD4401001), row.passes);
    EXPECT_EQ(t.r.useCount, 0u);
  }
  useClass(kCilChipClass16);
}

TEST_F(CilMipmaps, PairedTexturesResolveTheFirstLevelOfEverySliceFirst) {
  Texture t(16, 16, 1, 3, 2);
  t.r.layout = 0x2 | 0x8;
  t.r.state = 0x20000000;  // written by the GPU since the last resolve
  HRESULT status = 1;
  run(t, 1, &status);
  EXPECT_EQ(status, 0);
  Words resolved;
  for (const CilSubresource& s : t.subs) resolved.push_back(s.flags & 0x20);
  EXPECT_EQ(resolved, (Words{0x20, 0, 0, 0x20, 0, 0}));
}

TEST_F(CilMipmaps, ViewPastTheResourcesLevelsMakesNothing) {
  Texture t(16, 16, 1, 2, 1);
  t.view.mipCount = 3;
  HRESULT status = 1;
  EXPECT_TRUE(run(t, 2, &status).empty());
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(gDraws.empty());
}

}  // namespace
}  // namespace zticd
