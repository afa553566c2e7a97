// Render and Patch on a started adapter: the encodings of the patch driver
// ids, the command-buffer header and format checks, the private data Render
// leaves, and hostile command buffers refused with nothing changed.
#include <dxgk/dxgk_submit.h>

#include "gpu/render_patch.h"
#include "gpu_fixture.h"

namespace {

constexpr uint32_t kCheck = 0x10032009;
constexpr NTSTATUS kMismatch = static_cast<NTSTATUS>(0xC01E0009);
constexpr NTSTATUS kIllegal = static_cast<NTSTATUS>(0xC000001D);
constexpr NTSTATUS kShortDma = static_cast<NTSTATUS>(0xC01E0001);
constexpr NTSTATUS kInvalid = static_cast<NTSTATUS>(0xC000000D);

class RenderPatch : public GpuAdapterTest {
 protected:
  void SetUp() override {
    GpuAdapterTest::SetUp();
    device_.adapter = adapter();
    context_.device = &device_;
    context_.nodeOrdinal = 0;
    context_.engineAffinity = 1;
    context_.ownBuffer.ownerAffinity = 1;
    for (uint32_t i = 0; i < 3; ++i) {
      allocations_[i] = KmdAllocation{};
      allocations_[i].size = 0x1000;
      list_[i].hDeviceSpecificAllocation = &allocations_[i];
      list_[i].Flags = 1u << 1;  // segment 1
      list_[i].PhysicalAddress.QuadPart = 0x100000 * (i + 1);
    }
    command_.assign(64, 0);
    command_[2] = kCheck;
    dma_.assign(64, 0xEEEEEEEE);
  }
  NTSTATUS render(uint32_t bytes, std::vector<D3DDDI_PATCHLOCATIONLIST> patches, uint32_t listSize = 3) {
    patches_ = std::move(patches);
    out_.assign(patches_.size() + 1, D3DDDI_PATCHLOCATIONLIST{});
    args_ = DXGKARG_RENDER{};
    args_.pCommand = command_.data();
    args_.CommandLength = bytes;
    args_.pDmaBuffer = dma_.data();
    args_.DmaSize = static_cast<UINT>(dma_.size() * 4);
    args_.pDmaBufferPrivateData = privateData_;
    args_.DmaBufferPrivateDataSize = sizeof(privateData_);
    args_.pAllocationList = list_;
    args_.AllocationListSize = listSize;
    args_.pPatchLocationListIn = patches_.data();
    args_.PatchLocationListInSize = static_cast<UINT>(patches_.size());
    args_.pPatchLocationListOut = out_.data();
    args_.PatchLocationListOutSize = static_cast<UINT>(out_.size());
    return ZtgRender(&context_, &args_);
  }
  const DmaBufferPrivateData& record() const { return *reinterpret_cast<const DmaBufferPrivateData*>(privateData_); }

