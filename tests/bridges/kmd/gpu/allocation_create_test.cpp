// Allocations through the graphics kernel: the client's kinds and the
// standard surfaces with their segment, alignment, pitch and size rules,
// placement and locking, refused private data, resources, statistics and the
// budget, stereo references, description, sharing, and device checks.
#include "adapter_control.h"
#include "gpu_fixture.h"

namespace {

using namespace ztplat;

// Builds the 152-byte client record from the values the cases vary. One set serves reads and
// writes, eviction goes to segment 2 (mask 0x2), and the alignment is 4 KB. Tests that need an
// invalid or unusual record start from this one and overwrite single fields.
AllocationPrivateData clientData(uint32_t size, uint32_t bits, uint32_t width, uint32_t height, uint32_t pitch,
                                 uint32_t flags, uint32_t preferred, uint32_t sets, uint32_t kind) {
  AllocationPrivateData p{};
  p.alignment = 0x1000;
  p.size = size;
  p.preferredSegment = preferred;
  p.readSegmentSet = sets;
  p.writeSegmentSet = sets;
  p.evictionSegmentSet = 0x2;
  p.flags = flags;
  // A 32-bit surface gets code 81 and other depths get 0. The description test relies on this: its
  // 24-bit record carries no usable format.
  p.format = bits == 32 ? 81 : 0;
  p.width = width;
  p.height = height;
  p.pitch = pitch;
  p.bitsPerElement = bits;
  p.priority = 0x78000000;
  p.kind = kind;
  return p;
}

// Fixture for the allocation tests. It holds one device on the adapter of the base fixture and
// offers shorthands for creating allocations and for looking at both sides of them: the driver's
// record and the graphics kernel's placement.
class Allocations : public GpuAdapterTest {
 protected:
  void SetUp() override {
    // The base set-up has to run first, since the device is opened on the adapter it prepares.
    GpuAdapterTest::SetUp();
    dev_ = device();
  }
  // Sends one request holding all of data and returns the status unasserted, so callers decide
  // whether failure is expected. Handles come back in the order of data, so handles[i] belongs to
  // data[i]. A zero onDevice means dev_; handles and hResource may be null.
  NTSTATUS create(std::vector<AllocationPrivateData>& data, std::vector<D3DKMT_HANDLE>* handles,
                  bool resource = false, D3DKMT_HANDLE* hResource = nullptr,
                  const ResourcePrivateData& rd = kResourceData, D3DKMT_HANDLE onDevice = 0) {
    std::vector<DxgkAllocationRequest> list(data.size());
    for (size_t i = 0; i < data.size(); ++i) {
      // The requests point straight into data, so the vector must not be resized until the call
      // has returned.
      list[i].privateData = &data[i];
      list[i].privateDataSize = sizeof(AllocationPrivateData);
    }
    D3DKMT_HANDLE r = 0;
    NTSTATUS st = dxgkCreateAllocations(onDevice ? onDevice : dev_, &rd, sizeof(rd), resource, false, list.data(),
                                        static_cast<uint32_t>(list.size()), &r, nullptr);
    if (handles) {
      handles->clear();
      // Copied whatever the status was; the handles mean something only after success.
      for (const auto& l : list) handles->push_back(l.handle);
    }
    if (hResource) *hResource = r;
    return st;
  }
  // Valid for allocation handles only: the driver handle of a resource is a KmdResource, and this
  // cast would not notice the difference.
  static KmdAllocation* record(D3DKMT_HANDLE h) { return static_cast<KmdAllocation*>(dxgkDriverHandle(h)); }
  static DxgkPlacement placement(D3DKMT_HANDLE h) {
    DxgkPlacement p;
    EXPECT_TRUE(dxgkAllocationPlacement(h, &p));
    return p;
  }
  // Reads a 64-bit counter at a byte offset of the statistics block. The copy through memcpy
  // avoids any assumption about the alignment of that offset.
  uint64_t stat(uint32_t byte) const {
    uint64_t v;
    std::memcpy(&v, adapter()->gpu.statisticsBlock + byte, 8);
    return v;
  }
  // The constant is a byte offset while shareInfo is indexed in 32-bit words, hence the division
  // by 4.
  uint32_t budget() const { return adapter()->shareInfo[kStatusBudgetByte / 4]; }
  // Writes a pattern through a lock and reads it back through a second one.
  void lockRoundTrip(D3DKMT_HANDLE h, uint32_t size) {
    void* p = nullptr;
    ASSERT_EQ(dxgkLock(dev_, h, &p), STATUS_SUCCESS);
    ASSERT_NE(p, nullptr);
    auto* bytes = static_cast<uint8_t*>(p);
    // A step of 997 is odd, so the samples fall on changing offsets within the pages. Neighbouring
    // samples differ by 997 * 7 mod 256 = 67, so data shifted by one step is noticed.
    for (uint32_t i = 0; i < size; i += 997) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    // Touches the very end of the range, which the stepping loop misses: for 0x4000 bytes it stops
    // at 15952, while the last byte is 16383.
    bytes[size - 1] = 0x5C;
    ASSERT_EQ(dxgkUnlock(dev_, &h, 1), STATUS_SUCCESS);
    // The second lock asks for the address afresh, so the check does not depend on the first
    // pointer, which ended with its unlock.
    void* q = nullptr;
    ASSERT_EQ(dxgkLock(dev_, h, &q), STATUS_SUCCESS);
    auto* again = static_cast<uint8_t*>(q);
    for (uint32_t i = 0; i < size; i += 997) ASSERT_EQ(again[i], static_cast<uint8_t>(i * 7 + 1));
    EXPECT_EQ(again[size - 1], 0x5C);
    ASSERT_EQ(dxgkUnlock(dev_, &h, 1), STATUS_SUCCESS);
  }

