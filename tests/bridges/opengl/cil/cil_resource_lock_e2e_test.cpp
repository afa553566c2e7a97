// Locking and unlocking subresources of resources laid out by the layout
// code and allocated through the allocation manager on the built kernel
// driver: direct maps, the staging and shadow copies (through the recording
// stand-ins of the copy code), persistent maps, and regions outside the
// resource, which leave nothing locked.
#include <cstring>
#include <memory>
#include <vector>

#include "bridges/opengl/chip/cil_link_doubles.h"
#include "chip/cil_cpu_read.h"
#include "alloc_kernel_fixture.h"
#include "cil_resource_fixture.h"
#include "cil/cil_resource_destroy.h"
#include "cil/cil_resource_layout.h"
#include "cil/cil_resource_lock.h"
#include "cil/stub_cil_resource_neighbours.h"
#include "cil/cil_neighbours.h"
#include "win32/win32_control.h"

namespace zticd {
namespace {

struct Shape {
  uint32_t format, dimension, width, height, depth, levels, arraySize;
  uint32_t usage, creation, layout;
};

// A resource with its records carved as creation carves them.
struct Built {
  CilResource r{};
  std::vector<CilSubresource> subs;
  std::vector<std::vector<CilSliceRecord>> slices;
  CilAllocRecord alloc{};
  SvcResource owner{};

  explicit Built(const Shape& s) {
    r.owner = &owner;
    r.format = s.format;
    r.dimension = s.dimension;
    r.width = s.width;
    r.height = s.height;
    r.depth = s.depth;
    r.mipLevels = s.levels;
    r.arraySize = s.arraySize;
    r.usage = s.usage;
    r.creation = s.creation;
    r.layout = s.layout;
    r.sampleCount = 1;
    r.instanceCount = 1;
    r.placement = 2;
    r.subresourceCount = s.dimension == kCilDimBuffer ? 1 : s.dimension == kCilDimVolume ? s.levels : s.levels * s.arraySize;
    subs.resize(r.subresourceCount);
    slices.resize(r.subresourceCount);
    for (uint32_t i = 0; i < r.subresourceCount; ++i) {
      slices[i].resize(s.depth);
      subs[i].slices = slices[i].data();
    }
    r.subresources = subs.data();
    r.allocations = &alloc;
  }
};

constexpr uint32_t kTex = 0x8;
constexpr HRESULT kBadRegion = static_cast<HRESULT>(0x80070057u);
// 64x32 32-bit texture with four levels, pitch-aligned (creation flag 0x4).
constexpr Shape kPitchTexture = {30, kCilDimTex2D, 64, 32, 1, 4, 1, kTex, 0x4, 0};
// The same, tiled.
constexpr Shape kTiledTexture = {30, kCilDimTex2D, 64, 32, 1, 4, 1, kTex, 0, 0};

class CilResourceLock : public AllocKernelTest {
 protected:
  void SetUp() override {
    AllocKernelTest::SetUp();
    device.cmContext = &context;
    device.gpuCount = 1;
    chip.memorySize = 0x10000000;
    device.chipClass = &chip;
    cilResourceNeighbourCalls = CilResourceNeighbourCalls{};
    cilLinkDoubles = CilLinkDoubles{};
  }
  // Texture cache invalidations (the surface sync's 0x55004802) the pending
  // commands hold, submitted now.
  uint32_t syncsSubmitted() {
    const size_t before = probeSubmissions().size();
    cmSubmitBuffer(&context);
    const std::vector<KernelSubmission> all = probeSubmissions();
    uint32_t n = 0;
    for (size_t k = before; k < all.size(); ++k)
      for (size_t at = 0; at + 4 <= all[k].dma.size(); at += 4) {
        uint32_t w;
        std::memcpy(&w, all[k].dma.data() + at, 4);
        if (w == 0x55004802u) ++n;
      }
    return n;
  }
  void TearDown() override {
    for (auto& b : built) {
      if (b->alloc.allocation) EXPECT_EQ(cilFreeGpuMemory(&b->alloc, &device), 0);
    }
    EXPECT_EQ(liveHandles(), baseHandles);
    clearSettingValues();
    AllocKernelTest::TearDown();
  }
  // Lays the resource out and creates its allocation on the kernel driver.
  void create(Built* b, uint32_t placement = 2) {
    ASSERT_EQ(cilComputeResourceLayout(&b->r, &device, nullptr), 0u);
    CilAllocDesc desc = {b->alloc.size, kCilAllocDedicated, placement, 0, &b->r, nullptr, 1, 0};
    ASSERT_EQ(cilAllocGpuMemory(&desc, &device), 0);
    ASSERT_NE(b->alloc.allocation, nullptr);
  }
  // A resource that lives until the allocations are freed.
  Built& make(const Shape& shape) {
    built.push_back(std::make_unique<Built>(shape));
    return *built.back();
  }
  HRESULT lock(CilResource* r, uint32_t index, uint32_t flags, const CilLockBox* box, uint8_t** address,
               uint32_t* rowPitch = nullptr, uint32_t* slicePitch = nullptr) {
    void* out = nullptr;
    CilLockRequest request = {r, index, flags, box, &out, rowPitch, slicePitch};
    const HRESULT status = cilLockSubresource(&device, &request);
    *address = static_cast<uint8_t*>(out);
    return status;
  }
  HRESULT unlock(CilResource* r, uint32_t index, uint32_t flags = 0) {
    CilUnlockRequest request = {r, index, flags};
    return cilUnlockSubresource(&device, &request);
  }
  void expectNothingLocked(const Built& b) {
    EXPECT_EQ(b.alloc.lockCount, 0u);
    EXPECT_EQ(b.alloc.mapped, nullptr);
    EXPECT_EQ(b.alloc.flags & (kCilAllocRecordMapped | kCilAllocRecordPersistent), 0u);
    EXPECT_EQ(b.r.lockCount, 0u);
    for (const CilSubresource& s : b.subs) EXPECT_EQ(s.lockRedirect, 0u);
  }

