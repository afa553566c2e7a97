// The timeout report: hex dumps, line formatting into a bounded buffer, the
// report's sections by OS version, the command-stream registers and the
// debug bus, the DMA buffers of the context that hung (and no others), and
// the boot register snapshot.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "adapter/adapter_steps.h"
#include "adapter/tdr_dump.h"
#include "adapter_control.h"
#include "gpu_fixture.h"
#include "ztbios_control.h"

namespace {

using namespace ztplat;

// Shared by the two hooks below: the write hook stores the last selector and the read hook builds
// its answer from it. It is a global because the hooks are plain functions registered with a null
// context.
uint32_t g_selector;
uint32_t keepSelector(void*, ZtAdapter*, AdapterRegSpace, uint32_t, uint32_t, uint32_t, uint32_t value) {
  g_selector = value;
  return value;
}
// Encodes both the selector and the column in the value, so the dump shows which selector was
// active when each column was read. Selector 0x11 read at 0x8A0C gives 0x110 + 2 = 0x112.
uint32_t busRead(void*, ZtAdapter*, AdapterRegSpace, uint32_t offset, uint32_t, uint32_t) {
  return g_selector * 0x10 + (offset - 0x8A04) / 4;
}

class Dump : public GpuAdapterTest {
 protected:
  void SetUp() override {
    GpuAdapterTest::SetUp();
    // Zero filled because text() reads up to the first zero byte. Later calls to assign use the
    // same size, which keeps the storage in place and the pointer held by sink_ valid.
    text_.assign(128 * 1024, 0);
    sink_ = {text_.data(), static_cast<uint32_t>(text_.size()), nullptr, 0};
  }
  std::string text() const { return std::string(text_.data()); }
  ZtAdapter* hw() { return dxgkAdapterHardware(dxgk_); }

  std::vector<char> text_;
  ZtgmTdrDumpSink sink_{};
};

TEST_F(Dump, HexBytesRows) {
  std::vector<uint8_t> bytes(256);
  for (uint32_t i = 0; i < 256; ++i) bytes[i] = static_cast<uint8_t>(i);
  EXPECT_TRUE(ZtgmDumpHexBytes(&sink_, bytes.data(), 256, 0));
  const std::string t = text();
  // Finding the text at position 0 with rfind is a prefix test that does not search the rest of
  // the string.
  EXPECT_EQ(t.rfind("########   #0 #1 #2 #3 #4 #5 #6 #7 #8 #9 #A #B #C #D #E #F\r\n"
                    "00000000   00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f\r\n",
                    0),
            0u);
  EXPECT_NE(t.find("000000f0   f0 f1 f2 f3 f4 f5 f6 f7 f8 f9 fa fb fc fd fe ff\r\n"), std::string::npos);
  // One heading and 16 rows of 16 bytes.
  EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), 17);

  // Only the text is zeroed and sink_ is left as it was, yet the next output is expected at the
  // front of the buffer again.
  text_.assign(text_.size(), 0);
  // The row labels come from the last argument, not from where the bytes lie in memory. Seventeen
  // bytes make one full row and a second row holding a single byte, without padding.
  EXPECT_TRUE(ZtgmDumpHexBytes(&sink_, bytes.data() + 0x20, 17, 0x100));
  EXPECT_EQ(text(),
            "########   #0 #1 #2 #3 #4 #5 #6 #7 #8 #9 #A #B #C #D #E #F\r\n"
            "00000100   20 21 22 23 24 25 26 27 28 29 2a 2b 2c 2d 2e 2f\r\n"
            "00000110   30\r\n");
  text_.assign(text_.size(), 0);
  // Empty input succeeds and prints nothing, not even the heading.
  EXPECT_TRUE(ZtgmDumpHexBytes(&sink_, bytes.data(), 0, 0));
  EXPECT_EQ(text(), "");
}

// Only whole dwords are printed: 23 bytes hold five, and the three bytes left over are dropped,
// while 3 bytes hold none and give no output. Unlike the byte dump, there is no heading.
TEST_F(Dump, HexDwordsRows) {
  const uint32_t dwords[6] = {0x11111111, 0x22222222, 0x33333333, 0x44444444, 0x55555555, 0x66666666};
  struct Row {
    uint32_t bytes;
    const char* expect;
  } rows[] = {
      {24, "00030000   11111111 22222222 33333333 44444444\r\n00030010   55555555 66666666\r\n"},
      {23, "00030000   11111111 22222222 33333333 44444444\r\n00030010   55555555\r\n"},
      {3, ""},
  };
  for (const Row& r : rows) {
    text_.assign(text_.size(), 0);
    ZtgmDumpHexDwords(&sink_, dwords, r.bytes, 0x30000);
    EXPECT_EQ(text(), r.expect) << r.bytes;
  }
}

