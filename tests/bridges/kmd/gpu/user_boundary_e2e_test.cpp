// Hostile programs at the user-to-kernel boundary, through gdi32.dll's
// thunks only: a second thread that rewrites the lists while Render runs,
// kernel mappings of pages that moved, shared allocations whose owner is
// gone, records only the kernel may build, odd alignments, a buffer that
// stops the engine or keeps it busy for seconds, and the graphics kernel's
// own checks. Each case is refused with its status or recovers; nothing is
// written outside its buffer and the other process keeps its data.
#include <gtest/gtest.h>
#include <windows.h>
#include <win/d3dkmthk.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "allocation_private_data.h"
#include "d3dkmt_boot_fixture.h"

namespace {

constexpr NTSTATUS kInvalidParameter = static_cast<NTSTATUS>(0xC000000D);
constexpr NTSTATUS kInvalidHandle = static_cast<NTSTATUS>(0xC0000008);
constexpr NTSTATUS kIllegalInstruction = static_cast<NTSTATUS>(0xC000001D);
constexpr NTSTATUS kTimeout = static_cast<NTSTATUS>(0x00000102);
constexpr uint32_t kFormatWord = 0x10032009;
constexpr uint32_t kProcessA = 0x1A00;
constexpr uint32_t kProcessB = 0x2B00;

template <typename Fn>
Fn bind(HMODULE module, const char* name) {
  // Through void (*)(): the loader gives every export as one function type.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// The thunks a program binds from gdi32.dll.
struct Thunks {
  HMODULE gdi = nullptr;
  NTSTATUS (*openByName)(D3DKMT_OPENADAPTERFROMDEVICENAME*) = nullptr;
  NTSTATUS (*closeAdapter)(const D3DKMT_CLOSEADAPTER*) = nullptr;
  NTSTATUS (*queryInfo)(const D3DKMT_QUERYADAPTERINFO*) = nullptr;
  NTSTATUS (*createDevice)(D3DKMT_CREATEDEVICE*) = nullptr;
  NTSTATUS (*destroyDevice)(const D3DKMT_DESTROYDEVICE*) = nullptr;
  NTSTATUS (*createContext)(D3DKMT_CREATECONTEXT*) = nullptr;
  NTSTATUS (*createAllocation)(D3DKMT_CREATEALLOCATION*) = nullptr;
  NTSTATUS (*destroyAllocation)(const D3DKMT_DESTROYALLOCATION*) = nullptr;
  NTSTATUS (*queryResourceInfo)(D3DKMT_QUERYRESOURCEINFO*) = nullptr;
  NTSTATUS (*openResource)(D3DKMT_OPENRESOURCE*) = nullptr;
  NTSTATUS (*lock)(D3DKMT_LOCK*) = nullptr;
  NTSTATUS (*unlock)(const D3DKMT_UNLOCK*) = nullptr;
  NTSTATUS (*render)(D3DKMT_RENDER*) = nullptr;
  NTSTATUS (*escape)(const D3DKMT_ESCAPE*) = nullptr;
  NTSTATUS (*deviceState)(D3DKMT_GETDEVICESTATE*) = nullptr;
  NTSTATUS (*createSync)(D3DKMT_CREATESYNCHRONIZATIONOBJECT*) = nullptr;
  NTSTATUS (*destroySync)(const D3DKMT_DESTROYSYNCHRONIZATIONOBJECT*) = nullptr;
  NTSTATUS (*signalSync)(const D3DKMT_SIGNALSYNCHRONIZATIONOBJECT*) = nullptr;
  NTSTATUS (*waitSync)(const D3DKMT_WAITFORSYNCHRONIZATIONOBJECT*) = nullptr;
};

// One program's adapter, device and context, with a fence object that its
// submissions signal.
struct Program {
  D3DKMT_HANDLE adapter = 0;
  D3DKMT_HANDLE device = 0;
  D3DKMT_CREATECONTEXT context{};
  D3DKMT_HANDLE sync = 0;
};

class UserBoundary : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(d3dkmtBootDriver());
    poolBase_ = d3dkmtPoolBlocks();
    t_.gdi = LoadLibraryA("gdi32.dll");
    ASSERT_NE(t_.gdi, nullptr);
    t_.openByName = bind<decltype(t_.openByName)>(t_.gdi, "D3DKMTOpenAdapterFromDeviceName");
    t_.closeAdapter = bind<decltype(t_.closeAdapter)>(t_.gdi, "D3DKMTCloseAdapter");
    t_.queryInfo = bind<decltype(t_.queryInfo)>(t_.gdi, "D3DKMTQueryAdapterInfo");
    t_.createDevice = bind<decltype(t_.createDevice)>(t_.gdi, "D3DKMTCreateDevice");
    t_.destroyDevice = bind<decltype(t_.destroyDevice)>(t_.gdi, "D3DKMTDestroyDevice");
    t_.createContext = bind<decltype(t_.createContext)>(t_.gdi, "D3DKMTCreateContext");
    t_.createAllocation = bind<decltype(t_.createAllocation)>(t_.gdi, "D3DKMTCreateAllocation");
    t_.destroyAllocation = bind<decltype(t_.destroyAllocation)>(t_.gdi, "D3DKMTDestroyAllocation");
    t_.queryResourceInfo = bind<decltype(t_.queryResourceInfo)>(t_.gdi, "D3DKMTQueryResourceInfo");
    t_.openResource = bind<decltype(t_.openResource)>(t_.gdi, "D3DKMTOpenResource");
    t_.lock = bind<decltype(t_.lock)>(t_.gdi, "D3DKMTLock");
    t_.unlock = bind<decltype(t_.unlock)>(t_.gdi, "D3DKMTUnlock");
    t_.render = bind<decltype(t_.render)>(t_.gdi, "D3DKMTRender");
    t_.escape = bind<decltype(t_.escape)>(t_.gdi, "D3DKMTEscape");
    t_.deviceState = bind<decltype(t_.deviceState)>(t_.gdi, "D3DKMTGetDeviceState");
    t_.createSync = bind<decltype(t_.createSync)>(t_.gdi, "D3DKMTCreateSynchronizationObject");
    t_.destroySync = bind<decltype(t_.destroySync)>(t_.gdi, "D3DKMTDestroySynchronizationObject");
    t_.signalSync = bind<decltype(t_.signalSync)>(t_.gdi, "D3DKMTSignalSynchronizationObject");
    t_.waitSync = bind<decltype(t_.waitSync)>(t_.gdi, "D3DKMTWaitForSynchronizationObject");
  }
  void TearDown() override {
    d3dkmtSetProcess(0);
    if (t_.gdi) FreeLibrary(t_.gdi);
    d3dkmtShutDownDriver();
  }

