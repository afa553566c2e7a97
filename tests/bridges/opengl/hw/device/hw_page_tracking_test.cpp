// Page tracking of client memory: set-up and release through the kernel
// driver's escapes, the answers without tracking tables (always "not
// known"), and the answers over a tracking table: a range is unchanged only
// while no write reached any of its pages since its word was handed out.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "cil/cm_context.h"
#include "cil/os/os_escape.h"
#include "cil/os/os_kernel.h"
#include "hw/device/hw_driver.h"
#include "hw/device/hw_page_tracking.h"

namespace zticd {
namespace {

constexpr NTSTATUS kNotImplemented = static_cast<NTSTATUS>(0xC0000002);
constexpr NTSTATUS kUnsuccessful = static_cast<NTSTATUS>(0xC0000001);

// Memory the 32-bit escape words can name, as a 32-bit process has it.
std::map<void*, size_t> gLowBlocks;
int gAllocFailAt = 0;  // fail the n-th allocation (1-based); 0 never
int gAllocs = 0;

void* lowAlloc(uint32_t bytes) {
  if (++gAllocs == gAllocFailAt) return nullptr;
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  gLowBlocks[p] = bytes;
  return p;
}
void lowFree(void* p) {
  if (!p) return;
  auto it = gLowBlocks.find(p);
  ASSERT_NE(it, gLowBlocks.end());
  munmap(p, it->second);
  gLowBlocks.erase(it);
}

// The kernel driver as far as tracking goes: the layout (code 25), attach
// or refresh (code 3, which may name a tracking table for one slot) and
// detach (code 4).
struct FakeKernel {
  NTSTATUS layoutStatus = 0;
  uint32_t slots = 16;
  uint32_t wordBytes = 8;
  NTSTATUS attachStatus = 0;
  uint64_t slot = 0;   // slot the attach fills
  void* table = nullptr;  // the tracking table it names there
  std::vector<uint32_t> codes;
  uint32_t attachWords[6] = {};
  uint32_t detachWords[6] = {};
  std::function<void()> duringAttach;  // runs inside the attach, as another thread could
};
FakeKernel* gKernel = nullptr;

NTSTATUS fakeEscape(const D3DKMT_ESCAPE* args) {
  uint32_t words[10] = {};
  std::memcpy(words, args->pPrivateDriverData, args->PrivateDriverDataSize);
  gKernel->codes.push_back(words[1]);
  if (words[1] == 25) {
    if (gKernel->layoutStatus < 0) return gKernel->layoutStatus;
    words[4] = gKernel->slots;
    words[6] = gKernel->wordBytes;
    std::memcpy(args->pPrivateDriverData, words, args->PrivateDriverDataSize);
    return 0;
  }
  if (words[1] == 3) {
    std::memcpy(gKernel->attachWords, words, 24);
    if (gKernel->duringAttach) gKernel->duringAttach();
    if (gKernel->attachStatus < 0) return gKernel->attachStatus;
    if (gKernel->table) {
      auto* directory = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(words[4]));
      const uint64_t address = reinterpret_cast<uintptr_t>(gKernel->table);
      std::memcpy(directory + gKernel->slot * gKernel->wordBytes, &address, gKernel->wordBytes);
    }
    return 0;
  }
  if (words[1] == 4) std::memcpy(gKernel->detachWords, words, 24);
  return 0;
}

class PageTracking : public ::testing::Test {
 protected:
  void SetUp() override {
    gKernel = &kernel_;
    osKernelThunks.D3DKMTEscape = fakeEscape;
    hwPageTrackingAlloc = lowAlloc;
    hwPageTrackingFree = lowFree;
    gAllocs = 0;
    gAllocFailAt = 0;
    context_.adapter = &head_;
    context2_.adapter = &head_;
    adapterContext_.cmContext = &context_;
    adapterContext2_.cmContext = &context2_;
    table_ = static_cast<uint8_t*>(mmap(nullptr, 512 * 8, PROT_READ | PROT_WRITE,
                                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0));
    ASSERT_NE(table_, MAP_FAILED);
  }
  void TearDown() override {
    hwStopPageTracking(&adapterContext_);
    EXPECT_TRUE(gLowBlocks.empty()) << "tracking arrays left behind";
    EXPECT_EQ(hwPageTracking.available, 0u);
    munmap(table_, 512 * 8);
    osKernelThunks = {};
    osVmiFlag = 0;
    hwPageTrackingAlloc = nullptr;
    hwPageTrackingFree = nullptr;
    gKernel = nullptr;
  }
  // Tracking over one 2 MB slot (slot 3: addresses 0x600000-0x7FFFFF) whose
  // pages are all present.
  void startWithTable() {
    for (int page = 0; page < 512; ++page) setWord(page, 0x01);
    kernel_.slot = 3;
    kernel_.table = table_;
    ASSERT_EQ(hwStartPageTracking(&adapterContext_), TRUE);
    ASSERT_EQ(hwPageTracking.available, 1u);
  }
  void setWord(int page, uint64_t value) { std::memcpy(table_ + page * 8, &value, 8); }
  uint64_t wordOf(int page) {
    uint64_t value = 0;
    std::memcpy(&value, table_ + page * 8, 8);
    return value;
  }
  // The kernel notes a write to a page of the slot.
  void write(int page) { setWord(page, wordOf(page) | 0x40); }