  D3DKMT_HANDLE dev_ = 0;
};

// One client record with the values expected from it on both sides. Sizes, kind and flags of the
// driver's record are compared with data itself, so only derived values are listed here.
struct ClientCase {
  const char* name;
  // Also the source of the expected size, flags, kind and read segment set, which the driver has
  // to keep as given.
  AllocationPrivateData data;
  // The driver's record.
  uint32_t bits, pitchInElements, tilesAcross, alignedHeight, tilesDown;
  // Segment ids count from 1, whereas the segment sets are bit masks: id 1 is mask 0x1 and id 2 is
  // mask 0x2.
  uint32_t segmentId;  // of the record, and where the stand-in places it
  // The graphics kernel's information.
  uint32_t preferred, dxgkFlags;
};

// Checks the derived geometry. The first row has a pitch of 1024 bytes at 4 bytes an element, so
// 256 elements and 4 tiles of 64, and 128 rows make 2 tiles down. The vertex buffer has no depth
// or pitch and is treated as one row of bits: 0x10000 bytes * 8 = 0x80000 elements.
TEST_F(Allocations, ClientKindsFollowTheirPrivateData) {
  const ClientCase cases[] = {
      {"render target 256x128x32", clientData(0x20000, 32, 256, 128, 1024, 0x1, 0x21, 0x3, 1),
       32, 256, 4, 128, 2, 1, 0x21, 0x1},
      {"swizzled texture 100x50x32", clientData(0x8000, 32, 100, 50, 512, 0x81, 0x21, 0x3, 5),
       32, 128, 2, 64, 1, 1, 0x21, 0x81},
      {"vertex buffer 64 KB", clientData(0x10000, 0, 0, 0, 0, 0x1, 0x2, 0x2, 7),
       1, 0x80000, 1024, 256, 1, 2, 0x2, 0x1},
      {"32 MB surface steered to the aperture", clientData(0x2000000, 32, 4096, 2048, 16384, 0x0, 0x21, 0x3, 1),
       32, 4096, 64, 2048, 32, 2, 0x2, 0x0},
      {"linear 130 elements a row: three 64-element tiles", clientData(0x10000, 32, 130, 16, 520, 0x1, 0x21, 0x3, 1),
       32, 130, 3, 64, 1, 1, 0x21, 0x1},
      {"flags beyond bit 13 stay the driver's", clientData(0x4000, 16, 64, 64, 128, 0x1 | 0x20000, 0x1, 0x1, 2),
       16, 64, 1, 64, 1, 1, 0x1, 0x1},
  };
  for (const ClientCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<AllocationPrivateData> data = {c.data};
    std::vector<D3DKMT_HANDLE> h;
    ASSERT_EQ(create(data, &h), STATUS_SUCCESS);
    // The record is reached through the handle of the graphics kernel, so this also proves that
    // the driver returned its own record as the allocation handle.
    const KmdAllocation* a = record(h[0]);
    EXPECT_EQ(a->bitsPerElement, c.bits);
    EXPECT_EQ(a->pitchInElements, c.pitchInElements);
    EXPECT_EQ(a->tilesAcross, c.tilesAcross);
    EXPECT_EQ(a->alignedHeight, c.alignedHeight);
    EXPECT_EQ(a->tilesDown, c.tilesDown);
    EXPECT_EQ(a->segmentId, c.segmentId);
    // Holds for the 32 MB row too: its set stays 0x3 although the preferred segment changes from
    // 0x21 to 0x2 and the surface lands in segment 2.
    EXPECT_EQ(a->readSegmentSet, c.data.readSegmentSet) << "the client's read segments are kept";
    EXPECT_EQ(a->size, c.data.size);
    // The record keeps the full flags while the information passed on is cut down: 0x20001 stays
    // in the record, and the graphics kernel sees 0x1.
    EXPECT_EQ(a->flags, c.data.flags);
    EXPECT_EQ(a->kind, c.data.kind);
    EXPECT_EQ(a->adapter, adapter());
    const DxgkPlacement p = placement(h[0]);
    EXPECT_EQ(p.info.PreferredSegment, c.preferred);
    EXPECT_EQ(p.info.Flags, c.dxgkFlags);
    EXPECT_EQ(p.info.Alignment, 0x1000u);
    EXPECT_EQ(p.info.Size, c.data.size);
    EXPECT_EQ(p.info.AllocationPriority, 0x78000000u);
    EXPECT_EQ(p.info.EvictionSegmentSet, 0x2u);
    EXPECT_EQ(p.segmentId, c.segmentId);
    EXPECT_EQ(p.offset % 0x1000, 0u);
    // Surfaces without the CPU-visible bit refuse a lock, so the 32 MB row, whose flags are 0, is
    // left out.
    if (c.dxgkFlags & DXGK_ALLOC_CPU_VISIBLE) lockRoundTrip(h[0], c.data.size);
    ASSERT_EQ(dxgkDestroyAllocations(dev_, 0, h.data(), 1), STATUS_SUCCESS);
  }
  // Each pass destroyed what it made, so a leak in any row shows up here.
  EXPECT_EQ(dxgkLiveAllocations(), 0u);
  EXPECT_EQ(extraBlocks(), 1);  // the device
}

TEST_F(Allocations, LocalAllocationsLieInVideoMemory) {
  // The segment set 0x1 names local memory alone, so neither allocation can be placed in the
  // aperture.
  std::vector<AllocationPrivateData> data = {clientData(0x4000, 32, 64, 64, 256, 0x1, 0x21, 0x1, 1),
                                             clientData(0x4000, 32, 64, 64, 256, 0x1, 0x21, 0x1, 1)};
  std::vector<D3DKMT_HANDLE> h;
  ASSERT_EQ(create(data, &h), STATUS_SUCCESS);
  const DxgkPlacement first = placement(h[0]);
  const DxgkPlacement second = placement(h[1]);
  EXPECT_EQ(first.segmentId, 1u);
  // Holds because 0x4000 is a multiple of the 0x1000 alignment, so no gap is left between the two.
  EXPECT_EQ(second.offset, first.offset + 0x4000);  // first fit
  void* p = nullptr;
  ASSERT_EQ(dxgkLock(dev_, h[1], &p), STATUS_SUCCESS);
  static_cast<uint8_t*>(p)[10] = 0xA7;
  // Looks at the adapter's memory directly: a write through the lock must arrive at the
  // placement's offset, not in a copy.
  EXPECT_EQ(adapterVideoMemory(dxgkAdapterHardware(dxgk_))[second.offset + 10], 0xA7);
  // Locked allocations cannot be destroyed; an unlock without a lock is refused.
  EXPECT_EQ(dxgkDestroyAllocations(dev_, 0, &h[1], 1), STATUS_INVALID_PARAMETER);
  ASSERT_EQ(dxgkUnlock(dev_, &h[1], 1), STATUS_SUCCESS);
  // The first unlock used up the only lock, so the second has nothing to release. It also shows
  // that the refused destroy above left the allocation alive and locked.
  EXPECT_EQ(dxgkUnlock(dev_, &h[1], 1), STATUS_INVALID_PARAMETER);
  // A freed range is found again.
  ASSERT_EQ(dxgkDestroyAllocations(dev_, 0, &h[0], 1), STATUS_SUCCESS);
  std::vector<AllocationPrivateData> again = {clientData(0x4000, 32, 64, 64, 256, 0x1, 0x21, 0x1, 1)};
  std::vector<D3DKMT_HANDLE> h2;
  ASSERT_EQ(create(again, &h2), STATUS_SUCCESS);
  // The second allocation still lies behind the gap, so only the freed range itself can give back
  // this offset.
  EXPECT_EQ(placement(h2[0]).offset, first.offset);
  // Not CPU-visible: no lock.
  std::vector<AllocationPrivateData> hidden = {clientData(0x4000, 32, 64, 64, 256, 0x0, 0x21, 0x1, 1)};
  std::vector<D3DKMT_HANDLE> h3;
  ASSERT_EQ(create(hidden, &h3), STATUS_SUCCESS);
  EXPECT_EQ(dxgkLock(dev_, h3[0], &p), STATUS_INVALID_PARAMETER);
}

// In most rows the fault is in the second allocation, behind a valid first one, so a driver that
// handles them in order has work to undo. Handles, blocks and statistics must then read as before
// the call.
TEST_F(Allocations, RefusedPrivateDataLeavesNothing) {
  const AllocationPrivateData good = clientData(0x4000, 32, 64, 64, 256, 0x1, 0x21, 0x3, 1);
  struct Case {
    const char* name;
    AllocationPrivateData second;  // the second allocation of a two-allocation request
    // The length stated for the second record. 152 is the accepted length; 151 and 153 are one
    // byte off on either side.
    uint32_t size;
    ResourcePrivateData resource;
  };
  // Copies the good record and applies one change, so each row differs from an accepted request
  // only in what its name says.
  auto with = [&](auto change) {
    AllocationPrivateData p = good;
    change(p);
    return p;
  };
  const Case cases[] = {
      {"too short", good, 151, kResourceData},
      {"too long", good, 153, kResourceData},
      {"zero size", with([](AllocationPrivateData& p) { p.size = 0; }), 152, kResourceData},
      {"format past the tables", with([](AllocationPrivateData& p) { p.format = 154; }), 152, kResourceData},
      {"256 bits per element", with([](AllocationPrivateData& p) { p.bitsPerElement = 256; }), 152, kResourceData},
      {"129 bits per element", with([](AllocationPrivateData& p) { p.bitsPerElement = 129; }), 152, kResourceData},
      {"segment set names no segment", with([](AllocationPrivateData& p) { p.readSegmentSet = p.writeSegmentSet = 0x8; }),
       152, kResourceData},
      {"preferred segment outside the sets", with([](AllocationPrivateData& p) { p.preferredSegment = 0x2; p.readSegmentSet = p.writeSegmentSet = 0x1; }),
       152, kResourceData},
      {"resource marker wrong", good, 152, {0x12345678, 0}},
      {"resource second word", good, 152, {kResourcePrivateMarker, 1}},
  };
  // Both values are taken before the loop, so a small leak in one row is still seen by the rows
  // after it.
  const int32_t base = extraBlocks();
  const uint64_t total = stat(kStatsTotalByte);
  // Every row runs as loose allocations and again as members of a resource, because with a
  // resource there is one more object to take back.
  for (bool resource : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (resource ? " (resource)" : ""));
      // The spare bytes keep the 153-byte row inside this object when the record is read in full.
      struct {
        AllocationPrivateData data;
        uint8_t room[8];  // a caller's over-long record has its bytes
      } second{c.second, {}};
      DxgkAllocationRequest list[2];
      list[0].privateData = &good;
      list[0].privateDataSize = 152;
      list[1].privateData = &second;
      list[1].privateDataSize = c.size;
      D3DKMT_HANDLE r = 0;
      EXPECT_EQ(dxgkCreateAllocations(dev_, &c.resource, sizeof(c.resource), resource, false, list, 2, &r, nullptr),
                STATUS_INVALID_PARAMETER);
      // No resource handle may be returned for a failed request, even if the resource was made
      // before the bad allocation was met.
      EXPECT_EQ(r, 0u);
      EXPECT_EQ(dxgkLiveAllocations(), 0u);
      EXPECT_EQ(dxgkLiveHandles(), 2u);  // the adapter and the device
      EXPECT_EQ(extraBlocks(), base);
      EXPECT_EQ(stat(kStatsTotalByte), total);
    }
  }
}

