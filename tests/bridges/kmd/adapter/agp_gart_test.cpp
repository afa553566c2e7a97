// GART set-up, map and unmap across a chain of adapters, and the AGP
// interface with its memory probe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapter/adapter_lifecycle.h"
#include "adapter/agp_gart.h"
#include "bios_binding_fixture.h"

namespace {

using namespace ztplat;

// An MDL with its page-number array behind it.
struct TestMdl {
  // The page numbers must follow the header directly, because that is where an MDL's page array is
  // read from.
  MDL mdl;
  PFN_NUMBER pages[16];
};

// The header stays zeroed, so the page count travels separately as an argument of the map call. At
// most 16 page numbers fit; the loop has no bound of its own.
TestMdl MakeMdl(std::initializer_list<PFN_NUMBER> pages) {
  TestMdl m{};
  size_t i = 0;
  for (PFN_NUMBER p : pages) m.pages[i++] = p;
  return m;
}

// Fixture with a board whose GART table sits in its memory, 128 MB past the aperture start and so
// clear of the 64 MB declared as local memory. Tests pick the chip and call ZtgmInitGartService
// themselves.
class Gart : public k3_test::BareAdapter {
 protected:
  void SetUp() override {
    BareAdapter::SetUp();
    Build(adapterDefaultBoard());
    adapter->videoMemorySize = 64u << 20;
    adapter->gart.tablePhysical = adapter->apertureAddress + (128u << 20);
    adapter->gart.tableSize = 128u << 10;  // 32768 entries
    dummy_ = MakeMdl({0x12345});
    // The adapter keeps a pointer to this MDL, so it lives in the fixture and outlasts the
    // service, which TearDown frees.
    adapter->gart.dummyPage = &dummy_.mdl;
    adapter->gart.dummyPagePhysical = 0x12345000;
    // Counted after Build, so that TearDown compares just what the GART service itself takes and
    // gives back.
    blocks_ = ntosPoolBlocks(ZTGM_POOL_TAG);
  }
  void TearDown() override {
    // Must run before the base TearDown, which frees the adapter context that the service hangs
    // on.
    ZtgmFreeGartService(adapter);
    EXPECT_EQ(ntosPoolBlocks(ZTGM_POOL_TAG), blocks_);
    BareAdapter::TearDown();
  }
  // The table as the chip sees it.
  uint32_t Entry(uint32_t index) {
    // Reads through the physical address instead of gart.table or the shadow, so a value that
    // never reached the table fails the test.
    uint32_t v = 0;
    EXPECT_TRUE(ntosPhysicalRead(adapter->gart.tablePhysical + 4ull * index, &v, 4));
    return v;
  }