  FakeKernel kernel_;
  AdapterRecordHead head_ = {};
  CmContext context_ = {};
  CmContext context2_ = {};
  HwContextHead adapterContext_ = {};
  HwContextHead adapterContext2_ = {};
  uint8_t* table_ = nullptr;
};

const void* at(uintptr_t address) { return reinterpret_cast<const void*>(address); }

// Without working tracking tables tracking stays off, the adapter still
// opens (TRUE) and nothing is left allocated; every word is then 0 and every
// answer "not known".
TEST_F(PageTracking, WithoutTablesEveryAnswerIsNotKnown) {
  struct Row {
    const char* what;
    NTSTATUS layoutStatus;
    uint32_t slots, wordBytes;
    NTSTATUS attachStatus;
    int allocFailAt;
    bool attachSent;
  } rows[] = {
      {"kernel driver has no tracking", kNotImplemented, 16, 8, 0, 0, false},
      {"word size neither 4 nor 8", 0, 16, 3, 0, 0, false},
      {"no slots", 0, 0, 8, 0, 0, false},
      {"attach refused", 0, 16, 8, kUnsuccessful, 0, true},
      {"no memory for the record", 0, 16, 8, 0, 1, false},
      {"no memory for the handle array", 0, 16, 8, 0, 3, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    kernel_ = {};
    kernel_.layoutStatus = row.layoutStatus;
    kernel_.slots = row.slots;
    kernel_.wordBytes = row.wordBytes;
    kernel_.attachStatus = row.attachStatus;
    gAllocs = 0;
    gAllocFailAt = row.allocFailAt;
    EXPECT_EQ(hwStartPageTracking(&adapterContext_), TRUE);
    EXPECT_EQ(hwPageTracking.available, 0u);
    EXPECT_EQ(hwPageTracking.pageSize, 4096u);
    EXPECT_EQ(hwPageTracking.service, nullptr);
    EXPECT_TRUE(gLowBlocks.empty());
    ASSERT_FALSE(kernel_.codes.empty());
    EXPECT_EQ(kernel_.codes[0], 25u);
    EXPECT_EQ(kernel_.codes.size(), row.attachSent ? 2u : 1u);
    for (uintptr_t address : {uintptr_t{0x603000}, uintptr_t{0x603FFC}, uintptr_t{0x10}}) {
      EXPECT_EQ(hwTrackClientRange(at(address), 16), 0u);
      for (uint32_t word : {0u, 1u, 2u, 0xFFFFFFFFu}) EXPECT_EQ(hwClientRangeUnchanged(at(address), 16, word), FALSE);
    }
    hwRefreshPageTracking(nullptr);
    EXPECT_EQ(kernel_.codes.size(), row.attachSent ? 2u : 1u) << "nothing to refresh";
    hwStopPageTracking(&adapterContext_);
  }
}

// The first adapter sets tracking up and ends it; a second adapter finds it
// set and its closing leaves it alone.
TEST_F(PageTracking, FirstAdapterSetsUpAndEnds) {
  kernel_.slots = 1024;
  kernel_.wordBytes = 4;
  ASSERT_EQ(hwStartPageTracking(&adapterContext_), TRUE);
  ASSERT_EQ(hwPageTracking.available, 1u);
  ASSERT_NE(hwPageTracking.service, nullptr);
  EXPECT_EQ(hwDriverBlock.pageTracking, &hwPageTracking);
  const PageTracker* tracker = hwPageTracking.service;
  EXPECT_EQ(tracker->layout.slots, 1024u);
  EXPECT_EQ(tracker->layout.wordBytes, 4u);
  EXPECT_EQ(gLowBlocks.at(tracker->directory), 4096u);
  EXPECT_EQ(gLowBlocks.at(tracker->handles), 4096u);
  const uint32_t directory = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(tracker->directory));
  const uint32_t handles = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(tracker->handles));
  const uint32_t attach[6] = {1, 3, 0, 0, directory, handles};
  EXPECT_EQ(std::memcmp(kernel_.attachWords, attach, 24), 0);
  EXPECT_EQ(kernel_.codes, (std::vector<uint32_t>{25, 3}));

