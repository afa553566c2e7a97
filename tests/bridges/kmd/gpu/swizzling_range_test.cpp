// Unswizzling ranges: the register words for linear, tiled and rotated
// surfaces, the refusals, and the linked-set rule for register writes.
#include "adapter_control.h"
#include "gpu_fixture.h"

namespace {

using namespace ztplat;

// Put into range registers beforehand so that a register the driver left alone can be told from
// one it cleared to zero.
constexpr uint32_t kSentinel = 0xDEADBEEF;

class SwizzlingRanges : public GpuAdapterTest {
 protected:
  void SetUp() override {
    GpuAdapterTest::SetUp();
    dev_ = device();
  }
  // The size is fixed at 0x1000 bytes whatever the geometry, so the end address stays the same for
  // each surface and the register words differ only through the arguments.
  KmdAllocation* make(uint32_t format, uint32_t bits, uint32_t width, uint32_t height, uint32_t pitch, uint32_t flags,
                      uint32_t rotation = 0) {
    AllocationPrivateData p{};
    p.alignment = 0x1000;
    p.size = 0x1000;
    p.preferredSegment = 0x21;
    p.readSegmentSet = p.writeSegmentSet = 0x1;
    p.flags = flags;
    p.format = format;
    p.width = width;
    p.height = height;
    p.pitch = pitch;
    p.bitsPerElement = bits;
    p.descriptor[kDescriptorRotation] = rotation;
    DxgkAllocationRequest r;
    r.privateData = &p;
    r.privateDataSize = sizeof(p);
    // EXPECT_EQ and not ASSERT_EQ, because the latter returns without a value and would not
    // compile in a function that returns a pointer.
    EXPECT_EQ(dxgkCreateAllocations(dev_, &kResourceData, sizeof(kResourceData), false, false, &r, 1, nullptr, nullptr),
              STATUS_SUCCESS);
    return static_cast<KmdAllocation*>(dxgkDriverHandle(r.handle));
  }
  // Returns the status unchecked so that callers can expect a refusal as well as a success. The
  // request value travels in PrivateDriverData, which matters only to the linked-set test.
  NTSTATUS acquire(KmdAllocation* a, uint32_t range, uint32_t segment = 1, UINT request = 0) {
    DXGKARG_ACQUIRESWIZZLINGRANGE args{};
    args.hAllocation = a;
    args.PrivateDriverData = request;
    args.RangeId = range;
    args.SegmentId = segment;
    args.RangeSize = a->size;
    // The start and end words expected below depend on this address; changing it means recomputing
    // them.
    args.CPUTranslatedAddress.QuadPart = 0xC0010000LL;
    return dxgkDriverTable()->DxgkDdiAcquireSwizzlingRange(adapter(), &args);
  }
  void release(KmdAllocation* a, uint32_t range) {
    DXGKARG_RELEASESWIZZLINGRANGE args{a, 0, range};
    ASSERT_EQ(dxgkDriverTable()->DxgkDdiReleaseSwizzlingRange(adapter(), &args), STATUS_SUCCESS);
  }
  uint32_t reg(uint32_t offset) { return adapterRegPeek(dxgkAdapterHardware(dxgk_), kAdapterMmio, offset, 4); }
  // Each range has a start and end pair at a stride of 8 and a control word at a stride of 4.
  // Sixteen pairs fill 0x80 bytes, so the control words begin at 0x48C80. Range 3 uses 0x48C18,
  // 0x48C1C and 0x48C8C.
  void poke(uint32_t range) {
    ZtAdapter* hw = dxgkAdapterHardware(dxgk_);
    adapterRegPoke(hw, kAdapterMmio, 0x48C00 + 8 * range, 4, kSentinel);
    adapterRegPoke(hw, kAdapterMmio, 0x48C04 + 8 * range, 4, kSentinel);
    adapterRegPoke(hw, kAdapterMmio, 0x48C80 + 4 * range, 4, kSentinel);
  }