  // Opens the adapter and makes a device, a context and a fence object for
  // the process.
  Program start(uint32_t process) {
    d3dkmtSetProcess(process);
    Program p;
    const WCHAR name[] = {'\\', '\\', '.', '\\', 'D', 'I', 'S', 'P', 'L', 'A', 'Y', '1', 0};
    D3DKMT_OPENADAPTERFROMDEVICENAME open{name, 0, {}};
    EXPECT_EQ(t_.openByName(&open), 0);
    p.adapter = open.hAdapter;
    D3DKMT_CREATEDEVICE device{};
    device.hAdapter = p.adapter;
    EXPECT_EQ(t_.createDevice(&device), 0);
    p.device = device.hDevice;
    p.context.hDevice = p.device;
    p.context.EngineAffinity = 1;
    p.context.ClientHint = D3DKMT_CLIENTHINT_OPENGL;
    EXPECT_EQ(t_.createContext(&p.context), 0);
    D3DKMT_CREATESYNCHRONIZATIONOBJECT sync{};
    sync.hDevice = p.device;
    sync.Info.Type = D3DDDI_FENCE;
    EXPECT_EQ(t_.createSync(&sync), 0);
    p.sync = sync.hSyncObject;
    return p;
  }
  void finish(const Program& p) {
    D3DKMT_DESTROYSYNCHRONIZATIONOBJECT sync{p.sync};
    EXPECT_EQ(t_.destroySync(&sync), 0);
    D3DKMT_DESTROYDEVICE device{p.device};
    EXPECT_EQ(t_.destroyDevice(&device), 0);
    D3DKMT_CLOSEADAPTER close{p.adapter};
    EXPECT_EQ(t_.closeAdapter(&close), 0);
  }

  // A create request for one allocation from the client's private data.
  // The request points into itself: keep it where it was made.
  struct AllocationRequest {
    ResourcePrivateData resourceData = {kResourcePrivateMarker, 0};
    AllocationPrivateData data{};
    D3DDDI_ALLOCATIONINFO info{};
    D3DKMT_CREATEALLOCATION create{};
  };
  static void fillRequest(AllocationRequest* r, const Program& p, uint32_t size, uint32_t flags, uint32_t preferred,
                          uint32_t sets, uint32_t alignment = 0x1000) {
    r->data.alignment = alignment;
    r->data.size = size;
    r->data.preferredSegment = preferred;
    r->data.readSegmentSet = r->data.writeSegmentSet = sets;
    r->data.flags = flags;
    r->data.format = 81;
    r->info.pPrivateDriverData = &r->data;
    r->info.PrivateDriverDataSize = sizeof(r->data);
    r->create.hDevice = p.device;
    r->create.pPrivateDriverData = &r->resourceData;
    r->create.PrivateDriverDataSize = sizeof(r->resourceData);
    r->create.NumAllocations = 1;
    r->create.pAllocationInfo = &r->info;
  }