// Follows three allocations of one resource through the counters. Kinds 1, 5 and 8 fall into
// different groups, and the total is 0x4000 + 0x8000 + 0x10000 = 0x1C000.
TEST_F(Allocations, ResourcesStatisticsAndBudget) {
  // The budget is compared with its starting value because its absolute size depends on the
  // adapter set-up.
  const uint32_t startBudget = budget();
  std::vector<AllocationPrivateData> data = {
      clientData(0x4000, 32, 64, 64, 256, 0x1 | kAllocFlagBudget, 0x21, 0x3, 1),
      clientData(0x8000, 32, 64, 128, 256, 0x1, 0x21, 0x3, 5),
      clientData(0x10000, 0, 0, 0, 0, 0x1, 0x2, 0x2, 8),
  };
  std::vector<D3DKMT_HANDLE> h;
  D3DKMT_HANDLE r = 0;
  ASSERT_EQ(create(data, &h, true, &r), STATUS_SUCCESS);
  ASSERT_NE(r, 0u);
  auto* res = static_cast<KmdResource*>(dxgkDriverHandle(r));
  ASSERT_NE(res, nullptr);
  EXPECT_EQ(res->count, 3u);
  // The list keeps the order of the request: first record at the head, last at the tail.
  EXPECT_EQ(res->head, record(h[0]));
  EXPECT_EQ(res->tail, record(h[2]));
  EXPECT_EQ(record(h[1])->resource, res);
  EXPECT_EQ(stat(kStatsTotalByte), 0x1C000u);
  EXPECT_EQ(stat(kStatsOtherKindsByte), 0x4000u);
  EXPECT_EQ(stat(kStatsKinds456Byte), 0x8000u);
  EXPECT_EQ(stat(kStatsKinds78Byte), 0x10000u);
  // Only the first allocation carries the budget flag, so the word drops by its 0x4000 bytes and
  // not by the whole 0x1C000.
  EXPECT_EQ(budget(), startBudget - 0x4000u);

  // One member goes: unlinked from the middle of the list.
  ASSERT_EQ(dxgkDestroyAllocations(dev_, r, &h[1], 1), STATUS_SUCCESS);
  EXPECT_EQ(res->count, 2u);
  // Both directions are checked, since a list repaired in one direction only would still look
  // right when walked from the head.
  EXPECT_EQ(record(h[0])->next, record(h[2]));
  EXPECT_EQ(record(h[2])->previous, record(h[0]));
  EXPECT_EQ(stat(kStatsKinds456Byte), 0u);
  // The rest with the resource.
  ASSERT_EQ(dxgkDestroyAllocations(dev_, r, nullptr, 0), STATUS_SUCCESS);
  EXPECT_EQ(stat(kStatsTotalByte), 0u);
  // The flagged allocation went with the resource and gave back exactly what it took.
  EXPECT_EQ(budget(), startBudget);
  EXPECT_EQ(dxgkLiveAllocations(), 0u);
  EXPECT_EQ(extraBlocks(), 1);
}