  KmdDevice device_{};
  KmdContext context_{};
  KmdAllocation allocations_[3];
  DXGK_ALLOCATIONLIST list_[3]{};
  std::vector<uint32_t> command_;
  std::vector<uint32_t> dma_;
  std::vector<D3DDDI_PATCHLOCATIONLIST> patches_, out_;
  alignas(8) uint8_t privateData_[256]{};
  DXGKARG_RENDER args_{};
};

D3DDDI_PATCHLOCATIONLIST entry(uint32_t index, uint32_t driverId, uint32_t allocationOffset, uint32_t patchOffset) {
  return D3DDDI_PATCHLOCATIONLIST{index, 0, driverId, allocationOffset, patchOffset, 0};
}

TEST_F(RenderPatch, DriverIdsWriteTheirEncodings) {
  adapter()->videoMemorySize = 0x10000000;
  adapter()->invisibleSize = 0;
  adapter()->gpu.apertureMirrorKb = 0;
  // Earlier scan-out addresses move down the four-entry history.
  const uint32_t earlier[4] = {0x1000, 0x2000, 0x3000, 0x4000};
  std::memcpy(adapter()->gpu.patchedScanOut[0], earlier, sizeof(earlier));
  std::memcpy(adapter()->gpu.patchedScanOut[1], earlier, sizeof(earlier));
  struct Row {
    uint32_t driverId, physical, offset, before, after;
  } rows[] = {
      {6, 0x10000000, 0x40, 0, 0x04000010},
      {13, 0x10000000, 0x40, 0, 0x04000010},
      {4, 0x00200000, 0, 0, 0x80080000},
      {20, 0x01000000, 0, 0xABC00000, 0xABC00400},
      {21, 0x12345678, 0, 0xFFFFFFFF, 0x12345678},
      {44, 0x12345678, 0, 0x000000AB, 0x123456AB},
      {47, 0x12345678, 0, 0x0000ABCD, 0x1234ABCD},
      {48, 0x1234567F, 0, 0, 0x12345640},
      {49, 0x12340000, 0, 0xFFFF3FFF, 0x12343FFF},
      {50, 0x12340000, 0, 0, 0x000048D0},
      {55, 0x00001000, 0, 0, 0x00000080},
      {57, 0x00001000, 0, 0, 0x00001000},
      {58, 0x12345678, 0, 0x00000ABC, 0x12345ABC},
      {60, 0x00200000, 0, 0x0000000F, 0x0000000B},  // aperture: only bit 2 cleared
      {62, 0x123456FF, 0, 0, 0x12345600},
      {85, 0x00300000, 0x10, 0, 0x00300010},
      {112, 0x00100000, 0, 0, 0x10100000},  // relocated past local memory
      {144, 0x00100000, 0, 0, 0x00004040},
      {164, 0x00100000, 0x80, 0, 0x10000080},
      {200, 0x00100000, 4, 0, 0x00100004},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.driverId);
    uint32_t buffer[2] = {r.before, 0};
    DXGK_ALLOCATIONLIST l = list_[0];
    l.PhysicalAddress.QuadPart = r.physical;
    l.Flags = (adapter()->gpu.apertureSegmentId & 0x1F) << 1;
    const D3DDDI_PATCHLOCATIONLIST e = entry(0, r.driverId, r.offset, 0);
    PatchDmaBuffer_st(adapter(), reinterpret_cast<uint8_t*>(buffer), &e, &l);
    EXPECT_EQ(buffer[0], r.after);
    EXPECT_EQ(buffer[1], 0u);
  }
  const uint32_t history[4] = {0x00200000, 0x1000, 0x2000, 0x3000};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(adapter()->gpu.patchedScanOut[0][i], history[i]) << i;
    EXPECT_EQ(adapter()->gpu.lastRequestedFlip[0][i], history[i]) << i;
    EXPECT_EQ(adapter()->gpu.patchedScanOut[1][i], earlier[i]) << "the other controller's history stays";
  }
}

TEST_F(RenderPatch, AddressMaskFollowsTheSplitBase) {
  uint32_t buffer[2] = {};
  DXGK_ALLOCATIONLIST l = list_[0];
  l.PhysicalAddress.QuadPart = 0x100000;
  const D3DDDI_PATCHLOCATIONLIST split = entry(0, 62, 0x100, 0);
  const D3DDDI_PATCHLOCATIONLIST mask = entry(0, 63, 0x1100, 4);
  PatchDmaBuffer_st(adapter(), reinterpret_cast<uint8_t*>(buffer), &split, &l);
  PatchDmaBuffer_st(adapter(), reinterpret_cast<uint8_t*>(buffer), &mask, &l);
  EXPECT_EQ(buffer[1], 0xFFFFE000u);
  EXPECT_EQ(adapter()->gpu.splitBaseOffset, 0u);
}

TEST_F(RenderPatch, ScanOutRecordsTakeTheReservedAddresses) {
  adapter()->gpu.reservedScanOut[0][0] = 0xA000;
  adapter()->gpu.reservedScanOut[0][1] = 0xB000;
  KmdAllocation other[2]{};
  EXPECT_EQ(ZtgmLookupScanoutRecord(adapter(), &allocations_[0], 0x1000, 0, 0, TRUE), 0xA000u);
  EXPECT_EQ(ZtgmLookupScanoutRecord(adapter(), &other[0], 0x2000, 0, 0, TRUE), 0xB000u);
  EXPECT_EQ(ZtgmLookupScanoutRecord(adapter(), &other[1], 0x3000, 0, 0, TRUE), 0xA000u);
  EXPECT_EQ(ZtgmLookupScanoutRecord(adapter(), nullptr, 0x2000, 0, 0, FALSE), 0xB000u);
  EXPECT_EQ(ZtgmLookupScanoutRecord(adapter(), nullptr, 0x3000, 0, 0, FALSE), 0xA000u);
  EXPECT_EQ(adapter()->gpu.sourceHasScanOut[0], 1u);
  // A destroyed allocation takes its record and the source's mark with it.
  ZtgmClearAllocationReferences(adapter(), &other[0]);
  EXPECT_EQ(adapter()->gpu.sourceHasScanOut[0], 0u);
}