  // One allocation from the client's private data; 0 when refused.
  D3DKMT_HANDLE allocate(const Program& p, uint32_t size, uint32_t flags, uint32_t preferred, uint32_t sets,
                         uint32_t alignment = 0x1000, NTSTATUS expect = 0) {
    AllocationRequest r;
    fillRequest(&r, p, size, flags, preferred, sets, alignment);
    EXPECT_EQ(t_.createAllocation(&r.create), expect);
    return r.info.hAllocation;
  }
  void destroy(const Program& p, D3DKMT_HANDLE h) {
    D3DKMT_DESTROYALLOCATION d{p.device, 0, &h, 1};
    EXPECT_EQ(t_.destroyAllocation(&d), 0);
  }
  // Fills a CPU-visible allocation through a lock.
  void fill(const Program& p, D3DKMT_HANDLE h, uint32_t size, uint8_t value) {
    D3DKMT_LOCK l{};
    l.hDevice = p.device;
    l.hAllocation = h;
    ASSERT_EQ(t_.lock(&l), 0);
    std::memset(l.pData, value, size);
    D3DKMT_UNLOCK u{p.device, 1, &h};
    ASSERT_EQ(t_.unlock(&u), 0);
  }
  // Every byte of the allocation still holds `value`.
  bool holds(const Program& p, D3DKMT_HANDLE h, uint32_t size, uint8_t value) {
    D3DKMT_LOCK l{};
    l.hDevice = p.device;
    l.hAllocation = h;
    if (t_.lock(&l) != 0) return false;
    const auto* bytes = static_cast<const uint8_t*>(l.pData);
    bool same = true;
    for (uint32_t i = 0; i < size; ++i) same &= bytes[i] == value;
    D3DKMT_UNLOCK u{p.device, 1, &h};
    return t_.unlock(&u) == 0 && same;
  }
  // Renders `words` with the first `allocations` entries of the allocation
  // list and `patches` patch entries as the program left them.
  NTSTATUS render(const Program& p, const std::vector<uint32_t>& words, uint32_t allocations, uint32_t patches) {
    std::memcpy(p.context.pCommandBuffer, words.data(), words.size() * 4);
    D3DKMT_RENDER r{};
    r.hContext = p.context.hContext;
    r.CommandLength = static_cast<UINT>(words.size() * 4);
    r.AllocationCount = allocations;
    r.PatchLocationCount = patches;
    return t_.render(&r);
  }
  // Ties the fence object to the context's last submission and waits for it
  // (two seconds of virtual time at most).
  NTSTATUS settle(const Program& p) {
    D3DKMT_SIGNALSYNCHRONIZATIONOBJECT s{};
    s.hContext = p.context.hContext;
    s.ObjectCount = 1;
    s.ObjectHandleArray[0] = p.sync;
    EXPECT_EQ(t_.signalSync(&s), 0);
    D3DKMT_WAITFORSYNCHRONIZATIONOBJECT w{};
    w.hContext = p.context.hContext;
    w.ObjectCount = 1;
    w.ObjectHandleArray[0] = p.sync;
    return t_.waitSync(&w);
  }
  int32_t extraPoolBlocks() const { return static_cast<int32_t>(d3dkmtPoolBlocks() - poolBase_); }

  Thunks t_;
  uint32_t poolBase_ = 0;
};

// The format word (which the chip reads as a four-dword packet), then a
// register write whose value (dword 7) is a patched address.
std::vector<uint32_t> goodBuffer() { return {0, 0, kFormatWord, 0, 0, 0, 0x24000100, 0}; }