  EXPECT_EQ(hwStartPageTracking(&adapterContext2_), TRUE);
  hwStopPageTracking(&adapterContext2_);
  EXPECT_EQ(kernel_.codes, (std::vector<uint32_t>{25, 3}));
  EXPECT_EQ(hwPageTracking.available, 1u);

  hwRefreshPageTracking(nullptr);
  EXPECT_EQ(kernel_.codes, (std::vector<uint32_t>{25, 3, 3}));

  hwStopPageTracking(&adapterContext_);
  const uint32_t detach[6] = {1, 4, 0, 0, directory, handles};
  EXPECT_EQ(std::memcmp(kernel_.detachWords, detach, 24), 0);
  EXPECT_EQ(kernel_.codes, (std::vector<uint32_t>{25, 3, 3, 4}));
  EXPECT_EQ(hwPageTracking.available, 0u);
  EXPECT_EQ(hwPageTracking.service, nullptr);
  EXPECT_TRUE(gLowBlocks.empty());
}

// With the alternative library the layout is answered locally and the
// attach never reaches a kernel driver: the first range gives tracking up.
TEST_F(PageTracking, AlternativeLibraryNeverTracks) {
  osVmiFlag = 1;
  kernel_.layoutStatus = kNotImplemented;
  EXPECT_EQ(hwStartPageTracking(&adapterContext_), TRUE);
  EXPECT_EQ(hwTrackClientRange(at(0x603000), 64), 0u);
  EXPECT_EQ(hwTrackClientRange(at(0x603000), 64), 0u);
  EXPECT_EQ(hwClientRangeUnchanged(at(0x603000), 64, 1), FALSE);
  EXPECT_TRUE(kernel_.codes.empty());
}

// Ranges over a tracking table. Pages are those of slot 3 (page p at
// 0x600000 + p * 4096).
TEST_F(PageTracking, RangeIsUnchangedOnlyWhileNoWriteReachedIt) {
  struct Row {
    const char* what;
    uintptr_t address;
    uint32_t length;
    std::vector<int> writtenBefore;  // pages written before the range is tracked
    std::vector<int> writtenAfter;   // pages written between tracking and the question
    BOOL unchanged;
  } rows[] = {
      {"inside one page, untouched", 0x603010, 12, {}, {}, TRUE},
      {"inside one page, written", 0x603010, 12, {}, {3}, FALSE},
      {"written before tracking only", 0x603010, 12, {3}, {}, TRUE},
      {"a neighbour page written", 0x603010, 12, {}, {4}, TRUE},
      {"straddles two pages, untouched", 0x603FF8, 16, {}, {}, TRUE},
      {"straddles two pages, second written", 0x603FF8, 16, {}, {4}, FALSE},
      {"straddles two pages, first written", 0x603FF8, 16, {}, {3}, FALSE},
      {"last byte of the page", 0x603FFF, 1, {}, {4}, TRUE},
  };
  startWithTable();
  // An empty range and one past the end of the address space are never
  // tracked, and cost no refresh.
  EXPECT_EQ(hwTrackClientRange(at(0x606000), 0), 0u);
  EXPECT_EQ(hwTrackClientRange(at(UINTPTR_MAX - 3), 8), 0u);
  EXPECT_EQ(hwClientRangeUnchanged(at(UINTPTR_MAX - 3), 8, 1), FALSE);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (int page : row.writtenBefore) write(page);
    const uint32_t word = hwTrackClientRange(at(row.address), row.length);
    ASSERT_NE(word, 0u);
    for (int page = 0; page < 512; ++page) EXPECT_EQ(wordOf(page) & 0x40, 0u) << "page " << page;
    for (int page : row.writtenAfter) write(page);
    EXPECT_EQ(hwClientRangeUnchanged(at(row.address), row.length, word), row.unchanged);
    // A word of 0 is never unchanged, nor a word not handed out yet.
    EXPECT_EQ(hwClientRangeUnchanged(at(row.address), row.length, 0), FALSE);
    EXPECT_EQ(hwClientRangeUnchanged(at(row.address), row.length, word + 1000), FALSE);
    // Take every page again so the next row starts clean.
    for (int page = 0; page < 512; ++page) setWord(page, 0x01);
  }
  EXPECT_EQ(kernel_.codes, (std::vector<uint32_t>{25, 3})) << "no refresh while every page is present";
}

