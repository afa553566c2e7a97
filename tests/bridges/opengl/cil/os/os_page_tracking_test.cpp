// Page-write tracking lookups: slot and page arithmetic for both word sizes,
// bit 6 as the written mark, and one refresh before tracking gives up.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>

#include "cil/os/os_escape.h"
#include "cil/os/os_kernel.h"

namespace zticd {
namespace {

// Arrays the 32-bit escape words can name.
void* lowPages(size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

struct FakeKernel {
  int attaches = 0;
  uint32_t lastWords[6] = {};
  uint64_t fillSlot = 0;    // slot the attach fills
  uint64_t fillTable = 0;   // table address it writes there (0: leaves the slot)
  uint32_t wordBytes = 8;
};
FakeKernel* kernel = nullptr;

NTSTATUS attachEscape(const D3DKMT_ESCAPE* args) {
  if (args->PrivateDriverDataSize != 24) return static_cast<NTSTATUS>(0xC000000D);
  std::memcpy(kernel->lastWords, args->pPrivateDriverData, 24);
  ++kernel->attaches;
  if (kernel->fillTable) {
    auto* directory = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(kernel->lastWords[4]));
    std::memcpy(directory + kernel->fillSlot * kernel->wordBytes, &kernel->fillTable, kernel->wordBytes);
  }
  return 0;
}

struct Row {
  uint32_t wordBytes;
  uintptr_t address;
  uint64_t slot, page;   // where the address's word lies
  bool tablePresent;     // the directory names the table before the lookup
  bool attachFills;      // the refresh names the table
  uint64_t word;         // the tracking word's value
  uint32_t written;
  int attaches;
  uint32_t stopped;
};

TEST(PageTracking, LookupTable) {
  const Row rows[] = {
      {8, 0x603000, 3, 3, true, false, 0x41, 1, 0, 0},
      {8, 0x603000, 3, 3, true, false, 0x01, 0, 0, 0},
      {8, 0x7FF000, 3, 511, true, false, 0x41, 1, 0, 0},
      {4, 0x603000, 1, 515, true, false, 0x41, 1, 0, 0},
      {4, 0x603000, 1, 515, true, false, 0x03, 0, 0, 0},
      {8, 0x603000, 3, 3, false, true, 0x01, 0, 1, 0},   // one refresh finds the table
      {8, 0x603000, 3, 3, false, false, 0x01, 1, 1, 1},  // still missing: tracking stops
      {8, 0x603000, 3, 3, true, false, 0x00, 1, 1, 1},   // page absent twice: tracking stops
  };
  for (const Row& row : rows) {
    const uint32_t slots = 8;
    auto* directory = static_cast<uint8_t*>(lowPages(slots * 8));
    auto* handles = static_cast<uint8_t*>(lowPages(slots * 8));
    auto* table = static_cast<uint8_t*>(lowPages(1024 * 8));
    ASSERT_NE(directory, nullptr);
    ASSERT_NE(table, nullptr);
    std::memcpy(table + row.page * row.wordBytes, &row.word, row.wordBytes);
    const uint64_t tableAddress = reinterpret_cast<uintptr_t>(table);
    if (row.tablePresent) std::memcpy(directory + row.slot * row.wordBytes, &tableAddress, row.wordBytes);
    FakeKernel fake;
    fake.wordBytes = row.wordBytes;
    fake.fillSlot = row.slot;
    fake.fillTable = row.attachFills ? tableAddress : 0;
    kernel = &fake;
    osKernelThunks.D3DKMTEscape = attachEscape;
    AdapterRecordHead record = {};
    CmContext context = {};
    context.adapter = &record;
    PageTracker tracker = {&context, {slots, row.wordBytes}, directory, handles, 0};

    EXPECT_EQ(osPageWritten(&tracker, row.address), row.written) << row.address << "/" << row.wordBytes;
    EXPECT_EQ(fake.attaches, row.attaches) << row.address;
    EXPECT_EQ(tracker.stopped, row.stopped) << row.address;
    if (row.attaches) {
      EXPECT_EQ(fake.lastWords[0], 1u);
      EXPECT_EQ(fake.lastWords[1], 3u);
      EXPECT_EQ(fake.lastWords[4], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(directory)));
      EXPECT_EQ(fake.lastWords[5], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handles)));
    }
    // Asking again never sends another refresh for a stopped tracker.
    osPageWritten(&tracker, row.address);
    if (row.stopped) EXPECT_EQ(fake.attaches, row.attaches);
    if (!row.stopped) {
      osPageTaken(&tracker, row.address);
      uint64_t after = 0;
      std::memcpy(&after, table + row.page * row.wordBytes, row.wordBytes);
      EXPECT_EQ(after, row.word & ~uint64_t{0x40}) << "only bit 6 is cleared";
      EXPECT_EQ(osPageWritten(&tracker, row.address), 0u);
    }
    osKernelThunks = {};
    kernel = nullptr;
    munmap(directory, slots * 8);
    munmap(handles, slots * 8);
    munmap(table, 1024 * 8);
  }
}

}  // namespace
}  // namespace zticd