TEST_F(Dump, LinesAreWholeOrNotAtAll) {
  const std::string longLine(300, 'a');
  EXPECT_FALSE(ZtgmDumpPrint(&sink_, "%s", longLine.c_str())) << "longer than 255 characters";
  EXPECT_EQ(text(), "");
  char small[12] = {};
  ZtgmTdrDumpSink s{small, sizeof(small), nullptr, 0};
  EXPECT_TRUE(ZtgmDumpPrint(&s, "%s", "hello "));
  // The buffer holds 12 bytes, and 6 + 6 characters plus the terminator need 13, so the line is
  // refused whole instead of being cut.
  EXPECT_FALSE(ZtgmDumpPrint(&s, "%s", "world!"));
  // These five characters would fit by length, as 6 + 5 + 1 is exactly 12. The refusal shows that
  // the sink remembers having been full.
  EXPECT_FALSE(ZtgmDumpPrint(&s, "%s", "abcde")) << "a full buffer takes no later line";
  EXPECT_EQ(std::string(small), "hello ");
}

TEST_F(Dump, ReportSectionsAndNoKernelAddresses) {
  adapterRegPoke(hw(), kAdapterMmio, 0x30000, 4, 0xC0FFEE01);
  // The second dword of the row labelled 00030190. The expected row ends right after it, which
  // pins the end of the register dump as well as its start.
  adapterRegPoke(hw(), kAdapterMmio, 0x30194, 4, 0xC0FFEE02);
  adapter()->tdrCount = 3;
  adapter()->osVersion = 0x601;
  EXPECT_TRUE(ZtgmWriteTdrDump(adapter(), &sink_));
  std::string t = text();
  for (const char* line :
       {"Driver Version:19.03.19h\r\n", "TDR Count: 0x3 \r\n", "ulDriverInternalVersion: 26\r\n",
        "CSP Register Dump: \r\n00030000   c0ffee01 ", "00030190   00000000 c0ffee02\r\n",
        "*********Hardware Debug Bus Information*****\r\n", "IGA 1 MMIO Flip Source ID      [0]:   0x0\r\n",
        "IGA 2 DMA Last Requested Flip  [3]:   0x0\r\n", "PCI Config Data at TDR time: Bus:"}) {
    EXPECT_NE(t.find(line), std::string::npos) << line;
  }
  EXPECT_NE(t.find("  \r\nTDR Count"), std::string::npos) << "the time stamp ends in a blank";
  // No pointer of the driver's in any form %p could give.
  char pointer[32];
  std::snprintf(pointer, sizeof(pointer), "%p", static_cast<void*>(adapter()));
  EXPECT_EQ(t.find(pointer), std::string::npos);
  // The text produced by %p varies between C libraries, so the bare lowercase digits are searched
  // for too. The report names the adapter by its list slot instead.
  std::snprintf(pointer, sizeof(pointer), "%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(adapter())));
  EXPECT_EQ(t.find(pointer), std::string::npos);
  EXPECT_NE(t.find("hAdapter: " + std::to_string(adapter()->listSlot) + "\r\n"), std::string::npos);

  // Vista: no flip block; the register dump follows the power lines.
  text_.assign(text_.size(), 0);
  adapter()->osVersion = 0x600;
  ZtgmWriteTdrDump(adapter(), &sink_);
  t = text();
  EXPECT_EQ(t.find("Flip"), std::string::npos);
  EXPECT_NE(t.find("Power: bVoltageScalingEnabled:    0x0\r\nCSP Register Dump: \r\n"), std::string::npos);
}

// Each column has selectors of its own: the one written is the row plus 8 times the column. In row
// 1, column 1 uses selector 9 and shows 0x91, and column 10 uses 0x51 and shows 0x51a.
TEST_F(Dump, DebugBusRowsByColumn) {
  const uint32_t w = adapterAddHook(hw(), kAdapterMmio, 0x8A00, 4, nullptr, keepSelector, nullptr);
  const uint32_t r = adapterAddHook(hw(), kAdapterMmio, 0x8A04, 44, busRead, nullptr, nullptr);
  EXPECT_TRUE(ZtgmDumpDebugBus(adapter(), &sink_));
  adapterRemoveHook(hw(), w);
  adapterRemoveHook(hw(), r);
  const std::string t = text();
  EXPECT_EQ(t.rfind("*********Hardware Debug Bus Information*****\r\n"
                    "########        TLT      TLR      DLT      DLR      MAC      TLM      MSG      PMC      CIF     "
                    "MISC      BIU\r\n",
                    0),
            0u);
  EXPECT_NE(t.find("00000001   00000010 00000091 00000112 00000193 00000214 00000295 00000316 00000397 00000418 "
                   "00000499 0000051a\r\n"),
            std::string::npos);
  // Two heading lines and eight rows.
  EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), 10);
}