// While Render runs, a second thread of the process flips a patch entry's
// patch offset between 28 and 0x5000 (past the 20 KB command buffer) and its
// allocation index between 0 and 5000 (past the 1,280-entry list), a
// driver-id-99 entry's index, and an allocation handle between a real and a
// forged one. The kernel uses what it checked: every render either goes
// through or is refused, and the other process's allocation keeps its data.
TEST_F(UserBoundary, ListsRewrittenByASecondThreadDuringRender) {
  Program b = start(kProcessB);
  const D3DKMT_HANDLE theirs = allocate(b, 0x10000, 0x1, 0x21, 0x3);
  fill(b, theirs, 0x10000, 0x6B);
  Program a = start(kProcessA);
  const D3DKMT_HANDLE mine = allocate(a, 0x10000, 0x1, 0x21, 0x3);
  D3DDDI_ALLOCATIONLIST* list = a.context.pAllocationList;
  D3DDDI_PATCHLOCATIONLIST* patches = a.context.pPatchLocationList;
  list[0] = {mine, 0};
  patches[0] = {0, 0, 99, 0, 0, 0};   // the HW context buffer's allocation
  patches[1] = {0, 0, 21, 0, 28, 0};  // an address into dword 7

  std::atomic<bool> done{false};
  std::thread flipper([&] {
    for (uint32_t i = 0; i < 2000000 && !done.load(std::memory_order_relaxed); ++i) {
      const bool odd = i & 1;
      __atomic_store_n(&patches[1].PatchOffset, odd ? 0x5000u : 28u, __ATOMIC_RELAXED);
      __atomic_store_n(&patches[1].AllocationIndex, odd ? 5000u : 0u, __ATOMIC_RELAXED);
      __atomic_store_n(&patches[0].AllocationIndex, odd ? 1281u : 0u, __ATOMIC_RELAXED);
      __atomic_store_n(&list[0].hAllocation, odd ? mine + 0x400u : mine, __ATOMIC_RELAXED);
    }
  });
  uint32_t accepted = 0, refused = 0;
  for (uint32_t n = 0; n < 1500; ++n) {
    const NTSTATUS st = render(a, goodBuffer(), 1, 2);
    if (st == 0) {
      ++accepted;
    } else {
      EXPECT_TRUE(st == kIllegalInstruction || st == kInvalidHandle || st == kInvalidParameter) << std::hex << st;
      ++refused;
    }
    if (n % 50 == 49 && accepted) EXPECT_EQ(settle(a), 0);
  }
  done = true;
  flipper.join();
  EXPECT_EQ(accepted + refused, 1500u);
  // With the lists left alone again, the same buffer goes through.
  list[0] = {mine, 0};
  patches[0] = {0, 0, 99, 0, 0, 0};
  patches[1] = {0, 0, 21, 0, 28, 0};
  EXPECT_EQ(render(a, goodBuffer(), 1, 2), 0);
  EXPECT_EQ(settle(a), 0);

  d3dkmtSetProcess(kProcessB);
  EXPECT_TRUE(holds(b, theirs, 0x10000, 0x6B));
  destroy(b, theirs);
  finish(b);
  d3dkmtSetProcess(kProcessA);
  destroy(a, mine);
  finish(a);
  EXPECT_EQ(d3dkmtLiveHandles(), 0u);
  EXPECT_EQ(extraPoolBlocks(), 0);
}

// A private command stream (flag 0x20000) in the aperture is mapped into
// the kernel when its pages are mapped. A lock moves it to local memory and
// frees those pages: the mapping goes with them, so Render patches nothing
// through it; once it is back in the aperture the new mapping is used.
TEST_F(UserBoundary, PrivateStreamMappingGoesWithItsPages) {
  Program a = start(kProcessA);
  const D3DKMT_HANDLE target = allocate(a, 0x1000, 0x1, 0x21, 0x3);
  const D3DKMT_HANDLE stream = allocate(a, 0x2000, 0x20001, 0x2, 0x3);
  D3dkmtAllocationView view{};
  ASSERT_TRUE(d3dkmtAllocationView(stream, &view));
  ASSERT_EQ(view.segmentId, 2u);  // the aperture
  D3DDDI_ALLOCATIONLIST* list = a.context.pAllocationList;
  D3DDDI_PATCHLOCATIONLIST* patches = a.context.pPatchLocationList;
  list[0] = {target, 0};
  list[1] = {target, 0};
  list[2] = {stream, 0};
  patches[0] = {0, 0, 21, 0, 0x100, 0};   // the target's address into the stream's dword 0x40
  patches[1] = {2, 0, 0x200, 0x800, 0, 0};  // the stream: 0x200 bytes at offset 0x800

  // Locked: the stream lies in local memory now, and its aperture pages are
  // gone. A render while it is there patches nothing.
  D3DKMT_LOCK l{};
  l.hDevice = a.device;
  l.hAllocation = stream;
  ASSERT_EQ(t_.lock(&l), 0);
  ASSERT_TRUE(d3dkmtAllocationView(stream, &view));
  EXPECT_EQ(view.segmentId, 1u);
  // The stream: no-ops, and a register write whose value is the patched
  // dword.
  auto* bytes = static_cast<uint8_t*>(l.pData);
  std::memset(bytes, 0, 0x2000);
  const uint32_t header = 0x24000100;
  std::memcpy(bytes + 0x8FC, &header, 4);
  EXPECT_EQ(render(a, goodBuffer(), 3, 2), 0);
  uint32_t word = 0xFFFFFFFF;
  std::memcpy(&word, bytes + 0x900, 4);
  EXPECT_EQ(word, 0u);
  D3DKMT_UNLOCK u{a.device, 1, &stream};
  ASSERT_EQ(t_.unlock(&u), 0);
  EXPECT_EQ(settle(a), 0);

  // Back in the aperture: patched in place through the new mapping.
  ASSERT_TRUE(d3dkmtAllocationView(stream, &view));
  ASSERT_EQ(view.segmentId, 2u);
  EXPECT_EQ(render(a, goodBuffer(), 3, 2), 0);
  EXPECT_EQ(settle(a), 0);
  ASSERT_EQ(t_.lock(&l), 0);
  std::memcpy(&word, static_cast<uint8_t*>(l.pData) + 0x900, 4);
  EXPECT_EQ(word, static_cast<uint32_t>(d3dkmtGpuAddress(target)));
  ASSERT_EQ(t_.unlock(&u), 0);

  destroy(a, stream);
  destroy(a, target);
  finish(a);
  EXPECT_EQ(extraPoolBlocks(), 0);
}