// The adapter keeps pointers to the eye and scan-out records. If destruction left them set, they
// would point at records that no longer exist.
TEST_F(Allocations, DestroyingAResourceClearsTheStereoReferences) {
  // Set before the second device is opened, because stereo is expected to be on once that device
  // exists. The allocations are then made and destroyed on it, not on dev_.
  regSetDword(key(), "ZTGDW_StereoDisplayEnable", 12);
  D3DKMT_HANDLE stereoDevice = device();
  ASSERT_EQ(adapter()->gpu.stereoEnabled, 1u);
  std::vector<AllocationPrivateData> data = {
      clientData(0x4000, 32, 64, 64, 256, 0x1 | 0x2000000, 0x21, 0x3, 1),
      clientData(0x4000, 32, 64, 64, 256, 0x1 | 0x4000000, 0x21, 0x3, 1),
      clientData(0x4000, 32, 64, 64, 256, 0x1 | kAllocFlagShrinkScanOut | 0x20000000, 0x21, 0x3, 1),
  };
  std::vector<D3DKMT_HANDLE> h;
  D3DKMT_HANDLE r = 0;
  ASSERT_EQ(create(data, &h, true, &r, kResourceData, stereoDevice), STATUS_SUCCESS);
  GpuAdapterState& gpu = adapter()->gpu;
  EXPECT_EQ(gpu.leftEye.allocation, record(h[0]));
  EXPECT_EQ(gpu.rightEye.allocation, record(h[1]));
  EXPECT_EQ(gpu.shrinkScanOut[1].allocation, record(h[2]));
  // The client asked for 0x78000000; an eye surface is raised to 0xC8000000, while the shrink
  // surface keeps what was asked for.
  EXPECT_EQ(placement(h[0]).info.AllocationPriority, 0xC8000000u);
  EXPECT_EQ(placement(h[2]).info.AllocationPriority, 0x78000000u);
  ASSERT_EQ(dxgkDestroyAllocations(stereoDevice, r, nullptr, 0), STATUS_SUCCESS);
  EXPECT_EQ(gpu.leftEye.allocation, nullptr);
  EXPECT_EQ(gpu.rightEye.allocation, nullptr);
  EXPECT_EQ(gpu.shrinkScanOut[1].allocation, nullptr);
}

// Input for one standard surface and what must come of it. gdiType matters for GDI surfaces alone,
// and the staging data has no format field, so format is unused there.
struct StandardCase {
  const char* name;
  D3DKMDT_STANDARDALLOCATION_TYPE type;
  uint32_t width, height;
  D3DDDIFORMAT format;
  D3DKMDT_GDISURFACETYPE gdiType;
  // Expected record and information.
  uint32_t bits, code, pitch, size, segmentId, flags, priority, preferred;
};