TEST_F(Dump, DmaBuffersOfTheHungContextOnly) {
  // Two GART pages of system memory behind entries 4 and 5.
  PMDL pages = ZtgmAllocatePagesForMdl(0, 0x7FFFFFFF, 0, 2 * 4096);
  ASSERT_NE(pages, nullptr);
  const PFN_NUMBER* pfn = MmGetMdlPfnArray(pages);
  std::vector<uint32_t> shadow(8, 0);
  // An entry is the page frame number shifted up by four bits, with 4 in the low bits. The two
  // frames need not be adjacent, so a buffer that crosses pages has to be looked up page by page.
  shadow[4] = static_cast<uint32_t>(pfn[0] * 16 + 4);
  shadow[5] = static_cast<uint32_t>(pfn[1] * 16 + 4);
  // The adapter is about to point at a vector local to this test, so the old state is kept and put
  // back before the vector goes away.
  const AdapterGartState saved = adapter()->gart;
  const uint32_t family = adapter()->familyDeviceId;
  adapter()->gart.shadow = shadow.data();
  adapter()->gart.entryCount = 8;
  adapter()->familyDeviceId = 0x900F;
  auto* first = static_cast<uint32_t*>(ntosPhysicalToHost(pfn[0] * 4096, 4096));
  auto* second = static_cast<uint32_t*>(ntosPhysicalToHost(pfn[1] * 4096, 4096));
  ASSERT_TRUE(first && second);
  first[1022] = 0xA0000001;
  first[1023] = 0xA0000002;
  second[0] = 0xA0000003;
  second[1] = 0xA0000004;
  second[2] = 0xA0000005;

  // Addresses from videoMemorySize upwards go through the GART, so base + 4 * 4096 falls on entry
  // 4.
  const uint32_t base = adapter()->videoMemorySize;
  // Only the addresses of these two elements are used, to tell one context from another.
  int owners[2];
  // Buffer 0xB (did not complete) and 0xD of the same context, 0xC of another.
  TdrDmaBufferRecord d{nullptr, 0x1, 0xD, base + 5 * 4096, 1, &owners[0]};
  TdrDmaBufferRecord c{&d, 0x1, 0xC, base + 5 * 4096, 1, &owners[1]};
  // Starts 8 bytes before the end of its page, at dword 1022, so two of its five dwords come from
  // entry 4 and three from entry 5. The second output line starts 16 bytes on, at base + 5 * 4096
  // + 8.
  TdrDmaBufferRecord b{&c, 0x2, 0xB, base + 4 * 4096 + 4088, 5, &owners[0]};
  adapter()->recordedDmaBuffers = &b;
  // With 0xA the last fence completed, 0xB at the head of the list is the one that hung, and its
  // owner decides which other records are printed.
  adapter()->gpu.engine.lastCompletedDma = 0xA;
  ZtgmDumpDmaBuffers(adapter(), &sink_);
  const std::string t = text();
  char expect[256];
  std::snprintf(expect, sizeof(expect),
                "\r\nDMA Buffer:\r\nFenceId: b\r\nDMA Flags: 2\r\nCommands In DMA Buffer:\r\n"
                "#%08X A0000001 A0000002 A0000003 A0000004 \r\n#%08X A0000005 \r\n",
                base + 4 * 4096 + 4088, base + 5 * 4096 + 8);
  EXPECT_EQ(t.rfind(expect, 0), 0u) << t;
  EXPECT_NE(t.find("FenceId: d\r\n"), std::string::npos);
  EXPECT_EQ(t.find("FenceId: c\r\n"), std::string::npos) << "another context's buffer";

  // An address outside the GART: the header lines only.
  text_.assign(text_.size(), 0);
  // Entry 8 is one past the end of a table of eight entries.
  TdrDmaBufferRecord outside{nullptr, 0, 0xE, base + 8 * 4096, 4, &owners[0]};
  EXPECT_FALSE(ZtgmDumpDmaBuffer(adapter(), &sink_, &outside));
  EXPECT_EQ(text(), "\r\nDMA Buffer:\r\nFenceId: e\r\nDMA Flags: 0\r\nCommands In DMA Buffer:\r\n");
  TdrDmaBufferRecord local{nullptr, 0, 0xF, 0x1000, 4, &owners[0]};
  EXPECT_FALSE(ZtgmDumpDmaBuffer(adapter(), &sink_, &local));
  // Other chips keep no GART entries to read.
  adapter()->familyDeviceId = 0x110F;
  // The same record that was dumped in full above, so the family id alone causes the refusal.
  EXPECT_FALSE(ZtgmDumpDmaBuffer(adapter(), &sink_, &b));

  // The records live on this stack frame, so the list must be detached before the test returns.
  adapter()->recordedDmaBuffers = nullptr;
  adapter()->familyDeviceId = family;
  adapter()->gart = saved;
  ZtgmFreePagesFromMdl(pages);
}