// Process B opens A's shared resource; A then destroys the resource, or its
// whole device. B's handles still name live records: its renders go
// through, and the records go when B closes its resource.
TEST_F(UserBoundary, OpenedSharedResourceOutlivesItsOwner) {
  for (const bool wholeDevice : {false, true}) {
    SCOPED_TRACE(wholeDevice ? "owner destroys its device" : "owner destroys the resource");
    Program a = start(kProcessA);
    AllocationRequest shared;
    fillRequest(&shared, a, 0x4000, 0x1, 0x21, 0x3);
    D3DKMT_CREATEALLOCATION& create = shared.create;
    create.Flags = D3DKMT_CREATEALLOCATION_CREATE_RESOURCE | D3DKMT_CREATEALLOCATION_CREATE_SHARED;
    ASSERT_EQ(t_.createAllocation(&create), 0);
    ASSERT_NE(create.hGlobalShare, 0u);

    Program b = start(kProcessB);
    D3DKMT_QUERYRESOURCEINFO query{};
    query.hDevice = b.device;
    query.hGlobalShare = create.hGlobalShare;
    ASSERT_EQ(t_.queryResourceInfo(&query), 0);
    ASSERT_EQ(query.NumAllocations, 1u);
    std::vector<uint8_t> resourceOut(query.ResourcePrivateDriverDataSize);
    std::vector<uint8_t> driverOut(query.TotalPrivateDriverDataSize);
    D3DDDI_OPENALLOCATIONINFO opened{};
    D3DKMT_OPENRESOURCE open{};
    open.hDevice = b.device;
    open.hGlobalShare = create.hGlobalShare;
    open.NumAllocations = 1;
    open.pOpenAllocationInfo = &opened;
    open.pResourcePrivateDriverData = resourceOut.data();
    open.ResourcePrivateDriverDataSize = static_cast<UINT>(resourceOut.size());
    open.pTotalPrivateDriverDataBuffer = driverOut.data();
    open.TotalPrivateDriverDataBufferSize = static_cast<UINT>(driverOut.size());
    ASSERT_EQ(t_.openResource(&open), 0);

    d3dkmtSetProcess(kProcessA);
    if (wholeDevice) {
      D3DKMT_DESTROYSYNCHRONIZATIONOBJECT sync{a.sync};
      EXPECT_EQ(t_.destroySync(&sync), 0);
      D3DKMT_DESTROYDEVICE device{a.device};
      ASSERT_EQ(t_.destroyDevice(&device), 0);
      D3DKMT_CLOSEADAPTER close{a.adapter};
      EXPECT_EQ(t_.closeAdapter(&close), 0);
    } else {
      D3DKMT_DESTROYALLOCATION d{a.device, create.hResource, nullptr, 0};
      ASSERT_EQ(t_.destroyAllocation(&d), 0);
    }

    d3dkmtSetProcess(kProcessB);
    D3DDDI_ALLOCATIONLIST* list = b.context.pAllocationList;
    list[0] = {opened.hAllocation, 0};
    list[1] = {opened.hAllocation, 0};
    list[2] = {opened.hAllocation, 0};
    b.context.pPatchLocationList[0] = {0, 0, 21, 0, 28, 0};
    EXPECT_EQ(render(b, goodBuffer(), 3, 1), 0);
    EXPECT_EQ(settle(b), 0);
    // The share is gone with its owner: no one opens it again.
    EXPECT_EQ(t_.queryResourceInfo(&query), kInvalidParameter);
    D3DKMT_DESTROYALLOCATION close{b.device, open.hResource, nullptr, 0};
    ASSERT_EQ(t_.destroyAllocation(&close), 0);
    finish(b);
    if (!wholeDevice) {
      d3dkmtSetProcess(kProcessA);
      finish(a);
    }
    EXPECT_EQ(d3dkmtLiveHandles(), 0u);
    EXPECT_EQ(extraPoolBlocks(), 0);
  }
}