  CilDevice device = {};
  CilChipClassRecord chip = {};
  std::vector<std::unique_ptr<Built>> built;
};

TEST_F(CilResourceLock, EveryLevelIsWrittenThroughItsLockAndReadBack) {
  Built& tex = make(kPitchTexture);
  create(&tex);
  // Level sizes 64x32, 32x16, 16x8, 8x4; rows padded to 256, 128, 64, 64 bytes.
  const uint32_t pitches[] = {256, 128, 64, 64};
  const uint32_t offsets[] = {0, 8192, 10240, 10752};
  for (uint32_t level = 0; level < 4; ++level) {
    SCOPED_TRACE(level);
    uint8_t* p = nullptr;
    uint32_t rowPitch = 0, slicePitch = 0;
    ASSERT_EQ(lock(&tex.r, level, 0, nullptr, &p, &rowPitch, &slicePitch), 0);
    EXPECT_EQ(rowPitch, pitches[level]);
    EXPECT_EQ(p, static_cast<uint8_t*>(tex.alloc.mapped) + offsets[level]);
    const CilSubresource& s = tex.subs[level];
    for (uint32_t y = 0; y < s.height; ++y) {
      for (uint32_t x = 0; x < s.width * 4; ++x) p[y * rowPitch + x] = static_cast<uint8_t>(level * 64 + y * 7 + x);
    }
    EXPECT_EQ(tex.alloc.lockCount, 1u);
    tex.r.state |= 0x1;
    ASSERT_EQ(unlock(&tex.r, level), 0);
    EXPECT_EQ(tex.r.state & 0x1, 0u);  // the unmap synchronised the surface
    expectNothingLocked(tex);
  }
  // Write locks mark their subresource for CPU access (mode 3); each lock
  // mapped and each unlock unmapped.
  for (CilSubresource& s : tex.subs) {
    EXPECT_EQ((s.flags >> 22) & 3, 3u);
    s.flags &= ~(3u << 22);
  }
  EXPECT_EQ(kernelCalls.lock, 4u);
  EXPECT_EQ(kernelCalls.unlock, 4u);
  // Read back through read-only locks, after every level was written: no
  // level overwrote another.
  for (uint32_t level = 0; level < 4; ++level) {
    SCOPED_TRACE(level);
    uint8_t* p = nullptr;
    uint32_t rowPitch = 0;
    ASSERT_EQ(lock(&tex.r, level, kCilLockReadOnly, nullptr, &p, &rowPitch), 0);
    const CilSubresource& s = tex.subs[level];
    for (uint32_t y = 0; y < s.height; ++y) {
      for (uint32_t x = 0; x < s.width * 4; ++x) {
        ASSERT_EQ(p[y * rowPitch + x], static_cast<uint8_t>(level * 64 + y * 7 + x)) << x << "," << y;
      }
    }
    tex.r.state |= 0x1;
    ASSERT_EQ(unlock(&tex.r, level), 0);
    EXPECT_EQ(tex.r.state & 0x1, 0x1u);  // nothing written: no sync
    tex.r.state &= ~0x1u;
  }
  for (const CilSubresource& s : tex.subs) EXPECT_EQ((s.flags >> 22) & 3, 0u);  // read-only locks leave no mark
  // No command buffer is open: each sync stops at its reservation.
  EXPECT_EQ(syncsSubmitted(), 0u);
  expectNothingLocked(tex);
}

TEST_F(CilResourceLock, RegionsOutsideTheSubresourceFailAndLockNothing) {
  Built& tex = make(kPitchTexture);
  create(&tex);
  struct Row {
    const char* name;
    uint32_t index, flags;
    CilLockBox box;
    bool nullBox;
  };
  const Row rows[] = {
      {"levelPastTheChain", 4, 0, {}, true},
      {"farIndex", 1000, 0, {}, true},
      {"leftAtWidth", 0, kCilLock2D, {64, 0, 0, 0, 0, 0}, false},
      {"topAtHeight", 0, kCilLock2D, {0, 32, 0, 0, 0, 0}, false},
      {"rightPastWidth", 1, kCilLock2D, {0, 0, 33, 16, 0, 0}, false},
      {"bottomPastLastLevel", 3, kCilLock2D, {0, 0, 8, 5, 0, 0}, false},
      {"byteOffsetAtSliceEnd", 0, kCilLockByteOffset, {8192, 0, 0, 0, 0, 0}, false},
      {"frontPastSlices", 0, kCilLock3D, {0, 0, 0, 0, 1, 0}, false},
      {"noBox", 0, kCilLock2D, {}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    uint8_t* p = reinterpret_cast<uint8_t*>(1);
    EXPECT_EQ(lock(&tex.r, row.index, row.flags, row.nullBox ? nullptr : &row.box, &p), kBadRegion);
    expectNothingLocked(tex);
  }
  // No place for the address.
  CilLockRequest request = {&tex.r, 0, 0, nullptr, nullptr, nullptr, nullptr};
  EXPECT_EQ(cilLockSubresource(&device, &request), kBadRegion);
  EXPECT_EQ(kernelCalls.lock, 0u);
  for (const CilSubresource& s : tex.subs) EXPECT_EQ((s.flags >> 22) & 3, 0u);
  // The last row and column of the last level are inside.
  const CilLockBox corner = {7, 3, 8, 4, 0, 1};
  uint8_t* p = nullptr;
  ASSERT_EQ(lock(&tex.r, 3, kCilLock3D, &corner, &p), 0);
  EXPECT_EQ(p, static_cast<uint8_t*>(tex.alloc.mapped) + 10752 + 7 * 4 + 3 * 64);
  ASSERT_EQ(unlock(&tex.r, 3), 0);
}

TEST_F(CilResourceLock, AddressesOfBoxes) {
  struct Row {
    const char* name;
    Shape shape;
    uint32_t index, flags;
    CilLockBox box;
    uint32_t offset;  // from the mapped allocation
  };
  const Row rows[] = {
      // 2D: left x 4 bytes + top x 256-byte rows.
      {"twoD", kPitchTexture, 0, kCilLock2D, {5, 6, 6, 7, 0, 1}, 5 * 4 + 6 * 256},
      {"byteOffset", kPitchTexture, 1, kCilLockByteOffset, {100, 0, 0, 0, 0, 0}, 8192 + 100},
      {"noBoxFlags", kPitchTexture, 2, 0, {5, 6, 0, 0, 0, 0}, 10240},
      // Block format kept pitch-aligned: left 5, top 6 is block column 1, row 1 (8-byte blocks, 64-byte rows).
      {"block", {1, kCilDimTex2D, 16, 16, 1, 1, 1, kTex, 0xC, 0}, 0, kCilLock2D, {5, 6, 6, 7, 0, 1}, 8 + 64},
      // Volume: front 2 of 256-byte slices (8x8, 32-bit rows of 64 bytes... padded to 8 rows).
      {"volume", {30, kCilDimVolume, 8, 8, 4, 1, 1, kTex, 0x4, 0}, 0, kCilLock3D, {1, 2, 2, 3, 2, 3}, 4 + 2 * 64 + 2 * 512},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Built& b = make(row.shape);
    create(&b);
    ASSERT_TRUE(b.r.layout & kCilLayoutPitchAligned);
    uint8_t* p = nullptr;
    ASSERT_EQ(lock(&b.r, row.index, row.flags, &row.box, &p), 0);
    EXPECT_EQ(p - static_cast<uint8_t*>(b.alloc.mapped), static_cast<ptrdiff_t>(row.offset));
    ASSERT_EQ(unlock(&b.r, row.index), 0);
    expectNothingLocked(b);
  }
}

// The unmapping unlock synchronises the surface (clears state bit 0x1)
// only when a lock of that mapping may have written it; a mapping taken
// for reading alone leaves the surface as the chip had it. The rows run on
// one texture in turn: each mapping's mark starts afresh.
TEST_F(CilResourceLock, TheUnmappingUnlockSyncsOnlyAfterALockThatMayWrite) {
  Built& tex = make(kPitchTexture);
  create(&tex);
  struct Row {
    const char* what;
    std::vector<uint32_t> locks;  // lock flags, nested in this order
    uint32_t stateAfter;          // state bit 0x1 after the last unlock
  };
  const Row rows[] = {
      {"read-only", {0x1}, 0x1},
      {"plain", {0x0}, 0x0},
      {"read-only again, after a plain one", {0x1}, 0x1},
      {"write-only", {0x2}, 0x0},
      {"read-only twice", {0x1, 0x1}, 0x1},
      {"read-only, then plain inside it", {0x1, 0x0}, 0x0},
      {"plain, then read-only inside it", {0x0, 0x1}, 0x0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    tex.r.state |= 0x1;
    for (uint32_t flags : r.locks) {
      uint8_t* p = nullptr;
      ASSERT_EQ(lock(&tex.r, 0, flags, nullptr, &p), 0);
    }
    for (size_t k = 0; k < r.locks.size(); ++k) {
      EXPECT_EQ(tex.r.state & 0x1, 0x1u);  // nothing syncs before the last unlock
      ASSERT_EQ(unlock(&tex.r, 0), 0);
    }
    EXPECT_EQ(tex.r.state & 0x1, r.stateAfter);
    expectNothingLocked(tex);
  }
}

// The processor's read of a linear 32-bit surface into memory: element
// (x, y) holds the bytes x, y, x + y, 0x80 + x. Each form, rows downward
// and upward, a run of four columns, and boxes it declines with the memory
// untouched.
TEST_F(CilResourceLock, CpuReadsOfALinearSurfaceWriteEachFormIntoMemory) {
  Built& tex = make(kPitchTexture);
  create(&tex);
  uint8_t* p = nullptr;
  ASSERT_EQ(lock(&tex.r, 0, 0, nullptr, &p), 0);
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 64; ++x) {
      uint8_t* e = p + y * 256 + 4 * x;
      e[0] = static_cast<uint8_t>(x), e[1] = static_cast<uint8_t>(y), e[2] = static_cast<uint8_t>(x + y);
      e[3] = static_cast<uint8_t>(0x80 + x);
    }
  ASSERT_EQ(unlock(&tex.r, 0), 0);
  float halves[256];
  for (int i = 0; i < 256; ++i) halves[i] = static_cast<float>(i) + 0.5f;
  auto floatBytes = [](std::initializer_list<float> v) {
    std::vector<uint8_t> out(v.size() * 4);
    std::memcpy(out.data(), std::data(v), out.size());
    return out;
  };
  constexpr HRESULT kNoPath = static_cast<HRESULT>(0x80004005u);
  struct Row {
    const char* what;
    int32_t left, top, width, height;
    uint32_t form;
    uint8_t exchange, opaque;
    bool upward;  // the box's top row goes to the memory's last row
    HRESULT status;
    std::vector<uint8_t> want;  // the memory's first bytes; the rest stay 0xEE
  };
  const Row rows[] = {
      {"bytes, 2 x 2 from (5, 3)", 5, 3, 2, 2, kCilReadBytes, 0, 0, false, 0,
       {5, 3, 8, 0x85, 6, 3, 9, 0x86, 5, 4, 9, 0x85, 6, 4, 10, 0x86}},
      {"red and blue exchanged, opaque, rows upward", 5, 3, 2, 2, kCilReadBytes, 1, 1, true, 0,
       {9, 4, 5, 0xFF, 10, 4, 6, 0xFF, 8, 3, 5, 0xFF, 9, 3, 6, 0xFF}},
      {"four columns to the right edge", 60, 0, 4, 1, kCilReadBytes, 0, 0, false, 0,
       {60, 0, 60, 0xBC, 61, 0, 61, 0xBD, 62, 0, 62, 0xBE, 63, 0, 63, 0xBF}},
      {"floats through the table", 2, 1, 1, 1, kCilReadRgbFloats, 0, 0, false, 0, floatBytes({2.5f, 1.5f, 3.5f})},
      {"floats, red and blue exchanged", 2, 1, 1, 1, kCilReadRgbFloats, 1, 0, false, 0, floatBytes({3.5f, 1.5f, 2.5f})},
      {"past the right edge", 63, 0, 2, 1, kCilReadBytes, 0, 0, false, kNoPath, {}},
      {"past the bottom edge", 0, 31, 1, 2, kCilReadBytes, 0, 0, false, kNoPath, {}},
      {"left of the surface", -1, 0, 1, 1, kCilReadBytes, 0, 0, false, kNoPath, {}},
      {"no form", 0, 0, 1, 1, 2, 0, 0, false, kNoPath, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<uint8_t> memory(64, 0xEE);
    const int64_t pitch = r.form == kCilReadRgbFloats ? 12 * r.width : 4 * r.width;
    CilCpuReadRequest q = {};
    q.source = &tex.r;
    q.left = r.left, q.top = r.top, q.width = r.width, q.height = r.height;
    q.target = memory.data() + (r.upward ? pitch * (r.height - 1) : 0);
    q.targetPitch = r.upward ? -pitch : pitch;
    q.form = r.form;
    q.exchangeRedBlue = r.exchange;
    q.opaque = r.opaque;
    q.byteToFloat = halves;
    EXPECT_EQ(cilCpuReadRows(&device, &q), r.status);
    std::vector<uint8_t> want = r.want;
    want.resize(memory.size(), 0xEE);
    EXPECT_EQ(memory, want);
    expectNothingLocked(tex);
  }
}

// The processor's read of a tiled 32-bit surface of three 64 x 64 tiles
// side by side. A tile's element (x, y) lies at byte 4 * x0 + 8 * x1 +
// 16 * y0 + 32 * y1 + 64 * x2 + 128 * y2 + 256 * x3 + ... (from x2 on, x
// and y bits in turn); element (x, y) holds the bytes x, y,
// x + y, 0x40 + y. Whole tiles, a box with a whole tile inside and edges
// around it, rows downward and upward, each byte form.
TEST_F(CilResourceLock, CpuReadsOfATiledSurfacePlaceEveryElementOfItsTiles) {
  constexpr Shape kTiles = {30, kCilDimTex2D, 192, 64, 1, 1, 1, kTex, 0, 0};
  Built& tex = make(kTiles);
  create(&tex);
  ASSERT_TRUE(tex.r.layout & kCilLayoutTiled);
  ASSERT_EQ(tex.subs[0].pitchInTiles, 3u);
  auto offsetOf = [](uint32_t x, uint32_t y) {
    uint32_t a = (x / 64) * 16384u + 4 * (x & 3) + 16 * (y & 3);
    for (uint32_t bit = 2; bit < 6; ++bit)
      a |= ((x >> bit) & 1u) << (2 + 2 * bit) | ((y >> bit) & 1u) << (3 + 2 * bit);
    return a;
  };
  uint8_t* p = nullptr;
  ASSERT_EQ(lock(&tex.r, 0, kCilLockSelf, nullptr, &p), 0);
  ASSERT_NE(p, nullptr);
  for (uint32_t y = 0; y < 64; ++y)
    for (uint32_t x = 0; x < 192; ++x) {
      uint8_t* e = p + offsetOf(x, y);
      e[0] = static_cast<uint8_t>(x), e[1] = static_cast<uint8_t>(y), e[2] = static_cast<uint8_t>(x + y);
      e[3] = static_cast<uint8_t>(0x40 + y);
    }
  ASSERT_EQ(unlock(&tex.r, 0), 0);
  struct Row {
    const char* what;
    int32_t left, top, width, height;
    uint8_t exchange, opaque;
    bool upward;
  };
  const Row rows[] = {
      {"three whole tiles", 0, 0, 192, 64, 0, 0, false},
      {"three whole tiles, red and blue exchanged", 0, 0, 192, 64, 1, 0, false},
      {"three whole tiles, exchanged, opaque, rows upward", 0, 0, 192, 64, 1, 1, true},
      {"one whole tile inside edges", 5, 0, 175, 64, 0, 1, false},
      {"one whole tile inside edges, exchanged", 5, 0, 175, 64, 1, 0, true},
      {"no whole tile: rows 1 to 62", 3, 1, 186, 62, 1, 1, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const int64_t pitch = 4 * int64_t{r.width};
    std::vector<uint8_t> memory(static_cast<size_t>(pitch * r.height) + 16, 0xEE);
    CilCpuReadRequest q = {};
    q.source = &tex.r;
    q.left = r.left, q.top = r.top, q.width = r.width, q.height = r.height;
    q.target = memory.data() + (r.upward ? pitch * (r.height - 1) : 0);
    q.targetPitch = r.upward ? -pitch : pitch;
    q.form = kCilReadBytes;
    q.exchangeRedBlue = r.exchange;
    q.opaque = r.opaque;
    ASSERT_EQ(cilCpuReadRows(&device, &q), 0);
    std::vector<uint8_t> want(memory.size(), 0xEE);
    for (int32_t i = 0; i < r.height; ++i)
      for (int32_t j = 0; j < r.width; ++j) {
        const uint32_t x = static_cast<uint32_t>(r.left + j), y = static_cast<uint32_t>(r.top + i);
        const int32_t row = r.upward ? r.height - 1 - i : i;
        uint8_t* w = want.data() + row * pitch + 4 * j;
        w[0] = static_cast<uint8_t>(r.exchange ? x + y : x);
        w[1] = static_cast<uint8_t>(y);
        w[2] = static_cast<uint8_t>(r.exchange ? x : x + y);
        w[3] = r.opaque ? 0xFF : static_cast<uint8_t>(0x40 + y);
      }
    ASSERT_EQ(memory, want);
    expectNothingLocked(tex);
  }
  // A few elements as literal bytes: (0, 0), (4, 0) (the next 64-byte
  // line), (0, 3), (7, 1) and (130, 63) of the whole read, exchanged.
  std::vector<uint8_t> memory(192 * 64 * 4, 0xEE);
  CilCpuReadRequest q = {&tex.r, 0, 0, 0, 192, 64, memory.data(), 192 * 4, kCilReadBytes, 1, 0, nullptr};
  ASSERT_EQ(cilCpuReadRows(&device, &q), 0);
  auto at = [&](size_t x, size_t y) { return std::vector<uint8_t>(&memory[4 * (y * 192 + x)], &memory[4 * (y * 192 + x) + 4]); };
  EXPECT_EQ(at(0, 0), (std::vector<uint8_t>{0, 0, 0, 0x40}));
  EXPECT_EQ(at(4, 0), (std::vector<uint8_t>{4, 0, 4, 0x40}));
  EXPECT_EQ(at(0, 3), (std::vector<uint8_t>{3, 3, 0, 0x43}));
  EXPECT_EQ(at(7, 1), (std::vector<uint8_t>{8, 1, 7, 0x41}));
  EXPECT_EQ(at(130, 63), (std::vector<uint8_t>{193, 63, 130, 0x7F}));
}

TEST_F(CilResourceLock, NestedLocksMapOnceAndTheLastUnlockUnmaps) {
  Built& tex = make(kPitchTexture);
  create(&tex);
  uint8_t* first = nullptr;
  uint8_t* second = nullptr;
  ASSERT_EQ(lock(&tex.r, 0, 0, nullptr, &first), 0);
  ASSERT_EQ(lock(&tex.r, 1, 0, nullptr, &second), 0);
  EXPECT_EQ(kernelCalls.lock, 1u);
  EXPECT_EQ(second, first + 8192);
  EXPECT_EQ(tex.alloc.lockCount, 2u);
  EXPECT_EQ(tex.r.lockCount, 2u);
  ASSERT_EQ(unlock(&tex.r, 1), 0);
  EXPECT_EQ(kernelCalls.unlock, 0u);
  EXPECT_NE(tex.alloc.mapped, nullptr);
  ASSERT_EQ(unlock(&tex.r, 0), 0);
  EXPECT_EQ(kernelCalls.unlock, 1u);
  expectNothingLocked(tex);
  // An unlock of what is not locked does nothing.
  EXPECT_EQ(unlock(&tex.r, 0), 0);
  EXPECT_EQ(kernelCalls.unlock, 1u);
  // A subresource with a companion is resolved first; with nothing the chip
  // wrote there is nothing to resolve, and the lock maps it.
  tex.subs[0].flags |= kCilSubCompanion;
  ASSERT_EQ(lock(&tex.r, 0, 0, nullptr, &first), 0);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(first, static_cast<uint8_t*>(tex.alloc.mapped));
  EXPECT_EQ(kernelCalls.lock, 2u);
  ASSERT_EQ(unlock(&tex.r, 0), 0);
  tex.subs[0].flags &= ~kCilSubCompanion;
  expectNothingLocked(tex);
  // On two GPUs only creation flag 0x800 forces a copy: with 0x1 the lock
  // still maps the texture.
  device.gpuCount = 2;
  tex.r.creation |= 0x1;
  ASSERT_EQ(lock(&tex.r, 0, 0, nullptr, &first), 0);
  EXPECT_EQ(first, static_cast<uint8_t*>(tex.alloc.mapped));
  EXPECT_EQ(kernelCalls.lock, 3u);
  ASSERT_EQ(unlock(&tex.r, 0), 0);
  tex.r.creation &= ~0x1u;
  device.gpuCount = 1;
  expectNothingLocked(tex);
}

TEST_F(CilResourceLock, NoOverwriteLocksOfAPersistentBufferReuseTheMapping) {
  // A kind-0x20 buffer in segment 2 with creation flag 0x4: both segment
  // sets are the aperture.
  Built& buffer = make({132, kCilDimBuffer, 4096, 1, 1, 1, 1, 0x20, 0x4, 0});
  create(&buffer, 4);
  ASSERT_EQ(buffer.alloc.flags & 0x3, 0x3u);
  uint8_t* p = nullptr;
  ASSERT_EQ(lock(&buffer.r, 0, kCilLockNoOverwrite, nullptr, &p), 0);
  EXPECT_EQ(kernelCalls.lock, 1u);
  // Promoted to a do-not-wait lock: the kernel lock carries DonotWait.
  EXPECT_EQ(kernelCalls.lastLockFlags & 0x4, 0x4u);
  EXPECT_EQ(buffer.alloc.flags & kCilAllocRecordPersistent, kCilAllocRecordPersistent);
  buffer.r.state |= 0x1;
  ASSERT_EQ(unlock(&buffer.r, 0), 0);
  EXPECT_EQ(kernelCalls.unlock, 0u);  // stays mapped
  EXPECT_EQ(buffer.r.state & 0x1, 0x1u) << "nothing unmapped or written back: no surface sync";
  uint8_t* again = nullptr;
  ASSERT_EQ(lock(&buffer.r, 0, kCilLockNoOverwrite, nullptr, &again), 0);
  EXPECT_EQ(again, p);
  EXPECT_EQ(kernelCalls.lock, 1u);
  ASSERT_EQ(unlock(&buffer.r, 0), 0);
  // A plain write lock unmaps the persistent mapping first and maps again.
  ASSERT_EQ(lock(&buffer.r, 0, 0, nullptr, &again), 0);
  EXPECT_EQ(kernelCalls.unlock, 1u);
  EXPECT_EQ(kernelCalls.lock, 2u);
  EXPECT_EQ(buffer.alloc.flags & kCilAllocRecordPersistent, 0u);
  ASSERT_EQ(unlock(&buffer.r, 0), 0);
  EXPECT_EQ(kernelCalls.unlock, 2u);
  EXPECT_EQ(buffer.r.state & 0x1, 0u) << "the unmap synchronised the surface";
  expectNothingLocked(buffer);
  // Without creation flag 0x4 no-overwrite is dropped: nothing stays mapped.
  Built& plain = make({132, kCilDimBuffer, 4096, 1, 1, 1, 1, 0x20, 0, 0});
  create(&plain, 4);
  ASSERT_EQ(lock(&plain.r, 0, kCilLockNoOverwrite, nullptr, &p), 0);
  ASSERT_EQ(unlock(&plain.r, 0), 0);
  expectNothingLocked(plain);
}

TEST_F(CilResourceLock, TiledTexturesGoThroughAStagingCopyWrittenBackOnUnlock) {
  Built& tex = make(kTiledTexture);
  create(&tex);
  ASSERT_TRUE(tex.r.layout & kCilLayoutTiled);
  Shape stagingShape = kPitchTexture;
  stagingShape.creation = 0;
  stagingShape.layout = kCilLayoutStaging1 | kCilLayoutPitchAligned;
  Built& staging = make(stagingShape);
  create(&staging);
  tex.r.linked = &staging.r;

  struct Row {
    uint32_t flags, bltFlags;
  };
  // Without creation flag 0x4 a discarding lock keeps nothing of the discard.
  const Row rows[] = {{0, 0}, {kCilLockDiscard, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.flags);
    cilResourceNeighbourCalls = CilResourceNeighbourCalls{};
    cilLinkDoubles = CilLinkDoubles{};
    uint8_t* p = nullptr;
    uint32_t rowPitch = 0;
    ASSERT_EQ(lock(&tex.r, 1, row.flags, nullptr, &p, &rowPitch), 0);
    EXPECT_EQ(tex.r.linked, &staging.r);  // the staging copy of kind 1 is reused
    ASSERT_EQ(cilLinkDoubles.blt3ds.size(), 1u);
    EXPECT_EQ(cilLinkDoubles.blt3ds[0].source, &tex.r);
    EXPECT_EQ(cilLinkDoubles.blt3ds[0].target, &staging.r);
    EXPECT_EQ(cilLinkDoubles.blt3ds[0].sourceSubresource, 1u);
    EXPECT_EQ(cilLinkDoubles.blt3ds[0].sourceBox.right, 32);
    EXPECT_EQ(cilLinkDoubles.blt3ds[0].sourceBox.bottom, 16);
    // The address lies in the staging copy's level 1, with its pitch.
    EXPECT_EQ(p, static_cast<uint8_t*>(staging.alloc.mapped) + 8192);
    EXPECT_EQ(rowPitch, 128u);
    EXPECT_EQ(tex.subs[1].lockRedirect, 1u);
    EXPECT_EQ(tex.alloc.lockCount, 0u);  // the tiled allocation itself is never mapped
    p[0] = 0x5A;

    staging.r.state |= 0x1;
    tex.r.state |= 0x1;
    ASSERT_EQ(unlock(&tex.r, 1), 0);
    ASSERT_EQ(cilLinkDoubles.blt3ds.size(), 2u);
    EXPECT_EQ(cilLinkDoubles.blt3ds[1].source, &staging.r);
    EXPECT_EQ(cilLinkDoubles.blt3ds[1].target, &tex.r);
    EXPECT_EQ(cilLinkDoubles.blt3ds[1].targetSubresource, 1u);
    EXPECT_EQ(cilLinkDoubles.blt3ds[1].flags, row.bltFlags);
    // The staging copy was unmapped, then both surfaces synchronised (with
    // no command buffer open, up to their reservations).
    EXPECT_EQ(staging.r.state & 0x1, 0u);
    EXPECT_EQ(tex.r.state & 0x1, 0u);
    expectNothingLocked(tex);
    expectNothingLocked(staging);
  }
  // A failed copy in leaves nothing locked and is returned unchanged.
  cilLinkDoubles.blt3dStatus = static_cast<HRESULT>(0x80004005u);
  uint8_t* p = nullptr;
  EXPECT_EQ(lock(&tex.r, 2, 0, nullptr, &p), static_cast<HRESULT>(0x80004005u));
  expectNothingLocked(tex);
  expectNothingLocked(staging);
  cilLinkDoubles.blt3dStatus = 0;
  tex.r.linked = nullptr;
}

TEST_F(CilResourceLock, ALockWithoutAStagingCopyMakesOneOnTheKernelAndKeepsIt) {
  Built& tex = make(kTiledTexture);
  create(&tex);
  uint8_t* p = nullptr;
  uint32_t rowPitch = 0;
  ASSERT_EQ(lock(&tex.r, 0, 0, nullptr, &p, &rowPitch), 0);
  CilResource* staging = tex.r.linked;
  ASSERT_NE(staging, nullptr);
  // A CPU-side copy of kind 1: placement 4, pitch-aligned, mapped.
  EXPECT_EQ(staging->layout & 0x3000000, 0x1000000u);
  EXPECT_TRUE(staging->layout & kCilLayoutPitchAligned);
  EXPECT_EQ(staging->placement, 4u);
  ASSERT_NE(staging->allocations[0].mapped, nullptr);
  EXPECT_EQ(p, static_cast<uint8_t*>(staging->allocations[0].mapped));
  EXPECT_EQ(rowPitch, 256u);
  ASSERT_EQ(unlock(&tex.r, 0), 0);
  // The next lock takes the same copy.
  ASSERT_EQ(lock(&tex.r, 1, 0, nullptr, &p), 0);
  EXPECT_EQ(tex.r.linked, staging);
  ASSERT_EQ(unlock(&tex.r, 1), 0);
  expectNothingLocked(tex);
  EXPECT_EQ(staging->allocations[0].lockCount, 0u);
  EXPECT_EQ(cilLinkDoubles.blt3ds.size(), 4u);
  tex.r.linked = nullptr;
  EXPECT_EQ(cilDestroyLinkedResource(&device, staging), 0);
}

TEST_F(CilResourceLock, CompressedSubresourcesOfCpuResourcesGoThroughAHeapShadow) {
  Built& tex = make(kPitchTexture);
  create(&tex);
  tex.subs[0].flags |= kCilSubCompressed;
  // The shadow the shadow creation would hang on the resource: no allocation.
  Built& shadow = make(kPitchTexture);
  ASSERT_EQ(cilComputeResourceLayout(&shadow.r, nullptr, nullptr), 0u);
  shadow.r.state |= kCilStateShadow;
  tex.r.linked = &shadow.r;

  uint8_t* p = nullptr;
  uint32_t rowPitch = 0;
  ASSERT_EQ(lock(&tex.r, 0, kCilLockNoOverwrite, nullptr, &p, &rowPitch), 0);
  EXPECT_EQ(tex.r.linked, &shadow.r);
  ASSERT_NE(shadow.subs[0].slices[0].cpuAddress, nullptr);
  EXPECT_EQ(p, shadow.subs[0].slices[0].cpuAddress);
  EXPECT_EQ(rowPitch, 256u);
  // A new shadow is stale: the subresource is copied in, then marked fresh.
  ASSERT_EQ(cilLinkDoubles.blt3ds.size(), 1u);
  EXPECT_EQ(cilLinkDoubles.blt3ds[0].target, &shadow.r);
  EXPECT_EQ(tex.r.state & kCilStateCreated, 0u);
  EXPECT_EQ(tex.alloc.lockCount, 0u);
  EXPECT_EQ(kernelCalls.lock, 0u);
  // The heap copy is eight times the shadow's allocation size.
  for (uint32_t i = 0; i < 8 * shadow.alloc.size; i += 4096) p[i] = 1;

  tex.r.state |= 0x1;
  ASSERT_EQ(unlock(&tex.r, 0), 0);
  ASSERT_EQ(cilLinkDoubles.blt3ds.size(), 2u);
  EXPECT_EQ(cilLinkDoubles.blt3ds[1].source, &shadow.r);
  EXPECT_EQ(cilLinkDoubles.blt3ds[1].target, &tex.r);
  EXPECT_EQ(tex.r.state & 0x1, 0u);  // synchronised
  expectNothingLocked(tex);

  // On a device with more than one GPU creation flag 0x800 forces the copy
  // with the discard kept: nothing is copied in, the write-back is marked.
  tex.subs[0].flags &= ~kCilSubCompressed;
  // The shadow's layout bit differs from the texture's: the write-back goes
  // to the 3D engine.
  shadow.subs[0].flags |= kCilSubCompressed;
  tex.r.creation |= 0x800;
  device.gpuCount = 2;
  cilResourceNeighbourCalls = CilResourceNeighbourCalls{};
  cilLinkDoubles = CilLinkDoubles{};
  ASSERT_EQ(lock(&tex.r, 0, kCilLockDiscard, nullptr, &p), 0);
  EXPECT_EQ(p, shadow.subs[0].slices[0].cpuAddress);
  EXPECT_TRUE(cilLinkDoubles.blt3ds.empty());
  EXPECT_EQ(tex.alloc.flags & kCilAllocRecordWriteBack, kCilAllocRecordWriteBack);
  ASSERT_EQ(unlock(&tex.r, 0), 0);
  ASSERT_EQ(cilLinkDoubles.blt3ds.size(), 1u);
  EXPECT_EQ(cilLinkDoubles.blt3ds[0].flags, kCilBltWriteBack);
  EXPECT_EQ(tex.alloc.flags & kCilAllocRecordWriteBack, 0u);
  shadow.subs[0].flags &= ~kCilSubCompressed;
  expectNothingLocked(tex);
  device.gpuCount = 1;
  tex.r.creation &= ~0x800u;
  osFreeMem(shadow.subs[0].slices[0].cpuAddress);

  // A shadow of no size: the heap message, out of memory, nothing locked.
  Built& empty = make(kPitchTexture);
  ASSERT_EQ(cilComputeResourceLayout(&empty.r, nullptr, nullptr), 0u);
  empty.alloc.size = 0;
  empty.r.state |= kCilStateShadow;
  tex.r.linked = &empty.r;
  tex.subs[0].flags |= kCilSubCompressed;
  osDebugOutputEnabled = 1;
  ztplat::win32TakeDebugOutput();
  EXPECT_EQ(lock(&tex.r, 0, 0, nullptr, &p), static_cast<HRESULT>(0x8007000Eu));
  EXPECT_EQ(ztplat::win32TakeDebugOutput(), "CIL_OS: Invalid SizeInBytes passed to osAllocUserMem\r\n");
  osDebugOutputEnabled = 0;
  expectNothingLocked(tex);
}

// A tiled texture on an allocation of the device-buffer kind (81) goes
// through a staging copy filled by the CPU copy, which locks the texture
// itself. Made without the CPU-visible flag (0x40) the kernel refuses that
// lock (0xC000000D): the copy's lock does not go through a copy again (which
// never ended) but fails with that status, leaving nothing locked. With the
// flag the copy maps the texture and the lock gets the staging copy.
TEST_F(CilResourceLock, TheCopysOwnLockOfAnAllocationTheKernelWillNotMapFails) {
  struct Row {
    const char* name;
    uint32_t allocFlags;
    HRESULT status;
  } rows[] = {
      {"not CPU-visible", 0x13, static_cast<HRESULT>(0xC000000Du)},
      {"CPU-visible", 0x53, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Built& tex = make(kTiledTexture);
    ASSERT_EQ(cilComputeResourceLayout(&tex.r, &device, nullptr), 0u);
    ASSERT_TRUE(tex.r.layout & kCilLayoutTiled);
    CilAllocDesc desc = {tex.alloc.size, row.allocFlags, 2, 81, nullptr, &tex.alloc, 1, 0};
    ASSERT_EQ(cilAllocGpuMemory(&desc, &device), 0);
    const uint32_t locksBefore = kernelCalls.lock;
    uint8_t* p = nullptr;
    readSettingsFromKey(&device, {{"ZTGDW_UseCPUBlt", 1}});  // the copy runs on the CPU, through locks
    EXPECT_EQ(lock(&tex.r, 0, 0, nullptr, &p), row.status);
    readSettingsFromKey(&device, {{"ZTGDW_UseCPUBlt", 0}});
    CilResource* staging = tex.r.linked;
    ASSERT_NE(staging, nullptr);
    if (row.status == 0) {
      EXPECT_EQ(p, static_cast<uint8_t*>(staging->allocations[0].mapped));
      EXPECT_EQ(kernelCalls.lock - locksBefore, 3u) << "both sides for the copy, then the staging copy";
      EXPECT_EQ(tex.subs[0].lockRedirect, 1u);
      ASSERT_EQ(unlock(&tex.r, 0), 0);
    } else {
      EXPECT_EQ(p, nullptr);
      EXPECT_EQ(kernelCalls.lock - locksBefore, 1u) << "the copy's refused lock of the texture, once";
    }
    expectNothingLocked(tex);
    EXPECT_EQ(staging->allocations[0].lockCount, 0u);
    tex.r.linked = nullptr;
    EXPECT_EQ(cilDestroyLinkedResource(&device, staging), 0);
  }
}

// The same texture locked through a staging copy the chip filled, then
// written back by the CPU copy: the write-back's lock of the texture is
// refused once and returned, without a copy of the texture into the staging
// copy over what the caller wrote there.
TEST_F(CilResourceLock, AWriteBackTheKernelWillNotMapFailsWithTheKernelsStatus) {
  Built& tex = make(kTiledTexture);
  ASSERT_EQ(cilComputeResourceLayout(&tex.r, &device, nullptr), 0u);
  CilAllocDesc desc = {tex.alloc.size, 0x13, 2, 81, nullptr, &tex.alloc, 1, 0};
  ASSERT_EQ(cilAllocGpuMemory(&desc, &device), 0);
  uint8_t* p = nullptr;
  ASSERT_EQ(lock(&tex.r, 0, 0, nullptr, &p), 0);
  CilResource* staging = tex.r.linked;
  ASSERT_NE(staging, nullptr);
  ASSERT_EQ(cilLinkDoubles.blt3ds.size(), 1u) << "the chip's copy in";
  p[0] = 0x5A;
  const uint32_t locksBefore = kernelCalls.lock;
  readSettingsFromKey(&device, {{"ZTGDW_UseCPUBlt", 1}});
  EXPECT_EQ(unlock(&tex.r, 0), static_cast<HRESULT>(0xC000000Du));
  readSettingsFromKey(&device, {{"ZTGDW_UseCPUBlt", 0}});
  EXPECT_EQ(kernelCalls.lock - locksBefore, 2u) << "the staging copy for the copy, then the texture, refused";
  EXPECT_EQ(tex.alloc.lockCount, 0u);
  void* stagingBytes = nullptr;
  CilLockRequest again = {staging, 0, kCilLockSelf, nullptr, &stagingBytes, nullptr, nullptr};
  ASSERT_EQ(cilLockSubresource(&device, &again), 0);
  EXPECT_EQ(static_cast<uint8_t*>(stagingBytes)[0], 0x5A) << "what the caller wrote is still there";
  CilUnlockRequest done = {staging, 0, kCilUnlockSelf};
  ASSERT_EQ(cilUnlockSubresource(&device, &done), 0);
  tex.r.linked = nullptr;
  EXPECT_EQ(cilDestroyLinkedResource(&device, staging), 0);
  cilLinkDoubles = CilLinkDoubles{};
}

// Resources made by resource creation: a pitch-aligned texture is mapped
// directly level by level, a tiled one through its staging copy; both are
// destroyed with what the locks made.
TEST_F(ResourceOnTheKernel, TexturesCreatedOnTheKernelAreLockedLevelByLevel) {
  struct Row {
    const char* name;
    uint16_t requestFlags;
    bool staged;
  };
  const Row rows[] = {{"pitchAligned", kCilRequestPitchAligned, false}, {"tiled", 0, true}};
  // The copies counted below are this case's alone (the record is the
  // process's; the fixture is shared with programs without the doubles).
  cilLinkDoubles = {};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Block b = block({kTex2D, 30, 64, 32, 1, 4, 1, 0x8, 0, 2});
    ASSERT_EQ(create(b, row.requestFlags), 0);
    CilResource* r = b.r();
    ASSERT_EQ((r->layout & kCilLayoutTiled) != 0, row.staged);
    for (uint32_t pass = 0; pass < 2; ++pass) {  // write, then read back
      for (uint32_t level = 0; level < 4; ++level) {
        SCOPED_TRACE(testing::Message() << "pass " << pass << " level " << level);
        void* out = nullptr;
        uint32_t rowPitch = 0;
        CilLockRequest lock = {r, level, pass ? kCilLockReadOnly : 0u, nullptr, &out, &rowPitch, nullptr};
        ASSERT_EQ(cilLockSubresource(&device, &lock), 0);
        auto* p = static_cast<uint8_t*>(out);
        const uint32_t w = (64u >> level) * 4, h = 32u >> level;
        for (uint32_t y = 0; y < h; ++y) {
          for (uint32_t x = 0; x < w; ++x) {
            const auto v = static_cast<uint8_t>(level * 50 + y * 3 + x);
            if (pass == 0) {
              p[y * rowPitch + x] = v;
            } else {
              ASSERT_EQ(p[y * rowPitch + x], v) << x << "," << y;
            }
          }
        }
        CilUnlockRequest unlock = {r, level, 0};
        ASSERT_EQ(cilUnlockSubresource(&device, &unlock), 0);
        EXPECT_EQ(r->lockCount, 0u);
        EXPECT_EQ(r->subresources[level].lockRedirect, 0u);
        EXPECT_EQ(r->allocations[0].lockCount, 0u);
        EXPECT_EQ(r->allocations[0].mapped, nullptr);
      }
    }
    // The tiled texture went through one staging copy, copied in and back per lock.
    EXPECT_EQ(r->linked != nullptr, row.staged);
    EXPECT_EQ(cilLinkDoubles.blt3ds.size(), row.staged ? 16u : 0u);
    cilResourceNeighbourCalls = {};
    cilLinkDoubles = {};
    EXPECT_EQ(cilDestroyResource(&device, r), 0);
  }
  cilRetireResources(&device, 1);
  EXPECT_EQ(liveHandles(), baseHandles);
}

}  // namespace
}  // namespace zticd
