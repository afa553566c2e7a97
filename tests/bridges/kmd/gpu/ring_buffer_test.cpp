// The ring's reservation and wrap rule, the bounded wait on the chip's read
// offset, padding to eight dwords and the flush packet.
#include <cstring>

#include "gpu/ring_buffer.h"
#include "gpu/submission.h"
#include "gpu_fixture.h"

namespace {

// Runs the ring helpers on a 64-dword array used as the ring. SetUp resets the adapter's ring
// state and points it at words_, setRead() plays the chip's part, and the tests compare returned
// pointers, free counts and packet words. The 0xCC fill makes words the helpers left alone
// recognisable.
class Ring : public GpuAdapterTest {
 protected:
  void SetUp() override {
    GpuAdapterTest::SetUp();
    GpuRing& r = adapter()->gpu.ring;
    r = GpuRing{};
    r.base = words_;
    r.sizeDwords = 64;
    std::memset(words_, 0xCC, sizeof(words_));
  }
  // The chip reports its read offset in words 1 and 21 of the fence page.
  void setRead(uint32_t offset) {
    ZtgmFencePage(adapter())[1] = offset;
    ZtgmFencePage(adapter())[21] = offset;
  }
  GpuRing& ring() { return adapter()->gpu.ring; }
  uint32_t words_[64];
};

TEST_F(Ring, ReservationAndWrap) {
  // Positions and sizes are in dwords, but read is a byte offset. In row two, byte 40 is dword 10,
  // behind the writer at 20, so 64 - 20 = 44 are free. In row three, 3 dwords cannot hold 8, so
  // they are skipped and writing restarts at dword 16; the chip at 160 / 4 = 40 leaves 40 - 16 =
  // 24.
  struct Row {
    const char* name;
    uint32_t writeDword, freeDwords, read, n;
    uint32_t expectWrite, expectFree, skipAt, skipWord;
  } rows[] = {
      {"enough free: nothing read", 20, 30, 0, 8, 20, 30, 0, 0},
      {"chip behind the writer: free to the end", 20, 4, 40, 8, 20, 44, 0, 0},
      {"wrap with three dwords left", 61, 3, 160, 8, 16, 24, 61, 0x400002},
      {"wrap with nothing left", 64, 0, 160, 8, 16, 24, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::memset(words_, 0xCC, sizeof(words_));
    ring().write = words_ + r.writeDword;
    ring().freeDwords = r.freeDwords;
    setRead(r.read);
    EXPECT_EQ(ZtgmReserveRingSpace(adapter(), r.n), words_ + r.expectWrite);
    EXPECT_EQ(ring().freeDwords, r.expectFree);
    if (r.skipWord) EXPECT_EQ(words_[r.skipAt], r.skipWord);
  }
  EXPECT_EQ(ring().readTimeouts, 0u);
}

TEST_F(Ring, StandingReadOffsetGivesUpAfterTheBound) {
  ring().write = words_ + 60;
  ring().freeDwords = 4;
  // Byte 96 is dword 24, so wrapping to dword 16 would leave 24 - 16 = 8 free: a gap of exactly
  // the requested size is not enough.
  setRead(64 + 4 * 8);  // the chip has read only 8 dwords past the start
  LARGE_INTEGER before, after;
  KeQuerySystemTime(&before);
  EXPECT_EQ(ZtgmReserveRingSpace(adapter(), 8), nullptr);
  KeQuerySystemTime(&after);
  // System time counts in 100 ns units, so 15000000 is 1.5 s.
  EXPECT_GE(after.QuadPart - before.QuadPart, 15000000);
  EXPECT_LT(after.QuadPart - before.QuadPart, 15000000 + 1000);
  EXPECT_EQ(ring().readTimeouts, 1u);
  EXPECT_EQ(ring().write, words_ + 60) << "nothing moves on a time-out";
  EXPECT_EQ(words_[60], 0xCCCCCCCCu);
  EXPECT_NE(g_gpuPrinted.find("ZtgmReserveRingSpace() ring read offset 60 stands still, write offset f0\n"),
            std::string::npos);
}

TEST_F(Ring, PaddingAndFlushPackets) {
  uint32_t* end = ZtgmPadRingSequence(adapter(), words_, words_ + 9);
  EXPECT_EQ(end, words_ + 16);
  // Seven dwords fill 9 up to 16, and the header's low bits hold one less, 6.
  EXPECT_EQ(words_[9], 0x400006u);
  EXPECT_EQ(ZtgmPadRingSequence(adapter(), words_, words_ + 16), words_ + 16);

  uint32_t* c = ZtgmEmitFlushPacket(adapter(), words_, 22);
  c = ZtgmEmitFlushPacket(adapter(), c, 2);
  c = ZtgmEmitFlushPacket(adapter(), c, 29);
  const uint32_t expected[15] = {0x55000008, 1, 0x55360004, 1, 0x18040000, 0x55000008, 2, 0x55220004,
                                 2,          0x18040000, 0x55000008, 3, 0x551D0004, 3, 0x18040000};
  EXPECT_EQ(c, words_ + 15);
  EXPECT_EQ(0, std::memcmp(words_, expected, sizeof(expected)));
  ring().flushCounter = 0xFFFFFFFF;
  ZtgmEmitFlushPacket(adapter(), words_, 2);
  // This packet starts at dword 5, which puts its first counter word at words_[6].
  ZtgmEmitFlushPacket(adapter(), words_ + 5, 2);
  EXPECT_EQ(words_[6], 1u) << "0 is skipped";
}

}  // namespace
