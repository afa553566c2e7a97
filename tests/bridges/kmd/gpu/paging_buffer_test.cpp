// Paging buffers: the flush and invalidate sequence, fills, plain and
// swizzling transfers cut across DMA buffers, the operations that write
// nothing, the room checks, the private-data record, the statistics and the
// aperture mapping.
#include <cstring>
#include <string>
#include <vector>

#include "gpu/paging_buffer.h"
#include "gpu_fixture.h"

namespace {

// Runs ZtgBuildPagingBuffer against the fixture's adapter and compares the command words it leaves
// in dma_ with literal expected streams. Args makes a request whose output pointer starts at dma_,
// Build submits it, and the builder reports progress through the same struct by advancing
// pDmaBuffer, reducing DmaSize and setting MultipassOffset. Written and Words turn that progress
// back into word positions. Further results are read from adapter state: the statistics block, the
// GART arrays and the flags word, and from the text collected in g_gpuPrinted. Tests that swap in
// their own GART arrays save the adapter's GART state first and put it back at the end.
constexpr NTSTATUS kInsufficient = static_cast<NTSTATUS>(0xC01E0001L);

// Holds a command buffer of 1024 words, which is 4096 bytes, so a test may pass a DmaSize of up to
// 4096 without overrunning it. Many tests pass less on purpose to reach the room checks.
class Paging : public GpuAdapterTest {
 protected:
  void SetUp() override {
    GpuAdapterTest::SetUp();
    // The filler value makes words the builder did not write stand out from real output, including
    // words that should be 0.
    dma_.assign(1024, 0xCCCCCCCCu);
    // The counters add up across calls, so tests that expect exact totals need them to start at 0.
    std::memset(adapter()->gpu.statisticsBlock, 0, sizeof(adapter()->gpu.statisticsBlock));
  }
  // The byte count goes in as DmaSize while dma_ is counted in words: 48 bytes are 12 words.
  // Fields not set here are zero, so a request starts with MultipassOffset 0, a null context and
  // no private data.
  DXGKARG_BUILDPAGINGBUFFER Args(DXGK_BUILDPAGINGBUFFER_OPERATION op, uint32_t dmaBytes) {
    DXGKARG_BUILDPAGINGBUFFER a{};
    a.pDmaBuffer = dma_.data();
    a.DmaSize = dmaBytes;
    a.Operation = op;
    return a;
  }
  NTSTATUS Build(DXGKARG_BUILDPAGINGBUFFER* a) { return ZtgBuildPagingBuffer(adapter(), a); }
  // Counts from the start of dma_, not from where the call began. A test that moves pDmaBuffer to
  // word 200 and gets one 3-word packet reads 203 here.
  uint32_t Written(const DXGKARG_BUILDPAGINGBUFFER& a) const {
    return static_cast<uint32_t>(static_cast<const uint32_t*>(a.pDmaBuffer) - dma_.data());
  }
  std::vector<uint32_t> Words(uint32_t from, uint32_t count) const {
    return std::vector<uint32_t>(dma_.begin() + from, dma_.begin() + from + count);
  }
  uint64_t Stat(uint32_t offset) {
    uint64_t v;
    // Offsets are in bytes, and memcpy reads the 64-bit counter without relying on the block's
    // alignment or type.
    std::memcpy(&v, adapter()->gpu.statisticsBlock + offset, 8);
    return v;
  }
  // A tiled 1024 x 768 surface of 32 bits per pixel of a resource.
  KmdAllocation Surface() {
    KmdAllocation s{};
    s.bitsPerElement = 32;
    s.width = 1024;
    s.height = 768;
    s.pitch = 4096;
    s.alignedHeight = 768;
    // Equals pitch times alignedHeight, 4096 * 768 = 0x300000, so the surface is exactly one
    // subresource. Changing one of the three alone breaks that match, which the fallback test
    // uses.
    s.size = 0x300000;
    s.flags = 0x80;
    s.resource = &resource_;
    return s;
  }