  TestMdl dummy_;
  uint32_t blocks_ = 0;
};

// Chip 14 gives the front of the table to local memory: 64 MB / 4096 = 16384 pages, leaving 32768
// - 16384 = 16384 entries. The size in MB is entries / 256 rounded down, so 2048 entries give 8
// and 100 give 0.
TEST_F(Gart, EntryCountFromRegistryOrTable) {
  struct Case {
    uint32_t family, chip;
    int64_t maxPages;  // -1: absent
    uint32_t entries, mb;
  } cases[] = {
      {0x900F, 13, -1, 32768, 128},
      {0x900F, 13, 2048, 2048, 8},
      {0x900F, 13, 1000000, 32768, 128},  // bounded by the table
      {0x6122, 14, -1, 16384, 64},        // table / 4 - local pages
      {0x6122, 14, 1000000, 16384, 64},
      {0x6122, 14, 100, 100, 0},
  };
  for (const Case& c : cases) {
    adapter->familyDeviceId = c.family;
    adapter->genericChipId = c.chip;
    if (c.maxPages >= 0) SetDword(u"MaxAGPPages", static_cast<uint32_t>(c.maxPages));
    // Set-up runs again on an adapter that is already ready. The single free in TearDown must
    // still bring the pool back to its start, so a repeated set-up has to drop the earlier arrays.
    ASSERT_TRUE(ZtgmInitGartService(adapter));
    EXPECT_EQ(adapter->gart.entryCount, c.entries) << c.family << " " << c.maxPages;
    EXPECT_EQ(adapter->gart.agpSizeMb, c.mb);
    EXPECT_EQ(adapter->gart.freeCount, c.entries);
    EXPECT_EQ(adapter->gart.usedCount, 0u);
    EXPECT_EQ(adapter->gart.ready, 1);
  }
}

// An entry is the page number times 16 plus low bits: dummy page 0x12345 becomes 0x123454. On chip
// 14, table entries 0 to 16383 point at the aperture's own pages in order, and the dummy entries
// begin behind them.
TEST_F(Gart, SetUpWritesLocalPrefixAndDummyEntries) {
  adapter->familyDeviceId = 0x6122;
  adapter->genericChipId = 14;
  ASSERT_TRUE(ZtgmInitGartService(adapter));
  const uint32_t base = static_cast<uint32_t>(adapter->apertureAddress / 4096);
  EXPECT_EQ(Entry(0), base * 16 + 4);
  EXPECT_EQ(Entry(16383), (base + 16383) * 16 + 4);
  EXPECT_EQ(Entry(16384), 0x123454u);
  EXPECT_EQ(Entry(32767), 0x123454u);
  // The shadows are indexed from the first system-memory entry, not from the start of the table:
  // shadow[0] mirrors table entry 16384 here, and initialShadow[16383] mirrors entry 32767.
  EXPECT_EQ(adapter->gart.shadow[0], 0x123454u);
  EXPECT_EQ(adapter->gart.initialShadow[16383], 0x123454u);

  // System-memory entry 0 is table entry 16,384 on this chip.
  TestMdl pages = MakeMdl({0xABCDE, 0x00001});
  ULONG first = 0;
  ASSERT_TRUE(ZtgmGartMapPages(adapter, &pages.mdl, 2, &first, 0));
  EXPECT_EQ(Entry(16384), 0xABCDE4u);
  EXPECT_EQ(Entry(16385), 0x000014u);
  // A mapping at index 0 must not land on the local prefix, or the chip would lose its view of its
  // own first page.
  EXPECT_EQ(Entry(0), base * 16 + 4);

  // Without a dummy page the entries are 0.
  adapter->gart.dummyPage = nullptr;
  adapter->familyDeviceId = 0x900F;
  adapter->genericChipId = 13;
  ASSERT_TRUE(ZtgmInitGartService(adapter));
  // Chip 13 has no local prefix, so entry 0 is now a system entry. It held a local address before,
  // which shows that the second set-up rewrote it.
  EXPECT_EQ(Entry(0), 0u);
}

TEST_F(Gart, FailedMappingOrArraysLeaveTheGartUnready) {
  const auto map = callbacks.DxgkCbMapMemory;
  callbacks.DxgkCbMapMemory = [](HANDLE, PHYSICAL_ADDRESS, ULONG, BOOLEAN, BOOLEAN, MEMORY_CACHING_TYPE,
                                 PVOID* out) -> NTSTATUS {
    *out = nullptr;
    return STATUS_UNSUCCESSFUL;
  };
  EXPECT_FALSE(ZtgmInitGartService(adapter));
  EXPECT_EQ(adapter->gart.ready, 0);
  EXPECT_EQ(ntosPoolBlocks(ZTGM_POOL_TAG), blocks_);
  callbacks.DxgkCbMapMemory = map;
  // The three per-entry arrays are the set-up's last three allocations.
  const uint64_t before = ntosPoolAllocationCount();
  // A successful trial run counts the allocations, so the loop below can aim at the last three
  // without a fixed number: with a total of 5 it fails numbers 3, 4 and 5.
  ASSERT_TRUE(ZtgmInitGartService(adapter));
  const uint32_t total = static_cast<uint32_t>(ntosPoolAllocationCount() - before);
  ZtgmFreeGartService(adapter);
  // Guards the unsigned subtraction below: with a total of 1, total - 2 wraps to a huge number and
  // the loop would pass without testing anything.
  ASSERT_GE(total, 3u);
  for (uint32_t nth = total - 2; nth <= total; ++nth) {
    ntosFailPoolAllocation(nth, ZTGM_POOL_TAG);
    EXPECT_FALSE(ZtgmInitGartService(adapter)) << nth;
    // Disarms the injected failure before the next round and the calls after the loop.
    ntosFailPoolAllocation(0);
    EXPECT_EQ(adapter->gart.ready, 0);
    EXPECT_EQ(ntosPoolBlocks(ZTGM_POOL_TAG), blocks_) << nth;
  }
  TestMdl pages = MakeMdl({1});
  ULONG first = 0;
  EXPECT_FALSE(ZtgmGartMapPages(adapter, &pages.mdl, 1, &first, 0));
  EXPECT_FALSE(ZtgmGartUnmapPages(adapter, 1, 0, 0, 0));
}

// The bit of value 8 has opposite senses: chip 13 sets it for flag 0, chip 14 for flag 1. Option
// 0x40000 sets it on chip 14 even with flag 0, and leaves chip 13 with flag 1 unchanged.
TEST_F(Gart, AttributeBitPerChipAndFlag) {
  struct Case {
    uint32_t chip;
    ULONG flag;
    uint32_t options;
    uint32_t entry;
  } cases[] = {{13, 0, 0, 0x77777C}, {13, 1, 0, 0x777774}, {13, 1, 0x40000, 0x777774},
               {14, 0, 0, 0x777774}, {14, 1, 0, 0x77777C}, {14, 0, 0x40000, 0x77777C}};
  for (const Case& c : cases) {
    adapter->genericChipId = c.chip;
    adapter->familyDeviceId = c.chip == 14 ? 0x6122 : 0x900F;
    adapter->featureFlags = c.options;
    ASSERT_TRUE(ZtgmInitGartService(adapter));
    // Page 0x1777777 is cut to 0x77777, which gives 0x777774, or 0x77777C with the attribute bit.
    TestMdl pages = MakeMdl({0x1777777});  // bits above 20 are dropped
    ULONG first = 5;
    ASSERT_TRUE(ZtgmGartMapPages(adapter, &pages.mdl, 1, &first, c.flag));
    // The table index moves by the 16384 local pages on chip 14, while the shadow index stays 5 on
    // both chips.
    const uint32_t index = 5 + (c.chip == 14 ? 16384 : 0);
    EXPECT_EQ(Entry(index), c.entry) << c.chip << " " << c.flag << " " << c.options;
    EXPECT_EQ(adapter->gart.shadow[5], c.entry);
  }
}

TEST_F(Gart, MapUnmapRoundTripReleasesExactlyWhatWasMapped) {
  adapter->familyDeviceId = 0x900F;
  adapter->genericChipId = 13;
  SetDword(u"MaxAGPPages", 64);
  ASSERT_TRUE(ZtgmInitGartService(adapter));
  TestMdl pages = MakeMdl({0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x107});
  ULONG first = 10;
  // Cleared first, so that bit 0x4 can only come from the map call.
  adapter->flags = 0;
  ASSERT_TRUE(ZtgmGartMapPages(adapter, &pages.mdl, 8, &first, 1));
  EXPECT_EQ(adapter->flags & 0x4, 0x4u);
  EXPECT_EQ(adapter->gart.usedCount, 8u);
  EXPECT_EQ(adapter->gart.freeCount, 56u);
  for (uint32_t k = 0; k < 8; ++k) {
    EXPECT_EQ(Entry(10 + k), (0x100 + k) * 16 + 4);
    EXPECT_EQ(adapter->gart.inUse[10 + k], 1u);
  }
  // The neighbours on both sides, 9 and 18, catch a range that is off by one.
  EXPECT_EQ(Entry(9), 0x123454u);
  EXPECT_EQ(Entry(18), 0x123454u);

  // A prefix back to the dummy page.
  ASSERT_TRUE(ZtgmGartUnmapPages(adapter, 3, 10, 0, 0x55));
  // Three of eight entries go back: 5 stay used and 64 - 5 = 59 are free. With address 0 the dummy
  // entry is written as it stands, and the extra byte 0x55 does not show up in it.
  EXPECT_EQ(adapter->gart.usedCount, 5u);
  EXPECT_EQ(adapter->gart.freeCount, 59u);
  for (uint32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(Entry(10 + k), 0x123454u);
    EXPECT_EQ(adapter->gart.shadow[10 + k], 0x123454u);
    EXPECT_EQ(adapter->gart.inUse[10 + k], 0u);
  }
  EXPECT_EQ(Entry(13), 0x1034u);
  EXPECT_EQ(adapter->gart.inUse[13], 1u);

  // The same prefix again, and a range wider than what is mapped: the counts
  // move only for entries that were mapped. An address is written with its
  // extra attribute byte.
  ASSERT_TRUE(ZtgmGartUnmapPages(adapter, 3, 10, 0, 0));
  // Covers entries 12 to 21, of which 13 to 17 are still mapped, so the used count drops by five,
  // not ten. The unmapped ones are still rewritten: page 0xABC gives 0xABC4, and 0xAB lands in the
  // top byte.
  ASSERT_TRUE(ZtgmGartUnmapPages(adapter, 10, 12, 0x00ABC000, 0xAB));
  EXPECT_EQ(adapter->gart.usedCount, 0u);
  EXPECT_EQ(adapter->gart.freeCount, 64u);
  EXPECT_EQ(Entry(12), 0xAB00ABC4u);
  EXPECT_EQ(Entry(21), 0xAB00ABC4u);

  // Ranges past the managed entries are refused and write nothing.
  first = 60;
  // 60 + 8 passes the limit of 64. The request is refused as a whole, so entries 60 to 63, which
  // would have fitted, keep the dummy page.
  EXPECT_FALSE(ZtgmGartMapPages(adapter, &pages.mdl, 8, &first, 1));
  EXPECT_EQ(Entry(60), 0x123454u);
  EXPECT_EQ(Entry(63), 0x123454u);
  first = 0xFFFFFFFF;
  // 0xFFFFFFFF + 2 wraps to 1 in 32 bits, so a range check on the plain sum would let this
  // through.
  EXPECT_FALSE(ZtgmGartMapPages(adapter, &pages.mdl, 2, &first, 1));
  EXPECT_FALSE(ZtgmGartUnmapPages(adapter, 8, 60, 0, 0));
  EXPECT_EQ(adapter->gart.usedCount, 0u);
}

// Map and unmap reach every ready adapter of the caller's chain group, each
// at its own local prefix.
TEST_F(Gart, ChainMembersOfTheGroupStayInStep) {
  // The vectors own the arrays that the context's gart points into, so a Peer may be moved but not
  // copied: a move keeps the buffers at their addresses.
  struct Peer {
    AdapterContext* ctx;
    std::vector<uint32_t> table, inUse, shadow;
  };
  auto makePeer = [](uint32_t group, uint32_t chip, uint32_t localMb) {
    Peer p;
    p.ctx = static_cast<AdapterContext*>(std::calloc(1, sizeof(AdapterContext)));
    p.ctx->chainGroupId = group;
    p.ctx->genericChipId = chip;
    p.ctx->videoMemorySize = localMb << 20;
    // 1 MB of local memory on chip 14 is 256 table entries; 64 system entries follow them.
    const uint32_t prefix = chip == 14 ? (localMb << 20) / 4096 : 0;
    p.table.assign(prefix + 64, 0);
    p.inUse.assign(64, 0);
    p.shadow.assign(64, 0);
    p.ctx->gart.table = p.table.data();
    p.ctx->gart.inUse = p.inUse.data();
    p.ctx->gart.shadow = p.shadow.data();
    p.ctx->gart.entryCount = 64;
    p.ctx->gart.freeCount = 64;
    // Set by hand, since these contexts never go through ZtgmInitGartService and an unready GART
    // is refused.
    p.ctx->gart.ready = 1;
    return p;
  };
  Peer a = makePeer(7, 13, 0), b = makePeer(7, 14, 1), c = makePeer(8, 13, 0);
  // The chain head is global. The checks below use EXPECT, so a failure still reaches the line
  // that restores it.
  AdapterContext* const savedHead = AdapterChain.head;
  AdapterChain.head = a.ctx;
  a.ctx->chainNext = b.ctx;
  b.ctx->chainNext = c.ctx;

  TestMdl pages = MakeMdl({0x200, 0x201});
  ULONG first = 4;
  EXPECT_TRUE(ZtgmGartMapPages(a.ctx, &pages.mdl, 2, &first, 1));
  EXPECT_EQ(a.table[4], 0x2004u);
  // The caller's chip decides the attribute; the peer writes behind its 256
  // local entries.
  EXPECT_EQ(b.table[256 + 5], 0x2014u);
  // This adapter is ready and linked in the chain, but its group is 8, so the walk must pass it
  // by.
  EXPECT_EQ(c.table[4], 0u);
  EXPECT_EQ(b.ctx->gart.usedCount, 2u);
  EXPECT_EQ(b.ctx->flags & 0x4, 0x4u);
  EXPECT_EQ(c.ctx->gart.usedCount, 0u);

  // Address 0x5000 is page 5, hence 0x54 in both tables of the group.
  EXPECT_TRUE(ZtgmGartUnmapPages(a.ctx, 2, 4, 0x5000, 0));
  EXPECT_EQ(a.table[5], 0x54u);
  EXPECT_EQ(b.table[256 + 4], 0x54u);
  EXPECT_EQ(b.table[4], 0u) << "the peer's local prefix is left alone";
  EXPECT_EQ(b.ctx->gart.usedCount, 0u);
  EXPECT_EQ(b.ctx->gart.freeCount, 64u);

  // Must come before the frees, or the global chain would lead into released contexts.
  AdapterChain.head = savedHead;
  for (Peer* p : {&a, &b, &c}) std::free(p->ctx);
}

// ---------------------------------------------------------------- AGP interface and probe
struct FakeAgp {
  std::vector<std::string> calls;
  std::vector<USHORT> queriedVersions;
  USHORT acceptVersion = 2;  // 0: refuse every query
  ULONG maxPages = 0;        // reservations up to this many pages succeed
  std::string failAt;        // "commitPhysical", "reserveVirtual" or "commitVirtual"
  bool noRoutines = false;   // the query succeeds without filling the routines
};
FakeAgp g_agp;

PHYSICAL_ADDRESS ReservePhysical(PVOID, ULONG pages, ULONG caching, PVOID* ctx) {
  g_agp.calls.push_back("reservePhysical " + std::to_string(pages) + " " + std::to_string(caching));
  PHYSICAL_ADDRESS a;
  // A zero address is how a refused reservation is reported; with the default maxPages of 0 every
  // non-empty request is refused.
  a.QuadPart = pages <= g_agp.maxPages ? 0x40000000 : 0;
  *ctx = reinterpret_cast<PVOID>(0x11);
  return a;
}
void ReleasePhysical(PVOID, PVOID) { g_agp.calls.push_back("releasePhysical"); }
BOOLEAN CommitPhysical(PVOID, PVOID, ULONG, ULONG) {
  g_agp.calls.push_back("commitPhysical");
  return g_agp.failAt != "commitPhysical";
}
void FreePhysical(PVOID, PVOID, ULONG, ULONG) { g_agp.calls.push_back("freePhysical"); }
PVOID ReserveVirtual(PVOID, HANDLE, PVOID, PVOID* ctx) {
  g_agp.calls.push_back("reserveVirtual");
  *ctx = reinterpret_cast<PVOID>(0x22);
  return g_agp.failAt == "reserveVirtual" ? nullptr : reinterpret_cast<PVOID>(0x33);
}
void ReleaseVirtual(PVOID, PVOID) { g_agp.calls.push_back("releaseVirtual"); }
PVOID CommitVirtual(PVOID, PVOID, ULONG, ULONG) {
  g_agp.calls.push_back("commitVirtual");
  return g_agp.failAt == "commitVirtual" ? nullptr : reinterpret_cast<PVOID>(0x44);
}
void FreeVirtual(PVOID, PVOID, ULONG, ULONG) { g_agp.calls.push_back("freeVirtual"); }

NTSTATUS QueryServices(HANDLE, DXGK_SERVICES type, PINTERFACE iface) {
  auto* r = reinterpret_cast<ZtgmAgpInterface*>(iface);
  // Logged before the check, so refused versions show up in the order they were tried.
  g_agp.queriedVersions.push_back(r->Version);
  if (type != 1 || r->Version != g_agp.acceptVersion) return STATUS_NOT_SUPPORTED;
  // The version 1 interface is the shorter one and ends where SetRate begins, so the size passed
  // in has to match the version asked for.
  EXPECT_EQ(r->Size, r->Version == 2 ? sizeof(ZtgmAgpInterface) : offsetof(ZtgmAgpInterface, SetRate));
  if (g_agp.noRoutines) return STATUS_SUCCESS;
  r->ReservePhysical = ReservePhysical;
  r->ReleasePhysical = ReleasePhysical;
  r->CommitPhysical = CommitPhysical;
  r->FreePhysical = FreePhysical;
  r->ReserveVirtual = ReserveVirtual;
  r->ReleaseVirtual = ReleaseVirtual;
  r->CommitVirtual = CommitVirtual;
  r->FreeVirtual = FreeVirtual;
  return STATUS_SUCCESS;
}

class Agp : public k3_test::BareAdapter {
 protected:
  void SetUp() override {
    BareAdapter::SetUp();
    g_agp = FakeAgp{};
    Build(adapterDefaultBoard());
    callbacks.DxgkCbQueryServices = QueryServices;
    adapter->systemMemorySize = 512u << 20;  // 64 MB of GART memory
  }
  std::vector<ULONG> Probed() const {
    std::vector<ULONG> pages;
    for (const std::string& c : g_agp.calls) {
      // The prefix with its blank is 16 characters long. std::stoul stops at the next blank, so
      // "reservePhysical 2048 1" yields 2048 without the caching value.
      if (c.rfind("reservePhysical ", 0) == 0) pages.push_back(std::stoul(c.substr(16)));
    }
    return pages;
  }
};

TEST_F(Agp, InterfaceVersionTwoThenOne) {
  EXPECT_TRUE(ZtgmInitAgpService(adapter));
  EXPECT_EQ(adapter->gart.agp.Version, 2);
  // Drops the version 2 interface, so that what is checked next comes from the second query.
  adapter->gart = {};
  g_agp.acceptVersion = 1;
  g_agp.queriedVersions.clear();
  EXPECT_TRUE(ZtgmInitAgpService(adapter));
  EXPECT_EQ(g_agp.queriedVersions, (std::vector<USHORT>{2, 1}));
  EXPECT_EQ(adapter->gart.agp.Version, 1);
  g_agp.acceptVersion = 0;
  adapter->gart = {};
  EXPECT_FALSE(ZtgmInitAgpService(adapter));
  EXPECT_EQ(adapter->gart.agpInterfaceValid, 0);
  EXPECT_NE(Printed().find("ZtgmInitAgpService: ZtgmQueryServices failed!\n"), std::string::npos);
}

// Starts at 16384 pages, which is 64 MB. 512 is not yet below 512, so 256 is still tried before
// the probe gives up with 0 MB.
TEST_F(Agp, ProbeHalvesUntilTheFirstCountBelow512) {
  ZtgmGetAGPMemorySize(adapter);
  EXPECT_EQ(Probed(), (std::vector<ULONG>{16384, 8192, 4096, 2048, 1024, 512, 256}));
  EXPECT_EQ(adapter->gart.maxAgpMemoryMb, 0u);

  g_agp = FakeAgp{};
  g_agp.maxPages = 2048;
  ZtgmGetAGPMemorySize(adapter);
  EXPECT_EQ(adapter->gart.maxAgpMemoryMb, 8u);
  // After the first success at 2048 pages (2048 * 4096 = 8 MB) the probe goes no lower and undoes
  // its four steps in reverse order, so just the size is kept.
  EXPECT_EQ(g_agp.calls,
            (std::vector<std::string>{"reservePhysical 16384 1", "reservePhysical 8192 1", "reservePhysical 4096 1",
                                      "reservePhysical 2048 1", "commitPhysical", "reserveVirtual", "commitVirtual",
                                      "freeVirtual", "releaseVirtual", "freePhysical", "releasePhysical"}));
  EXPECT_NE(Printed().find("ZtgmGetAGPMemorySize: Max AGP Mem set to 8 MB.\n"), std::string::npos);

  // An interface without its routines probes nothing.
  g_agp = FakeAgp{};
  g_agp.noRoutines = true;
  // Also clears the routine pointers that the earlier probe obtained, so they cannot stand in for
  // the ones withheld here.
  adapter->gart = {};
  ZtgmGetAGPMemorySize(adapter);
  EXPECT_TRUE(Probed().empty());
  EXPECT_EQ(adapter->gart.maxAgpMemoryMb, 0u);

  // Without an interface nothing is probed.
  g_agp = FakeAgp{};
  g_agp.acceptVersion = 0;
  adapter->gart = {};
  ZtgmGetAGPMemorySize(adapter);
  EXPECT_TRUE(Probed().empty());
  EXPECT_EQ(adapter->gart.maxAgpMemoryMb, 0u);
}

TEST_F(Agp, FailedProbeStepsGiveBackWhatWasTaken) {
  struct Case {
    const char* failAt;
    std::vector<std::string> calls;
  } cases[] = {
      {"commitPhysical", {"reservePhysical 256 1", "commitPhysical", "releasePhysical"}},
      {"reserveVirtual",
       {"reservePhysical 256 1", "commitPhysical", "reserveVirtual", "freePhysical", "releasePhysical"}},
      {"commitVirtual",
       {"reservePhysical 256 1", "commitPhysical", "reserveVirtual", "commitVirtual", "releaseVirtual",
        "freePhysical", "releasePhysical"}},
  };
  for (const Case& c : cases) {
    g_agp = FakeAgp{};
    // 256 is the last count tried, so the failing attempt ends the log and no further probe
    // follows it.
    g_agp.maxPages = 256;
    g_agp.failAt = c.failAt;
    ZtgmGetAGPMemorySize(adapter);
    EXPECT_EQ(adapter->gart.maxAgpMemoryMb, 0u);
    // Compares just the end of the log. The six refused reservations from 16384 down to 512 come
    // first; for commitPhysical that makes 6 + 3 calls, of which the last 3 are checked.
    std::vector<std::string> tail(g_agp.calls.end() - static_cast<long>(c.calls.size()), g_agp.calls.end());
    EXPECT_EQ(tail, c.calls) << c.failAt;
  }
}

}  // namespace