// A request without resource data whose allocation carries a 200-byte
// record would take the kernel's standard path; from user mode it is the
// client path's, which refuses it, whatever the record says.
TEST_F(UserBoundary, KernelBuiltRecordsAreNotTakenFromUserMode) {
  Program a = start(kProcessA);
  const uint32_t handles = d3dkmtLiveHandles();
  struct Row {
    const char* name;
    uint32_t size;
  } rows[] = {{"200-byte standard record", 200}, {"152-byte client record", 152}, {"one byte short", 199}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A shared primary of any format and element size, counted against
    // the budget.
    std::vector<uint32_t> record(64, 0);
    record[11] = 0x7777;  // format code
    record[13] = 3;       // bits per element
    auto* bytes = reinterpret_cast<uint8_t*>(record.data());
    bytes[89] = 1;         // standard
    bytes[106] = 1;        // shared primary
    bytes[108] = 1;        // local segment
    record[28] = 0x1000;   // size
    record[29] = 0x1000001;  // budget bit and CPU-visible
    D3DDDI_ALLOCATIONINFO info{};
    info.pPrivateDriverData = record.data();
    info.PrivateDriverDataSize = r.size;
    D3DKMT_CREATEALLOCATION create{};
    create.hDevice = a.device;
    create.NumAllocations = 1;
    create.pAllocationInfo = &info;
    EXPECT_EQ(t_.createAllocation(&create), kInvalidParameter);
    EXPECT_EQ(info.hAllocation, 0u);
    EXPECT_EQ(d3dkmtLiveHandles(), handles);
  }
  finish(a);
  EXPECT_EQ(extraPoolBlocks(), 0);
}

// Alignments that are not whole pages still place aperture allocations on
// page boundaries: destroying one never touches a page of another.
TEST_F(UserBoundary, OddAlignmentsStayOnWholePages) {
  Program a = start(kProcessA);
  const D3DKMT_HANDLE first = allocate(a, 0x1000, 0x0, 0x2, 0x2);
  const uint32_t alignments[] = {0x1801, 0x3, 0x0, 0x2001};
  for (uint32_t alignment : alignments) {
    SCOPED_TRACE(alignment);
    const D3DKMT_HANDLE odd = allocate(a, 0x1000, 0x0, 0x2, 0x2, alignment);
    D3dkmtAllocationView one{}, two{};
    ASSERT_TRUE(d3dkmtAllocationView(first, &one));
    ASSERT_TRUE(d3dkmtAllocationView(odd, &two));
    EXPECT_EQ(two.segmentId, 2u);
    EXPECT_EQ(two.offset % 0x1000, 0u);
    EXPECT_TRUE(two.offset >= one.offset + 0x1000 || two.offset + 0x1000 <= one.offset);
    destroy(a, odd);
  }
  destroy(a, first);
  finish(a);
}

// A call to an unmapped GPU address stops the engine. The watchdog resets
// and restarts it two seconds later; the hostile context is found guilty,
// and a good buffer of another process completes afterwards.
TEST_F(UserBoundary, WatchdogRecoversFromABufferThatStopsTheEngine) {
  Program a = start(kProcessA);
  Program b = start(kProcessB);
  const D3DKMT_HANDLE own = allocate(b, 0x1000, 0x1, 0x21, 0x3);
  fill(b, own, 0x1000, 0x3C);

  d3dkmtSetProcess(kProcessA);
  ASSERT_EQ(render(a, {0, 0, kFormatWord, 0, 0, 0, 0x20000000, 0xF0000000}, 0, 0), 0);
  EXPECT_EQ(settle(a), kTimeout);
  EXPECT_NE(d3dkmtEngineStatus(), 0u);

  d3dkmtSetProcess(kProcessB);
  b.context.pAllocationList[0] = {own, 0};
  b.context.pPatchLocationList[0] = {0, 0, 21, 0, 28, 0};
  ASSERT_EQ(render(b, goodBuffer(), 1, 1), 0);  // the watchdog runs here
  EXPECT_TRUE(d3dkmtContextGuilty(a.context.hContext));
  EXPECT_FALSE(d3dkmtContextGuilty(b.context.hContext));
  EXPECT_EQ(settle(b), 0);
  EXPECT_EQ(d3dkmtEngineStatus(), 0u);
  EXPECT_EQ(render(b, goodBuffer(), 1, 1), 0);
  EXPECT_EQ(settle(b), 0);
  EXPECT_TRUE(holds(b, own, 0x1000, 0x3C));
  destroy(b, own);
  finish(b);
  d3dkmtSetProcess(kProcessA);
  // The guilty process goes on as well.
  EXPECT_EQ(render(a, goodBuffer(), 0, 0), 0);
  EXPECT_EQ(settle(a), 0);
  finish(a);
}

