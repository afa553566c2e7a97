// The blit entries on resources held in process memory: the axis clip and
// the packed-unit rectangles, which path test takes which descriptor, the
// path chain's order and failures, and the CPU copies read back byte for
// byte (mirrored, 24-bit, 1-bit and tiled storage with edge replication).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "cil_link_doubles.h"
#include "bridges/opengl/cil/cil_settings_values.h"
#include "chip/cil_blt.h"
#include "cil/cil_device.h"
#include "cil/cil_format.h"
#include "cil/cil_resource.h"
#include "cil/profile_lookup.h"
#include "cil/cil_neighbours.h"
#include "cil/svc_allocation.h"

namespace zticd {
namespace {

// The failure status the paths return when they cannot run; the tests also hand it to the doubles
// as a failure to inject. The cast makes it a negative HRESULT, so checks of the form status < 0
// hold for it as well.
constexpr HRESULT kNoPath = static_cast<HRESULT>(0x80004005u);

// Clipping one interval cuts the other by the same share of its length, so the scale between them
// survives. In the row stretched by two, the source 0..200 is cut to its limit of 100, which is
// half its length, and the target 0..100 therefore ends at 50. An interval of zero length gives no
// ratio to scale by, so there each side is just moved into its own limits: 120..120 becomes
// 100..100 while -5..40 becomes 0..40.
TEST(CilClipBltAxis, ClipsBothIntervalsInProportion) {
  struct Row {
    const char* name;
    int32_t sLo, sHi, dLo, dHi, sLimit, dLimit;
    int32_t wantSLo, wantSHi, wantDLo, wantDHi;
  };
  const Row rows[] = {
      {"source starts left of 0", -10, 90, 0, 100, 100, 100, 0, 90, 10, 100},
      {"target runs past its limit", 0, 100, 20, 120, 100, 100, 0, 80, 20, 100},
      {"stretched by two, source past its limit", 0, 200, 0, 100, 100, 100, 0, 100, 0, 50},
      {"mirrored target stays mirrored", -10, 90, 100, 0, 100, 100, 0, 90, 100, 10},
      {"inside: unchanged", 5, 50, 10, 55, 100, 100, 5, 50, 10, 55},
      {"zero source extent: only kept in its limits", 120, 120, -5, 40, 100, 100, 100, 100, 0, 40},
      {"zero target extent", -3, 40, 7, 7, 100, 100, 0, 40, 7, 7},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The clip writes its results back through the four pointers, so it works on local copies; the
    // row stays const and still holds the inputs.
    int32_t sLo = r.sLo, sHi = r.sHi, dLo = r.dLo, dHi = r.dHi;
    cilClipBltAxis(&sLo, &sHi, &dLo, &dHi, r.sLimit, r.dLimit);
    EXPECT_EQ(sLo, r.wantSLo);
    EXPECT_EQ(sHi, r.wantSHi);
    EXPECT_EQ(dLo, r.wantDLo);
    EXPECT_EQ(dHi, r.wantDHi);
  }
}

// The layout decides the unit of the rectangle, given as left, top, right, bottom. With 0x40 all
// four edges are divided by 4, the lower edge of each axis rounding down and the upper one up: 5,
// 1, 7, 9 becomes 1, 0, 2, 3. With 0x80 the edges stay in pixels and only left and right move
// outward to even columns: 3..6 becomes 2..6 and 4..7 becomes 4..8. A flipped rectangle keeps its
// order, so 8..0 becomes 2..0.
TEST(CilAdjustBltRectForPacking, BlocksAndPixelPairs) {
  struct Row {
    const char* name;
    uint32_t layout;
    int32_t in[4], out[4];
  };
  const Row rows[] = {
      {"4x4 blocks, flipped", 0x40, {0, 8, 16, 0}, {0, 2, 4, 0}},
      {"4x4 blocks, partial blocks round out", 0x40, {5, 1, 7, 9}, {1, 0, 2, 3}},
      {"pixel pairs", 0x80, {3, 1, 6, 2}, {2, 1, 6, 2}},
      {"pixel pairs, odd right", 0x80, {4, 0, 7, 1}, {4, 0, 8, 1}},
      {"plain", 0x8, {3, 5, 7, 9}, {3, 5, 7, 9}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    int32_t v[4] = {r.in[0], r.in[1], r.in[2], r.in[3]};
    cilAdjustBltRectForPacking(r.layout, &v[0], &v[1], &v[2], &v[3]);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i], r.out[i]) << i;
  }
}

// The size depends on the layout as well as on the code: code 8 copies 1 byte, but 16 with layout
// 0x40, and code 16 copies 2 bytes, but 4 with layout 0x80. Code 12 has no size here, and the copy
// must then leave the target alone.
TEST(CilCopyPixelElement, CopiesTheElementSizeOfItsCode) {
  struct Row {
    uint32_t code, layout, bytes;
  };
  const Row rows[] = {{1, 0, 1},  {4, 0, 8},  {64, 0, 8},  {8, 0, 1},   {8, 0x40, 16}, {16, 0, 2},
                      {16, 0x80, 4}, {24, 0, 3}, {32, 0, 4}, {96, 0, 12}, {128, 0, 16}, {12, 0, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    // Both buffers are longer than the largest element of 16 bytes, so a copy that runs too far
    // still lands inside the array and shows up as a changed byte. The filler 0xEE cannot be
    // confused with source data, which runs from 0xA0 to 0xB3.
    uint8_t source[20], target[20];
    for (int i = 0; i < 20; ++i) source[i] = static_cast<uint8_t>(0xA0 + i);
    std::memset(target, 0xEE, sizeof(target));
    cilCopyPixelElement(target, source, r.layout, r.code);
    for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(target[i], i < r.bytes ? 0xA0 + i : 0xEE) << i;
  }
}

// A resource in process memory: one subresource, one slice, and either a
// heap block the CPU copies reach through the slice or an allocation record
// with a kernel handle (for the GPU path tests).
struct Resource {
  // The records point at each other inside this object: r.subresources at sub, sub.slices at
  // slice, and r.allocations at alloc. A copied or moved Resource would still point into the old
  // one, so the tests build each in place and pass it by reference or pointer.
  CilResource r = {};
  CilSubresource sub = {};
  CilSliceRecord slice = {};
  CilAllocRecord alloc = {};
  SvcAllocation svc = {};
  std::vector<uint8_t> memory;

  // A stored width or height of 0 means the storage is as large as the visible size. Passing
  // larger values widens the pitch and the buffer while sub.width and sub.height keep the visible
  // size, which is how linear storage rounded up to 4x4 is built for a 3x3 surface.
  Resource(uint32_t width, uint32_t height, uint32_t bits, uint32_t format, uint32_t layout, uint32_t placement,
           bool kernel, uint32_t storedWidth = 0, uint32_t storedHeight = 0) {
    r.placement = placement;
    r.dimension = kCilDimTex2D;
    r.width = width;
    r.height = height;
    r.depth = 1;
    r.mipLevels = r.arraySize = r.subresourceCount = r.instanceCount = 1;
    r.layout = layout;
    r.format = format;
    r.bitsPerElement = bits;
    r.subresources = &sub;
    sub.width = width;
    sub.height = height;
    sub.sliceCount = 1;
    const uint32_t w = storedWidth ? storedWidth : width, h = storedHeight ? storedHeight : height;
    // Rounds the row up to whole bytes: 5 pixels of 24 bits give 15 bytes, and 32 pixels of 1 bit
    // give 4. No further alignment is added, so tests can compute linear offsets directly from the
    // width.
    sub.rowPitch = (w * bits + 7) / 8;
    sub.pitchInTiles = 1;
    // With layout bit 0x8 the slice is one 16 KB tile whatever the width and height, in line with
    // the pitch of one tile set above. A test that needs a wider tiled surface must replace
    // pitchInTiles, the buffer and the CPU address together.
    sub.sliceSize = (layout & 0x8) ? 16384 : sub.rowPitch * h;
    sub.slices = &slice;
    memory.assign(sub.sliceSize, 0);
    // The two forms exclude each other. With a kernel allocation the slice keeps a null CPU
    // address, so such a resource suits the path tests and the GPU entries; without one,
    // r.allocations stays null and the CPU copies reach the bytes through the slice.
    if (kernel) {
      svc.kernelHandle = 0x40000001;
      alloc.allocation = &svc;
      alloc.size = sub.sliceSize;
      r.allocations = &alloc;
      r.allocationRecordCount = 1;
    } else {
      slice.cpuAddress = memory.data();
    }
  }
  void pattern(uint32_t seed) {
    // The factor 13 is odd, so the bytes run through all 256 values and then repeat. Data
    // displaced by a multiple of 256 bytes would look the same, so larger surfaces need another
    // filler.
    for (size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<uint8_t>(i * 13 + seed);
  }
};

// Boxes are written left, top, right, bottom, front, back, with the end values exclusive, so {0,
// 0, 8, 4, 0, 1} is 8 by 4 pixels in one slice. The descriptor holds pointers into both resources,
// which must outlive it; fields not set here are zero.
CilBltDesc boxes(Resource* s, Resource* t, CilBltBox source, CilBltBox target, uint64_t flags = 0) {
  CilBltDesc d = {};
  d.source = &s->r;
  d.target = &t->r;
  d.sourceBox = source;
  d.targetBox = target;
  d.flags = flags;
  return d;
}

constexpr SettingValue kBltFromSystem = {"ZTGDW_EnableBltFromSysSrc", 1};

class CilBltPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    // The doubles are global and keep counting calls from one test to the next, so they are reset
    // before each test. Tests that loop over rows reset them again for every row.
    cilLinkDoubles = {};
    device.chipClass = &chip;
    chip.chipClass = kCilChipClass16;
    device.gpuCount = 1;
    // The profile record lies in a block of 64-bit words, which gives it 8-byte alignment and
    // leaves room behind the header for its values. valueByteCount of 8 declares one such value,
    // the word that profile() writes.
    profileBlock.assign(64, 0);
    device.profile = reinterpret_cast<ProfileRecord*>(profileBlock.data());
    device.profile->valueByteCount = 8;
    readSettings({});
  }
  void TearDown() override { clearSettingValues(); }
  // The settings as device creation reads them, with blits from system
  // memory allowed and `values` under the adapter key.
  void readSettings(std::initializer_list<SettingValue> values) {
    // The system-memory setting is put in front of the caller's values, so each call replaces the
    // whole set and does not add to an earlier one. The path table calls readSettingsFromKey
    // itself and therefore has to name this setting again.
    std::vector<SettingValue> all = {kBltFromSystem};
    all.insert(all.end(), values);
    readSettingsFromKey(&device, all);
  }
  // Sets both the rule id and the 8 bytes of switches. Leaving the second argument out writes zero
  // switches, which also wipes whatever an earlier table row stored there.
  void profile(uint32_t id, uint64_t switches = 0) {
    device.profile->ruleId = id;
    std::memcpy(profileRecordValues(device.profile), &switches, 8);
  }
  CilChipClassRecord chip = {};
  CilDevice device = {};
  std::vector<uint64_t> profileBlock;
};

// Which path test takes which descriptor.
TEST_F(CilBltPaths, EachPathTestTakesItsDescriptors) {
  // One bit per path test. The tests are asked independently of one another, so a row can name
  // several paths that would take the same descriptor; which of them runs first is a matter for
  // the chain and is not checked here.
  enum : uint32_t { kSys = 1, kProfiled = 2, k2D = 4, kLinear = 8, kCpu = 16 };
  struct Row {
    const char* name;
    uint32_t profileId;
    // Turns the common starting case, two linear 32 x 32 surfaces of 32 bits with kernel
    // allocations and equal boxes, into the case of this row. It runs after the profile has been
    // set, so it may also change the profile's switches.
    std::function<void(Resource& s, Resource& t, CilBltDesc& d, CilDevice& device)> change;
    uint32_t accepted;
  };
  auto none = [](Resource&, Resource&, CilBltDesc&, CilDevice&) {};
  const Row rows[] = {
      {"linear surfaces (the 2D copy test leaves the profile to its caller)", 0, none, k2D | kLinear},
      {"profile 57 adds the 2D copy", 57, none, k2D | kLinear},
      {"profile 72 adds the profiled 2D copy", 72, none, kProfiled | k2D | kLinear},
      {"profile 226 too", 226, none, kProfiled | k2D | kLinear},
      {"profile 42 prefers the CPU", 42, none, k2D | kLinear | kCpu},
      {"formats 5 and 6 without 0x10", 72,
       [](Resource& s, Resource& t, CilBltDesc&, CilDevice&) {
         s.r.format = 5;
         t.r.format = 6;
       },
       0},
      {"formats 5 and 6 with 0x10: a converting linear copy", 72,
       [](Resource& s, Resource& t, CilBltDesc& d, CilDevice&) {
         s.r.format = 5;
         t.r.format = 6;
         d.flags = 0x10;
       },
       kLinear},
      {"mirrored target", 72, [](Resource&, Resource&, CilBltDesc& d, CilDevice&) { std::swap(d.targetBox.left, d.targetBox.right); }, 0},
      {"stretched", 72, [](Resource&, Resource&, CilBltDesc& d, CilDevice&) { d.targetBox.right = 40; }, 0},
      {"ZTGDW_UseCPUBlt", 72, [](Resource&, Resource&, CilBltDesc&, CilDevice& dev) { readSettingsFromKey(&dev, {kBltFromSystem, {"ZTGDW_UseCPUBlt", 1}}); },
       kLinear | kCpu},
      {"lock-out on the target", 72, [](Resource&, Resource& t, CilBltDesc&, CilDevice&) { t.r.state |= 0x40000; }, 0},
      {"conditional rendering", 72, [](Resource&, Resource&, CilBltDesc&, CilDevice& dev) { dev.predicateActive = 1; }, 0},
      {"layout bit 0x100 differs: only the linear copy ignores it", 72, [](Resource& s, Resource&, CilBltDesc&, CilDevice&) { s.sub.flags |= 0x100; }, kLinear},
      {"target slice placed", 72, [](Resource&, Resource& t, CilBltDesc&, CilDevice&) { t.slice.x = 64; }, kLinear},
      {"target slice offset not a multiple of 64", 72,
       [](Resource&, Resource& t, CilBltDesc&, CilDevice&) { t.slice.byteOffset = 32; }, k2D | kLinear},
      {"odd first bytes on one side", 72, [](Resource&, Resource& t, CilBltDesc&, CilDevice&) { t.slice.byteOffset = 33; },
       k2D},
      {"source without a kernel allocation", 72,
       [](Resource& s, Resource&, CilBltDesc&, CilDevice&) { s.alloc.allocation = nullptr; }, k2D},
      {"target without a kernel allocation", 72,
       [](Resource&, Resource& t, CilBltDesc&, CilDevice&) { t.alloc.allocation = nullptr; }, k2D},
      {"empty boxes", 72,
       [](Resource&, Resource&, CilBltDesc& d, CilDevice&) { d.sourceBox.right = d.targetBox.right = 0; }, kLinear},
      {"equal formats that have a copy-compatible pair", 42,
       [](Resource& s, Resource& t, CilBltDesc&, CilDevice&) { s.r.format = t.r.format = 28; }, k2D | kLinear | kCpu},
      {"format 28 into its copy-compatible format 87: only the CPU", 42,
       [](Resource& s, Resource& t, CilBltDesc&, CilDevice&) {
         // The row before copies format 28 into itself and both GPU copies take it; changing just
         // the target to 87 makes them refuse. Profile 42 makes the CPU preferred, so the CPU test
         // still answers yes for the pair.
         s.r.format = 28;
         t.r.format = 87;
       },
       kCpu},
      {"system-memory source under conditional rendering", 0,
       [](Resource& s, Resource& t, CilBltDesc&, CilDevice& dev) {
         s.r.placement = 1;
         t.r.layout = 0x8;
         dev.predicateActive = 1;
       },
       0},
      {"system-memory source, lock-out", 0,
       [](Resource& s, Resource& t, CilBltDesc&, CilDevice&) {
         s.r.placement = 1;
         t.r.layout = 0x8;
         s.r.state |= 0x40000;
       },
       0},
      {"rounded-up target storage", 72, [](Resource&, Resource& t, CilBltDesc&, CilDevice&) { t.sub.flags |= 0x80; }, 0},
      {"depth target", 72, [](Resource&, Resource& t, CilBltDesc&, CilDevice&) { t.r.usage |= 0x2; }, kProfiled | k2D},
      {"source 4096 wide", 72, [](Resource& s, Resource&, CilBltDesc&, CilDevice&) { s.sub.width = 4096; }, kLinear},
      {"volume source", 72, [](Resource& s, Resource&, CilBltDesc&, CilDevice&) { s.r.dimension = kCilDimVolume; },
       kLinear},
      {"a colour fill is no linear copy", 72, [](Resource&, Resource&, CilBltDesc& d, CilDevice&) { d.flags = 0x800; },
       kProfiled | k2D},
      {"target format 27 prefers the CPU", 0,
       [](Resource& s, Resource& t, CilBltDesc&, CilDevice&) { s.r.format = t.r.format = 27; }, k2D | kLinear | kCpu},
      {"16-bit source, odd copy width", 72,
       [](Resource& s, Resource& t, CilBltDesc& d, CilDevice&) {
         // The copy is now 31 pixels of 16 bits wide and 32 rows high. Of the paths that took the
         // unchanged surfaces under profile 72, the plain 2D copy alone drops out; the profiled
         // form and the linear copy still accept.
         s.r.bitsPerElement = t.r.bitsPerElement = 16;
         d.sourceBox.right = d.targetBox.right = 31;
       },
       kProfiled | kLinear},
      {"system-memory source on a tiled target", 0,
       [](Resource& s, Resource& t, CilBltDesc&, CilDevice&) {
         s.r.placement = 1;
         t.r.layout = 0x8;
       },
       kSys},
      {"system-memory source, 2D from user memory forbidden by the profile", 0,
       [](Resource& s, Resource& t, CilBltDesc&, CilDevice& dev) {
         s.r.placement = 1;
         t.r.layout = 0x8;
         s.alloc.allocation = nullptr;
         // Sets bit 3 of the first switch byte. dev is a copy of the device, but its profile
         // pointer still leads to the fixture's block, so this write reaches the shared record;
         // the profile() call at the start of the next row clears it.
         std::memcpy(profileRecordValues(dev.profile), "\x08\0\0\0\0\0\0\0", 8);
       },
       0},
      {"system-memory source without a kernel allocation", 0,
       [](Resource& s, Resource& t, CilBltDesc&, CilDevice&) {
         s.r.placement = 1;
         t.r.layout = 0x8;
         // Without an allocation the size of the source matters. The 32 x 32 = 1024 pixels of the
         // starting case are just enough to be accepted, and the next row takes one line away to
         // fall below that.
         s.alloc.allocation = nullptr;
       },
       kSys},
      {"system-memory source without a kernel allocation, under 1024 pixels", 0,
       [](Resource& s, Resource& t, CilBltDesc&, CilDevice&) {
         s.r.placement = 1;
         t.r.layout = 0x8;
         s.alloc.allocation = nullptr;
         s.sub.height = 31;  // 32 x 31 = 992
       },
       0},
      {"system-memory source locked", 0,
       [](Resource& s, Resource& t, CilBltDesc&, CilDevice&) {
         s.r.placement = 1;
         t.r.layout = 0x8;
         // A single outstanding lock on the source's allocation record is enough to refuse the
         // path; everything else in this row matches the accepted system-memory case above.
         s.alloc.lockCount = 1;
       },
       0},
      {"system-memory source and target: the CPU", 0,
       [](Resource& s, Resource& t, CilBltDesc&, CilDevice&) { s.r.placement = t.r.placement = 1; }, kCpu},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Resource s(32, 32, 32, 30, 0x4, 2, true), t(32, 32, 32, 30, 0x4, 2, true);
    CilBltDesc d = boxes(&s, &t, {0, 0, 32, 32, 0, 1}, {0, 0, 32, 32, 0, 1});
    // Rows change settings and predicate state on this copy, so the fixture's device keeps its
    // starting values. The copy is shallow: the chip record and the profile behind its pointers
    // are shared, which is why the profile is set anew for each row.
    CilDevice dev = device;
    profile(row.profileId);
    row.change(s, t, d, dev);
    EXPECT_EQ(cilCanBltFromSystemMemory(&d, &dev), (row.accepted & kSys) != 0);
    EXPECT_EQ(cilCanBlt2DCopyProfiled(&d, &dev), (row.accepted & kProfiled) != 0);
    EXPECT_EQ(cilCanBlt2DCopy(&d, &dev), (row.accepted & k2D) != 0);
    EXPECT_EQ(cilCanBltLinearCopy(&d, &dev), (row.accepted & kLinear) != 0);
    EXPECT_EQ(cilPreferCpuBlt(&d, &dev), (row.accepted & kCpu) != 0);
  }
}

// Collects a rectangle of a linear surface row by row and leaves out the bytes between the rows,
// so results can be compared as plain vectors. The element size is bits divided by 8, so it suits
// elements of whole bytes and not 1-bit surfaces or tiled ones.
std::vector<uint8_t> rowsOf(const Resource& r, uint32_t top, uint32_t rows, uint32_t left, uint32_t width) {
  std::vector<uint8_t> out;
  const uint32_t bytes = r.r.bitsPerElement / 8;
  for (uint32_t y = top; y < top + rows; ++y)
    out.insert(out.end(), r.memory.begin() + y * r.sub.rowPitch + left * bytes,
               r.memory.begin() + y * r.sub.rowPitch + (left + width) * bytes);
  return out;
}

// Formats the GPU tests refuse go to the 3D engine, and to the CPU copy
// when that fails; a mirrored target goes to the 3D engine only.
TEST_F(CilBltPaths, TheChainFallsToTheEngineThenTheProcessor) {
  struct Row {
    const char* name;
    uint32_t sourceFormat, targetFormat;
    bool mirrored;
    HRESULT engine;
    HRESULT want;
    bool copiedByCpu;
  };
  const Row rows[] = {
      {"3D engine takes it", 5, 5, false, 0, 0, false},
      {"3D engine fails: CPU copy", 5, 5, false, kNoPath, 0, true},
      {"formats 5 and 6, 3D fails: CPU refuses too", 5, 6, false, kNoPath, kNoPath, false},
      {"mirrored target, 3D engine takes it", 5, 5, true, 0, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    cilLinkDoubles = {};
    // The engine double records the call and returns this status without touching any pixels. A
    // target that ends up equal to the source was therefore filled by the CPU copy.
    cilLinkDoubles.blt3dStatus = row.engine;
    Resource s(8, 4, 32, row.sourceFormat, 0x4, 2, false), t(8, 4, 32, row.targetFormat, 0x4, 2, false);
    s.pattern(1);
    const std::vector<uint8_t> before = t.memory;
    CilBltDesc d = boxes(&s, &t, {0, 0, 8, 4, 0, 1}, row.mirrored ? CilBltBox{8, 0, 0, 4, 0, 1} : CilBltBox{0, 0, 8, 4, 0, 1});
    // The chain clips and adjusts boxes as it goes, but must do so on its own descriptor: callers
    // may reuse theirs for a second blit, as later tests do.
    const CilBltDesc caller = d;
    EXPECT_EQ(cilBlt(&device, &d), row.want);
    EXPECT_EQ(std::memcmp(&d, &caller, sizeof(d)), 0) << "the caller's descriptor is not changed";
    ASSERT_EQ(cilLinkDoubles.blt3ds.size(), 1u);
    EXPECT_EQ(cilLinkDoubles.blt3ds[0].targetBox.left, row.mirrored ? 8 : 0);
    // The source pattern starts at 1 and the target starts as zeros, so the two are unequal until
    // a copy has run. The comparison therefore tells whether the processor stepped in, both for
    // rows that expect it and for rows that do not.
    EXPECT_EQ(t.memory == s.memory, row.copiedByCpu);
    if (!row.copiedByCpu) EXPECT_EQ(t.memory, before);
  }
}

// A clipped copy reaches the path with the clipped boxes.
TEST_F(CilBltPaths, BoxesAreClippedBeforeThePaths) {
  // Both surfaces are 100 pixels wide and the scale is 1. The source box -10..90 loses its 10
  // columns left of 0, so the target loses its first 10 as well: 0..100 becomes 10..100, and both
  // are still 90 wide.
  Resource s(100, 4, 32, 5, 0x4, 2, false), t(100, 4, 32, 5, 0x4, 2, false);
  CilBltDesc d = boxes(&s, &t, {-10, 0, 90, 4, 0, 1}, {0, 0, 100, 4, 0, 1});
  ASSERT_EQ(cilBlt(&device, &d), 0);
  ASSERT_EQ(cilLinkDoubles.blt3ds.size(), 1u);
  const CilBltDesc& seen = cilLinkDoubles.blt3ds[0];
  EXPECT_EQ(seen.sourceBox.left, 0);
  EXPECT_EQ(seen.sourceBox.right, 90);
  EXPECT_EQ(seen.targetBox.left, 10);
  EXPECT_EQ(seen.targetBox.right, 100);
  // The target subresource is marked written (state 3) and GPU-written.
  EXPECT_EQ((t.sub.flags >> 22) & 3, 3u);
  EXPECT_EQ(t.r.state & 0x20000000u, 0x20000000u);
  // Flag 0x2 leaves the boxes as they are.
  cilLinkDoubles = {};
  d.flags = 0x2;
  ASSERT_EQ(cilBlt(&device, &d), 0);
  ASSERT_EQ(cilLinkDoubles.blt3ds.size(), 1u);
  EXPECT_EQ(cilLinkDoubles.blt3ds[0].sourceBox.left, -10);
}

// A packet upload path that accepts runs before the 2D and linear copies;
// its failure lets the next path run.
TEST_F(CilBltPaths, PacketUploadPathsComeFirst) {
  Resource s(8, 4, 32, 5, 0x4, 2, false), t(8, 4, 32, 5, 0x4, 2, false);
  CilBltDesc d = boxes(&s, &t, {0, 0, 8, 4, 0, 1}, {0, 0, 8, 4, 0, 1});
  cilLinkDoubles.inlineAccepts = true;
  EXPECT_EQ(cilBlt(&device, &d), 0);
  EXPECT_EQ(cilLinkDoubles.inlineBlits.size(), 1u);
  EXPECT_TRUE(cilLinkDoubles.blt3ds.empty());
  // The inline path still accepts but now fails, so the chain goes on to the tiled write, which
  // succeeds. The call lists are not reset in between: the second inline entry comes from this
  // attempt, after the successful one above.
  cilLinkDoubles.inlineStatus = kNoPath;
  cilLinkDoubles.tiledAccepts = true;
  EXPECT_EQ(cilBlt(&device, &d), 0);
  EXPECT_EQ(cilLinkDoubles.inlineBlits.size(), 2u);
  EXPECT_EQ(cilLinkDoubles.tiledWrites.size(), 1u);
  // The dispatch returns the first accepted path's failure as it is.
  cilLinkDoubles.tiledStatus = static_cast<HRESULT>(0x8007000Eu);
  // Unlike the chain, the dispatch does not try another path after a failure. Both upload paths
  // accept and fail here with different codes, so getting the inline code shows that the inline
  // path was chosen; once it stops accepting, the code of the tiled path comes through unchanged.
  EXPECT_EQ(cilBltDispatch(&device, &d), kNoPath);
  cilLinkDoubles.inlineAccepts = false;
  EXPECT_EQ(cilBltDispatch(&device, &d), static_cast<HRESULT>(0x8007000Eu));
  EXPECT_TRUE(cilLinkDoubles.blt3ds.empty());
}

// cilBltDispatch picks one path and hands back its result, where cilBlt would move on to the next
// one. The second row depends on this: the engine's failure must reach the caller although a CPU
// copy exists.
TEST_F(CilBltPaths, DispatchChoosesOnePathAndReturnsItsResult) {
  struct Row {
    const char* name;
    uint32_t sourceLayout, targetLayout, useCpu, sourceFlags;
    HRESULT engine;
    bool engineRuns;
    HRESULT want;
  };
  const Row rows[] = {
      {"both tiled: the 3D engine", 0x8, 0x8, 0, 0, 0, true, 0},
      {"3D engine failure returned as it is", 0x8, 0x4, 0, 0, kNoPath, true, kNoPath},
      {"layout bits differ: the 3D engine", 0x8, 0x8, 1, 0x100, 0, true, 0},
      {"ZTGDW_UseCPUBlt: the CPU copy", 0x8, 0x8, 1, 0, 0, false, 0},
      {"not addressable: the CPU copy", 0, 0x8, 0, 0, 0, false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    cilLinkDoubles = {};
    cilLinkDoubles.blt3dStatus = row.engine;
    readSettings({{"ZTGDW_UseCPUBlt", row.useCpu}});
    Resource s(4, 4, 32, 5, row.sourceLayout, 2, false), t(4, 4, 32, 5, row.targetLayout, 2, false);
    // Bit 0x100 on the source alone makes the two sides differ. The CPU copy needs that bit to
    // agree, so the row that sets it goes to the 3D engine even with ZTGDW_UseCPUBlt on.
    s.sub.flags = row.sourceFlags;
    s.pattern(3);
    // The CPU copy sees the tiled sides in their tiled order: compare
    // through a linear pair.
    if (!row.engineRuns) s.r.layout &= ~0x8u, t.r.layout &= ~0x8u;
    CilBltDesc d = boxes(&s, &t, {0, 0, 4, 4, 0, 1}, {0, 0, 4, 4, 0, 1});
    // The row for a source that is not addressable needs its target tiled, which the statement
    // above has just undone, so the bit is set again. The slice sizes are made equal too: the
    // source has 4 x 4 x 4 = 64 bytes, while the target was built with a whole tile.
    if (!row.engineRuns && row.sourceLayout == 0) {
      t.r.layout = 0x8;  // addressable target, not the source
      t.sub.sliceSize = s.sub.sliceSize;
      t.memory.assign(t.memory.size(), 0);
    }
    EXPECT_EQ(cilBltDispatch(&device, &d), row.want);
    EXPECT_EQ(cilLinkDoubles.blt3ds.size(), row.engineRuns ? 1u : 0u);
    // The comparison is made for the row whose sides were both built tiled and then switched to
    // linear. Their buffers are still 16384 bytes long, so it covers the whole slice and not just
    // the 64 bytes of the box.
    if (!row.engineRuns && !(t.r.layout & 0x8)) EXPECT_EQ(t.memory, s.memory);
  }
}

TEST_F(CilBltPaths, CpuCopiesReadBackByteForByte) {
  readSettings({{"ZTGDW_UseCPUBlt", 1}});
  {
    SCOPED_TRACE("sub-rectangle");
    Resource s(16, 8, 32, 5, 0x4, 2, false), t(16, 8, 32, 5, 0x4, 2, false);
    s.pattern(7);
    // The expected image starts as the untouched target and takes only the copied rows, so a write
    // outside the box fails the comparison too. With a pitch of 64, source pixel (2, 1) is at byte
    // 72 and target pixel (9, 3) at byte 228; each of the three rows is 20 bytes.
    std::vector<uint8_t> want = t.memory;
    CilBltDesc d = boxes(&s, &t, {2, 1, 7, 4, 0, 1}, {9, 3, 14, 6, 0, 1});
    ASSERT_EQ(cilBlt(&device, &d), 0);
    for (uint32_t y = 0; y < 3; ++y)
      std::memcpy(&want[(3 + y) * 64 + 9 * 4], &s.memory[(1 + y) * 64 + 2 * 4], 5 * 4);
    EXPECT_EQ(t.memory, want);
  }
  {
    SCOPED_TRACE("source bottom < top: a vertical flip");
    Resource s(4, 4, 32, 5, 0x4, 2, false), t(4, 4, 32, 5, 0x4, 2, false);
    s.pattern(11);
    s.sub.flags |= 0x1;  // only bit 0x100 of the flags must agree
    // A source box with top 4 and bottom 0 still covers rows 0 to 3 but is read from the bottom
    // upward, so target row 0 receives source row 3. The larger value remains the exclusive end.
    CilBltDesc d = boxes(&s, &t, {0, 4, 4, 0, 0, 1}, {0, 0, 4, 4, 0, 1});
    ASSERT_EQ(cilCpuBlt(&device, &d), 0);
    for (uint32_t y = 0; y < 4; ++y) EXPECT_EQ(rowsOf(t, y, 1, 0, 4), rowsOf(s, 3 - y, 1, 0, 4)) << y;
  }
  {
    SCOPED_TRACE("24-bit elements stop at the last pixel");
    Resource s(5, 3, 24, 5, 0x8, 2, false), t(5, 3, 24, 5, 0x4, 2, false);
    s.pattern(5);
    // The target holds 3 rows of 15 bytes, so this byte has index 45, right behind the last pixel.
    // Writing the last 3-byte element as a 4-byte word would overwrite it.
    t.memory.push_back(0xEE);  // the byte after the last pixel
    // push_back may move the vector's storage, so the address taken by the constructor has to be
    // renewed before the copy.
    t.slice.cpuAddress = t.memory.data();
    CilBltDesc d = boxes(&s, &t, {0, 0, 5, 3, 0, 1}, {0, 0, 5, 3, 0, 1});
    ASSERT_EQ(cilCpuBlt(&device, &d), 0);
    EXPECT_EQ(t.memory.back(), 0xEE);
    for (uint32_t y = 0; y < 3; ++y)
      for (uint32_t x = 0; x < 5; ++x) {
        // cilTiledOffset takes the row before the column, then bits per element, pitch in tiles
        // and layout, and gives a byte offset. Swapping the coordinates would still compile and
        // name another pixel.
        const uint32_t from = cilTiledOffset(y, x, 24, 1, 0x8);
        EXPECT_EQ(std::memcmp(&t.memory[y * 15 + x * 3], &s.memory[from], 3), 0) << x << "," << y;
      }
  }
  {
    SCOPED_TRACE("pixel pairs: four bytes per two pixels");
    Resource s(8, 1, 16, 5, 0x8 | 0x80, 2, false), t(8, 1, 16, 5, 0x4 | 0x80, 2, false);
    s.pattern(3);
    // Pixels 2 to 7 move to 0 to 5, which makes three pairs of 4 bytes. The loop below therefore
    // steps by two pixels, and byte 12, the first one behind the third pair, must stay zero.
    CilBltDesc d = boxes(&s, &t, {2, 0, 8, 1, 0, 1}, {0, 0, 6, 1, 0, 1});
    ASSERT_EQ(cilCpuBlt(&device, &d), 0);
    for (uint32_t x = 0; x < 6; x += 2)
      EXPECT_EQ(std::memcmp(&t.memory[x * 2], &s.memory[cilTiledOffset(0, x + 2, 16, 1, 0x88)], 4), 0) << x;
    EXPECT_EQ(t.memory[12], 0);
  }
  {
    // Wider than one tile and than the copy's run of 512 columns, from a
    // slice that starts at (3 or 4, 1) of its tiles, into a flipped linear
    // target; six rows: one batch of four and two rows alone.
    struct Row {
      uint32_t bits, format, sliceX;
    };
    for (const Row& row : {Row{32, 5, 3}, Row{32, 5, 4}, Row{16, 5, 3}, Row{8, 5, 3}, Row{64, 5, 3}}) {
      SCOPED_TRACE(testing::Message() << row.bits << " bits from column " << row.sliceX);
      constexpr uint32_t kWidth = 600, kHeight = 6;
      Resource s(kWidth, kHeight, row.bits, row.format, 0x8, 2, false), t(kWidth, kHeight, row.bits, row.format, 0x4, 2,
                                                                           false);
      // A 16 KB tile holds 64 x 64 pixels of 32 bits, so 600 columns need ten tiles in a row. Rows
      // 1 to 6 of the slice stay within that one row of tiles. The buffer is replaced to match,
      // and its new address must be stored in the slice again.
      s.sub.pitchInTiles = 10;
      s.slice.x = row.sliceX;
      s.slice.y = 1;
      s.memory.assign(10 * 16384, 0);
      s.slice.cpuAddress = s.memory.data();
      // Bytes that do not repeat every 256: a piece placed a multiple of 256
      // bytes away differs.
      uint32_t seed = row.bits;
      // A simple generator seeded from the element size: it gives the same bytes on each run, so a
      // failure can be repeated. The shift takes bits 16 to 23, because the low bits of such a
      // generator repeat after a short period.
      for (uint8_t& b : s.memory) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
      CilBltDesc d = boxes(&s, &t, {0, 0, kWidth, kHeight, 0, 1}, {0, kHeight, kWidth, 0, 0, 1});
      ASSERT_EQ(cilCpuBlt(&device, &d), 0);
      const uint32_t bytes = row.bits / 8;
      // Mismatches are counted and checked once, because a misplaced piece could otherwise print
      // thousands of failures for the 3600 pixels of each case.
      uint32_t wrong = 0;
      for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
          // The slice starts inside its first tile, so its origin is added to both coordinates
          // before the tiled offset is taken. The target box runs from 6 up to 0, so source row y
          // is expected in target row 5 - y.
          const uint32_t from = cilTiledOffset(1 + y, row.sliceX + x, row.bits, 10, 0x8);
          wrong += std::memcmp(&t.memory[(kHeight - 1 - y) * kWidth * bytes + x * bytes], &s.memory[from], bytes) != 0;
        }
      EXPECT_EQ(wrong, 0u);
    }
  }
  {
    SCOPED_TRACE("1 bit per pixel: one byte per 8 pixels");
    Resource s(32, 2, 1, 5, 0x4, 2, false), t(32, 2, 1, 5, 0x4, 2, false);
    s.pattern(9);
    CilBltDesc d = boxes(&s, &t, {8, 0, 24, 2, 0, 1}, {0, 0, 16, 2, 0, 1});
    ASSERT_EQ(cilCpuBlt(&device, &d), 0);
    // A row of 32 one-bit pixels takes 4 bytes. Pixels 8 to 23 are bytes 1 and 2 of the first
    // source row and bytes 5 and 6 of the second; they arrive at the start of each target row, and
    // the rest of that row stays zero.
    const std::vector<uint8_t> want = {s.memory[1], s.memory[2], 0, 0, s.memory[5], s.memory[6], 0, 0};
    EXPECT_EQ(t.memory, want);
  }
}

// A tiled 3x3 target kept in 4x4 storage receives the copy, then column 3
// and row 3 repeat column 2 and row 2; a copy that reaches the right edge
// only replicates too, one that reaches neither edge does not.
TEST_F(CilBltPaths, RoundedUpTiledStorageRepeatsTheLastColumnAndRow) {
  readSettings({{"ZTGDW_UseCPUBlt", 1}});
  {
    SCOPED_TRACE("right edge only");
    Resource s(3, 3, 32, 5, 0x4, 2, false), t(3, 3, 32, 5, 0x8, 2, false);
    t.sub.flags |= 0x80;
    s.pattern(4);
    // The box ends at column 3, the visible right edge, so the repeat applies although only one of
    // three rows is copied. Stored column 3 must then hold source pixel (2, 0), which lies at byte
    // 8.
    CilBltDesc d = boxes(&s, &t, {0, 0, 3, 1, 0, 1}, {0, 0, 3, 1, 0, 1});
    ASSERT_EQ(cilCpuBlt(&device, &d), 0);
    EXPECT_EQ(std::memcmp(&t.memory[cilTiledOffset(0, 3, 32, 1, 0x8)], &s.memory[8], 4), 0);
    // This box stops at column 2, one short of the edge. Its last copied pixel is (1, 1), at
    // source byte 12 + 4, and that value must not appear in stored column 3.
    CilBltDesc inside = boxes(&s, &t, {0, 1, 2, 2, 0, 1}, {0, 1, 2, 2, 0, 1});
    ASSERT_EQ(cilCpuBlt(&device, &inside), 0);
    EXPECT_NE(std::memcmp(&t.memory[cilTiledOffset(1, 3, 32, 1, 0x8)], &s.memory[12 + 4], 4), 0);
  }
  Resource s(3, 3, 32, 5, 0x4, 2, false), t(3, 3, 32, 5, 0x8, 2, false);
  t.sub.flags |= 0x80;
  s.pattern(21);
  CilBltDesc d = boxes(&s, &t, {0, 0, 3, 3, 0, 1}, {0, 0, 3, 3, 0, 1});
  ASSERT_EQ(cilCpuBlt(&device, &d), 0);
  auto at = [&](uint32_t x, uint32_t y) {
    uint32_t v;
    std::memcpy(&v, &t.memory[cilTiledOffset(y, x, 32, 1, 0x8)], 4);
    return v;
  };
  auto src = [&](uint32_t x, uint32_t y) {
    uint32_t v;
    std::memcpy(&v, &s.memory[y * 12 + x * 4], 4);
    return v;
  };
  // Expected values clamp both coordinates to 2, the last visible one. The stored corner (3, 3)
  // therefore repeats pixel (2, 2), which takes the column and the row repeat together.
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(at(x, y), src(std::min(x, 2u), std::min(y, 2u))) << x << "," << y;
  // Nothing past the stored rows and columns.
  for (uint32_t x = 0; x < 5; ++x) EXPECT_EQ(at(x, 4), 0u) << x;
  for (uint32_t y = 0; y < 4; ++y) EXPECT_EQ(at(4, y), 0u) << y;
}

// A staged source whose staging copy cannot be made fails the blit: nothing
// runs on a missing source and the target is left as it was.
TEST_F(CilBltPaths, AFailedStagingStepFailsTheBlit) {
  // This chip mode, a source of placement 4 and a tiled target together call for a staging copy in
  // video memory. When that step fails, the chain must stop: the usual fallback to the 3D engine
  // or the processor does not apply.
  chip.segmentMode = 1;
  Resource s(8, 8, 32, 5, 0x4, 4, false), t(8, 8, 32, 5, 0x8, 2, false);
  s.pattern(2);
  CilBltDesc d = boxes(&s, &t, {0, 0, 8, 8, 0, 1}, {0, 0, 8, 8, 0, 1});
  EXPECT_LT(cilBlt(&device, &d), 0);
  EXPECT_TRUE(cilLinkDoubles.blt3ds.empty());
  EXPECT_EQ(t.memory, std::vector<uint8_t>(t.memory.size(), 0));
  chip.segmentMode = 0;
}


// Without command space every GPU path fails with 0x80004005 and writes
// nothing; the chain then reaches the 3D engine.
TEST_F(CilBltPaths, GpuPathsWithoutCommandSpaceFail) {
  // The fixture's device is zero-filled and is never given a command buffer. The entries are
  // called directly, without their path tests, so the lack of space is what fails them. Note the
  // argument order: the profiled copy takes the descriptor first, the others the device.
  Resource s(32, 32, 32, 30, 0x4, 2, true), t(32, 32, 32, 30, 0x8, 2, true);
  CilBltDesc d = boxes(&s, &t, {0, 0, 32, 32, 0, 1}, {0, 0, 32, 32, 0, 1});
  EXPECT_EQ(cilBlt2DCopy(&device, &d), kNoPath);
  EXPECT_EQ(cilBlt2DCopyProfiled(&d, &device), kNoPath);
  EXPECT_EQ(cilBltLinearCopy(&device, &d), kNoPath);
  EXPECT_EQ(cilBltLinearCopyVolume(&device, &d), kNoPath);
  s.r.placement = 1;
  EXPECT_EQ(cilBltFromSystemMemory(&device, &d), kNoPath);
  // Profile 57 lets the chain try the 2D copy as well. The paths that accept fail one after the
  // other, and the call still succeeds because the engine double returns 0.
  profile(57);
  EXPECT_EQ(cilBlt(&device, &d), 0);
  EXPECT_EQ(cilLinkDoubles.blt3ds.size(), 1u);
  EXPECT_EQ(device.fenceValue[5], 0u) << "no fences advanced for a packet never written";
}

// A whole-surface upload from system memory whose corners agree marks the
// target fast-cleared with the colour, then is still copied by the chain.
TEST_F(CilBltPaths, ASolidSourceMarksTheTargetFastCleared) {
  struct Row {
    const char* name;
    uint32_t bits, format;
    // The colour as 32-bit words in memory order. The fill loop copies just the element's bytes
    // from it, so for 24 bits the top byte 0xFF is dropped, and for 96 bits the fourth word is
    // never used and must come back as 0 in the clear values.
    uint32_t pixel[4];  // the colour of every pixel
    bool spoilLastCorner;
    uint32_t want[4];
  };
  const Row rows[] = {
      {"32-bit", 32, 5, {0x11223344}, false, {0x11223344, 0x11223344, 0x11223344, 0x11223344}},
      {"16-bit replicated twice", 16, 5, {0xA1B2}, false, {0xA1B2A1B2, 0xA1B2A1B2, 0xA1B2A1B2, 0xA1B2A1B2}},
      {"8-bit replicated four times", 8, 5, {0x5C}, false, {0x5C5C5C5C, 0x5C5C5C5C, 0x5C5C5C5C, 0x5C5C5C5C}},
      {"24-bit masked", 24, 5, {0xFFA1B2C3}, false, {0x00A1B2C3, 0x00A1B2C3, 0x00A1B2C3, 0x00A1B2C3}},
      {"64-bit: words 0 and 1 twice", 64, 5, {0x01020304, 0x05060708}, false, {0x01020304, 0x05060708, 0x01020304, 0x05060708}},
      {"96-bit: words 0 to 2", 96, 5, {0x01020304, 0x05060708, 0x090A0B0C, 0xFFFFFFFF}, false,
       {0x01020304, 0x05060708, 0x090A0B0C, 0}},
      {"128-bit", 128, 5, {1, 2, 3, 4}, false, {1, 2, 3, 4}},
      {"corners differ: no colour", 32, 5, {0x11223344}, true, {0, 0, 0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    cilLinkDoubles = {};
    Resource s(8, 4, row.bits, row.format, 0x4, 1, false), t(8, 4, row.bits, row.format, 0x4, 2, false);
    const uint32_t bytes = row.bits / 8;
    for (size_t i = 0; i < s.memory.size(); i += bytes) std::memcpy(&s.memory[i], row.pixel, bytes);
    // Changes the last byte of the buffer, which belongs to the bottom right pixel. The other
    // three corners still agree, so this shows that the last corner is looked at too.
    if (row.spoilLastCorner) s.memory.back() ^= 0xFF;
    // The target can be marked only if it has somewhere to keep the state: its colour group names
    // this companion allocation, and flag 0x2 is set on its subresource. Both records are locals
    // that must outlive the calls below.
    CilAllocRecord companion = {};
    CilColourGroup group = {};
    group.autoClear = &companion;
    t.r.colourGroup = &group;
    t.sub.flags |= 0x2;
    t.r.state |= 0x40000;  // no resolve on the way
    CilBltDesc d = boxes(&s, &t, {0, 0, 8, 4, 0, 1}, {0, 0, 8, 4, 0, 1});
    EXPECT_EQ(cilDetectSolidColorSource(&device, &d), !row.spoilLastCorner);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(t.slice.clearValues[i], row.want[i]) << i;
    EXPECT_EQ(t.slice.clearFlags, row.spoilLastCorner ? 0u : 0x3u);
    EXPECT_EQ(d.flags, row.spoilLastCorner ? 0u : 0x80000000u);
    ASSERT_EQ(cilLinkDoubles.clearStateFills.size(), row.spoilLastCorner ? 0u : 1u);
    if (!row.spoilLastCorner) {
      // The whole subresource's companion over its one slice, own space.
      const auto& f = cilLinkDoubles.clearStateFills[0];
      EXPECT_EQ(f.subresource, 0u);
      EXPECT_EQ(f.companion, &companion);
      EXPECT_EQ(f.slice, 0u);
      EXPECT_EQ(f.count, 1u);
      EXPECT_EQ(f.cursor, nullptr);
    }
    // Marked already: the next detection only notes the fast clear.
    if (!row.spoilLastCorner) {
      // The target is still marked by the first call, and a new descriptor with zero flags is
      // needed to see what this call adds. It reports no new solid colour and sets bit 0x40000000
      // in place of 0x80000000.
      CilBltDesc again = boxes(&s, &t, {0, 0, 8, 4, 0, 1}, {0, 0, 8, 4, 0, 1});
      EXPECT_FALSE(cilDetectSolidColorSource(&device, &again));
      EXPECT_EQ(again.flags, 0x40000000u);
    }
  }
  // Through cilBlt: the fill is drawn, then the chain copies as well, and
  // the CPU copy leaves the pixels in the target.
  cilLinkDoubles = {};
  // The engine double now fails both the fill and the copy. The failed fill must not end the blit,
  // and the failed copy sends the chain on to the processor, which is why the pixels arrive and
  // the result is 0.
  cilLinkDoubles.blt3dStatus = kNoPath;
  Resource s(8, 4, 32, 5, 0x4, 1, false), t(8, 4, 32, 5, 0x4, 2, false);
  s.pattern(0);
  for (size_t i = 0; i < s.memory.size(); i += 4) std::memcpy(&s.memory[i], "\x01\x02\x03\x04", 4);
  CilAllocRecord companion = {};
  CilColourGroup group = {};
  group.autoClear = &companion;
  t.r.colourGroup = &group;
  t.sub.flags |= 0x2;
  t.r.state |= 0x40000;
  CilBltDesc d = boxes(&s, &t, {0, 0, 8, 4, 0, 1}, {0, 0, 8, 4, 0, 1});
  EXPECT_EQ(cilBlt(&device, &d), 0);
  ASSERT_EQ(cilLinkDoubles.blt3ds.size(), 2u);
  EXPECT_EQ(cilLinkDoubles.blt3ds[0].flags & 0xC0000000u, 0x80000000u) << "the fill";
  // The two top bits only carry the fast-clear finding to the fill. They must be gone before the
  // ordinary copy, or that copy would run as a fill as well.
  EXPECT_EQ(cilLinkDoubles.blt3ds[1].flags & 0xC0000000u, 0u) << "the copy, flags cleared";
  EXPECT_EQ(t.memory, s.memory);
}

// The follow-up resolve of a paired target's planes: its result is the
// blit's.
TEST_F(CilBltPaths, TheFollowUpResolveDecidesTheResult) {
  // The target is set up as one half of a pair: layout bit 0x2, colour usage, a colour group, and
  // subresource flags 0x40 and 0x20. Flag 0x2 on the second blit below turns the follow-up off, so
  // the same resources then give success.
  Resource s(8, 4, 32, 5, 0x4, 2, false), t(8, 4, 32, 5, 0x4 | 0x2, 2, false);
  CilColourGroup group = {};
  t.r.colourGroup = &group;
  t.r.usage = kCilUsageColour;
  t.sub.flags = 0x40 | 0x20;
  t.r.state |= 0x40000;
  CilBltDesc d = boxes(&s, &t, {0, 0, 8, 4, 0, 1}, {0, 0, 8, 4, 0, 1});
  // The copy succeeds; the colour resolve of the second plane finds no
  // command space, and that is what the caller sees.
  EXPECT_EQ(cilBlt(&device, &d), kNoPath);
  EXPECT_EQ(cilLinkDoubles.blt3ds.size(), 1u) << "the copy ran";
  // Flag 0x2 (no partial-write preparation) skips the follow-up and keeps
  // the plane marked resolved.
  t.sub.flags = 0x40 | 0x20;
  d.flags = 0x2;
  EXPECT_EQ(cilBlt(&device, &d), 0);
  EXPECT_EQ(t.sub.flags & 0x40, 0x40u);
}

// A resource of several depth slices, each its own slice record.
struct Volume {
  // As in Resource, the records point into this object, so it must not be copied or moved. The
  // slice vector gets its full size before sub.slices is set, since growing it later would leave
  // that pointer behind.
  CilResource r = {};
  CilSubresource sub = {};
  std::vector<CilSliceRecord> slices;
  std::vector<uint8_t> memory;
  Volume(uint32_t width, uint32_t height, uint32_t depth) {
    r.placement = 2;
    r.dimension = kCilDimVolume;
    r.width = width;
    r.height = height;
    r.depth = depth;
    r.mipLevels = r.arraySize = r.subresourceCount = r.instanceCount = 1;
    r.layout = 0x4;
    r.format = 5;
    r.bitsPerElement = 32;
    r.subresources = &sub;
    sub.width = width;
    sub.height = height;
    sub.sliceCount = depth;
    sub.rowPitch = width * 4;
    sub.sliceSize = sub.rowPitch * height;
    memory.assign(size_t{sub.sliceSize} * depth, 0);
    slices.assign(depth, CilSliceRecord{});
    // The slices follow each other without gaps: for 4 x 4 x 3 they begin at bytes 0, 64 and 128.
    // Slice 0 alone gets a CPU address; the others are reached from it through their byte offsets.
    for (uint32_t z = 0; z < depth; ++z) slices[z].byteOffset = z * sub.sliceSize;
    slices[0].cpuAddress = memory.data();
    sub.slices = slices.data();
  }
};

TEST_F(CilBltPaths, VolumeCopiesGoBoxForBox) {
  readSettings({{"ZTGDW_UseCPUBlt", 1}});
  struct Row {
    const char* name;
    CilBltBox source, target;
  };
  const Row rows[] = {
      {"whole volume", {0, 0, 4, 4, 0, 3}, {0, 0, 4, 4, 0, 3}},
      {"whole planes, two slices", {0, 0, 4, 4, 1, 3}, {0, 0, 4, 4, 0, 2}},
      {"a box", {1, 1, 3, 4, 0, 2}, {0, 0, 2, 3, 1, 3}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Volume s(4, 4, 3), t(4, 4, 3);
    for (size_t i = 0; i < s.memory.size(); ++i) s.memory[i] = static_cast<uint8_t>(i * 5 + 1);
    std::vector<uint8_t> want = t.memory;
    CilBltDesc d = {};
    d.source = &s.r;
    d.target = &t.r;
    d.sourceBox = row.source;
    d.targetBox = row.target;
    ASSERT_EQ(cilBltSubresourceRegion(&d, &device), 0);
    // Offsets count 4 rows of 16 bytes per slice. For the box row, source pixel (1, 1) of slice 0
    // is at byte (0 * 4 + 1) * 16 + 4 = 20, and target pixel (0, 0) of slice 1 at (1 * 4 + 0) * 16
    // = 64.
    for (int32_t z = 0; z < row.source.back - row.source.front; ++z)
      for (int32_t y = 0; y < row.source.bottom - row.source.top; ++y)
        std::memcpy(&want[((row.target.front + z) * 4 + row.target.top + y) * 16 + row.target.left * 4],
                    &s.memory[((row.source.front + z) * 4 + row.source.top + y) * 16 + row.source.left * 4],
                    static_cast<size_t>(row.source.right - row.source.left) * 4);
    EXPECT_EQ(t.memory, want);
  }
  {
    SCOPED_TRACE("no slices: nothing copied");
    Volume s(4, 4, 3), t(4, 4, 3);
    for (size_t i = 0; i < s.memory.size(); ++i) s.memory[i] = static_cast<uint8_t>(i + 1);
    CilBltDesc d = {};
    d.source = &s.r;
    d.target = &t.r;
    // Front equals back, so there are no slices to copy. That counts as success, not as an error,
    // and the target stays zero even though the box has a width and a height.
    d.sourceBox = {0, 0, 4, 4, 1, 1};
    d.targetBox = {0, 0, 4, 4, 1, 1};
    ASSERT_EQ(cilCpuBltVolume(&device, &d), 0);
    EXPECT_EQ(t.memory, std::vector<uint8_t>(t.memory.size(), 0));
  }
  // Unequal depths are no raw copy.
  Volume s(4, 4, 3), t(4, 4, 3);
  CilBltDesc d = {};
  d.source = &s.r;
  d.target = &t.r;
  d.sourceBox = {0, 0, 4, 4, 0, 3};
  // Three source slices against two target slices would need scaling in depth. The raw copy
  // refuses this with the general failure code and does not copy the slices they have in common.
  d.targetBox = {0, 0, 4, 4, 0, 2};
  EXPECT_EQ(cilCpuBltVolume(&device, &d), kNoPath);
}


// A tiled depth resource keeps its stencil in a partner plane: a copy to an
// untiled side reads the stencil into each element (source plane), a copy
// from one writes it out (target plane); format 149 holds the stencil in
// the element's low byte.
TEST_F(CilBltPaths, PartnerStencilPlanesTravelWithTheDepth) {
  struct Row {
    const char* name;
    bool sourceTiled;
    uint32_t sourceFormat;
  };
  const Row rows[] = {
      {"source plane", true, 5},
      {"target plane", false, 5},
      {"source plane, stencil in the low byte", true, 149},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    constexpr uint32_t kMode5 = 5u << 19;  // stencil in byte 3 of a depth element
    Resource s(4, 4, 32, row.sourceFormat, (row.sourceTiled ? 0x8 : 0x4) | kMode5, 2, false);
    Resource t(4, 4, 32, row.sourceFormat == 149 ? 5 : row.sourceFormat, (row.sourceTiled ? 0x4 : 0x8) | kMode5, 2,
               false);
    if (row.sourceFormat == 149) s.r.layout = 0x8 | kMode5, t.r.format = 149;
    Resource stencil(4, 4, 8, 1, 0, 2, false);
    CilDepthGroup group = {};
    group.stencil = &stencil.r;
    // The depth group belongs to the tiled side, whichever that is, and names the 8-bit stencil
    // plane. The plane is filled beforehand only when the source owns it; otherwise it starts as
    // zeros and the copy has to write it.
    Resource& owner = row.sourceTiled ? s : t;
    owner.r.usage = kCilUsageDepth;
    owner.r.depthGroup = &group;
    s.pattern(40);
    if (row.sourceTiled) stencil.pattern(90);
    CilBltDesc d = boxes(&s, &t, {0, 0, 4, 4, 0, 1}, {0, 0, 4, 4, 0, 1});
    d.flags = 0x10;
    ASSERT_EQ(cilCpuBlt(&device, &d), 0);
    for (uint32_t y = 0; y < 4; ++y)
      for (uint32_t x = 0; x < 4; ++x) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        const uint32_t sourceAt = row.sourceTiled ? cilTiledOffset(y, x, 32, 1, 0x8) : y * 16 + x * 4;
        const uint32_t targetAt = row.sourceTiled ? y * 16 + x * 4 : cilTiledOffset(y, x, 32, 1, 0x8);
        uint32_t source = 0, target = 0;
        std::memcpy(&source, &s.memory[sourceAt], 4);
        std::memcpy(&target, &t.memory[targetAt], 4);
        const uint8_t plane = stencil.memory[y * 4 + x];
        if (!row.sourceTiled) {
          EXPECT_EQ(target, source);
          EXPECT_EQ(plane, static_cast<uint8_t>(source >> 24)) << "the stencil written out";
        } else if (row.sourceFormat == 149) {
          // The depth bits move up one byte to make room: source 0x11223344 with stencil 0x5A
          // gives 0x2233445A. The layout without format 149, checked below, keeps the low three
          // bytes in place and gives 0x5A223344.
          EXPECT_EQ(target, (source << 8) | plane);
        } else {
          EXPECT_EQ(target, (source & 0x00FFFFFF) | uint32_t{plane} << 24);
        }
      }
  }
}


// Whole copies between depth resources also copy their shadows' first
// resources; a partial copy does not.
TEST_F(CilBltPaths, WholeDepthCopiesTakeTheShadowPlanesAlong) {
  for (bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "whole" : "partial");
    Resource s(4, 4, 32, 5, 0x4, 2, false), t(4, 4, 32, 5, 0x4, 2, false);
    Resource sFirst(4, 4, 8, 1, 0x4, 2, false), tFirst(4, 4, 8, 1, 0x4, 2, false);
    CilDepthGroup sg = {}, tg = {};
    sg.summary = &sFirst.r;
    tg.summary = &tFirst.r;
    s.r.usage = t.r.usage = kCilUsageDepth;
    s.r.depthGroup = &sg;
    t.r.depthGroup = &tg;
    s.pattern(1);
    sFirst.pattern(77);
    // The partial case leaves out the fourth row. The first three rows are copied in both cases
    // and compared below; the summary plane belongs to the whole surface, so it may follow only
    // when all of it is copied.
    CilBltDesc d = boxes(&s, &t, {0, 0, 4, whole ? 4 : 3, 0, 1}, {0, 0, 4, whole ? 4 : 3, 0, 1});
    ASSERT_EQ(cilCpuBlt(&device, &d), 0);
    EXPECT_EQ(tFirst.memory == sFirst.memory, whole);
    EXPECT_EQ(rowsOf(t, 0, 3, 0, 4), rowsOf(s, 0, 3, 0, 4));
  }
}


// Paired depth resources copied whole go shadow to shadow (and partner
// shadow to partner shadow); a failed first copy is returned at once.
TEST_F(CilBltPaths, ShadowPairsAreCopiedShadowToShadow) {
  struct Row {
    const char* name;
    HRESULT engine;
    // Format 6 against the source shadow's 5 makes the CPU copy refuse the pair. With equal
    // formats the processor would step in after the engine's failure, and no error would reach the
    // caller.
    uint32_t shadowTargetFormat;
    HRESULT want;
    size_t engineCalls;
  };
  const Row rows[] = {
      {"both pairs copied", 0, 5, 0, 2},
      {"first copy fails: returned, second not tried", kNoPath, 6, kNoPath, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    cilLinkDoubles = {};
    cilLinkDoubles.blt3dStatus = row.engine;
    constexpr uint32_t kPaired = 0x2 | 0x80000;
    Resource s(8, 8, 32, 5, 0x4 | kPaired, 2, false), t(8, 8, 32, 5, 0x4 | kPaired, 2, false);
    // The two shadows differ in height, 16 against 12, so the check can tell which of them
    // supplies the bottom edge of the box.
    Resource sShadow(16, 16, 32, 5, 0x4, 2, false), tShadow(16, 12, 32, row.shadowTargetFormat, 0x4, 2, false);
    Resource sPartner(8, 8, 8, 1, 0x4, 2, false), tPartner(8, 8, 8, 1, 0x4, 2, false);
    Resource sPartnerShadow(8, 8, 8, 1, 0x4, 2, false), tPartnerShadow(8, 8, 8, 1, 0x4, 2, false);
    CilDepthGroup sg = {}, tg = {}, spg = {}, tpg = {};
    // Each resource names its sample shadow and its stencil partner, and the partner has a group
    // of its own naming a further shadow. The second copy is found by following that chain on both
    // sides.
    sg.samples = &sShadow.r;
    tg.samples = &tShadow.r;
    sg.stencil = &sPartner.r;
    tg.stencil = &tPartner.r;
    spg.samples = &sPartnerShadow.r;
    tpg.samples = &tPartnerShadow.r;
    s.r.depthGroup = &sg;
    t.r.depthGroup = &tg;
    sPartner.r.depthGroup = &spg;
    tPartner.r.depthGroup = &tpg;
    t.sub.flags = 0x20;
    tPartner.sub.flags = 0x20;
    CilBltDesc d = boxes(&s, &t, {0, 0, 8, 8, 0, 1}, {0, 0, 8, 8, 0, 1});
    EXPECT_EQ(cilBlt(&device, &d), row.want);
    ASSERT_EQ(cilLinkDoubles.blt3ds.size(), row.engineCalls);
    const CilBltDesc& first = cilLinkDoubles.blt3ds[0];
    EXPECT_EQ(first.source, &sShadow.r);
    EXPECT_EQ(first.target, &tShadow.r);
    // Right from the source shadow's width, bottom from the target shadow's height.
    EXPECT_EQ(first.sourceBox.right, 16);
    EXPECT_EQ(first.targetBox.right, 16);
    EXPECT_EQ(first.sourceBox.bottom, 12);
    EXPECT_EQ(first.targetBox.bottom, 12);
    // Flag 0x20 is cleared by a successful copy into the shadow. After a failure it must stay, so
    // the target's state still describes what it held before.
    EXPECT_EQ(t.sub.flags & 0x20, row.want < 0 ? 0x20u : 0u);
    if (row.engineCalls == 2) {
      EXPECT_EQ(cilLinkDoubles.blt3ds[1].source, &sPartnerShadow.r);
      EXPECT_EQ(cilLinkDoubles.blt3ds[1].target, &tPartnerShadow.r);
      EXPECT_EQ(tPartner.sub.flags & 0x20, 0u);
    }
  }
}

// Flag 0x1000 copies between the two auxiliary colour resources at twice
// the box.
TEST_F(CilBltPaths, AuxiliaryColourCopiesRunAtTwiceTheBox) {
  Resource s(8, 8, 32, 5, 0x4, 2, false), t(8, 8, 32, 5, 0x4, 2, false);
  Resource sAux(16, 16, 32, 5, 0x4, 2, false), tAux(16, 16, 32, 5, 0x4, 2, false);
  CilColourGroup sg = {}, tg = {};
  sg.samples = &sAux.r;
  tg.samples = &tAux.r;
  s.r.colourGroup = &sg;
  t.r.colourGroup = &tg;
  s.r.state = t.r.state = 0x40000;  // no resolve of their own on the way
  CilBltDesc d = boxes(&s, &t, {1, 2, 5, 6, 0, 1}, {2, 1, 6, 5, 0, 1}, 0x1000 | 0x2);
  EXPECT_EQ(cilBlt(&device, &d), 0);
  ASSERT_EQ(cilLinkDoubles.blt3ds.size(), 1u);
  const CilBltDesc& seen = cilLinkDoubles.blt3ds[0];
  EXPECT_EQ(seen.source, &sAux.r);
  EXPECT_EQ(seen.target, &tAux.r);
  // Bit 0x1000 is taken off before the inner blit while 0x2 is passed on. If it stayed, the
  // auxiliary resources would be asked for auxiliary resources of their own.
  EXPECT_EQ(seen.flags, 0x2u);
  EXPECT_EQ(seen.sourceBox.left, 2);
  EXPECT_EQ(seen.sourceBox.top, 4);
  EXPECT_EQ(seen.sourceBox.right, 10);
  EXPECT_EQ(seen.sourceBox.bottom, 12);
  EXPECT_EQ(seen.sourceBox.back, 1);
  EXPECT_EQ(seen.targetBox.left, 4);
  EXPECT_EQ(seen.targetBox.bottom, 10);
}


// A linear 64-bit block source is no 3D-engine source on chips with
// capability bits 0x3000000: the dispatch copies it by the processor.
TEST_F(CilBltPaths, SixtyFourBitBlocksNeedTheProcessorOnSomeChips) {
  // The capability record is a local, so the device's pointer to it is cleared at the end of the
  // test, before anything later could read it.
  CilChipCaps caps = {};
  device.caps = &caps;
  for (uint32_t bits : {0x3000000u, 0u}) {
    SCOPED_TRACE(bits);
    caps.flags = bits;
    cilLinkDoubles = {};
    Resource s(4, 4, 64, 5, 0x4 | 0x40, 2, false), t(4, 4, 64, 5, 0x4, 2, false);
    s.pattern(6);
    CilBltDesc d = boxes(&s, &t, {0, 0, 4, 4, 0, 1}, {0, 0, 4, 4, 0, 1});
    EXPECT_EQ(cilBltDispatch(&device, &d), 0);
    EXPECT_EQ(cilLinkDoubles.blt3ds.size(), bits ? 0u : 1u);
  }
  device.caps = nullptr;
}


// The solid-colour marks reach every slice record of the target, and no
// further.
TEST_F(CilBltPaths, ASolidVolumeSourceMarksEverySlice) {
  Volume s(4, 4, 3), t(4, 4, 3);
  s.r.placement = 1;
  // One byte value throughout makes all corners of all three slices agree. The 32-bit clear value
  // built from it is 0x3C3C3C3C.
  std::fill(s.memory.begin(), s.memory.end(), 0x3C);
  CilAllocRecord companion = {};
  CilColourGroup group = {};
  group.autoClear = &companion;
  t.r.colourGroup = &group;
  t.sub.flags |= 0x2;
  CilBltDesc d = {};
  d.source = &s.r;
  d.target = &t.r;
  d.sourceBox = {0, 0, 4, 4, 0, 3};
  d.targetBox = d.sourceBox;
  EXPECT_TRUE(cilDetectSolidColorSource(&device, &d));
  for (uint32_t z = 0; z < 3; ++z) EXPECT_EQ(t.slices[z].clearFlags, 0x3u) << z;
  EXPECT_EQ(t.slices[0].clearValues[2], 0x3C3C3C3Cu);
}

// Storage rounded up past 8 goes to the next multiple of 8: a 9-wide row
// repeats its last pixel into column 15.
TEST_F(CilBltPaths, WideRoundedUpStorageRepeatsIntoTheLastStoredColumn) {
  readSettings({{"ZTGDW_UseCPUBlt", 1}});
  // Nine columns are stored as 16, and the tiled buffer holds a full tile, so columns 9 to 15
  // exist in memory. Pixel 8, at source byte 32, must appear again in column 15, while column 12
  // in between is left as it was.
  Resource s(9, 1, 32, 5, 0x4, 2, false), t(9, 1, 32, 5, 0x8, 2, false);
  t.sub.flags |= 0x80;
  s.pattern(33);
  CilBltDesc d = boxes(&s, &t, {0, 0, 9, 1, 0, 1}, {0, 0, 9, 1, 0, 1});
  ASSERT_EQ(cilCpuBlt(&device, &d), 0);
  EXPECT_EQ(std::memcmp(&t.memory[cilTiledOffset(0, 15, 32, 1, 0x8)], &s.memory[8 * 4], 4), 0);
  uint32_t between = 1;
  std::memcpy(&between, &t.memory[cilTiledOffset(0, 12, 32, 1, 0x8)], 4);
  EXPECT_EQ(between, 0u) << "only the last stored column";
}


// An untiled target kept in 4x4 storage for its 3x3 pixels repeats row 2
// into row 3 whole, and column 2 into column 3.
TEST_F(CilBltPaths, RoundedUpLinearStorageRepeatsTheLastRowWhole) {
  readSettings({{"ZTGDW_UseCPUBlt", 1}});
  // The last two arguments give the target 4 x 4 storage for its 3 x 3 pixels: a pitch of 16 and
  // 64 bytes in all, against 12 and 36 for the source. The two sides therefore need different row
  // factors in the comparison.
  Resource s(3, 3, 32, 5, 0x4, 2, false), t(3, 3, 32, 5, 0x4, 2, false, 4, 4);
  t.sub.flags |= 0x80;
  s.pattern(12);
  CilBltDesc d = boxes(&s, &t, {0, 0, 3, 3, 0, 1}, {0, 0, 3, 3, 0, 1});
  ASSERT_EQ(cilCpuBlt(&device, &d), 0);
  ASSERT_EQ(t.memory.size(), 64u);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x)
      EXPECT_EQ(std::memcmp(&t.memory[y * 16 + x * 4], &s.memory[std::min(y, 2u) * 12 + std::min(x, 2u) * 4], 4), 0)
          << x << "," << y;
}

// A 64-bit target of sample mode 9 gets its second word cleared before the
// stencil from the partner plane goes into byte 4; nothing past the element
// changes.
TEST_F(CilBltPaths, SampleMode9TargetsClearTheStencilWord) {
  constexpr uint32_t kMode9 = 9u << 19;
  // The target is four elements wide but the copy covers two, so the bytes from 16 on show whether
  // it wrote too far. Source and stencil plane are just as wide as the box.
  Resource s(2, 1, 64, 5, 0x8, 2, false), t(4, 1, 64, 5, 0x4 | kMode9, 2, false);
  Resource stencil(2, 1, 8, 1, 0, 2, false);
  CilDepthGroup group = {};
  group.stencil = &stencil.r;
  s.r.usage = kCilUsageDepth;
  s.r.depthGroup = &group;
  s.pattern(50);
  stencil.pattern(7);
  // The non-zero filler makes the clearing visible: bytes 5 to 7 of each copied element must turn
  // from 0xEE to 0, byte 4 must hold the stencil, and bytes 0 to 3 come from the source.
  std::fill(t.memory.begin(), t.memory.end(), 0xEE);
  CilBltDesc d = boxes(&s, &t, {0, 0, 2, 1, 0, 1}, {0, 0, 2, 1, 0, 1});
  ASSERT_EQ(cilCpuBlt(&device, &d), 0);
  for (uint32_t x = 0; x < 2; ++x) {
    SCOPED_TRACE(x);
    EXPECT_EQ(std::memcmp(&t.memory[x * 8], &s.memory[cilTiledOffset(0, x, 64, 1, 0x8)], 4), 0);
    EXPECT_EQ(t.memory[x * 8 + 4], stencil.memory[x]);
    EXPECT_EQ(t.memory[x * 8 + 5], 0);
    EXPECT_EQ(t.memory[x * 8 + 7], 0);
  }
  EXPECT_EQ(t.memory[16], 0xEE);
}

}  // namespace
}  // namespace zticd