TEST_F(RenderPatch, HeaderIsZeroedAndBufferCopiedAndPatched) {
  command_[0] = 0xFFFFFFFF;
  command_[4] = 0x11111111;
  command_[5] = 0;
  ASSERT_EQ(render(24, {entry(1, 21, 0x40, 20), entry(0, 0, 0xFFFFFFFF, 60)}), STATUS_SUCCESS);
  EXPECT_EQ(dma_[0], 0u);
  EXPECT_EQ(dma_[2], 0u);  // the format word is part of the header
  EXPECT_EQ(dma_[4], 0x11111111u);
  EXPECT_EQ(dma_[5], 0x00200040u);
  EXPECT_EQ(dma_[6], 0xEEEEEEEEu);  // 24 bytes copied
  EXPECT_EQ(record().flags, 1u);
  EXPECT_EQ(record().submission, 1u);
  EXPECT_EQ(record().context, &context_);
  EXPECT_EQ(args_.pDmaBuffer, reinterpret_cast<uint8_t*>(dma_.data()) + 24);
  EXPECT_EQ(args_.pDmaBufferPrivateData, privateData_ + 128);
  EXPECT_EQ(args_.pPatchLocationListOut, out_.data() + 2);
  EXPECT_EQ(out_[0].PatchOffset, 20u);
}

TEST_F(RenderPatch, VideoFrameBitsAndHwContextAllocation) {
  ASSERT_EQ(render(16, {entry(2, 99, 0xFFFFFFFF, 0), entry(0, 8, 0xFFFFFFFF, 0), entry(0, 11, 0xFFFFFFFF, 0)}),
            STATUS_SUCCESS);
  EXPECT_EQ(record().flags, 0x1u | 0x10u | 0x40u);  // 8 then 11: bit 6 left
  EXPECT_EQ(record().hwContextAddress, 0x300000u);
  EXPECT_EQ(context_.ownBuffer.address, 0x300000u);
}

// Hostile or malformed requests: each is refused, nothing is copied, the
// command buffer, the submission counter and the pointers are unchanged.
TEST_F(RenderPatch, RefusedBuffersChangeNothing) {
  struct Row {
    const char* name;
    uint32_t bytes;
    std::vector<D3DDDI_PATCHLOCATIONLIST> patches;
    uint32_t listSize;
    uint32_t thirdWord;
    NTSTATUS status;
  } rows[] = {
      {"15-byte buffer", 15, {}, 3, kCheck, kMismatch},
      {"format word wrong", 16, {}, 3, 0x10032008, kMismatch},
      {"allocation index past the list", 32, {entry(3, 21, 0, 16)}, 3, kCheck, kIllegal},
      {"huge allocation index", 32, {entry(0xFFFFFFFF, 21, 0, 16)}, 3, kCheck, kIllegal},
      {"driver id 99 past the list", 32, {entry(5, 99, 0, 0)}, 3, kCheck, kIllegal},
      {"patch offset past the DMA buffer", 32, {entry(0, 21, 0, 256)}, 3, kCheck, kIllegal},
      {"patch offset overflowing", 32, {entry(0, 21, 0, 0xFFFFFFFE)}, 3, kCheck, kIllegal},
      {"dword past the command", 32, {entry(0, 21, 0, 30)}, 3, kCheck, kInvalid},
      {"dword straddling the DMA end", 64, {entry(0, 21, 0, 253)}, 3, kCheck, kInvalid},
      {"second entry bad after a good one", 32, {entry(0, 21, 0, 16), entry(1, 21, 0, 29)}, 3, kCheck, kInvalid},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    command_.assign(64, 0x5A5A5A5A);
    command_[0] = 0xFFFFFFFF;
    command_[1] = 0;
    command_[2] = r.thirdWord;
    dma_.assign(64, 0xEEEEEEEE);
    const std::vector<uint32_t> before = command_;
    const uint32_t submissions = context_.submissions;
    EXPECT_EQ(render(r.bytes, r.patches, r.listSize), r.status);
    EXPECT_EQ(command_, before);
    EXPECT_EQ(dma_[3], 0xEEEEEEEEu);
    EXPECT_EQ(context_.submissions, submissions);
    EXPECT_EQ(args_.pDmaBuffer, dma_.data());
    EXPECT_EQ(args_.pDmaBufferPrivateData, privateData_);
    EXPECT_EQ(args_.pPatchLocationListOut, out_.data());
  }
  // A good buffer afterwards goes through.
  command_[0] = 0;
  command_[2] = kCheck;
  EXPECT_EQ(render(32, {entry(0, 21, 0, 28)}), STATUS_SUCCESS);
  EXPECT_EQ(dma_[7], 0x100000u);
}