// 2D fills of 1024 x 250 pixels onto one row of the process's own
// allocation (pitch 0) on a chip slowed to one such row (1,024 dwords) a
// millisecond: each takes a quarter of a second of the chip's time, so
// twelve keep it busy past the watchdog (two seconds, about 2 M dwords
// written). The reset drops the rest of them: another process's buffer
// completes at once afterwards.
TEST_F(UserBoundary, WatchdogStopsALongFill) {
  Program a = start(kProcessA);
  const D3DKMT_HANDLE row = allocate(a, 0x8000, 0x1, 0x21, 0x3);
  D3dkmtAllocationView view{};
  ASSERT_TRUE(d3dkmtAllocationView(row, &view));
  ASSERT_EQ(view.segmentId, 1u);
  const auto address = static_cast<uint32_t>(d3dkmtGpuAddress(row));
  std::vector<uint32_t> words = {0, 0, kFormatWord, 0, 0, 0, 0x25006810, 0x12345678};
  for (int i = 0; i < 12; ++i) {
    for (uint32_t w : {0x11F08000u, address, 0x00500000u, 0u, (250u << 13) | 1024u}) words.push_back(w);
  }
  d3dkmtSetChipThroughput(1024);
  ASSERT_EQ(render(a, words, 0, 0), 0);
  EXPECT_EQ(settle(a), kTimeout);

  Program b = start(kProcessB);
  ASSERT_EQ(render(b, goodBuffer(), 0, 0), 0);  // the watchdog runs here
  EXPECT_TRUE(d3dkmtContextGuilty(a.context.hContext));
  const int64_t start = d3dkmtClockMs();
  EXPECT_EQ(settle(b), 0);
  EXPECT_LT(d3dkmtClockMs() - start, 50);
  d3dkmtSetChipThroughput(0);
  finish(b);
  d3dkmtSetProcess(kProcessA);
  destroy(a, row);
  finish(a);
}

// Holes a real graphics kernel does not have.
TEST_F(UserBoundary, GraphicsKernelChecks) {
  Program a = start(kProcessA);
  const D3DKMT_HANDLE h = allocate(a, 0x1000, 0x1, 0x21, 0x3);
  // One lock, two unlocks of it in one call: refused, the lock stays.
  D3DKMT_LOCK l{};
  l.hDevice = a.device;
  l.hAllocation = h;
  ASSERT_EQ(t_.lock(&l), 0);
  const D3DKMT_HANDLE twice[2] = {h, h};
  D3DKMT_UNLOCK both{a.device, 2, twice};
  EXPECT_EQ(t_.unlock(&both), kInvalidParameter);
  D3DKMT_UNLOCK once{a.device, 1, &h};
  EXPECT_EQ(t_.unlock(&once), 0);
  EXPECT_EQ(t_.unlock(&once), kInvalidParameter);

  // Type words outside their enums are refused, not loaded as enums.
  uint32_t data[10] = {};
  D3DKMT_ESCAPE esc{a.adapter, 0, D3DKMT_ESCAPE_DRIVERPRIVATE, 0, data, sizeof(data), 0};
  const uint32_t badType = 0x7FFFFFF3;
  std::memcpy(&esc.Type, &badType, 4);
  EXPECT_EQ(t_.escape(&esc), kInvalidParameter);
  D3DKMT_QUERYADAPTERINFO query{a.adapter, KMTQAITYPE_UMDRIVERPRIVATE, data, sizeof(data)};
  std::memcpy(&query.Type, &badType, 4);
  EXPECT_EQ(t_.queryInfo(&query), static_cast<NTSTATUS>(0xC0000002));
  D3DKMT_CREATESYNCHRONIZATIONOBJECT sync{};
  sync.hDevice = a.device;
  std::memcpy(&sync.Info.Type, &badType, 4);
  EXPECT_EQ(t_.createSync(&sync), static_cast<NTSTATUS>(0xC00000BB));
  D3DKMT_GETDEVICESTATE state{};
  state.hDevice = a.device;
  std::memcpy(&state.StateType, &badType, 4);
  EXPECT_EQ(t_.deviceState(&state), static_cast<NTSTATUS>(0xC0000002));

  // A device name without a terminator is read no further than the longest
  // name.
  std::vector<WCHAR> endless(32, 'A');
  D3DKMT_OPENADAPTERFROMDEVICENAME byName{endless.data(), 0, {}};
  EXPECT_EQ(t_.openByName(&byName), kInvalidParameter);

  // Another process can neither wait on nor destroy A's fence object.
  Program b = start(kProcessB);
  const D3DKMT_HANDLE theirs = allocate(b, 0x1000, 0x1, 0x21, 0x3);
  D3dkmtAllocationView before{};
  ASSERT_TRUE(d3dkmtAllocationView(theirs, &before));
  D3DKMT_WAITFORSYNCHRONIZATIONOBJECT wait{};
  wait.ObjectCount = 1;
  wait.ObjectHandleArray[0] = a.sync;
  EXPECT_EQ(t_.waitSync(&wait), kInvalidHandle);
  D3DKMT_DESTROYSYNCHRONIZATIONOBJECT gone{a.sync};
  EXPECT_EQ(t_.destroySync(&gone), kInvalidHandle);

  // An allocation larger than any segment fails without moving another
  // process's allocations.
  allocate(b, 0x7FFFF000, 0x1, 0x21, 0x3, 0x1000, static_cast<NTSTATUS>(0xC0000017));
  D3dkmtAllocationView after{};
  ASSERT_TRUE(d3dkmtAllocationView(theirs, &after));
  EXPECT_EQ(after.segmentId, before.segmentId);
  EXPECT_EQ(after.offset, before.offset);
  destroy(b, theirs);
  finish(b);
  d3dkmtSetProcess(kProcessA);
  destroy(a, h);
  finish(a);
}