  D3DKMT_HANDLE dev_ = 0;
};

struct RangeCase {
  const char* name;
  uint32_t format, bits, width, height, pitch, flags, rotation;
  uint32_t start, end, control;
};

// In these rows the upper part of the start and end words is the offset times 8: 0x10000 gives
// 0x80000 and 0x11000 gives 0x88000. The low part of the end word is the elements in a row divided
// by 8, so 24 elements give 0x88003. Rotation 2 changes only the control word, by 0x10.
TEST_F(SwizzlingRanges, RegisterWords) {
  // Offset 0x10000 into the aperture, 0x1000 bytes: E = 0x11000.
  const RangeCase cases[] = {
      {"linear 32-bit, 8 elements a row", 81, 32, 8, 16, 32, 0x1, 0, 0x80008, 0x88001, 0x17FFE07},
      {"linear 32-bit, 24 elements a row", 81, 32, 24, 64, 96, 0x1, 0, 0x80008, 0x88003, 0x12AAA07},
      {"tiled 32-bit 256 wide", 81, 32, 256, 64, 1024, 0x81, 0, 0x80008, 0x88020, 0x4800007},
      {"tiled 32-bit rotated 90", 81, 32, 256, 64, 1024, 0x81, 2, 0x80008, 0x88020, 0x4800017},
      {"linear 8-bit", 126, 8, 64, 128, 64, 0x1, 0, 0x80010, 0x88008, 0x1000009},
      {"64-bit format 10", 10, 64, 32, 32, 256, 0x1, 0, 0x80004, 0x88004, 0x1000006},
      {"64-bit format 112", 112, 64, 32, 32, 256, 0x1, 0, 0x80004, 0x88004, 0x1000004},
      {"1-bit format 66", 66, 1, 512, 256, 64, 0x1, 0, 0x80020, 0x88040, 0x100000C},
  };
  uint32_t range = 0;
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    KmdAllocation* a = make(c.format, c.bits, c.width, c.height, c.pitch, c.flags, c.rotation);
    ASSERT_EQ(acquire(a, range), STATUS_SUCCESS);
    EXPECT_EQ(reg(0x48C00 + 8 * range), c.start);
    EXPECT_EQ(reg(0x48C04 + 8 * range), c.end);
    EXPECT_EQ(reg(0x48C80 + 4 * range), c.control);
    EXPECT_EQ(a->swizzlingRanges[range], 1u);
    EXPECT_EQ(a->rangeAddress, 0xC0010000u);
    release(a, range);
    EXPECT_EQ(reg(0x48C00 + 8 * range), 0u);
    EXPECT_EQ(reg(0x48C04 + 8 * range), 0u);
    EXPECT_EQ(reg(0x48C80 + 4 * range), 0u);
    EXPECT_EQ(a->swizzlingRanges[range], 0u);
    // Five and 16 share no factor, so the eight cases land on eight different ranges: 0, 5, 10,
    // 15, 4, 9, 14 and 3.
    range = (range + 5) % 16;
  }
}

TEST_F(SwizzlingRanges, RefusalsLeaveTheRegistersAlone) {
  KmdAllocation* a = make(81, 32, 8, 16, 32, 0x1);
  KmdAllocation* b = make(81, 32, 8, 16, 32, 0x1);
  ASSERT_EQ(acquire(a, 3), STATUS_SUCCESS);
  // Poked after the acquire, since that call has just written the real words; from here on a
  // change to the sentinel means a refused call touched the range.
  poke(3);
  EXPECT_EQ(acquire(b, 3), static_cast<NTSTATUS>(0xC01E0107));  // in use
  EXPECT_EQ(reg(0x48C80 + 12), kSentinel);
  // Releasing a range the allocation does not hold does nothing.
  release(b, 3);
  EXPECT_EQ(reg(0x48C80 + 12), kSentinel);
  EXPECT_EQ(adapter()->gpu.rangeInUse[3], 1u);
  poke(4);
  EXPECT_EQ(acquire(b, 4, 2), static_cast<NTSTATUS>(0xC01E0108));  // not the local segment
  KmdAllocation* c = make(60, 24, 8, 16, 24, 0x1);
  EXPECT_EQ(acquire(c, 4), static_cast<NTSTATUS>(0xC01E0108));  // 24-bit elements
  EXPECT_EQ(acquire(b, 16), STATUS_INVALID_PARAMETER);
  // Offset 16 is the control word of range 4, poked above, which has to survive all three
  // refusals. The valid ranges are 0 to 15.
  EXPECT_EQ(reg(0x48C80 + 16), kSentinel);
  EXPECT_EQ(adapter()->gpu.rangeInUse[4], 0u);
}

TEST_F(SwizzlingRanges, LinkedSetWritesOnlyOnTheLockRequest) {
  adapter()->linked = 1;
  adapter()->linkedCount = 2;
  KmdAllocation* a = make(81, 32, 8, 16, 32, 0x1);
  poke(2);
  ASSERT_EQ(acquire(a, 2), STATUS_SUCCESS);
  EXPECT_EQ(reg(0x48C80 + 8), kSentinel);
  EXPECT_EQ(adapter()->gpu.rangeInUse[2], 1u);
  release(a, 2);  // the release writes all the same
  EXPECT_EQ(reg(0x48C80 + 8), 0u);
  // The same geometry and address as the first row of the case table, so the same control word is
  // expected once the write does happen.
  ASSERT_EQ(acquire(a, 2, 1, 0xfeedcafe), STATUS_SUCCESS);
  EXPECT_EQ(reg(0x48C80 + 8), 0x17FFE07u);
  release(a, 2);
  adapter()->linked = 0;
  adapter()->linkedCount = 0;
}

}  // namespace