// Traces pitch and size per type. Shadow: 800 * 4 = 3200 bytes a row, * 600 = 1920000, rounded up
// to 4 KB = 1921024. Staging: 100 * 4 = 400 becomes 512, * 10 = 5120, rounded up to 8192. The
// tiled primary is 16 * 12 tiles of 16 KB = 0x300000.
TEST_F(Allocations, StandardSurfaces) {
  const StandardCase cases[] = {
      {"shared primary 1024x768 X8R8G8B8, tiled", D3DKMDT_STANDARDALLOCATION_SHAREDPRIMARYSURFACE, 1024, 768,
       D3DDDIFMT_X8R8G8B8, D3DKMDT_GDISURFACE_INVALID, 32, 81, 4096, 0x300000, 1, 0x81, 0xC8000000u, 0x1},
      {"shadow 800x600 A8R8G8B8", D3DKMDT_STANDARDALLOCATION_SHADOWSURFACE, 800, 600, D3DDDIFMT_A8R8G8B8,
       D3DKMDT_GDISURFACE_INVALID, 32, 80, 3200, 1921024, 2, 0x1, 0xA0000000u, 0x2},
      {"staging 100x10", D3DKMDT_STANDARDALLOCATION_STAGINGSURFACE, 100, 10, 0, D3DKMDT_GDISURFACE_INVALID, 32, 81,
       512, 8192, 2, 0x5, 0xA0000000u, 0x2},
      {"GDI texture 64x64 A8", D3DKMDT_STANDARDALLOCATION_GDISURFACE, 64, 64, D3DDDIFMT_A8,
       D3DKMDT_GDISURFACE_TEXTURE, 8, 65, 128, 0x4000, 1, 0x80, 0xA0000000u, 0x21},
      {"GDI existing system memory 16x16 X8R8G8B8", D3DKMDT_STANDARDALLOCATION_GDISURFACE, 16, 16,
       D3DDDIFMT_X8R8G8B8, D3DKMDT_GDISURFACE_EXISTINGSYSMEM, 32, 81, 64, 4096, 0, 0x15, 0xA0000000u, 0x0},
      {"GDI CPU-visible staging 30x2 A8B8G8R8", D3DKMDT_STANDARDALLOCATION_GDISURFACE, 30, 2, D3DDDIFMT_A8B8G8R8,
       D3DKMDT_GDISURFACE_STAGING_CPUVISIBLE, 32, 28, 128, 4096, 2, 0x5, 0xA0000000u, 0x2},
  };
  const uint32_t startBudget = budget();
  for (const StandardCase& c : cases) {
    SCOPED_TRACE(c.name);
    D3DKMDT_SHAREDPRIMARYSURFACEDATA primary{c.width, c.height, c.format, {60000, 1000}, 0};
    D3DKMDT_SHADOWSURFACEDATA shadow{c.width, c.height, c.format, 0};
    D3DKMDT_STAGINGSURFACEDATA staging{c.width, c.height, 0};
    D3DKMDT_GDISURFACEDATA gdi{c.width, c.height, c.format, c.gdiType, 0, 0};
    // Each type has its own input structure behind an untyped pointer, so the pointer has to match
    // c.type or the driver would read the wrong layout.
    void* typeData = c.type == D3DKMDT_STANDARDALLOCATION_SHAREDPRIMARYSURFACE ? static_cast<void*>(&primary)
                     : c.type == D3DKMDT_STANDARDALLOCATION_SHADOWSURFACE  ? static_cast<void*>(&shadow)
                     : c.type == D3DKMDT_STANDARDALLOCATION_STAGINGSURFACE ? static_cast<void*>(&staging)
                                                                           : static_cast<void*>(&gdi);
    D3DKMT_HANDLE h = 0;
    ASSERT_EQ(dxgkCreateStandardAllocation(dev_, c.type, typeData, &h), STATUS_SUCCESS);
    const KmdAllocation* a = record(h);
    EXPECT_EQ(a->standard, 1u);
    EXPECT_EQ(a->standardType, static_cast<uint8_t>(c.type));
    EXPECT_EQ(a->bitsPerElement, c.bits);
    EXPECT_EQ(a->format, c.code);
    EXPECT_EQ(a->pitch, c.pitch);
    EXPECT_EQ(a->size, c.size);
    EXPECT_EQ(a->segmentId, c.segmentId);
    EXPECT_EQ(a->adapter, adapter());
    const DxgkPlacement p = placement(h);
    EXPECT_EQ(p.info.Flags, c.flags);
    EXPECT_EQ(p.info.AllocationPriority, c.priority);
    EXPECT_EQ(p.info.PreferredSegment, c.preferred);
    // Standard surfaces are aligned to 16 KB, unlike the 4 KB that the client records ask for.
    EXPECT_EQ(p.info.Alignment, 0x4000u);
    EXPECT_EQ(p.info.Size, c.size);
    // Turns the id into its mask: segment 2 gives 1 << 1 = 0x2. The existing system memory surface
    // has segment 0 and therefore an empty set; the test avoids shifting by -1.
    EXPECT_EQ(p.info.SupportedReadSegmentSet, c.segmentId ? 1u << (c.segmentId - 1) : 0u);
    EXPECT_EQ(p.info.EvictionSegmentSet, 0x2u);
    EXPECT_EQ(p.segmentId, c.segmentId);
    EXPECT_EQ(p.offset % 0x4000, 0u);
    // The driver writes the pitch back into the caller's structure for shadow and staging
    // surfaces, since the caller needs it to address the rows.
    if (c.type == D3DKMDT_STANDARDALLOCATION_SHADOWSURFACE) EXPECT_EQ(shadow.Pitch, c.pitch);
    if (c.type == D3DKMDT_STANDARDALLOCATION_STAGINGSURFACE) EXPECT_EQ(staging.Pitch, c.pitch);
    if (c.type == D3DKMDT_STANDARDALLOCATION_SHAREDPRIMARYSURFACE) {
      EXPECT_EQ(a->tilesAcross, 16u);
      EXPECT_EQ(a->tilesDown, 12u);
      // The refresh rate of the request, 60000 / 1000, has to be carried over into the record's
      // descriptor.
      EXPECT_EQ(a->descriptor[kDescriptorRefreshNumerator], 60000u);
      // The shared primary is charged to the budget without a client flag asking for it; the check
      // after the destroy shows that it is given back.
      EXPECT_EQ(budget(), startBudget - 0x300000u);
    }
    if (c.flags & DXGK_ALLOC_CPU_VISIBLE) lockRoundTrip(h, c.size);
    ASSERT_EQ(dxgkDestroyAllocations(dev_, 0, &h, 1), STATUS_SUCCESS);
    EXPECT_EQ(budget(), startBudget);
  }

  // Unknown types and formats are refused and nothing is made.
  D3DKMDT_SHAREDPRIMARYSURFACEDATA bad{640, 480, 0, {60, 1}, 0};
  D3DKMT_HANDLE h = 0;
  EXPECT_EQ(dxgkCreateStandardAllocation(dev_, D3DKMDT_STANDARDALLOCATION_SHAREDPRIMARYSURFACE, &bad, &h),
            STATUS_INVALID_PARAMETER);
  // The format is one the driver accepts, which leaves surface type 9 as the reason for the
  // refusal.
  D3DKMDT_GDISURFACEDATA badGdi{64, 64, D3DDDIFMT_A8R8G8B8, 9, 0, 0};
  EXPECT_EQ(dxgkCreateStandardAllocation(dev_, D3DKMDT_STANDARDALLOCATION_GDISURFACE, &badGdi, &h),
            STATUS_INVALID_PARAMETER);
  EXPECT_EQ(dxgkCreateStandardAllocation(dev_, static_cast<D3DKMDT_STANDARDALLOCATION_TYPE>(5), &bad, &h),
            STATUS_INVALID_PARAMETER);
  EXPECT_EQ(dxgkLiveAllocations(), 0u);
}

