// A CPU lock of a tiled allocation with AcquireAperture: the graphics
// kernel takes one of the driver's sixteen unswizzling ranges for it, the
// CPU sees the rows linear, the last unlock writes back only what the CPU
// changed and gives the range up.
#include <cstring>
#include <vector>

#include "adapter_control.h"
#include "gpu_fixture.h"

namespace {

using namespace ztplat;

constexpr uint32_t kAcquireAperture = 0x40;
constexpr uint32_t kApertureLockRequest = 0xFEEDCAFE;

class LockSwizzled : public GpuAdapterTest {
 protected:
  void SetUp() override {
    GpuAdapterTest::SetUp();
    hw_ = adapterDefault();
    dev_ = device();
  }
  // A 64 x 64 surface of 32-bit elements (one 16 KB tile), CPU-visible, in
  // the local segment; swizzled (allocation flag 0x80) or linear.
  D3DKMT_HANDLE surface(bool swizzled) {
    AllocationPrivateData p{};
    p.alignment = 0x4000;
    p.size = 0x4000;
    p.preferredSegment = 0x21;
    p.readSegmentSet = p.writeSegmentSet = 0x3;
    p.flags = 0x1 | (swizzled ? 0x80u : 0u);
    p.format = 87;
    p.width = p.height = 64;
    p.pitch = 256;
    p.bitsPerElement = 32;
    DxgkAllocationRequest request;
    request.privateData = &p;
    request.privateDataSize = sizeof(p);
    const ResourcePrivateData rd = {kResourcePrivateMarker, 0};
    D3DKMT_HANDLE r = 0;
    EXPECT_EQ(dxgkCreateAllocations(dev_, &rd, sizeof(rd), false, false, &request, 1, &r, nullptr), STATUS_SUCCESS);
    return request.handle;
  }
  // The chip's view of the allocation's bytes.
  uint64_t gpuAddress(D3DKMT_HANDLE h) {
    DxgkPlacement p;
    EXPECT_TRUE(dxgkAllocationPlacement(h, &p));
    const std::vector<DXGK_SEGMENTDESCRIPTOR> segments = dxgkSegments(dxgk_);
    EXPECT_GE(p.segmentId, 1u);
    return static_cast<uint64_t>(segments[p.segmentId - 1].BaseAddress.QuadPart) + p.offset;
  }
  uint32_t gpuWord(D3DKMT_HANDLE h, uint32_t offset) {
    uint32_t w = 0;
    EXPECT_TRUE(adapterGpuRead(hw_, gpuAddress(h) + offset, &w, 4));
    return w;
  }
  void setGpuWord(D3DKMT_HANDLE h, uint32_t offset, uint32_t w) {
    ASSERT_TRUE(adapterGpuWrite(hw_, gpuAddress(h) + offset, &w, 4));
  }
  // The range control words that are on.
  std::vector<uint32_t> controlsOn() {
    std::vector<uint32_t> on;
    for (uint32_t i = 0; i < 16; ++i)
      if (uint32_t c = adapterRegPeek(hw_, kAdapterMmio, 0x48C80 + 4 * i, 4)) on.push_back(c);
    return on;
  }
  ZtAdapter* hw_ = nullptr;
  D3DKMT_HANDLE dev_ = 0;
};

// Element (x 5, y 3) is stored at byte 116 of the tile and seen at byte
// 3 x 256 + 5 x 4 of the linear view; (x 4, y 0) at 64 and 16; (x 0, y 1)
// at 16 and 256.
TEST_F(LockSwizzled, TheCpuSeesTheRowsLinearAndWritesGoBackTiled) {
  const D3DKMT_HANDLE h = surface(true);
  setGpuWord(h, 116, 0xA1B2C3D4);
  setGpuWord(h, 64, 0x11111111);
  void* p = nullptr;
  ASSERT_EQ(dxgkLock(dev_, h, &p, kAcquireAperture, kApertureLockRequest), STATUS_SUCCESS);
  auto* view = static_cast<uint8_t*>(p);
  uint32_t w = 0;
  std::memcpy(&w, view + 3 * 256 + 20, 4);
  EXPECT_EQ(w, 0xA1B2C3D4u);
  std::memcpy(&w, view + 16, 4);
  EXPECT_EQ(w, 0x11111111u);
  // One range on: one tile across, tiled, 32-bit elements.
  EXPECT_EQ(controlsOn(), (std::vector<uint32_t>{0x01800007}));
  // The CPU writes (x 0, y 1); the chip meanwhile writes (x 4, y 0).
  const uint32_t cpu = 0x0BADF00D;
  std::memcpy(view + 256, &cpu, 4);
  setGpuWord(h, 64, 0x22222222);
  ASSERT_EQ(dxgkUnlock(dev_, &h, 1), STATUS_SUCCESS);
  EXPECT_EQ(gpuWord(h, 16), 0x0BADF00Du);
  EXPECT_EQ(gpuWord(h, 64), 0x22222222u) << "an unlock writes back only what the CPU changed";
  EXPECT_EQ(gpuWord(h, 116), 0xA1B2C3D4u);
  EXPECT_TRUE(controlsOn().empty());

  // Without AcquireAperture, or of a linear allocation, the lock shows the
  // bytes as stored and takes no range.
  const D3DKMT_HANDLE linear = surface(false);
  setGpuWord(linear, 116, 0x5A5A5A5A);
  struct Case {
    D3DKMT_HANDLE h;
    uint32_t flags;
  };
  for (const Case& c : {Case{h, 0}, Case{linear, kAcquireAperture}}) {
    ASSERT_EQ(dxgkLock(dev_, c.h, &p, c.flags, kApertureLockRequest), STATUS_SUCCESS);
    std::memcpy(&w, static_cast<uint8_t*>(p) + 116, 4);
    EXPECT_EQ(w, c.h == h ? 0xA1B2C3D4u : 0x5A5A5A5Au);
    EXPECT_TRUE(controlsOn().empty());
    ASSERT_EQ(dxgkUnlock(dev_, &c.h, 1), STATUS_SUCCESS);
  }
}

// Sixteen ranges: a seventeenth tiled allocation locked at the same time
// is refused with STATUS_INVALID_PARAMETER (the caller copies instead);
// once one is unlocked its range serves the next.
TEST_F(LockSwizzled, SixteenRangesServeSixteenLocksAtATime) {
  std::vector<D3DKMT_HANDLE> hs;
  for (int i = 0; i < 17; ++i) hs.push_back(surface(true));
  void* p = nullptr;
  for (int i = 0; i < 16; ++i) ASSERT_EQ(dxgkLock(dev_, hs[i], &p, kAcquireAperture, 0), STATUS_SUCCESS) << i;
  EXPECT_EQ(controlsOn().size(), 16u);
  EXPECT_EQ(dxgkLock(dev_, hs[16], &p, kAcquireAperture, 0), static_cast<NTSTATUS>(0xC000000D));
  EXPECT_EQ(p, nullptr);
  ASSERT_EQ(dxgkUnlock(dev_, &hs[3], 1), STATUS_SUCCESS);
  EXPECT_EQ(dxgkLock(dev_, hs[16], &p, kAcquireAperture, 0), STATUS_SUCCESS);
  for (int i = 0; i < 17; ++i)
    if (i != 3) ASSERT_EQ(dxgkUnlock(dev_, &hs[i], 1), STATUS_SUCCESS) << i;
  EXPECT_TRUE(controlsOn().empty());
}

}  // namespace