// The snapshot gives each register type its own block, and a register lands at the block's start
// plus its index: type 7, index 0xC5 goes to 0x200 + 0xC5 = 0x2C5. Each value is 0x80 plus the
// type, so a block stored in the wrong place shows up.
TEST_F(Dump, BootRegisterSnapshot) {
  struct Row {
    uint8_t type, index;
    uint32_t offset;
  } rows[] = {
      {0, 0x10, 0x010}, {8, 0x20, 0x120}, {7, 0xC5, 0x2C5}, {13, 0x30, 0x330}, {14, 0x40, 0x440},
      {10, 0x50, 0x750}, {1, 0x60, 0x860}, {11, 0x70, 0x970}, {4, 0x00, 0xA00},
  };
  for (const Row& r : rows) biosSetRegister(r.type, r.index, static_cast<uint8_t>(0x80 + r.type));
  biosSetRegister(8, 0xD5, 0x77);
  biosSetRegister(7, 0x05, 0x77);
  // The first and last of 128 dwords. They are copied to 0xA20 onwards, so 0x82FC lands at 0xA20 +
  // 0x1FC = 0xC1C and the block ends exactly at the snapshot's 3104 bytes.
  adapterRegPoke(hw(), kAdapterMmio, 0x8100, 4, 0x12345678);
  adapterRegPoke(hw(), kAdapterMmio, 0x82FC, 4, 0x9ABCDEF0);
  const uint32_t family = adapter()->familyDeviceId;
  for (uint32_t chip : {0x900Fu, 0x110Fu}) {
    SCOPED_TRACE(chip);
    adapter()->familyDeviceId = chip;
    // The 0xEE fill marks bytes the snapshot never wrote, which sets them apart from registers
    // stored as zero.
    std::vector<uint8_t> snapshot(3104, 0xEE);
    ZtgmSaveBootRegisters(adapter(), snapshot.data());
    for (const Row& r : rows) {
      // Types 13 and 14 are saved only on family 0x900F; on the other chip their blocks keep the
      // fill.
      const bool kept = (r.type != 13 && r.type != 14) || chip == 0x900F;
      EXPECT_EQ(snapshot[r.offset], kept ? 0x80 + r.type : 0xEE) << "type " << int{r.type};
    }
    // This byte is written as zero and does not keep the fill, unlike the skipped type 7 index
    // checked next.
    EXPECT_EQ(snapshot[0x1D5], 0) << "index 0xD5 of type 8 is not read";
    EXPECT_EQ(snapshot[0x205], 0xEE) << "type 7 below 0xC0 is not read";
    EXPECT_EQ(snapshot[0x500], 0xEE);
    EXPECT_EQ(snapshot[0xA01], 0xEE);
    uint32_t first, last;
    std::memcpy(&first, &snapshot[0xA20], 4);
    std::memcpy(&last, &snapshot[0xC1C], 4);
    EXPECT_EQ(first, 0x12345678u);
    EXPECT_EQ(last, 0x9ABCDEF0u);
  }
  // Without the register block mapped the snapshot reads the library's
  // registers and leaves the register dwords alone.
  uint8_t* const mmio = adapter()->mmioBase;
  adapter()->mmioBase = nullptr;
  std::vector<uint8_t> snapshot(3104, 0xEE);
  ZtgmSaveBootRegisters(adapter(), snapshot.data());
  // Put back before the checks, so that the adapter has its register block again whatever they
  // find.
  adapter()->mmioBase = mmio;
  EXPECT_EQ(snapshot[0x860], 0x81);
  EXPECT_EQ(snapshot[0xA20], 0xEE);
  adapter()->familyDeviceId = family;
}

}  // namespace