// The record of a shared primary depends on adapter state as well as on the request, so each row
// sets tiling, system version and rotation together and inherits nothing from the row before.
TEST_F(Allocations, SharedPrimaryVariants) {
  struct Case {
    const char* name;
    uint32_t width, height;
    D3DDDIFORMAT format;
    uint32_t tiled, osVersion, rotation;
    // height2 is the height expected in the record; for the 8-bit row it is 2 * 480 = 960, giving
    // 640 * 960 = 614400 bytes.
    uint32_t flags, height2, pitch, size;
  } cases[] = {
      {"8-bit primaries are linear and twice as tall", 640, 480, D3DDDIFMT_P8, 1, 0x601, 0, 0x1, 960, 640, 614400},
      {"tiling switched off", 1024, 768, D3DDDIFMT_X8R8G8B8, 0, 0x601, 0, 0x1, 768, 4096, 0x300000},
      {"Vista, not rotated", 600, 800, D3DDDIFMT_R5G6B5, 1, 0x600, 0, 0x81, 800, 1280, 65 * 0x4000},
      {"Vista, rotated: the exchanged geometry is larger", 600, 800, D3DDDIFMT_R5G6B5, 1, 0x600, 2, 0x81, 800, 1280,
       70 * 0x4000},
      {"Windows 7, rotated: no exchange", 600, 800, D3DDDIFMT_R5G6B5, 1, 0x601, 2, 0x81, 800, 1280, 65 * 0x4000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The three values must be in place before the call, as the driver consults them while it
    // works out the surface.
    adapter()->tiledDisplayEnable = c.tiled;
    adapter()->osVersion = c.osVersion;
    adapter()->sources[0].rotation = static_cast<uint8_t>(c.rotation);
    D3DKMDT_SHAREDPRIMARYSURFACEDATA primary{c.width, c.height, c.format, {60, 1}, 0};
    D3DKMT_HANDLE h = 0;
    ASSERT_EQ(dxgkCreateStandardAllocation(dev_, D3DKMDT_STANDARDALLOCATION_SHAREDPRIMARYSURFACE, &primary, &h),
              STATUS_SUCCESS);
    const KmdAllocation* a = record(h);
    EXPECT_EQ(a->flags, c.flags);
    // The rotated Vista row keeps height 800 and pitch 1280: the exchange enlarges the size only
    // and leaves the geometry of the record alone.
    EXPECT_EQ(a->height, c.height2);
    EXPECT_EQ(a->pitch, c.pitch);
    EXPECT_EQ(a->size, c.size);
    ASSERT_EQ(dxgkDestroyAllocations(dev_, 0, &h, 1), STATUS_SUCCESS);
  }
}

// Calls the driver's two entry points in the order the graphics kernel uses: the first fills the
// record, the second turns that same record into an allocation.
TEST_F(Allocations, InvisibleLocalSurfacesMayFallBackToLocalMemory) {
  // On a board with CPU-invisible memory (segment 3 here) a non-visible GDI
  // texture goes there, with local memory as its second choice.
  adapter()->gpu.invisibleSegmentId = 3;
  D3DKMDT_GDISURFACEDATA gdi{64, 64, D3DDDIFMT_X8R8G8B8, D3DKMDT_GDISURFACE_TEXTURE, 0, 0};
  KmdAllocation record{};
  DXGKARG_GETSTANDARDALLOCATIONDRIVERDATA q{};
  q.StandardAllocationType = D3DKMDT_STANDARDALLOCATION_GDISURFACE;
  q.pCreateGdiSurfaceData = &gdi;
  q.pAllocationPrivateDriverData = &record;
  q.AllocationPrivateDriverDataSize = sizeof(record);
  ASSERT_EQ(dxgkDriverTable()->DxgkDdiGetStandardAllocationDriverData(adapter(), &q), STATUS_SUCCESS);
  EXPECT_EQ(record.segmentId, 3u);
  DXGK_ALLOCATIONINFO info{};
  info.pPrivateDriverData = &record;
  info.PrivateDriverDataSize = sizeof(record);
  DXGKARG_CREATEALLOCATION args{};
  args.NumAllocations = 1;
  args.pAllocationInfo = &info;
  // Marks the record as one the driver filled itself. Without a standard flag a record of this
  // kind is refused.
  args.Flags = DXGK_CREATEALLOCATION_STANDARD;
  ASSERT_EQ(dxgkDriverTable()->DxgkDdiCreateAllocation(adapter(), &args), STATUS_SUCCESS);
  // Each preference takes six bits, five for the segment id and one for the direction: 0x03 + 0x20
  // for segment 3, then 0x40 + 0x800 for segment 1, together 0x863.
  EXPECT_EQ(info.PreferredSegment, 0x863u);  // 3 with its direction, then 1 with its direction
  // Mask 0x5 is segment 1 (0x1) plus segment 3 (0x4); the aperture, 0x2, is not among them.
  EXPECT_EQ(info.SupportedReadSegmentSet, 0x5u);
  EXPECT_EQ(info.SupportedWriteSegmentSet, 0x5u);
  DXGKARG_DESTROYALLOCATION destroy{};
  destroy.NumAllocations = 1;
  destroy.pAllocationList = &info.hAllocation;
  ASSERT_EQ(dxgkDriverTable()->DxgkDdiDestroyAllocation(adapter(), &destroy), STATUS_SUCCESS);
  // Put back only after the destroy, so the driver sees the same board for the whole life of the
  // allocation.
  adapter()->gpu.invisibleSegmentId = 0;
  EXPECT_EQ(extraBlocks(), 1);
}

// Two rules that rewrite a client's request, each followed by rows that change one condition and
// must come through without the rewrite.
TEST_F(Allocations, SystemSegmentAndLinkedSetRules) {
  // Board set-ups the default board does not have, through the DDI: a
  // memory-sharing chip with a system segment (id 3) on Windows 7, and a
  // linked set of two adapters.
  struct Case {
    const char* name;
    uint32_t chip, systemId, linkedCount;
    uint32_t flags, format, preferred;
    // expectSets is compared with both the read and the write set; the request always starts with
    // 0x3.
    uint32_t expectFlags, expectPreferred, expectSets;
  } cases[] = {
      {"format 95 goes to system memory, uncached", 14, 3, 1, 0x5, 95, 0x21, 0x1, 0x3, 0x4},
      {"swizzled format 95 stays", 14, 3, 1, 0x85, 95, 0x21, 0x85, 0x21, 0x3},
      {"other chips keep their segment", 13, 3, 1, 0x5, 95, 0x21, 0x5, 0x21, 0x3},
      {"mirrored local surface of a linked set is kept in system memory", 13, 0, 2, 0x1001, 81, 0x21, 0x1003, 0x21,
       0x3},
      {"not with bits 3-5", 13, 0, 2, 0x1009, 81, 0x21, 0x1009, 0x21, 0x3},
      {"not with the budget bit", 13, 0, 2, 0x1001001, 81, 0x21, 0x1001, 0x21, 0x3},
      {"not outside local memory", 13, 0, 2, 0x1001, 81, 0x22, 0x1001, 0x22, 0x3},
  };
  // Saved because the default chip id is not a known constant here; the other fields are set back
  // to 0 at the end.
  const uint32_t chip = adapter()->genericChipId;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    adapter()->osVersion = 0x601;
    adapter()->genericChipId = c.chip;
    adapter()->gpu.systemSegmentId = c.systemId;
    // The flag and the count describe the same linked set and are kept in step.
    adapter()->linked = c.linkedCount > 1;
    adapter()->linkedCount = c.linkedCount;
    AllocationPrivateData p = clientData(0x4000, 32, 64, 64, 256, c.flags, c.preferred, 0x3, 1);
    // Replaces the 81 that clientData chose for 32 bits; the depth stays 32.
    p.format = c.format;
    DXGK_ALLOCATIONINFO info{};
    info.pPrivateDriverData = &p;
    info.PrivateDriverDataSize = sizeof(p);
    DXGKARG_CREATEALLOCATION args{};
    // The resource data and the absent standard flag send this request down the client path.
    args.pPrivateDriverData = &kResourceData;
    args.PrivateDriverDataSize = sizeof(kResourceData);
    args.NumAllocations = 1;
    args.pAllocationInfo = &info;
    ASSERT_EQ(dxgkDriverTable()->DxgkDdiCreateAllocation(adapter(), &args), STATUS_SUCCESS);
    EXPECT_EQ(info.Flags, c.expectFlags);
    EXPECT_EQ(info.PreferredSegment, c.expectPreferred);
    EXPECT_EQ(info.SupportedReadSegmentSet, c.expectSets);
    EXPECT_EQ(info.SupportedWriteSegmentSet, c.expectSets);
    DXGKARG_DESTROYALLOCATION destroy{};
    destroy.NumAllocations = 1;
    destroy.pAllocationList = &info.hAllocation;
    dxgkDriverTable()->DxgkDdiDestroyAllocation(adapter(), &destroy);
  }
  adapter()->genericChipId = chip;
  adapter()->gpu.systemSegmentId = 0;
  adapter()->linked = 0;
  adapter()->linkedCount = 0;
  EXPECT_EQ(extraBlocks(), 1);
}

