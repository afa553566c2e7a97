// Adapter information through the graphics kernel: the client driver's
// 180-byte private record, the segments the stand-in learnt at start, the
// driver capabilities and the segment query's size rules.
#include "gpu_fixture.h"

namespace {

using namespace ztplat;

class AdapterInfo : public GpuAdapterTest {
 protected:
  NTSTATUS query(DXGK_QUERYADAPTERINFOTYPE type, void* out, uint32_t size) {
    DXGKARG_QUERYADAPTERINFO q{};
    q.Type = type;
    q.pOutputData = out;
    q.OutputDataSize = size;
    return dxgkDriverTable()->DxgkDdiQueryAdapterInfo(adapter(), &q);
  }
};

uint32_t word(const uint8_t* bytes, uint32_t index) {
  uint32_t w;
  std::memcpy(&w, bytes + 4 * index, 4);
  return w;
}

TEST_F(AdapterInfo, UmdPrivateRecordOfTheDefaultBoard) {
  uint8_t buffer[180];
  std::memset(buffer, 0xAB, sizeof(buffer));
  ASSERT_EQ(dxgkQueryUmdPrivate(hAdapter_, buffer, sizeof(buffer)), STATUS_SUCCESS);
  const auto* info = reinterpret_cast<const UmdPrivateAdapterInfo*>(buffer);
  EXPECT_EQ(info->ownsVgaRanges, 1u);
  EXPECT_EQ(info->reserved1, 0u);
  EXPECT_EQ(info->vendorId, 0x5A74u);
  EXPECT_EQ(info->deviceId, 0x9045u);
  EXPECT_EQ(info->revisionId, 0x01u);
  EXPECT_EQ(info->baseClass, 0x03u);
  EXPECT_EQ(info->subClass, 0x00u);
  EXPECT_EQ(info->baseAddresses[0] & ~0xFu, 0xFD000000u);
  EXPECT_EQ(info->baseAddresses[1] & ~0xFu, 0xC0000000u);
  EXPECT_EQ(info->subsystemVendorId, 0x5A74u);
  EXPECT_EQ(info->subsystemId, 0x0001u);
  EXPECT_EQ(info->busNumber, 1u);
  EXPECT_EQ(info->deviceNumber, 0u);
  EXPECT_EQ(info->pcieLinkStatus & 0x3F0u, 16u << 4);  // negotiated width x16
  EXPECT_EQ(word(buffer, 27), 0x10000000u);            // 256 MB of local memory
  // The zero gaps of the chip block.
  for (uint32_t byte : {18u, 19u, 44u, 45u, 46u, 47u, 52u, 79u, 94u, 95u, 107u}) EXPECT_EQ(buffer[byte], 0u) << byte;
  // Words 28-42 stay the caller's.
  for (uint32_t w = 28; w <= 42; ++w) EXPECT_EQ(word(buffer, w), 0xABABABABu) << w;
  EXPECT_EQ(word(buffer, 43), 1u);  // a stand-alone adapter
  EXPECT_EQ(word(buffer, 44), adapter()->osVersion);
  EXPECT_TRUE(word(buffer, 44) == 0x600u || word(buffer, 44) == 0x601u);
}

TEST_F(AdapterInfo, UmdPrivateSizeRules) {
  // 184 bytes: the linked-set word is left as the caller had it, the OS word
  // is written all the same.
  uint8_t big[184];
  std::memset(big, 0xCD, sizeof(big));
  ASSERT_EQ(dxgkQueryUmdPrivate(hAdapter_, big, sizeof(big)), STATUS_SUCCESS);
  EXPECT_EQ(word(big, 43), 0xCDCDCDCDu);
  EXPECT_EQ(word(big, 44), adapter()->osVersion);
  EXPECT_EQ(word(big, 45), 0xCDCDCDCDu);

  uint8_t small[179];
  std::memset(small, 0xCD, sizeof(small));
  EXPECT_EQ(dxgkQueryUmdPrivate(hAdapter_, small, sizeof(small)), STATUS_INVALID_PARAMETER);
  for (uint8_t b : small) ASSERT_EQ(b, 0xCDu);

  // A surround-view set of two adapters reports its count and the surround bit.
  adapter()->linked = 1;
  adapter()->linkedCount = 2;
  adapter()->shareInfo[kStatusSurroundFlagByte / 4] = 1;
  uint8_t linked[180] = {};
  ASSERT_EQ(dxgkQueryUmdPrivate(hAdapter_, linked, sizeof(linked)), STATUS_SUCCESS);
  EXPECT_EQ(word(linked, 43), 0x10002u);
  adapter()->linked = 0;
  adapter()->linkedCount = 0;
}

TEST_F(AdapterInfo, SegmentsOfTheDefaultBoard) {
  const std::vector<DXGK_SEGMENTDESCRIPTOR> segments = dxgkSegments(dxgk_);
  ASSERT_EQ(segments.size(), 2u);
  // Local memory: CPU-visible through the frame-buffer BAR.
  EXPECT_EQ(segments[0].BaseAddress.QuadPart, 0);
  EXPECT_EQ(segments[0].CpuTranslatedAddress.QuadPart, 0xC0000000LL);
  EXPECT_EQ(segments[0].Size, 0x10000000u);
  EXPECT_EQ(segments[0].Flags.Value, 0x4u);  // CpuVisible
  // The aperture: after local memory, 768 MB for 2 GB of system memory.
  EXPECT_EQ(segments[1].BaseAddress.QuadPart, 0x10000000LL);
  EXPECT_EQ(segments[1].Size, 0x30000000u);
  EXPECT_EQ(segments[1].CommitLimit, 0x30000000u);
  EXPECT_EQ(segments[1].Flags.Value, 0x11u);  // Aperture and CacheCoherent
  EXPECT_EQ(adapter()->gpu.localSegmentId, 1u);
  EXPECT_EQ(adapter()->gpu.apertureSegmentId, 2u);
  EXPECT_EQ(adapter()->gpu.invisibleSegmentId, 0u);

  DXGK_QUERYSEGMENTOUT out{};
  ASSERT_EQ(query(DXGKQAITYPE_QUERYSEGMENT, &out, sizeof(out)), STATUS_SUCCESS);  // count only
  EXPECT_EQ(out.NbSegment, 2u);
  EXPECT_EQ(out.PagingBufferSize, 0u);
  DXGK_SEGMENTDESCRIPTOR d[2];
  out.pSegmentDescriptor = d;
  ASSERT_EQ(query(DXGKQAITYPE_QUERYSEGMENT, &out, sizeof(out)), STATUS_SUCCESS);
  EXPECT_EQ(out.PagingBufferSegmentId, 2u);
  EXPECT_EQ(out.PagingBufferSize, 0x10000u);
  EXPECT_EQ(out.PagingBufferPrivateDataSize, 0x400u);
  EXPECT_EQ(query(DXGKQAITYPE_QUERYSEGMENT, &out, sizeof(out) - 4), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(query(static_cast<DXGK_QUERYADAPTERINFOTYPE>(3), &out, sizeof(out)), STATUS_INVALID_PARAMETER);
}

TEST_F(AdapterInfo, NoApertureGivesOneSegmentAndTheWarning) {
  adapter()->gartMemoryMb = 0;
  g_gpuPrinted.clear();
  DXGK_SEGMENTDESCRIPTOR d[2] = {};
  DXGK_QUERYSEGMENTOUT out{};
  out.pSegmentDescriptor = d;
  ASSERT_EQ(query(DXGKQAITYPE_QUERYSEGMENT, &out, sizeof(out)), STATUS_SUCCESS);
  EXPECT_EQ(out.NbSegment, 1u);
  EXPECT_EQ(out.PagingBufferSegmentId, 0u);
  EXPECT_EQ(out.PagingBufferSize, 0x10000u);
  EXPECT_EQ(out.PagingBufferPrivateDataSize, 0x400u);
  EXPECT_EQ(adapter()->gpu.apertureSegmentId, 0u);
  EXPECT_NE(g_gpuPrinted.find("ZtGQueryAdapterInfo_mrd() FAILED TO CREATE APERTURE SEGMENT.\n"), std::string::npos);
}

TEST_F(AdapterInfo, DriverCaps) {
  const DXGK_DRIVERCAPS* caps = dxgkDriverCaps(dxgk_);
  ASSERT_NE(caps, nullptr);
  EXPECT_EQ(caps->HighestAcceptableAddress.QuadPart, 0xFFFFFFFFLL);
  EXPECT_EQ(caps->MaxAllocationListSlotId, 1009u);
  EXPECT_EQ(caps->ApertureSegmentCommitLimit, 0x30000000u);
  EXPECT_EQ(caps->MaxPointerWidth, 64u);
  EXPECT_EQ(caps->MaxPointerHeight, 64u);
  EXPECT_EQ(caps->PointerCaps, 7u);
  EXPECT_EQ(caps->NumberOfSwizzlingRanges, 16u);
  EXPECT_EQ(caps->MaxOverlays, 2u);
  EXPECT_EQ(caps->GammaRampCaps, 2u);
  EXPECT_EQ(caps->MaxQueuedFlipOnVSync, 1u);
  EXPECT_EQ(caps->FlipCaps, 0x6u);
  EXPECT_EQ(caps->SchedulingCaps, 0x3u);
  EXPECT_EQ(caps->MemoryManagementCaps, 0u);
  EXPECT_EQ(caps->PresentationCaps, adapter()->osVersion >= 0x601 ? 0x814B804u : 0u);

  // While the software cursor is in force: only 1-bit and colour pointers,
  // and immediate flips as well.
  adapter()->softwareCursorEnabled = 1;
  DXGK_DRIVERCAPS withCursor{};
  ASSERT_EQ(query(DXGKQAITYPE_DRIVERCAPS, &withCursor, sizeof(withCursor)), STATUS_SUCCESS);
  EXPECT_EQ(withCursor.PointerCaps, 3u);
  EXPECT_EQ(withCursor.FlipCaps, 0x16u);
  adapter()->softwareCursorEnabled = 0;
  adapter()->osVersion = 0x600;
  ASSERT_EQ(query(DXGKQAITYPE_DRIVERCAPS, &withCursor, sizeof(withCursor)), STATUS_SUCCESS);
  EXPECT_EQ(withCursor.PresentationCaps, 0u);

  // The full 520-byte answer on Windows 7: the adapter count just past the
  // record and the 0x1000 word; a short buffer gets only its bytes.
  adapter()->osVersion = 0x601;
  uint8_t buffer[524];
  std::memset(buffer, 0xEE, sizeof(buffer));
  ASSERT_EQ(query(DXGKQAITYPE_DRIVERCAPS, buffer, 524), STATUS_SUCCESS);
  auto* full = reinterpret_cast<DXGK_DRIVERCAPS*>(buffer);
  EXPECT_EQ(full->PresentationCaps, 0x814B804u);
  EXPECT_EQ(word(buffer, sizeof(DXGK_DRIVERCAPS) / 4), 1u);
  EXPECT_EQ(word(buffer, (328 + sizeof(DXGK_DRIVERCAPS) - 68) / 4), 0x1000u);
  EXPECT_EQ(buffer[519], 0u);
  EXPECT_EQ(buffer[520], 0xEEu);
  // Pages the driver keeps of the aperture come off its commit limit.
  adapter()->gartPagesInUse = 0x100;
  DXGK_DRIVERCAPS reserved{};
  ASSERT_EQ(query(DXGKQAITYPE_DRIVERCAPS, &reserved, sizeof(reserved)), STATUS_SUCCESS);
  EXPECT_EQ(reserved.ApertureSegmentCommitLimit, 0x30000000u - 0x100000u);
  adapter()->gartPagesInUse = 0;
  uint8_t shortBuffer[12];
  std::memset(shortBuffer, 0xEE, sizeof(shortBuffer));
  ASSERT_EQ(query(DXGKQAITYPE_DRIVERCAPS, shortBuffer, 8), STATUS_SUCCESS);
  EXPECT_EQ(word(shortBuffer, 0), 0xFFFFFFFFu);
  EXPECT_EQ(word(shortBuffer, 2), 0xEEEEEEEEu);
}

}  // namespace