// Ten thousand renders leave the graphics kernel holding a bounded record.
TEST_F(UserBoundary, RecordsStayBoundedOverTenThousandRenders) {
  Program a = start(kProcessA);
  std::vector<uint32_t> words(256, 0);
  words[2] = kFormatWord;
  for (uint32_t n = 0; n < 10000; ++n) {
    ASSERT_EQ(render(a, words, 0, 0), 0);
    if (n % 100 == 99) ASSERT_EQ(settle(a), 0);
  }
  EXPECT_LT(d3dkmtRecordBytes(), 1500000u);
  finish(a);
}

// A shrink scan-out surface made with flags 0x50000001 takes the second
// slot, and a patch of it keeps it there; once it is destroyed the adapter
// refers to it nowhere.
TEST_F(UserBoundary, DestroyedSurfaceLeavesNoAdapterReference) {
  Program a = start(kProcessA);
  const D3DKMT_HANDLE h = allocate(a, 0x1000, 0x50000001, 0x21, 0x3);
  const uintptr_t record = d3dkmtDriverRecord(h);
  EXPECT_TRUE(d3dkmtAdapterRefersTo(record));
  a.context.pAllocationList[0] = {h, 0};
  a.context.pPatchLocationList[0] = {0, 0, 21, 0, 28, 0};
  ASSERT_EQ(render(a, goodBuffer(), 1, 1), 0);
  EXPECT_EQ(settle(a), 0);
  destroy(a, h);
  EXPECT_FALSE(d3dkmtAdapterRefersTo(record));
  finish(a);
}

// A context destroyed while the chip is still working through its buffer:
// the chip runs that buffer as it was submitted, although the next
// context's buffer (a register write of nine dwords where the first buffer
// has its fills) takes the place the first one had.
TEST_F(UserBoundary, AContextDestroyedWithWorkQueuedHasItsBufferRunAsSubmitted) {
  auto destroyContext = bind<NTSTATUS (*)(const D3DKMT_DESTROYCONTEXT*)>(t_.gdi, "D3DKMTDestroyContext");
  Program a = start(kProcessA);
  const D3DKMT_HANDLE row = allocate(a, 0x8000, 0x1, 0x21, 0x3);
  const auto address = static_cast<uint32_t>(d3dkmtGpuAddress(row));
  std::vector<uint32_t> first = {0, 0, kFormatWord, 0, 0, 0, 0x25006810, 0x12345678};
  for (int i = 0; i < 2; ++i) {
    for (uint32_t w : {0x11F08000u, address, 0x00500000u, 0u, (250u << 13) | 1024u}) first.push_back(w);
  }
  d3dkmtSetChipThroughput(1024);
  ASSERT_EQ(render(a, first, 0, 0), 0);
  D3DKMT_DESTROYCONTEXT gone{a.context.hContext};
  ASSERT_EQ(destroyContext(&gone), 0);

  a.context = {};
  a.context.hDevice = a.device;
  a.context.EngineAffinity = 1;
  a.context.ClientHint = D3DKMT_CLIENTHINT_OPENGL;
  ASSERT_EQ(t_.createContext(&a.context), 0);
  const std::vector<uint32_t> second = {0, 0, kFormatWord, 0, 0, 0, 0x25070000, 1, 2, 3, 4, 5, 6, 7, 8, 0};
  ASSERT_EQ(render(a, second, 0, 0), 0);
  EXPECT_EQ(settle(a), 0);
  EXPECT_EQ(d3dkmtEngineStatus(), 0u) << "both buffers ran to their ends";
  EXPECT_FALSE(d3dkmtWatchdog());
  d3dkmtSetChipThroughput(0);
  destroy(a, row);
  finish(a);
}

}  // namespace