  std::vector<uint32_t> dma_;
  KmdResource resource_{};
};

// The expected masks clear the highest bit in which a and a + size differ and everything below it,
// and at least the low 8 bits. The end is exclusive: 0x10000000 + 0x1000 differs from the start in
// bit 12, so bits 0 to 12 go and 0xFFFFE000 is left. With an inclusive end, bit 12 would stay set.
TEST_F(Paging, RangeMask) {
  struct Row {
    uint32_t a, size, mask;
  } rows[] = {
      {0x10000000, 0x1000, 0xFFFFE000},
      {0x10000000, 0x10, 0xFFFFFF00},   // nothing from bit 8 up differs
      {0x00001000, 0x100, 0xFFFFFE00},
      {0x7FFFFF00, 0x80000000, 0x00000000},  // bit 31 differs
      {0x100000F0, 0x20, 0xFFFFFE00},   // the low byte of a does not count
  };
  for (const Row& r : rows) EXPECT_EQ(ZtgmRangeMask(r.a, r.size), r.mask) << std::hex << r.a << " " << r.size;
}

TEST_F(Paging, FlushSequenceOnGenericChipsAndChip14) {
  // m is the range mask for a with a size of 0x1000, the first row of the RangeMask test. The tail
  // repeats this address and mask pair for each of its nine ranges.
  const uint32_t a = 0x10000000, m = 0xFFFFE000;
  // These 30 words are common to both chip variants; only the words in front of them differ. With
  // 8 generic words in front the flush is 38 words, or 152 bytes, a size the transfer tests below
  // rely on for their offsets and room limits.
  const std::vector<uint32_t> tail = {0x56002804, a, m, 0x56003404, a, m, 0x56002820, a, m, 0x54005C01,
                                      0x56002818, a, m, 0x56003418, a, m, 0x56002808, a, m, 0x56003408,
                                      a,          m, 0x56002848, a, m, 0x56003448, a, m, 0x55004802, a};
  std::vector<uint32_t> generic = {0x54002806, 0x5400280A, 0x54003406, 0x55000008, 1, 0x55360004, 1, 0x18040000};
  generic.insert(generic.end(), tail.begin(), tail.end());
  uint32_t* end = ZtgmEmitPagingFlush(adapter(), dma_.data(), a, 0x1000);
  ASSERT_EQ(end - dma_.data(), 38);
  EXPECT_EQ(Words(0, 38), generic);

  adapter()->genericChipId = 14;
  // The flush increments the counter before using it: 0x12344 becomes 0x12345, and its low 16
  // bits, 0x2345, appear in both sync words of the expected stream.
  adapter()->gpu.syncCounter = 0x12344;
  g_ztEngineCode = 0x13;
  std::vector<uint32_t> korvu = {0x54002806, 0x5400280A, 0x54003406, 0x44062345, 0x44072345};
  korvu.insert(korvu.end(), tail.begin(), tail.end());
  end = ZtgmEmitPagingFlush(adapter(), dma_.data(), a, 0x1000);
  // Reset before the checks, since a failing ASSERT leaves the test at once and would carry the
  // global value over into later tests.
  g_ztEngineCode = 0;
  ASSERT_EQ(end - dma_.data(), 35);
  EXPECT_EQ(Words(0, 35), korvu);
  EXPECT_EQ(adapter()->gpu.syncCounter, 0x12345);
}

// A fill is drawn as a rectangle 1024 pixels of 4 bytes wide, so one row is one 4096-byte page.
// The last word of a command is rows << 13 | 0x400: three rows give 0x6000 | 0x400 = 0x6400. One
// command takes at most 2048 rows, or 8 MB, so 9 MB becomes 2048 rows and then 256 rows at a
// target 0x800000 further on. Rows are rounded down: 4196 bytes give one row.
TEST_F(Paging, FillCommandsPerEightMegabytes) {
  struct Row {
    const char* name;
    uint64_t size;
    std::vector<uint32_t> lastWords;  // target and rectangle of each command
  } rows[] = {
      {"12 KB: three rows", 12 * 1024, {0x2000000, 0x6400}},
      {"9 MB: 2048 pages then 256", 9u << 20, {0x2000000, 0x1000400, 0x2800000, 0x200400}},
      {"a part page is left", 4096 + 100, {0x2000000, 0x2400}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    dma_.assign(1024, 0xCCCCCCCCu);
    auto a = Args(DXGK_OPERATION_FILL, 4096);
    a.Fill.FillSize = r.size;
    a.Fill.FillPattern = 0xDEADBEEF;
    a.Fill.Destination.SegmentAddress.QuadPart = 0x2000000;
    EXPECT_EQ(Build(&a), STATUS_SUCCESS);
    const uint32_t commands = static_cast<uint32_t>(r.lastWords.size() / 2);
    ASSERT_EQ(Written(a), commands * 12);
    // A command is 12 words or 48 bytes, and DmaSize must shrink by just what was written, because
    // it tells the caller how much room is left.
    EXPECT_EQ(a.DmaSize, 4096 - commands * 48);
    EXPECT_EQ(a.MultipassOffset, 0u);
    for (uint32_t c = 0; c < commands; ++c) {
      EXPECT_EQ(Words(c * 12, 12),
                (std::vector<uint32_t>{0x25006810, 0xDEADBEEF, 0x25006804, 0xFFFFFFFF, 0x25016808, 0xFFFFFFFF,
                                       0xFFFFFFFF, 0x11F0A780, r.lastWords[c * 2], 0x501000, 0,
                                       r.lastWords[c * 2 + 1]}));
    }
  }
}

TEST_F(Paging, FillContinuesInTheNextBuffer) {
  // 60 bytes hold one 48-byte command and leave 12, too few for the second.
  auto a = Args(DXGK_OPERATION_FILL, 60);  // room for one command
  a.Fill.FillSize = 9u << 20;
  a.Fill.Destination.SegmentAddress.QuadPart = 0x2000000;
  EXPECT_EQ(Build(&a), kInsufficient);
  EXPECT_EQ(Written(a), 12u);
  // The offset counts bytes already filled, here one full command of 8 MB. It stays in the request
  // and tells the next call where to resume.
  EXPECT_EQ(a.MultipassOffset, 0x800000u);
  // The second call gets a new place and a fresh DmaSize but keeps the same struct, so that
  // MultipassOffset carries over. Its command starts at word 100, which puts the target at 108 and
  // the rectangle at 111.
  a.pDmaBuffer = dma_.data() + 100;
  a.DmaSize = 60;
  EXPECT_EQ(Build(&a), STATUS_SUCCESS);
  EXPECT_EQ(dma_[108], 0x2800000u);
  EXPECT_EQ(dma_[111], 0x200400u);
  EXPECT_EQ(a.MultipassOffset, 0u);
  EXPECT_EQ(Stat(0x10), 2u) << "each call is counted";
  EXPECT_EQ(Stat(0x18), 2ull * (9u << 20)) << "the whole size on every call";
}

TEST_F(Paging, PlainTransferCutsHalfMegabyteChunks) {
  // No allocation: no flush, and the last 16 bytes go as 32.
  auto a = Args(DXGK_OPERATION_TRANSFER, 4096);
  // Two chunks of 0x80000 bytes and 16 bytes left over.
  a.Transfer.TransferSize = 0x100010;
  a.Transfer.Source.SegmentAddress.QuadPart = 0x1000000;
  a.Transfer.Destination.SegmentAddress.QuadPart = 0x8000000;
  EXPECT_EQ(Build(&a), STATUS_SUCCESS);
  ASSERT_EQ(Written(a), 9u);
  // A packet is header, source, destination. The byte length sits in the header from bit 4 up:
  // 0x80000 << 4 gives 0x30800004, and 32 << 4 gives 0x30000204.
  EXPECT_EQ(Words(0, 9), (std::vector<uint32_t>{0x30800004, 0x1000000, 0x8000000, 0x30800004, 0x1080000, 0x8080000,
                                                0x30000204, 0x1100000, 0x8100000}));
  EXPECT_EQ(a.MultipassOffset, 0u);
}

// The short last chunk is normally widened to 32 bytes, which must not run past the allocation.
// For 0x100010 bytes the tail starts at 0x100000 and would end at 0x100020. An allocation of
// 0x101000 has room for that. One of 0x100010 does not, so the copy starts 32 bytes before the
// end, at 0xFFFF0, and moves 16 bytes a second time. A 16-byte transfer cannot step back that far
// and keeps its length, 16 << 4 = 0x100 in the header.
TEST_F(Paging, LastChunkStaysInsideTheAllocation) {
  struct Row {
    const char* name;
    uint32_t allocationSize, transferSize;
    std::vector<uint32_t> lastPacket;
  } rows[] = {
      {"room behind the transfer: rounded up", 0x101000, 0x100010, {0x30000204, 0x1100000, 0x8100000}},
      {"allocation ends with the transfer: last 32 bytes again", 0x100010, 0x100010,
       {0x30000204, 0x10FFFF0, 0x80FFFF0}},
      {"a transfer under 32 bytes: its own length", 0x10, 0x10, {0x30000104, 0x1000000, 0x8000000}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    KmdAllocation allocation{};
    allocation.size = r.allocationSize;
    auto a = Args(DXGK_OPERATION_TRANSFER, 4096);
    a.Transfer.hAllocation = &allocation;
    a.Transfer.TransferSize = r.transferSize;
    a.Transfer.Source.SegmentAddress.QuadPart = 0x1000000;
    a.Transfer.Destination.SegmentAddress.QuadPart = 0x8000000;
    EXPECT_EQ(Build(&a), STATUS_SUCCESS);
    const uint32_t n = Written(a);
    // With an allocation the 38-word flush comes first, followed by at least one packet. The check
    // also keeps the n - 3 below from wrapping around.
    ASSERT_GE(n, 38u + 3u);
    EXPECT_EQ(Words(n - 3, 3), r.lastPacket);
  }
}

TEST_F(Paging, TransferAcrossTwoBuffersWritesTheFlushOnce) {
  KmdAllocation allocation{};
  allocation.size = 0x180000;
  // Room for the 152-byte flush, two 12-byte packets and 11 bytes more, one byte short of a third
  // packet.
  auto a = Args(DXGK_OPERATION_TRANSFER, 152 + 24 + 11);
  a.Transfer.hAllocation = &allocation;
  a.Transfer.TransferSize = 0x180000;
  a.Transfer.Source.SegmentAddress.QuadPart = 0x1000000;
  a.Transfer.Destination.SegmentAddress.QuadPart = 0x8000000;
  EXPECT_EQ(Build(&a), kInsufficient);
  ASSERT_EQ(Written(a), 38u + 6u);
  EXPECT_EQ(dma_[0], 0x54002806u);
  EXPECT_EQ(dma_[24], 0x56002808u);  // the flush covers the target
  EXPECT_EQ(dma_[25], 0x8000000u);
  EXPECT_EQ(Words(38, 6), (std::vector<uint32_t>{0x30800004, 0x1000000, 0x8000000, 0x30800004, 0x1080000, 0x8080000}));
  // Two chunks of 0x80000 are done, so 0x80000 of the 0x180000 bytes remain for the second call.
  EXPECT_EQ(a.MultipassOffset, 0x100000u);
  EXPECT_EQ(a.DmaSize, 11u);

  a.pDmaBuffer = dma_.data() + 200;
  // MultipassOffset is left at 0x100000 here, which marks the call as a continuation. The flush
  // was already written by the first call and must not appear again.
  a.DmaSize = 4096;
  EXPECT_EQ(Build(&a), STATUS_SUCCESS);
  EXPECT_EQ(Written(a), 203u) << "one packet, no flush";
  EXPECT_EQ(Words(200, 3), (std::vector<uint32_t>{0x30800004, 0x1100000, 0x8100000}));
  EXPECT_EQ(a.MultipassOffset, 0u);

  // Too little room for the flush: nothing written, offset 0.
  auto small = Args(DXGK_OPERATION_TRANSFER, 151);
  small.Transfer = a.Transfer;
  EXPECT_EQ(Build(&small), kInsufficient);
  EXPECT_EQ(Written(small), 0u);
  EXPECT_EQ(small.MultipassOffset, 0u);
}

// The command is 12 words after the flush, and the 200 bytes given are exactly 152 + 48. Swizzling
// and unswizzling differ in which side carries bit 0x1000000 in its descriptor: the target when
// swizzling, the source when unswizzling. The low part of a descriptor holds the pitch, 0x1000 for
// 4096, and the last word is 768 << 13 | 1024 = 0x600400.
TEST_F(Paging, SwizzlingTransferInOneCommand) {
  struct Row {
    uint32_t flags, targetDescriptor, sourceDescriptor;
  } rows[] = {
      {DXGK_TRANSFERFLAGS_SWIZZLE, 0x1501000, 0x501000},
      {DXGK_TRANSFERFLAGS_UNSWIZZLE, 0x501000, 0x1501000},
  };
  for (const Row& r : rows) {
    KmdAllocation s = Surface();
    auto a = Args(DXGK_OPERATION_TRANSFER, 200);
    a.Transfer.hAllocation = &s;
    a.Transfer.TransferSize = 0x300000;
    a.Transfer.Flags = r.flags;
    a.Transfer.Source.SegmentAddress.QuadPart = 0x100000;
    a.Transfer.Destination.SegmentAddress.QuadPart = 0x4000000;
    EXPECT_EQ(Build(&a), STATUS_SUCCESS);
    ASSERT_EQ(Written(a), 50u);
    EXPECT_EQ(Words(38, 12), (std::vector<uint32_t>{0x25006804, 0xFFFFFFFF, 0x25006820, 0xFFFFFFFF, 0x11CCB100,
                                                    0x4000000, r.targetDescriptor, 0x100000, r.sourceDescriptor, 0,
                                                    0, 0x600400}));
  }
  // 16 bits per pixel.
  KmdAllocation s = Surface();
  s.bitsPerElement = 16;
  s.pitch = 2048;
  s.size = 0x180000;
  auto a = Args(DXGK_OPERATION_TRANSFER, 200);
  a.Transfer.hAllocation = &s;
  a.Transfer.TransferSize = 0x180000;
  a.Transfer.Flags = DXGK_TRANSFERFLAGS_SWIZZLE;
  EXPECT_EQ(Build(&a), STATUS_SUCCESS);
  // Words 44 and 46 are the target and source descriptors, the seventh and ninth words after the
  // flush. The pitch part is now 0x800 for 2048 bytes, and the format bits change with the element
  // size.
  EXPECT_EQ(dma_[44], 0x1520800u);
  EXPECT_EQ(dma_[46], 0x520800u);
  // Flush written, but no room for the command.
  a = Args(DXGK_OPERATION_TRANSFER, 152 + 47);
  a.Transfer.hAllocation = &s;
  a.Transfer.TransferSize = 0x180000;
  a.Transfer.Flags = DXGK_TRANSFERFLAGS_SWIZZLE;
  EXPECT_EQ(Build(&a), kInsufficient);
  EXPECT_EQ(Written(a), 38u);
  EXPECT_EQ(a.MultipassOffset, 0u);
}

// Each row starts from a surface that passes and breaks one condition, so the printed message
// shows which check refused it. The request still succeeds, but as a plain copy. In the last row
// 4096 * 512 = 0x200000 no longer accounts for the allocation's 0x300000 bytes.
TEST_F(Paging, FailedSwizzleChecksFallBackToACopy) {
  struct Row {
    const char* message;
    void (*change)(KmdAllocation*, DXGK_BUILDPAGINGBUFFER_TRANSFER*);
  } rows[] = {
      {"Unsupported resource paging with Swizzle/Unswizzle flag!!!\n",
       [](KmdAllocation* s, DXGK_BUILDPAGINGBUFFER_TRANSFER*) { s->bitsPerElement = 24; }},
      {"Paging non-tiled allocation with Swizzle/Unswizzle flag!!!\n",
       [](KmdAllocation* s, DXGK_BUILDPAGINGBUFFER_TRANSFER*) { s->flags = 0; }},
      {"Partial paging transfer with Swizzle/Unswizzle flag!!!\n",
       [](KmdAllocation*, DXGK_BUILDPAGINGBUFFER_TRANSFER* t) { t->TransferSize = 0x200000; }},
      {"Paging allocation with more than one subresource !!!\n",
       [](KmdAllocation* s, DXGK_BUILDPAGINGBUFFER_TRANSFER*) { s->alignedHeight = 512; }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.message);
    // Cleared for each row so that a message left by an earlier one cannot satisfy the search.
    g_gpuPrinted.clear();
    KmdAllocation s = Surface();
    auto a = Args(DXGK_OPERATION_TRANSFER, 4096);
    a.Transfer.hAllocation = &s;
    a.Transfer.TransferSize = 0x300000;
    a.Transfer.Flags = DXGK_TRANSFERFLAGS_UNSWIZZLE;
    r.change(&s, &a.Transfer);
    EXPECT_EQ(Build(&a), STATUS_SUCCESS);
    EXPECT_NE(g_gpuPrinted.find(r.message), std::string::npos);
    EXPECT_EQ(dma_[38], 0x30800004u) << "a plain copy follows the flush";
  }
  // Without a resource, other element sizes pass.
  g_gpuPrinted.clear();
  KmdAllocation s = Surface();
  s.resource = nullptr;
  s.bitsPerElement = 8;
  auto a = Args(DXGK_OPERATION_TRANSFER, 4096);
  a.Transfer.hAllocation = &s;
  a.Transfer.TransferSize = 0x300000;
  a.Transfer.Flags = DXGK_TRANSFERFLAGS_SWIZZLE;
  EXPECT_EQ(Build(&a), STATUS_SUCCESS);
  // Word 42 is the fifth word after the flush, where the swizzling command has its 0x11CCB100. A
  // plain copy would have a packet address there.
  EXPECT_EQ(dma_[42], 0x11CCB100u);
  EXPECT_EQ(g_gpuPrinted.find("Swizzle"), std::string::npos);
}

// No row may write a word or move the private-data pointer, whether it succeeds or fails.
// Zero-byte requests succeed even with a DmaSize of 0, so an empty request does not count as lack
// of room. The limits are tested one byte below: 47 of 48 for a fill, 11 of 12 for a copy packet,
// 111 of 112 for the private data.
TEST_F(Paging, OperationsRoomAndPrivateData) {
  struct Row {
    const char* name;
    uint32_t op, dmaBytes, privateBytes;
    uint64_t size;
    NTSTATUS expect;
  } rows[] = {
      {"discard", 2, 4096, 0, 0x1000, STATUS_SUCCESS},
      {"read physical", 3, 4096, 0, 0x1000, STATUS_SUCCESS},
      {"write physical", 4, 4096, 0, 0x1000, STATUS_SUCCESS},
      {"special lock transfer", 7, 4096, 0, 0x1000, STATUS_SUCCESS},
      {"unknown operation", 8, 4096, 0, 0x1000, STATUS_INVALID_PARAMETER},
      {"transfer of 0 bytes", 0, 0, 0, 0, STATUS_SUCCESS},
      {"fill of 0 bytes", 1, 0, 0, 0, STATUS_SUCCESS},
      {"transfer into an empty buffer", 0, 0, 0, 0x1000, kInsufficient},
      {"fill into an empty buffer", 1, 0, 0, 0x1000, kInsufficient},
      {"fill under one command", 1, 47, 0, 0x1000, kInsufficient},
      {"copy under one packet", 0, 11, 0, 0x1000, kInsufficient},
      {"private data under 112 bytes", 1, 4096, 111, 0x1000, kInsufficient},
  };
  std::vector<uint8_t> priv(256, 0xAB);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    dma_.assign(1024, 0xCCCCCCCCu);
    auto a = Args(static_cast<DXGK_BUILDPAGINGBUFFER_OPERATION>(r.op), r.dmaBytes);
    // Rows with no private size leave the pointer null. A null pointer means no record is wanted
    // and does not fail the request.
    if (r.privateBytes) {
      a.pDmaBufferPrivateData = priv.data();
      a.DmaBufferPrivateDataSize = r.privateBytes;
    }
    if (r.op == 1) a.Fill.FillSize = r.size;
    else a.Transfer.TransferSize = r.size;
    EXPECT_EQ(Build(&a), r.expect);
    EXPECT_EQ(Written(a), 0u);
    EXPECT_EQ(a.pDmaBufferPrivateData, r.privateBytes ? priv.data() : nullptr);
  }

  // The record: dwords 0, 1, 3 and 7 written, the others kept.
  auto a = Args(DXGK_OPERATION_FILL, 4096);
  a.Fill.FillSize = 0x1000;
  a.pDmaBufferPrivateData = priv.data();
  a.DmaBufferPrivateDataSize = 256;
  EXPECT_EQ(Build(&a), STATUS_SUCCESS);
  // The pointer advances by one 112-byte record and the size drops by the same amount, 256 - 112 =
  // 144, in the way the DMA buffer itself is consumed.
  EXPECT_EQ(a.pDmaBufferPrivateData, priv.data() + 112);
  EXPECT_EQ(a.DmaBufferPrivateDataSize, 144u);
  uint32_t record[28];
  std::memcpy(record, priv.data(), sizeof(record));
  // The record keeps the low 32 bits of the address where this call's commands start, so on a
  // 64-bit build the upper half is cut off.
  EXPECT_EQ(record[0], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(dma_.data())));
  EXPECT_EQ(record[1], 0u);
  EXPECT_EQ(record[2], 0xABABABABu);
  EXPECT_EQ(record[3], 8u);
  EXPECT_EQ(record[4], 0xABABABABu);
  EXPECT_EQ(record[7], 0u);
  EXPECT_EQ(record[27], 0xABABABABu);
}

// Transfers are counted by source segment. The one from invisibleSegmentId goes to the pair at
// 0x50 and 0x58, the other two to the pair at 0x40 and 0x48, where 0x1000 + 0x3000 gives 0x4000.
// The counter at 0x00 takes all four calls, including the discard, and the fill counter at 0x10
// stays 0.
TEST_F(Paging, StatisticsBySourceSegment) {
  adapter()->gpu.invisibleSegmentId = 3;
  auto transfer = [&](uint32_t sourceSegment, uint64_t size) {
    auto a = Args(DXGK_OPERATION_TRANSFER, 4096);
    a.Transfer.TransferSize = size;
    a.Transfer.Source.SegmentId = sourceSegment;
    EXPECT_EQ(Build(&a), STATUS_SUCCESS);
  };
  transfer(3, 0x2000);
  transfer(1, 0x1000);
  transfer(2, 0x3000);
  auto d = Args(DXGK_OPERATION_DISCARD_CONTENT, 4096);
  Build(&d);
  EXPECT_EQ(Stat(0x00), 4u);
  EXPECT_EQ(Stat(0x40), 2u);
  EXPECT_EQ(Stat(0x48), 0x4000u);
  EXPECT_EQ(Stat(0x50), 1u);
  EXPECT_EQ(Stat(0x58), 0x2000u);
  EXPECT_EQ(Stat(0x10), 0u);
}

TEST_F(Paging, ApertureMapAndUnmap) {
  AdapterGartState& gart = adapter()->gart;
  // The GART state is pointed at vectors local to this test, so the old state has to be back
  // before they are destroyed.
  const AdapterGartState saved = gart;
  std::vector<uint32_t> table(64, 0), inUse(64, 0), shadow(64, 0);
  gart.table = table.data();
  gart.inUse = inUse.data();
  gart.shadow = shadow.data();
  gart.entryCount = 64;
  gart.freeCount = 64;
  gart.usedCount = 0;
  gart.ready = 1;
  // An MDL is followed directly in memory by its page frame numbers, and this struct imitates that
  // layout.
  struct {
    MDL mdl;
    PFN_NUMBER pages[2];
  } pages{{}, {0x200, 0x201}};

  // Cleared first, so that finding the bit set afterwards proves that the mapping set it.
  adapter()->flags &= ~0x4u;
  ZtgmStubLogReset();
  // Aperture requests change the GART and write no commands, so a DmaSize of 0 is enough.
  auto m = Args(DXGK_OPERATION_MAP_APERTURE_SEGMENT, 0);
  m.MapApertureSegment.pMdl = &pages.mdl;
  m.MapApertureSegment.NumberOfPages = 2;
  m.MapApertureSegment.OffsetInPages = 4;
  m.MapApertureSegment.Flags = DXGK_MAPAPERTUREFLAGS_CACHECOHERENT;
  EXPECT_EQ(Build(&m), STATUS_SUCCESS);
  // An entry is the page frame number << 4 with flags in the low four bits, so frame 0x200 gives
  // 0x2000. The flags are masked off because only the page matters here.
  EXPECT_EQ(shadow[4] & ~0xFu, 0x2000u);
  EXPECT_EQ(shadow[5] & ~0xFu, 0x2010u);
  EXPECT_EQ(adapter()->flags & 0x4u, 0x4u) << "GART changed";

  m.MapApertureSegment.OffsetInPages = 63;  // runs past the GART
  EXPECT_EQ(Build(&m), static_cast<NTSTATUS>(0xFFFFFFFF));

  auto u = Args(DXGK_OPERATION_UNMAP_APERTURE_SEGMENT, 0);
  u.UnmapApertureSegment.NumberOfPages = 2;
  u.UnmapApertureSegment.OffsetInPages = 4;
  u.UnmapApertureSegment.DummyPage.QuadPart = 0x5000;
  EXPECT_EQ(Build(&u), STATUS_SUCCESS);
  // The entry is not cleared but pointed at the dummy page: 0x5000 is frame 5, which gives 0x50,
  // plus the flag bits 4.
  EXPECT_EQ(shadow[4], 0x54u);
  EXPECT_EQ(shadow[5], 0x54u);
  // Two maps and one unmap: the refused map is counted too.
  EXPECT_EQ(Stat(0x08), 3u);
  EXPECT_EQ(ZtgmStubLogCount(), 0u) << "a single adapter maps through the chain-wide form";

  // A private DMA buffer gets a system mapping of its pages; mapping it
  // again is reported.
  PMDL locked = ZtgmAllocatePagesForMdl(0, 0x7FFFFFFF, 0, 4096);
  ASSERT_NE(locked, nullptr);
  KmdAllocation buffer{};
  buffer.flags = 0x20000;
  m.MapApertureSegment.pMdl = locked;
  m.MapApertureSegment.NumberOfPages = 1;
  m.MapApertureSegment.OffsetInPages = 8;
  m.MapApertureSegment.hAllocation = &buffer;
  g_gpuPrinted.clear();
  EXPECT_EQ(Build(&m), STATUS_SUCCESS);
  ASSERT_NE(buffer.privateStreamAddress, nullptr);
  EXPECT_EQ(g_gpuPrinted.find("Maped again"), std::string::npos);
  // Removes the mapping but leaves privateStreamAddress set. The next Build therefore finds a
  // non-null address, prints the message and still succeeds.
  MmUnmapLockedPages(buffer.privateStreamAddress, locked);
  EXPECT_EQ(Build(&m), STATUS_SUCCESS);
  EXPECT_NE(g_gpuPrinted.find("Private DMA Buffer Maped again!!!!\n"), std::string::npos);
  MmUnmapLockedPages(buffer.privateStreamAddress, locked);
  // The GART entry is released before the pages are freed, so that it does not go on pointing at
  // freed memory.
  ZtgmGartUnmapPages(adapter(), 1, 8, 0x5000, 0);
  ZtgmFreePagesFromMdl(locked);
  gart = saved;
}

// The single-adapter form maps from the request's first MDL page, the
// chain-wide form from the MDL's start: the GART entry tells which ran.
TEST_F(Paging, ApertureMapRoutesByLinkedSetAndFlags) {
  struct Row {
    const char* name;
    uint32_t linkedCount, affinity, allocationFlags, mdlOffset;
    bool single;  // the single-adapter form, else the chain-wide one
  } rows[] = {
      {"linked set, paging context, flags 0x3000", 2, 1, 0x1000, 3, true},
      {"linked set, no flags", 2, 1, 0, 3, false},
      {"linked set, no paging context", 2, 0, 0x2000, 3, false},
      {"one adapter, chain index 1, MDL offset", 1, 2, 0, 3, true},
      {"one adapter, chain index 1, no MDL offset", 1, 2, 0, 0, false},
      {"one adapter, chain index 0, MDL offset", 1, 1, 0, 3, false},
      {"one adapter, no paging context, MDL offset", 1, 0, 0, 3, false},
  };
  // The adapter's own GART state and link fields are shared with the rest of the fixture, so this
  // test saves them before its rows change them.
  AdapterGartState& gart = adapter()->gart;
  const AdapterGartState saved = gart;
  std::vector<uint32_t> table(64, 0), inUse(64, 0), shadow(64, 0);
  gart.table = table.data();
  gart.inUse = inUse.data();
  gart.shadow = shadow.data();
  gart.entryCount = 64;
  gart.freeCount = 64;
  gart.usedCount = 0;
  gart.ready = 1;
  struct {
    MDL mdl;
    PFN_NUMBER pages[4];
  } pages{{}, {0x300, 0x301, 0x302, 0x303}};
  pages.mdl.ByteCount = 4 * 4096;
  const uint32_t linked = adapter()->linked, count = adapter()->linkedCount;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    adapter()->linked = r.linkedCount > 1;
    adapter()->linkedCount = r.linkedCount;
    KmdContext context{};
    // The affinity is a bit mask: 1 stands for chain index 0 and 2 for chain index 1. An affinity
    // of 0 in a row means that no context is passed at all.
    context.engineAffinity = r.affinity;
    KmdAllocation allocation{};
    allocation.flags = r.allocationFlags;
    // Clears the entry so that the value checked below comes from this row's mapping.
    table[6] = 0;
    ZtgmStubLogReset();
    auto m = Args(DXGK_OPERATION_MAP_APERTURE_SEGMENT, 0);
    m.hSystemContext = r.affinity ? &context : nullptr;
    m.MapApertureSegment.hAllocation = &allocation;
    m.MapApertureSegment.pMdl = &pages.mdl;
    m.MapApertureSegment.NumberOfPages = 1;
    m.MapApertureSegment.OffsetInPages = 6;
    m.MapApertureSegment.MdlOffset = r.mdlOffset;
    EXPECT_EQ(Build(&m), STATUS_SUCCESS);
    // With an MDL offset of 3 the single-adapter form maps frame 0x303, which gives 0x3030. The
    // chain-wide form starts at frame 0x300 and gives 0x3000.
    EXPECT_EQ(table[6] & ~0xFu, r.single ? 0x3030u : 0x3000u);
    EXPECT_EQ(ZtgmStubLogCount(), 0u);
    // A range past the table is refused by either form.
    m.MapApertureSegment.OffsetInPages = 0xFFFFFFF0;
    EXPECT_EQ(Build(&m), static_cast<NTSTATUS>(0xFFFFFFFF));

    // Unmapping points the entry back at the request's dummy page.
    auto u = Args(DXGK_OPERATION_UNMAP_APERTURE_SEGMENT, 0);
    // The unmap carries the same context and allocation as the map. It also leaves entry 6 unused
    // for the next row.
    u.hSystemContext = m.hSystemContext;
    u.UnmapApertureSegment.hAllocation = &allocation;
    u.UnmapApertureSegment.NumberOfPages = 1;
    u.UnmapApertureSegment.OffsetInPages = 6;
    u.UnmapApertureSegment.DummyPage.QuadPart = 0x5000;
    EXPECT_EQ(Build(&u), STATUS_SUCCESS);
    EXPECT_EQ(table[6], 0x54u);
    EXPECT_EQ(inUse[6], 0u);
  }
  gart = saved;
  adapter()->linked = linked;
  adapter()->linkedCount = count;
  // A paging context of another chain index is reported.
  g_gpuPrinted.clear();
  KmdContext second{};
  // Affinity 2 is chain index 1. The message is only a report: the discard still returns success.
  second.engineAffinity = 2;
  auto d = Args(DXGK_OPERATION_DISCARD_CONTENT, 0);
  d.hSystemContext = &second;
  EXPECT_EQ(Build(&d), STATUS_SUCCESS);
  EXPECT_NE(g_gpuPrinted.find("ZtgBuildPagingBuffer() happens on second card.\n"), std::string::npos);
}

}  // namespace