// The record's own standard field must carry no weight: what decides is the flag in the arguments,
// which user mode does not supply.
TEST_F(Allocations, StandardRecordsComeOnlyFromTheGraphicsKernel) {
  // A 200-byte record with no resource data from user mode is not taken as
  // a standard allocation: the client path refuses it, and neither the
  // statistics nor the budget word move.
  KmdAllocation forged{};
  forged.standard = 1;
  forged.standardType = 1;
  forged.size = 0x1000;
  // Contains the budget bit, so a driver that took the record at its word would move the budget
  // word and be caught by the comparison below.
  forged.flags = 0x1000001;
  forged.format = 0x7777;
  forged.bitsPerElement = 3;
  forged.segmentId = 1;
  // Addresses that belong to nothing. Following either of them would fault, so the test also shows
  // that they are not used.
  forged.adapter = reinterpret_cast<AdapterContext*>(0x1234);
  forged.next = reinterpret_cast<KmdAllocation*>(0x9ABC);
  const uint32_t startBudget = budget();
  const uint64_t startTotal = stat(kStatsTotalByte);
  const int32_t blocks = extraBlocks();
  DxgkAllocationRequest list[1];
  list[0].privateData = &forged;
  list[0].privateDataSize = 200;
  EXPECT_EQ(dxgkCreateAllocations(dev_, nullptr, 0, false, false, list, 1, nullptr, nullptr), STATUS_INVALID_PARAMETER);
  // A second length that is not 152 either, so the refusal does not hang on 200 alone.
  list[0].privateDataSize = 196;
  EXPECT_EQ(dxgkCreateAllocations(dev_, nullptr, 0, false, false, list, 1, nullptr, nullptr), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(budget(), startBudget);
  EXPECT_EQ(stat(kStatsTotalByte), startTotal);
  EXPECT_EQ(dxgkLiveAllocations(), 0u);
  EXPECT_EQ(extraBlocks(), blocks);

  // The graphics kernel's own request carries the standard flag; the
  // pointers of the record it hands over are replaced by the driver's own.
  forged.standardType = 3;
  // Drops the budget bit, so the budget must stay unchanged through the accepted create and
  // destroy as well.
  forged.flags = 0x1;
  DXGK_ALLOCATIONINFO info{};
  info.pPrivateDriverData = &forged;
  info.PrivateDriverDataSize = 200;
  DXGKARG_CREATEALLOCATION args{};
  args.NumAllocations = 1;
  args.pAllocationInfo = &info;
  // Same record and length without the flag: the driver refuses it by itself, not relying on a
  // check by the graphics kernel.
  EXPECT_EQ(dxgkDriverTable()->DxgkDdiCreateAllocation(adapter(), &args), STATUS_INVALID_PARAMETER);
  // The flag is the only change between the refused and the accepted call.
  args.Flags = 0x2;
  ASSERT_EQ(dxgkDriverTable()->DxgkDdiCreateAllocation(adapter(), &args), STATUS_SUCCESS);
  const auto* a = static_cast<const KmdAllocation*>(info.hAllocation);
  EXPECT_EQ(a->adapter, adapter());
  EXPECT_EQ(a->next, nullptr);
  EXPECT_EQ(info.AllocationPriority, 0xA0000000u);
  DXGKARG_DESTROYALLOCATION destroy{};
  destroy.NumAllocations = 1;
  destroy.pAllocationList = &info.hAllocation;
  ASSERT_EQ(dxgkDriverTable()->DxgkDdiDestroyAllocation(adapter(), &destroy), STATUS_SUCCESS);
  EXPECT_EQ(budget(), startBudget);
}

// Describes a record without a usable format and a 32-bit one, and checks where the refresh rate
// comes from.
TEST_F(Allocations, Description) {
  AllocationPrivateData p24 = clientData(0x4000, 24, 10, 20, 32, 0x1, 0x21, 0x3, 1);
  AllocationPrivateData p32 = clientData(0x4000, 32, 64, 64, 256, 0x1, 0x21, 0x3, 1);
  std::vector<AllocationPrivateData> data = {p24, p32};
  std::vector<D3DKMT_HANDLE> h;
  ASSERT_EQ(create(data, &h), STATUS_SUCCESS);
  // Held in hundredths of a hertz: 6000 is 60 Hz and is reported as 60000 / 1000.
  adapter()->gpu.viewRefresh[0] = 6000;
  DXGKARG_DESCRIBEALLOCATION d{};
  // The call fails for want of a format, yet size and refresh rate have already been filled in by
  // then.
  EXPECT_EQ(dxgkDescribeAllocation(h[0], &d), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(d.Width, 10u);
  EXPECT_EQ(d.Height, 20u);
  EXPECT_EQ(d.RefreshRate.Numerator, 60000u);
  EXPECT_EQ(d.RefreshRate.Denominator, 1000u);
  ASSERT_EQ(dxgkDescribeAllocation(h[1], &d), STATUS_SUCCESS);
  EXPECT_EQ(d.Format, D3DDDIFMT_A8R8G8B8);
  // A forced rate takes precedence over viewRefresh and is passed on as it stands, 5994 / 100, not
  // rescaled to thousandths.
  adapter()->gpu.forcedRefresh = {5994, 100};
  ASSERT_EQ(dxgkDescribeAllocation(h[1], &d), STATUS_SUCCESS);
  EXPECT_EQ(d.RefreshRate.Numerator, 5994u);
  EXPECT_EQ(d.RefreshRate.Denominator, 100u);
}

// A handle is valid only together with the device that owns it and the process that owns the
// device. Each refusal is followed by a use through dev_ that succeeds, which shows that the
// refused calls changed nothing.
TEST_F(Allocations, HandlesOfAnotherDeviceAreRefused) {
  // Opened in the same process, so the first refusals can only come from the device and not from
  // the process check.
  D3DKMT_HANDLE other = device();
  std::vector<AllocationPrivateData> data = {clientData(0x4000, 32, 64, 64, 256, 0x1, 0x21, 0x3, 1)};
  std::vector<D3DKMT_HANDLE> h;
  ASSERT_EQ(create(data, &h), STATUS_SUCCESS);
  void* p = nullptr;
  EXPECT_EQ(dxgkLock(other, h[0], &p), STATUS_INVALID_HANDLE);
  EXPECT_EQ(dxgkDestroyAllocations(other, 0, h.data(), 1), STATUS_INVALID_HANDLE);
  uint32_t priority = 1;
  EXPECT_EQ(dxgkSetAllocationPriority(other, h.data(), 1, &priority), STATUS_INVALID_HANDLE);
  ASSERT_EQ(dxgkSetAllocationPriority(dev_, h.data(), 1, &priority), STATUS_SUCCESS);
  EXPECT_EQ(placement(h[0]).priority, 1u);
  uint32_t residency = 0;
  ASSERT_EQ(dxgkQueryResidency(dev_, h.data(), 1, &residency), STATUS_SUCCESS);
  EXPECT_EQ(residency, 1u);
  // Another process: any id but this one's (a literal id could be this
  // process's own).
  dxgkSetCallingProcess(dxgkCallingProcess() + 4);
  EXPECT_EQ(dxgkLock(dev_, h[0], &p), STATUS_INVALID_HANDLE);
  // Back to the real process; otherwise destroying the device below would be done in the name of
  // the foreign one.
  dxgkSetCallingProcess(0);
  // Destroying the device takes its allocations with it.
  ASSERT_EQ(dxgkDestroyDevice(dev_), STATUS_SUCCESS);
  EXPECT_EQ(dxgkLiveAllocations(), 0u);
  // Device and allocation are both gone, so the old handles must be rejected instead of reaching
  // freed records.
  EXPECT_EQ(dxgkLock(dev_, h[0], &p), STATUS_INVALID_HANDLE);
}

// Walks a shared resource through its life: created by one device, queried and opened by another,
// closed there, then destroyed by its owner.
TEST_F(Allocations, SharedResourceOpensOnAnotherDevice) {
  std::vector<AllocationPrivateData> data = {clientData(0x4000, 32, 64, 64, 256, 0x1, 0x21, 0x3, 1),
                                             clientData(0x8000, 32, 64, 128, 256, 0x1, 0x21, 0x3, 1)};
  DxgkAllocationRequest list[2];
  for (int i = 0; i < 2; ++i) {
    list[i].privateData = &data[i];
    list[i].privateDataSize = sizeof(AllocationPrivateData);
  }
  D3DKMT_HANDLE r = 0, share = 0;
  // Calls the kernel directly because the create helper never asks for sharing and drops the share
  // handle.
  ASSERT_EQ(dxgkCreateAllocations(dev_, &kResourceData, sizeof(kResourceData), true, true, list, 2, &r, &share),
            STATUS_SUCCESS);
  ASSERT_NE(share, 0u);
  D3DKMT_HANDLE other = device();
  DxgkResourceInfo info;
  ASSERT_EQ(dxgkQueryResourceInfo(other, share, &info), STATUS_SUCCESS);
  EXPECT_EQ(info.numAllocations, 2u);
  EXPECT_EQ(info.resourceDataSize, 8u);
  // Two records of 152 bytes each; the opener sizes its buffer from this number.
  EXPECT_EQ(info.totalDriverDataSize, 304u);
  D3DKMT_HANDLE opened[2];
  ResourcePrivateData rd{};
  std::vector<uint8_t> total(304);
  D3DKMT_HANDLE openedResource = 0;
  ASSERT_EQ(dxgkOpenResource(other, share, opened, 2, &rd, sizeof(rd), total.data(), 304, &openedResource),
            STATUS_SUCCESS);
  EXPECT_EQ(rd.marker, kResourcePrivateMarker);
  // The records lie one after the other without padding, so the second starts at byte 152.
  EXPECT_EQ(std::memcmp(total.data() + 152, &data[1], 152), 0);
  // The driver's OpenAllocation found the owner's records through the handle data.
  EXPECT_EQ(dxgkDriverHandle(opened[0]), dxgkDriverHandle(list[0].handle));
  EXPECT_EQ(dxgkDriverHandle(opened[1]), dxgkDriverHandle(list[1].handle));
  ASSERT_EQ(dxgkDestroyAllocations(other, openedResource, nullptr, 0), STATUS_SUCCESS);
  // Closing the opened resource ends only the other device's view; the owner's two allocations
  // live on.
  EXPECT_EQ(dxgkLiveAllocations(), 2u);
  ASSERT_EQ(dxgkDestroyAllocations(dev_, r, nullptr, 0), STATUS_SUCCESS);
  EXPECT_EQ(dxgkLiveAllocations(), 0u);
  // The share handle does not keep the resource alive: once the owner has destroyed it, the handle
  // is no longer accepted.
  EXPECT_EQ(dxgkQueryResourceInfo(other, share, &info), STATUS_INVALID_PARAMETER);
}

}  // namespace