// One bit per page serves every record: a later record that takes a page
// written since an earlier record took it must not make the earlier one
// look unchanged. The driver's own reused value buffer is the same case.
TEST_F(PageTracking, LaterRecordOfTheSamePageDoesNotHideAWrite) {
  startWithTable();
  const uint32_t first = hwTrackClientRange(at(0x605000), 32);
  write(5);
  const uint32_t second = hwTrackClientRange(at(0x605100), 32);
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  EXPECT_EQ(wordOf(5) & 0x40, 0u);
  EXPECT_EQ(hwClientRangeUnchanged(at(0x605000), 32, first), FALSE);
  EXPECT_EQ(hwClientRangeUnchanged(at(0x605100), 32, second), TRUE);
  // Tracking an untouched page again changes nothing for either.
  const uint32_t third = hwTrackClientRange(at(0x605100), 32);
  EXPECT_EQ(hwClientRangeUnchanged(at(0x605100), 32, second), TRUE);
  EXPECT_EQ(hwClientRangeUnchanged(at(0x605100), 32, third), TRUE);
}

// A refresh may start tables afresh: words handed out before prove nothing.
// A page without a tracking word costs one refresh and ends tracking.
TEST_F(PageTracking, RefreshAndMissingPages) {
  startWithTable();
  const uint32_t before = hwTrackClientRange(at(0x606000), 8);
  hwRefreshPageTracking(nullptr);
  EXPECT_EQ(kernel_.codes, (std::vector<uint32_t>{25, 3, 3}));
  EXPECT_EQ(hwClientRangeUnchanged(at(0x606000), 8, before), FALSE);
  const uint32_t after = hwTrackClientRange(at(0x606000), 8);
  EXPECT_EQ(hwClientRangeUnchanged(at(0x606000), 8, after), TRUE);

  setWord(7, 0);  // page 7 not present
  EXPECT_EQ(hwTrackClientRange(at(0x606FF0), 32), 0u);
  EXPECT_EQ(kernel_.codes, (std::vector<uint32_t>{25, 3, 3, 3})) << "exactly one refresh";
  EXPECT_EQ(hwPageTracking.service->stopped, 1u);
  EXPECT_EQ(hwClientRangeUnchanged(at(0x606000), 8, after), FALSE);
  EXPECT_EQ(hwTrackClientRange(at(0x606000), 8), 0u);
  EXPECT_EQ(kernel_.codes.size(), 4u);
}

// A range tracked while a refresh is under way, or whose page needed one,
// gets no word: the renewed tables could start its pages afresh behind it.
TEST_F(PageTracking, RangeTrackedAcrossARefreshGetsNoWord) {
  startWithTable();
  write(3);
  uint32_t during = 0xFFFFFFFFu;
  kernel_.duringAttach = [&] { during = hwTrackClientRange(at(0x603000), 16); };
  hwRefreshPageTracking(nullptr);
  kernel_.duringAttach = nullptr;
  EXPECT_EQ(during, 0u);
  EXPECT_EQ(wordOf(3) & 0x40, 0x40u) << "the page was not taken";
  // Once the refresh is over the range is tracked as usual.
  const uint32_t after = hwTrackClientRange(at(0x603000), 16);
  ASSERT_NE(after, 0u);
  EXPECT_EQ(hwClientRangeUnchanged(at(0x603000), 16, after), TRUE);

  // A page that shows up only with the refresh its lookup caused gets no
  // word either, but tracking goes on.
  setWord(8, 0);
  kernel_.duringAttach = [&] { setWord(8, 0x01); };
  EXPECT_EQ(hwTrackClientRange(at(0x608000), 16), 0u);
  kernel_.duringAttach = nullptr;
  EXPECT_EQ(kernel_.codes, (std::vector<uint32_t>{25, 3, 3, 3}));
  EXPECT_EQ(hwPageTracking.service->stopped, 0u);
  const uint32_t next = hwTrackClientRange(at(0x608000), 16);
  ASSERT_NE(next, 0u);
  EXPECT_EQ(hwClientRangeUnchanged(at(0x608000), 16, next), TRUE);
}

}  // namespace
}  // namespace zticd
