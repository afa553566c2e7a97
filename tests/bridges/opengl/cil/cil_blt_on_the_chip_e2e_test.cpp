// Blits between resources created on the built kernel driver and run by the
// chip: a known pattern copied by the 2D engine and by the linear copy reads
// back byte for byte, and nothing outside the target box changes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cil/cil_blt.h"
#include "cil/cil_resource_lock.h"
#include "cil/profile_lookup.h"
#include "cil_resource_fixture.h"
#include "kernel_submission_probe.h"

namespace zticd {
namespace {

// surface makes a patterned texture through the lock path, readBack fetches its bytes at the
// address the chip uses, and runToCompletion submits the queued work between the two.
class CilBltOnTheChip : public ResourceOnTheKernel {
 protected:
  void SetUp() override {
    ResourceOnTheKernel::SetUp();
    probePointChipAtGart();
    // The device points into this vector, so it must not be resized after SetUp. The test writes
    // ruleId through that pointer to choose the copy path.
    profileBlock.assign(8, 0);
    device.profile = reinterpret_cast<ProfileRecord*>(profileBlock.data());
    device.settings.ZTGDW_EnableBltFromSysSrc = 1;
  }
  // A pitch-aligned 64 x 32 texture of 32-bit pixels filled with a pattern.
  CilResource* surface(Block& b, uint32_t seed) {
    b = block({kTex2D, 30, 64, 32, 1, 1, 1, 0x8, 0, 2});
    EXPECT_EQ(create(b, kCilRequestPitchAligned), 0);
    CilResource* r = b.r();
    void* out = nullptr;
    uint32_t pitch = 0;
    CilLockRequest lock = {r, 0, 0, nullptr, &out, &pitch, nullptr};
    EXPECT_EQ(cilLockSubresource(&device, &lock), 0);
    auto* p = static_cast<uint8_t*>(out);
    // The fill covers the whole pitch, padding included. i * 7 alone repeats every 256 bytes; i >>
    // 8 shifts each stretch by one, so with seed 1 byte 0 is 1 and byte 256 is 2.
    for (uint32_t i = 0; i < pitch * 32; ++i) p[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 8));
    CilUnlockRequest unlock = {r, 0, 0};
    EXPECT_EQ(cilUnlockSubresource(&device, &unlock), 0);
    return r;
  }
  std::vector<uint8_t> readBack(CilResource* r) {
    const CilSubresource& s = r->subresources[0];
    std::vector<uint8_t> bytes(s.rowPitch * s.height);
    const SvcAllocation* a = r->allocations[0].allocation;
    // The slice's offset counts from the allocation's baseOffset, so both are added to the address
    // of the kernel allocation.
    const uint64_t address = probeAllocationAddress(a->kernelHandle) + a->baseOffset + s.slices[0].byteOffset;
    EXPECT_TRUE(probeChipRead(address, bytes.data(), static_cast<uint32_t>(bytes.size())));
    return bytes;
  }
  void runToCompletion() {
    ASSERT_EQ(cmSubmitBuffer(&context), 0);
    probeRunChip();
    std::string text;
    EXPECT_EQ(probeChipStatus(&text), 0u) << text;
  }
  std::vector<uint64_t> profileBlock;
};

TEST_F(CilBltOnTheChip, PatternsCopiedByEachGpuPathReadBackExactly) {
  struct Row {
    const char* name;
    uint32_t profileId;
    CilBltBox source, target;
  };
  const Row rows[] = {
      {"2D engine, a sub-rectangle", 57, {3, 2, 40, 20, 0, 1}, {10, 5, 47, 23, 0, 1}},
      {"2D engine, profiled form", 72, {0, 0, 64, 32, 0, 1}, {0, 0, 64, 32, 0, 1}},
      {"linear copy, one request per row", 0, {3, 2, 40, 20, 0, 1}, {10, 5, 47, 23, 0, 1}},
      {"linear copy, the whole surface at once", 0, {0, 0, 64, 32, 0, 1}, {0, 0, 64, 32, 0, 1}},
      {"2D engine, clipped at the target's right edge", 57, {0, 0, 30, 8, 0, 1}, {40, 0, 70, 8, 0, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    device.profile->ruleId = row.profileId;
    Block sb, tb;
    CilResource* s = surface(sb, 1);
    CilResource* t = surface(tb, 99);
    const std::vector<uint8_t> source = readBack(s);
    // The expectation starts as the target's old content, padding included. Only the box is
    // overwritten below, so any stray write shows up as a difference.
    std::vector<uint8_t> want = readBack(t);
    CilBltDesc d = {};
    d.source = s;
    d.target = t;
    d.sourceBox = row.source;
    d.targetBox = row.target;
    ASSERT_EQ(cilBlt(&device, &d), 0);
    runToCompletion();
    // What the clip leaves of the boxes.
    int32_t sl = row.source.left, sr = row.source.right, tl = row.target.left, tr = row.target.right;
    // In the last row the target's 40 to 70 is cut at 64, leaving 24 pixels, or 96 bytes, per
    // line. Only the horizontal axis is clipped because each box in the table fits the height of
    // 32.
    cilClipBltAxis(&sl, &sr, &tl, &tr, 64, 64);
    const uint32_t pitch = s->subresources[0].rowPitch;
    for (int32_t y = 0; y < row.source.bottom - row.source.top; ++y)
      std::memcpy(&want[(row.target.top + y) * pitch + tl * 4], &source[(row.source.top + y) * pitch + sl * 4],
                  static_cast<size_t>(tr - tl) * 4);
    EXPECT_EQ(readBack(t), want);
    EXPECT_EQ(readBack(s), source);
    EXPECT_EQ(cilDestroyResource(&device, s), 0);
    EXPECT_EQ(cilDestroyResource(&device, t), 0);
  }
}

}  // namespace
}  // namespace zticd