TEST_F(RenderPatch, PrivateStreamBoundsAndShortDma) {
  uint32_t stream[16] = {};
  allocations_[2].flags = 0x20000;
  allocations_[2].size = sizeof(stream);
  allocations_[2].privateStreamAddress = stream;
  // The stream (length 0x40 from offset 8) runs past the 64-byte allocation.
  EXPECT_EQ(render(16, {entry(0, 21, 0xFFFFFFFF, 0), entry(2, 0x40, 8, 0)}), kInvalid);
  EXPECT_EQ(render(16, {entry(0, 21, 0xFFFFFFFF, 0), entry(2, 0x40, 0xFFFFFFF0, 0)}), kInvalid);
  EXPECT_EQ(context_.submissions, 0u);
  // A stream inside it is patched in place and nothing is copied.
  ASSERT_EQ(render(16, {entry(0, 21, 4, 8), entry(2, 0x20, 8, 0)}), STATUS_SUCCESS);
  EXPECT_EQ(stream[2 + 2], 0x100004u);
  EXPECT_EQ(dma_[0], 0xEEEEEEEEu);
  EXPECT_EQ(record().privateDma, 1u);
  EXPECT_EQ(record().commandLength, 0x20u);
  EXPECT_EQ(record().commandOffset, 8u);
  EXPECT_EQ(record().privateAddress, 0x300000u);  // the stream allocation's address
  EXPECT_EQ(record().privateStream, reinterpret_cast<uint8_t*>(stream) + 8);
  // Allocations with the stream flag are never patched themselves.
  EXPECT_EQ(stream[2], 0u);

  allocations_[2].flags = 0;
  dma_.assign(2, 0xEEEEEEEE);
  EXPECT_EQ(render(16, {}), kShortDma);
}

// A shrink scan-out surface patched stays in the slot its creation chose:
// the second whenever bit 29 or 30 is set.
TEST_F(RenderPatch, ShrinkSurfaceKeepsTheSlotOfItsFlags) {
  struct Row {
    uint32_t flags, slot;
  } rows[] = {{0x10000000, 0}, {0x30000000, 1}, {0x50000001, 1}, {0x70000000, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.flags);
    GpuAdapterState& gpu = adapter()->gpu;
    gpu.shrinkScanOut[0] = SurfaceReference{};
    gpu.shrinkScanOut[1] = SurfaceReference{};
    allocations_[0].flags = r.flags;
    ASSERT_EQ(render(32, {entry(0, 21, 0, 28)}), STATUS_SUCCESS);
    EXPECT_EQ(gpu.shrinkScanOut[r.slot].allocation, &allocations_[0]);
    EXPECT_EQ(gpu.shrinkScanOut[1 - r.slot].allocation, nullptr);
    EXPECT_EQ(gpu.shrinkScanOut[r.slot].companion, 0x100000u);
  }
  allocations_[0].flags = 0;
  adapter()->gpu.shrinkScanOut[0] = SurfaceReference{};
  adapter()->gpu.shrinkScanOut[1] = SurfaceReference{};
}

TEST_F(RenderPatch, PatchRewritesTheSubmittedRange) {
  ASSERT_EQ(render(32, {entry(0, 21, 0, 16), entry(1, 6, 0x40, 20)}), STATUS_SUCCESS);
  list_[0].PhysicalAddress.QuadPart = 0x700000;
  list_[1].Flags = 0;  // not resident: left alone
  DXGKARG_PATCH p{};
  p.pDmaBuffer = dma_.data();
  p.DmaBufferSize = 32;
  p.pDmaBufferPrivateData = privateData_;
  p.DmaBufferPrivateDataSize = sizeof(privateData_);
  p.pAllocationList = list_;
  p.AllocationListSize = 3;
  p.pPatchLocationList = out_.data();
  p.PatchLocationListSize = 2;
  p.PatchLocationListSubmissionLength = 2;
  EXPECT_EQ(ZtGPatch_mrd(adapter(), &p), STATUS_SUCCESS);
  EXPECT_EQ(dma_[4], 0x700000u);
  EXPECT_EQ(dma_[5], 0x00080010u);  // from Render
  EXPECT_EQ(record().buffer, dma_.data());
  // A submission range past the list patches nothing.
  list_[0].PhysicalAddress.QuadPart = 0x900000;
  p.PatchLocationListSubmissionStart = 1;
  p.PatchLocationListSubmissionLength = 0xFFFFFFFF;
  EXPECT_EQ(ZtGPatch_mrd(adapter(), &p), STATUS_SUCCESS);
  EXPECT_EQ(dma_[4], 0x700000u);
}

}  // namespace
