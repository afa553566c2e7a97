// The command manager against a recording graphics kernel: reservations and
// commits, the allocation and patch lists, submission with the fence and
// closing packets, carry-over into the next buffer, deferred frees, and the
// hostile cases (a commit past its reservation, kernel answers of the wrong
// size).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cil/cm_context.h"
#include "cil/os/os_debug.h"
#include "cil/os/os_memory.h"
#include "cil/vidmem_suballoc.h"
#include "cm_test_kernel.h"
#include "win32/win32_control.h"

namespace zticd {
namespace {

// What bufferHook writes at the start of a fresh buffer. Being four dwords long, it shifts a
// test's first packet to dword 4, which is why so many expected byte offsets contain a 4 + n.
constexpr uint32_t kOpening[4] = {0xFFFFFFFF, 0, 0x10032009, 0};
// Two error families are kept apart: the fake kernel's refusals are NTSTATUS values, while a
// reservation or commit that the command manager itself rejects returns an HRESULT.
constexpr NTSTATUS kInvalidParameter = static_cast<NTSTATUS>(0xC000000Du);
constexpr HRESULT kInvalidArg = static_cast<HRESULT>(0x80070057u);

// Lives outside the test class because bufferHook is a plain function that is given no test
// object. SetUp replaces it, so settings such as closingDwords or result do not leak into the next
// test.
struct HookState {
  std::vector<uint32_t> events;
  std::vector<uint32_t> rooms;
  uint32_t closingDwords = 0;
  uint32_t result = 1;
};
HookState hook;

// Stands in for the writer of the opening and closing packets. It writes at event->position and
// reports the length through event->dwords, which the command manager then counts as used. A
// result of 0 makes the closing step fail, as one test relies on.
uint32_t bufferHook(CmContext*, CmBufferEvent* event) {
  hook.events.push_back(event->event);
  hook.rooms.push_back(event->dwords);
  if (event->event == kCmBufferOpened) {
    std::memcpy(event->position, kOpening, sizeof(kOpening));
    event->dwords = 4;
  } else if (event->event == kCmBufferClosing) {
    for (uint32_t i = 0; i < hook.closingDwords; ++i) event->position[i] = 0xC105E000 + i;
    event->dwords = hook.closingDwords;
  }
  return hook.result;
}

// The fence packet: a store of the value into the fence allocation, whose
// address is patched in two halves (driver ids 58 and 59).
SvcAllocation* fenceAllocation = nullptr;
// Writes a five-dword packet and moves the cursor behind it. Dwords 1 and 2 are left unwritten
// because the two references patch them: offset 0 goes to dword 1 and offset 4 to dword 2. Both
// references name the same allocation, so they use one list entry but two patches, just what the
// command manager holds back for a fence.
void emitFence(CmContext* context, void*, uint32_t low, uint32_t high, uint32_t** cursor) {
  uint32_t* p = *cursor;
  p[0] = 0x43000001;
  p[3] = low;
  p[4] = high;
  cmAddAllocationRef(context, 58, p, fenceAllocation, 0, 1, 0, 1);
  cmAddAllocationRef(context, 59, p, fenceAllocation, 0, 1, 4, 2);
  *cursor = p + 5;
}

// Drives a real CmContext against a FakeKernel that records the calls it gets. A typical test
// calls create, then reserve, adds references to the returned position, calls commit and finally
// cmSubmitBuffer, and compares the recorded render call with the engine's own counters.
class CommandManager : public ::testing::Test {
 protected:
  void SetUp() override {
    ztplat::win32Reset();
    ASSERT_EQ(osCreateHeap(nullptr), kOsMemOk);
    installFakeKernel(&kernel);
    // Answer for the escape that asks for the shared block. The creation test expects this number
    // back as the pointer in context.sharedBlock; it is compared there, not read through.
    kernel.escapeAnswer[20] = {0x7FF0000};
    hook = HookState{};
    record.hAdapter = 0x40000001;
    record.hDevice = 0x40000002;
    // Turns the debug messages on, since several tests compare their text.
    osDebugOutputEnabled = 1;
  }
  void TearDown() override {
    // Comes first because destruction still calls the kernel thunks and returns memory to the
    // heap, both of which go away below. Tests that destroyed the contexts themselves reach this a
    // second time, so the call has to cope with contexts already gone.
    cmDestroyKernelContexts(&context);
    osKernelThunks = {};
    osVmiFlag = 0;
    osDebugOutputEnabled = 0;
    osDestroyHeap();
  }
  // What the back end's constructor does around the kernel contexts.
  uint32_t create(uint32_t contextIndex = 1, uint32_t engineCount = 1) {
    context.contextIndex = contextIndex;
    context.isDefault = contextIndex == 0;
    context.engineCount = engineCount;
    context.adapter = &record;
    context.bufferCallback = bufferHook;
    for (uint32_t i = 0; i < 2; ++i) context.engines[i].staging = staging[i].data();
    return cmCreateKernelContexts(&context);
  }
  // An allocation of its own (not a pool block): its list indices live in it.
  static void allocation(SvcAllocation* a, uint32_t id, uint32_t handle, uint32_t baseOffset = 0) {
    *a = {};
    a->allocationId = id;
    a->kernelHandle = handle;
    a->baseOffset = baseOffset;
    for (int i = 0; i < 4; ++i) a->listIndex[i] = a->referenceIndex[i] = -1;
    a->listIndexArray = a->listIndex;
  }
  // Asks for room and returns where to write. The counts of allocations and patches are part of
  // the request because any of the three can run short and force a submission first. On a refusal
  // the expectation fails and the position stays null.
  uint32_t* reserve(uint32_t dwords, uint32_t allocations = 0, uint32_t patches = 0) {
    uint32_t* position = nullptr;
    CmSpaceRequest request = {0, dwords, allocations, patches, &position, {0, 0}};
    EXPECT_EQ(cmReserveSpace(&context, &request), 0);
    return position;
  }
  // Closes the command begun by reserve. The count may be smaller than what was reserved, but not
  // larger.
  HRESULT commit(uint32_t dwords) {
    CmSpaceRequest request = {0, dwords, 0, 0, nullptr, {0, 0}};
    return cmCommitSpace(&context, &request);
  }
  const RenderCall& lastRender() { return kernel.renders.back(); }
  CmEngine& engine(uint32_t i = 0) { return context.engines[i]; }

  FakeKernel kernel;
  AdapterRecordHead record = {};
  CmContext context = {};
  std::vector<uint8_t> staging[2] = {std::vector<uint8_t>(kCmStagingBytes), std::vector<uint8_t>(kCmStagingBytes)};
};

TEST_F(CommandManager, KernelContextsAreCreatedAndGrown) {
  ASSERT_EQ(create(), 1u);
  ASSERT_EQ(kernel.creates.size(), 1u);
  const D3DKMT_CREATECONTEXT& c = kernel.creates[0];
  EXPECT_EQ(c.hDevice, 0x40000002u);
  EXPECT_EQ(c.NodeOrdinal, 0u);
  EXPECT_EQ(c.EngineAffinity, 1u);
  EXPECT_EQ(c.Flags, 0u);
  EXPECT_EQ(c.pPrivateDriverData, nullptr);
  EXPECT_EQ(c.ClientHint, D3DKMT_CLIENTHINT_OPENGL);
  // The buffers are regrown at once to 64 KB, 4096 and 16384 entries.
  ASSERT_EQ(kernel.renders.size(), 1u);
  // The growing is done by a render call that carries no commands and only names the sizes wanted.
  EXPECT_EQ(kernel.renders[0].commandLength, 0u);
  EXPECT_EQ(kernel.renders[0].flags, 7u);
  EXPECT_EQ(kernel.renders[0].newSizes[0], 65536u);
  EXPECT_EQ(kernel.renders[0].newSizes[1], 4096u);
  EXPECT_EQ(kernel.renders[0].newSizes[2], 16384u);
  const CmEngine& e = engine();
  EXPECT_EQ(e.kernelContext, c.hContext);
  // The size is kept in dwords, 65536 / 4 = 16384, and 11 of them are withheld from the room that
  // writers see.
  EXPECT_EQ(e.bufferSize, 16384u);
  EXPECT_EQ(e.room, 16384u - 11);
  EXPECT_EQ(e.cursor, e.bufferBase);
  EXPECT_EQ(e.allocationCount, 1u);
  EXPECT_EQ(e.allocationRoom, 4096u - 2);  // entry 0 and the fence's entry
  EXPECT_EQ(e.patchCount, 0u);
  EXPECT_EQ(e.patchRoom, 16384u - 2);  // the fence's two patches
  EXPECT_NE(e.referenceTable, nullptr);
  EXPECT_NE(e.patchShadow, nullptr);
  EXPECT_EQ(context.sharedBlock, reinterpret_cast<uint32_t*>(0x7FF0000));
  EXPECT_EQ(context.engineMask, 1u);
  EXPECT_EQ(context.referenceAllocation, cmReferenceAllocationCached);
  EXPECT_EQ(context.listAllocation, cmListAllocationCached);
  // One GPU: no flip context and no synchronisation objects.
  EXPECT_EQ(context.flipContextInUse, 0u);
  EXPECT_EQ(context.flipContext, 0u);
  EXPECT_EQ(e.syncObject, 0u);
  EXPECT_TRUE(kernel.sync.empty());
  EXPECT_EQ(kernel.escapes, std::vector<uint32_t>({20}));

  // TearDown destroys the same context again, so handles and tables have to read as empty after
  // this.
  cmDestroyKernelContexts(&context);
  EXPECT_EQ(kernel.destroyedContexts, std::vector<D3DKMT_HANDLE>({c.hContext}));
  EXPECT_EQ(engine().kernelContext, 0u);
  EXPECT_EQ(engine().referenceTable, nullptr);
}

TEST_F(CommandManager, CreationVariants) {
  struct Row {
    const char* name;
    uint32_t contextIndex;
    uint32_t vmi;
    NTSTATUS resizeStatus;
    NTSTATUS sharedBlockStatus;
    uint32_t created;
    bool searching;
    uint32_t renders;
    uint32_t bufferSize;
  };
  // Index 3 is the last one that caches: an allocation has four index places, 0 to 3, and index 4
  // has none of its own. The last row shows the order of the steps: the buffers have already grown
  // to 16384 dwords when the shared block is refused.
  const Row rows[] = {
      {"index 4 searches", 4, 0, 0, 0, 1, true, 1, 16384},
      {"index 3 caches", 3, 0, 0, 0, 1, false, 1, 16384},
      {"alternative library keeps the first buffers", 1, 1, 0, 0, 1, false, 0, 1024},
      {"refused regrowth keeps the first buffers", 1, 0, kInvalidParameter, 0, 1, false, 1, 1024},
      {"shared block refused", 1, 0, 0, kInvalidParameter, 0, false, 1, 16384},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Assigning to the object keeps its address, so the thunks installed in SetUp still reach it.
    // It also wipes what the previous row recorded and set.
    kernel = FakeKernel{};
    kernel.resizeStatus = row.resizeStatus;
    kernel.escapeStatus[20] = row.sharedBlockStatus;
    osVmiFlag = row.vmi;
    context = {};
    EXPECT_EQ(create(row.contextIndex), row.created);
    EXPECT_EQ(context.referenceAllocation == cmReferenceAllocationSearch, row.searching);
    EXPECT_EQ(context.listAllocation == cmListAllocationSearch, row.searching);
    EXPECT_EQ(kernel.renders.size(), row.renders);
    EXPECT_EQ(engine().bufferSize, row.bufferSize);
    EXPECT_EQ(engine().room, row.bufferSize - 11);
    // Runs for the refused row too, because that creation fails after a kernel context was made.
    cmDestroyKernelContexts(&context);
    osVmiFlag = 0;
  }
}

TEST_F(CommandManager, TwoEnginesGetAFlipContextAndMutexObjects) {
  ASSERT_EQ(create(1, 2), 1u);
  // One context per engine, whose affinity is a single bit (1, then 2), and a third for flips,
  // which goes to the first engine again.
  ASSERT_EQ(kernel.creates.size(), 3u);
  EXPECT_EQ(kernel.creates[0].EngineAffinity, 1u);
  EXPECT_EQ(kernel.creates[1].EngineAffinity, 2u);
  EXPECT_EQ(kernel.creates[2].EngineAffinity, 1u);  // the flip context
  EXPECT_EQ(context.flipContext, kernel.creates[2].hContext);
  EXPECT_EQ(context.flipContextInUse, 1u);
  EXPECT_EQ(context.flipContextReady, 1u);
  // Four mutex objects, not owned: one per engine, one per engine for flips.
  ASSERT_EQ(kernel.sync.size(), 4u);
  for (const SyncCall& s : kernel.sync) {
    EXPECT_EQ(s.what, "create 1 0");
    EXPECT_EQ(s.context, 0x40000002u);  // the device
  }
  EXPECT_EQ(engine(0).syncObject, kernel.sync[0].object);
  EXPECT_EQ(engine(1).syncObject, kernel.sync[1].object);
  EXPECT_EQ(context.flipSyncObjects[0], kernel.sync[2].object);
  EXPECT_EQ(context.flipSyncObjects[1], kernel.sync[3].object);

  kernel.sync.clear();
  // Four calls must still be recorded: stopping at the first refused object would leave the other
  // objects and the three contexts behind.
  kernel.syncStatus = kInvalidParameter;  // destruction carries on past failures
  cmDestroyKernelContexts(&context);
  EXPECT_EQ(kernel.sync.size(), 4u);
  EXPECT_EQ(kernel.destroyedContexts.size(), 3u);
  EXPECT_EQ(context.flipContext, 0u);
  EXPECT_NE(ztplat::win32TakeDebugOutput().find("Error: Destroy SyncObj failed!\n"), std::string::npos);

  // A flip context that cannot be made fails the creation.
  kernel = FakeKernel{};
  // Lets both engine contexts succeed, so that the third creation, the flip context, is the one
  // refused.
  kernel.createFailAfter = 2;
  context = {};
  EXPECT_EQ(create(1, 2), 0u);
  EXPECT_NE(ztplat::win32TakeDebugOutput().find("Create flip context failed when in quad buffer mode\n"),
            std::string::npos);
}

TEST_F(CommandManager, TwoAllocationsOneReferencedTwice) {
  ASSERT_EQ(create(), 1u);
  SvcAllocation a;
  allocation(&a, 0x501, 0x40000501, 0x100);
  SvcAllocation b;
  allocation(&b, 0x502, 0x40000502);
  uint32_t* p = reserve(16, 2, 3);
  // The opening packets are written while reserving, not while creating, so the first position is
  // already four dwords into the buffer.
  ASSERT_EQ(p, engine().bufferBase + 4);  // behind the opening packets
  for (uint32_t i = 0; i < 16; ++i) p[i] = 0x1000 + i;
  ASSERT_EQ(cmAddAllocationRef(&context, 21, p, &a, 0, 0, 0x40, 3), 0u);
  ASSERT_EQ(cmAddAllocationRef(&context, 74, p, &b, 2, 0, kCmNoOffset, 7), 0u);
  ASSERT_EQ(cmAddAllocationRef(&context, 72, p, &a, 1, 1, 0x80, 11), 0u);  // a write
  // Allocation a was read and then written, which gives 3; b was read once, which gives 1. Entry 0
  // of the list is taken from the start, so the first allocation gets index 1 and the next one 2.
  EXPECT_EQ(a.referenceState, 3u);
  EXPECT_EQ(b.referenceState, 1u);
  EXPECT_EQ(a.listIndex[1], 1);
  EXPECT_EQ(b.listIndex[1], 2);
  ASSERT_EQ(commit(16), 0);
  // The four opening dwords and the sixteen committed ones are charged to the room. Two list
  // entries are used for three references, since a is listed once, but each reference costs a
  // patch of its own.
  EXPECT_EQ(engine().room, 16384u - 11 - 4 - 16);
  EXPECT_EQ(engine().allocationRoom, 4096u - 2 - 2);
  EXPECT_EQ(engine().patchRoom, 16384u - 2 - 3);
  EXPECT_EQ(kernel.renders.size(), 1u) << "reserving, referencing and committing call no kernel";
  EXPECT_EQ(kernel.escapes.size(), 1u);
  kernel.renders.clear();

  // The redirected present shows up in the render call as flag 0x10 together with the history
  // token.
  context.presentRedirected = 1;
  context.presentHistoryToken = 0x123456789A;
  EXPECT_EQ(cmSubmitBuffer(&context), 0);
  ASSERT_EQ(kernel.renders.size(), 1u);
  const RenderCall& r = lastRender();
  // Length in bytes: (4 opening + 16 written) * 4 = 80. The end marker at dword 20 lies behind
  // that length and is not part of what is submitted.
  EXPECT_EQ(r.commandLength, 80u);
  EXPECT_EQ(r.flags, 0x10u);
  EXPECT_EQ(r.historyToken, 0x123456789Au);
  EXPECT_EQ(r.commands[0], 0xFFFFFFFFu);
  EXPECT_EQ(r.commands[2], 0x10032009u);
  EXPECT_EQ(r.commands[4], 0x1000u);
  EXPECT_EQ(r.commands[20], 0x3242745Au);  // the end marker, behind the length
  ASSERT_EQ(r.allocationCount, 3u);
  EXPECT_EQ(r.allocations[1].hAllocation, 0x40000501u);
  // The list entry was made by a read; the write that follows has to raise the flag on the
  // existing entry, or the kernel would be told that a is only read.
  EXPECT_EQ(r.allocations[1].Value, 1u);  // WriteOperation from the later write
  EXPECT_EQ(r.allocations[2].hAllocation, 0x40000502u);
  EXPECT_EQ(r.allocations[2].Value, 0u);
  ASSERT_EQ(r.patchCount, 3u);
  struct Patch {
    uint32_t index, slot, driverId, offset, patchOffset;
  };
  // Slot values are base[kind] + n: base[21] = 217, base[74] = 906, base[72] = 904.
  const Patch expected[] = {
      {1, 217, 21, 0x140, 28},
      {2, 908, 74, 0xFFFFFFFF, 44},
      {1, 905, 72, 0x180, 60},
  };
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r.patches[i].AllocationIndex, expected[i].index);
    EXPECT_EQ(r.patches[i].Value, expected[i].slot);
    EXPECT_EQ(r.patches[i].DriverId, expected[i].driverId);
    EXPECT_EQ(r.patches[i].AllocationOffset, expected[i].offset);
    EXPECT_EQ(r.patches[i].PatchOffset, expected[i].patchOffset);
    EXPECT_EQ(r.patches[i].SplitOffset, 0u);
  }
  // The buffer is fresh and the caches released.
  EXPECT_EQ(engine().cursor, engine().bufferBase);
  EXPECT_EQ(engine().allocationCount, 1u);
  EXPECT_EQ(engine().patchCount, 0u);
  EXPECT_EQ(engine().bufferOpened, 0u);
  // An index left over from the old buffer would make the next reference name an entry that the
  // new list does not have.
  EXPECT_EQ(a.referenceState, 0u);
  EXPECT_EQ(a.listIndex[1], -1);
  EXPECT_EQ(a.referenceIndex[1], -1);
  EXPECT_EQ(engine().allocationRoom, 4096u - 2);
  EXPECT_EQ(engine().patchRoom, 16384u - 2);
  // Nothing written: nothing submitted.
  EXPECT_EQ(cmSubmitBuffer(&context), 0);
  EXPECT_EQ(kernel.renders.size(), 1u);
}

// A buffer emptied without being submitted (a make-current after commands
// were written): what it referenced is listed again by the next reference,
// so the fresh buffer's patch names an entry the fresh list holds.
TEST_F(CommandManager, AnEmptiedBufferListsItsAllocationsAgain) {
  struct Row {
    uint32_t contextIndex;  // 1 keeps indices in the allocation, 5 searches
    int32_t cachedList;     // the allocation's list index for the context afterwards
  };
  // Index 5 shares cache place 5 & 3 = 1 with index 1, so both rows look at the same place. The
  // caching context ends with b at 1, the searching one leaves it at -1.
  const Row rows[] = {{1, 1}, {5, -1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.contextIndex);
    context = {};
    ASSERT_EQ(create(row.contextIndex), 1u);
    SvcAllocation a;
    allocation(&a, 0x501, 0x40000501);
    SvcAllocation b;
    allocation(&b, 0x502, 0x40000502);
    uint32_t* p = reserve(8);
    cmAddAllocationRef(&context, 21, p, &a, 0, 1, 0, 0);
    cmAddAllocationRef(&context, 21, p, &b, 1, 0, 0, 1);
    ASSERT_EQ(commit(8), 0);
    ASSERT_EQ(engine().allocationCount, 3u);

    // Resetting the engine empties the lists, but the allocations carry their own state and
    // indices. The two calls together bring both sides back to the start, as the checks below
    // confirm.
    cmDiscardReferences(&context, 0);
    cmResetEngine(&engine());
    EXPECT_EQ(a.referenceState, 0u);
    EXPECT_EQ(b.referenceState, 0u);
    const uint32_t ci = row.contextIndex & 3;
    EXPECT_EQ(a.referenceIndex[ci], -1);
    EXPECT_EQ(b.listIndex[ci], -1);

    // References b alone and for writing. It was entry 2 before and must now become entry 1, with
    // the write flag set; a stale index would leave the patch pointing past the two entries
    // listed.
    p = reserve(8);
    cmAddAllocationRef(&context, 99, p, &b, 0, 1, kCmNoOffset, 0);
    ASSERT_EQ(commit(8), 0);
    EXPECT_EQ(engine().allocationCount, 2u);
    EXPECT_EQ(engine().allocationList[1].hAllocation, 0x40000502u);
    EXPECT_EQ(engine().allocationList[1].Value, 1u);
    ASSERT_EQ(engine().patchCount, 1u);
    EXPECT_EQ(engine().patchList[0].AllocationIndex, 1u);
    EXPECT_EQ(engine().patchList[0].DriverId, 99u);
    EXPECT_EQ(b.listIndex[ci], row.cachedList);
    EXPECT_EQ(a.listIndex[ci], -1) << "not referenced by the fresh buffer";
    EXPECT_EQ(cmSubmitBuffer(&context), 0);
    const RenderCall& r = lastRender();
    EXPECT_EQ(r.allocationCount, 2u);
    ASSERT_EQ(r.patchCount, 1u);
    EXPECT_EQ(r.patches[0].AllocationIndex, 1u);
    // Needed within the loop: the next row clears context, which would drop the kernel handles
    // without releasing them.
    cmDestroyKernelContexts(&context);
  }
}

TEST_F(CommandManager, SlotBasesFollowTheRangeSizes) {
  // A base is the sum of the sizes of the ranges before it. Ids 0 to 13 take one slot each; id 14
  // takes 32, so id 15 starts at 14 + 32 = 46; id 20 takes 128, so id 21 starts at 89 + 128 = 217.
  const uint32_t rows[][2] = {{0, 0}, {13, 13}, {14, 14}, {15, 46}, {16, 78}, {19, 81}, {20, 89}, {21, 217},
                              {58, 761}, {59, 809}, {60, 857}, {61, 893}, {99, 943}, {165, 1009}};
  for (const auto& row : rows) EXPECT_EQ(cmSlotBase(row[0]), row[1]) << row[0];
}

// Here the engine's own list has to be searched to find that a is already present. The third
// reference must come out at entry 1 and raise its write flag, just as a cached index would have
// done.
TEST_F(CommandManager, SearchingContextsListTheSameAndCacheNothing) {
  ASSERT_EQ(create(5), 1u);
  SvcAllocation a;
  allocation(&a, 0x501, 0x40000501);
  SvcAllocation b;
  allocation(&b, 0x502, 0x40000502);
  uint32_t* p = reserve(8);
  cmAddAllocationRef(&context, 21, p, &a, 0, 0, 0, 0);
  cmAddAllocationRef(&context, 21, p, &b, 1, 0, 0, 1);
  cmAddAllocationRef(&context, 21, p, &a, 2, 1, 0, 2);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(a.listIndex[i], -1);
    EXPECT_EQ(a.referenceIndex[i], -1);
  }
  EXPECT_EQ(engine().allocationCount, 3u);
  EXPECT_EQ(engine().referenceCount, 3u);
  EXPECT_EQ(engine().allocationList[1].Value, 1u);
  EXPECT_EQ(engine().patchList[2].AllocationIndex, 1u);
}

TEST_F(CommandManager, ListingSlotsAndPlainPatches) {
  ASSERT_EQ(create(), 1u);
  // Indexed by slot value, base plus n, so it needs room for the highest one used here, 943.
  CmSlotEntry entries[1024] = {};
  CmSlotTable table = {entries, 1024, 1, 0};
  engine().slotTable = &table;
  SvcAllocation a;
  allocation(&a, 0x501, 0x40000501);
  SvcAllocation unlisted;
  allocation(&unlisted, 0x503, 0x40000503);
  unlisted.unlisted = 1;
  uint32_t* p = reserve(8);
  // Listing: one listing patch when newly listed, none after.
  CmReference listing = {0, &a, 0, 943, 99, 0, p};
  EXPECT_EQ(context.listAllocation(&context, &listing), 0u);
  EXPECT_EQ(context.listAllocation(&context, &listing), 0u);
  ASSERT_EQ(engine().patchCount, 1u);
  const PatchLocation& l = engine().patchList[0];
  EXPECT_EQ(l.AllocationIndex, 1u);
  EXPECT_EQ(l.Value, 943u);
  EXPECT_EQ(l.DriverId, 99u);
  EXPECT_EQ(l.AllocationOffset, 0u);
  EXPECT_EQ(l.PatchOffset, 0u);
  EXPECT_EQ(engine().referenceTable[1].stamp, 4u);
  EXPECT_EQ(entries[943].allocation, &a);
  // An unlisted block fills its slot but never reaches the kernel's lists.
  cmAddAllocationRef(&context, 21, p, &unlisted, 3, 0, 0x10, 0);
  EXPECT_EQ(entries[220].allocation, &unlisted);
  EXPECT_EQ(entries[220].allocationOffset, 0x10u);
  EXPECT_EQ(engine().allocationCount, 2u);
  EXPECT_EQ(engine().patchCount, 1u);
  // A plain patch clears the slot and keeps only the low 24 bits.
  cmAddPatchRef(&context, 21, p + 5, 3);
  EXPECT_EQ(entries[220].allocation, nullptr);
  // Slot value 0xAB000000 | 761 must come out as 761, and the offset 0x99 as 0. The position is (4
  // + 6) * 4 = 40. It is the third patch, behind the listing patch and the plain one.
  CmReference fence = {0, nullptr, 0, 0xAB000000 | 761, 58, 0x99, p + 6};
  cmAddPatchLocation(&context, &fence);
  const PatchLocation& f = engine().patchList[2];
  EXPECT_EQ(f.AllocationIndex, 0u);
  EXPECT_EQ(f.Value, 761u);
  EXPECT_EQ(f.AllocationOffset, 0u);
  EXPECT_EQ(f.PatchOffset, 40u);
  EXPECT_EQ(engine().patchShadow[2], 0u);
  // Forgetting an allocation clears every slot that names it.
  cmMarkSplitPoint(&context);
  cmAddAllocationRef(&context, 21, p, &a, 5, 0, 0, 1);
  EXPECT_EQ(engine().patchList[3].SplitOffset, 16u);
  // Allocation a sits in two slots by now, 943 from the listing and 217 + 5 = 222 from the last
  // reference, and both have to be emptied.
  cmForgetAllocation(&context, &a);
  EXPECT_EQ(entries[943].allocation, nullptr);
  EXPECT_EQ(entries[222].allocation, nullptr);
  commit(8);
  cmSubmitBuffer(&context);
  EXPECT_EQ(table.reset, 1u);
}

TEST_F(CommandManager, AReservationPastTheRoomSubmitsAndCarriesOn) {
  ASSERT_EQ(create(), 1u);
  // 16384 - 11 - 4 = 16369 dwords. The test fills all but ten, so a request for eleven is the
  // smallest that no longer fits.
  const uint32_t free = engine().room - 4;  // behind the opening packets
  uint32_t* p = reserve(free - 10);
  for (uint32_t i = 0; i < free - 10; ++i) p[i] = i;
  ASSERT_EQ(commit(free - 10), 0);
  kernel.renders.clear();
  p = reserve(11);  // one dword more than is left
  ASSERT_EQ(kernel.renders.size(), 1u);
  // The submitted length covers the opening packets and the committed dwords, but nothing of the
  // new request, which starts over in the next buffer.
  EXPECT_EQ(lastRender().commandLength, (4 + free - 10) * 4);
  EXPECT_EQ(p, engine().bufferBase + 4) << "the fresh buffer, behind its opening packets";
  EXPECT_EQ(p[-4], 0xFFFFFFFFu);
  // Opened, closing, opened: the old buffer is closed before the new one gets its opening packets.
  EXPECT_EQ(hook.events, std::vector<uint32_t>({0, 1, 0}));
  // A request that no buffer can hold is refused before anything moves.
  uint32_t* position = reinterpret_cast<uint32_t*>(1);
  // One dword more than the 16384 - 11 that an empty buffer offers. Submitting would not help, so
  // the refusal must come before any render call.
  CmSpaceRequest huge = {0, 16384 - 10, 0, 0, &position, {0, 0}};
  EXPECT_EQ(cmReserveSpace(&context, &huge), kInvalidArg);
  EXPECT_EQ(position, nullptr);
  EXPECT_EQ(kernel.renders.size(), 1u);
  EXPECT_EQ(commit(1), kInvalidArg) << "nothing is reserved after a refusal";
}

TEST_F(CommandManager, WithoutABufferHookNothingIsCountedAsOpeningOrClosing) {
  ASSERT_EQ(create(), 1u);
  // Taken away after the creation, which needs no hook call: the opening packets are written by
  // the first reservation, so the buffer is still empty here.
  context.bufferCallback = nullptr;
  const uint32_t room = engine().room;
  const uint32_t words[8] = {0x25000000, 1, 0x25000004, 2, 0x25000008, 3, 0x20000000, 0};
  uint32_t* p = reserve(8);
  ASSERT_EQ(p, engine().bufferBase) << "no opening packets";
  EXPECT_EQ(engine().room, room);
  std::memcpy(p, words, sizeof(words));
  ASSERT_EQ(commit(8), 0);
  EXPECT_EQ(engine().room, room - 8);
  // A second command fits behind the first.
  p = reserve(8);
  ASSERT_EQ(p, engine().bufferBase + 8);
  std::memcpy(p, words, sizeof(words));
  ASSERT_EQ(commit(8), 0);
  kernel.renders.clear();
  ASSERT_EQ(cmSubmitBuffer(&context), 0);
  ASSERT_EQ(kernel.renders.size(), 1u);
  // Two commands of eight dwords: 16 * 4 = 64 bytes, and the end marker follows at dword 16.
  EXPECT_EQ(lastRender().commandLength, 64u) << "the two commands and no closing packets";
  EXPECT_EQ(lastRender().commands[16], 0x3242745Au) << "the end marker right behind them";
  EXPECT_EQ(engine().cursor, engine().bufferBase);
}

TEST_F(CommandManager, ShortOfAnyRoomSubmitsFirst) {
  // With the growing refused, the first small buffers stay, and each of the three limits can be
  // reached with a handful of entries.
  kernel.resizeStatus = kInvalidParameter;  // 1024 dwords, 8 list entries, 8 patches
  kernel.allocationEntries = 8;
  kernel.patchEntries = 8;
  ASSERT_EQ(create(), 1u);
  struct Row {
    const char* name;
    uint32_t dwords, allocations, patches;
    uint32_t submits;
  };
  // After 4 opening and 4 written dwords with 2 allocations and 2 patches:
  // 1005 dwords, 4 list entries and 4 patches are left.
  const Row rows[] = {
      {"everything fits", 1005, 4, 4, 0},
      {"one dword too many", 1006, 0, 0, 1},
      {"one allocation entry too many", 1, 5, 0, 1},
      {"one patch too many", 1, 0, 5, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SvcAllocation a, b;
    allocation(&a, 0x501, 0x40000501);
    allocation(&b, 0x502, 0x40000502);
    uint32_t* p = reserve(4, 2, 2);
    cmAddAllocationRef(&context, 21, p, &a, 0, 0, 0, 0);
    cmAddAllocationRef(&context, 21, p, &b, 0, 0, 0, 1);
    ASSERT_EQ(commit(4), 0);
    kernel.renders.clear();
    reserve(row.dwords, row.allocations, row.patches);
    EXPECT_EQ(kernel.renders.size(), row.submits);
    // Empties the engine before a and b go out of scope; in the first row its lists still name
    // them at this point.
    cmSubmitBuffer(&context);
  }
}

TEST_F(CommandManager, ChangingTheEngineMaskSubmitsTheOldEngines) {
  ASSERT_EQ(create(1, 2), 1u);
  kernel.renders.clear();
  // With both bits set there is one buffer, not two: engine 0 records it and the kernel gets
  // engine 1's context as a broadcast target.
  context.engineMask = 3;  // both GPUs: engine 0 writes, engine 1 is broadcast to
  uint32_t* p = reserve(4);
  p[0] = 0x11;
  commit(4);
  EXPECT_EQ(context.currentEngine, 0u);
  EXPECT_EQ(engine(0).broadcastCount, 1u);
  context.engineMask = 2;
  // Reserving is where the changed mask is noticed. What engine 0 holds was meant for both GPUs,
  // so it must leave with the old broadcast list before engine 1 begins its own buffer.
  p = reserve(4);
  EXPECT_EQ(context.currentEngine, 1u);
  ASSERT_EQ(kernel.renders.size(), 1u);
  EXPECT_EQ(lastRender().context, engine(0).kernelContext);
  EXPECT_EQ(lastRender().broadcast, std::vector<D3DKMT_HANDLE>({engine(1).kernelContext}));
  EXPECT_EQ(p, engine(1).bufferBase + 4);
}

// A staged draw writes its packets to a side buffer while its patches already name positions in
// the command buffer. If that buffer is submitted before the draw is finished, the patches have to
// move to the next one with the packets they belong to.
TEST_F(CommandManager, AFlushInAStagedDrawMovesItsPatches) {
  ASSERT_EQ(create(), 1u);
  SvcAllocation a;
  allocation(&a, 0x501, 0x40000501, 0x1000);
  uint32_t* p = reserve(6);
  commit(6);  // 10 dwords in the buffer now
  uint32_t* position = nullptr;
  CmSpaceRequest draw = {0, 8, 1, 2, &position, {0, 0}};
  // Returns the staging memory and not a place in the command buffer, so the dwords written there
  // have no effect until they are copied across.
  ASSERT_EQ(cmReserveDrawSpace(&context, &draw), 0);
  ASSERT_EQ(position, reinterpret_cast<uint32_t*>(staging[0].data()));
  cmAddAllocationRef(&context, 21, position, &a, 0, 1, 0x20, 2);
  cmAddPatchRef(&context, 60, position + 5, 1);
  EXPECT_EQ(engine().patchList[0].PatchOffset, 48u) << "where the packet will lie: dword 10 + 2";
  kernel.renders.clear();
  EXPECT_EQ(cmSubmitBuffer(&context), 0);
  ASSERT_EQ(kernel.renders.size(), 1u);
  // Entry 0 is all that is left in the submitted list: a was referenced by the open draw alone and
  // moves along with it.
  EXPECT_EQ(lastRender().patchCount, 0u) << "the open draw's patches left the submitted buffer";
  EXPECT_EQ(lastRender().allocationCount, 1u);
  // In the next buffer, behind its opening packets (4 dwords).
  ASSERT_EQ(engine().patchCount, 2u);
  // Moved from behind ten dwords to behind four: (4 + 2) * 4 = 24, and for the second patch (4 +
  // 5) * 4 = 36. The allocation is listed again as a write, with its offset 0x1000 + 0x20 still in
  // place.
  EXPECT_EQ(engine().patchList[0].PatchOffset, 24u);
  EXPECT_EQ(engine().patchList[0].AllocationOffset, 0x1020u);
  EXPECT_EQ(engine().patchList[0].AllocationIndex, 1u);
  EXPECT_EQ(engine().allocationList[1].Value, 1u);
  EXPECT_EQ(engine().patchList[1].PatchOffset, 36u);
  EXPECT_EQ(engine().patchList[1].Value, 858u);
  // The staged packets are copied behind the opening packets and committed.
  std::memcpy(engine().cursor, staging[0].data(), 8 * 4);
  // Does by hand what finishing a draw takes: copy to the cursor, release the staging memory, then
  // commit. The cursor ends at 4 + 8 = 12 dwords.
  engine().stagingInUse = 0;
  EXPECT_EQ(commit(8), 0);
  EXPECT_EQ(engine().cursor, engine().bufferBase + 12);
  (void)p;
}

TEST_F(CommandManager, FenceAndClosingPacketsAlwaysFindTheirEntries) {
  kernel.resizeStatus = kInvalidParameter;  // keep the small first lists
  kernel.allocationEntries = 8;
  kernel.patchEntries = 8;
  ASSERT_EQ(create(), 1u);
  // A sub-allocator over a reserved range: its blocks need no kernel call.
  static CmContext* table[4];
  static uint64_t gpuFence;
  // The sub-allocator finds a block's user through this table, so the context has to sit at the
  // place its owner id names.
  table[2] = &context;  // owner id: context index 1 x 2 + engine 0
  gpuFence = 0;
  alignas(4096) static uint8_t range[0x4000];
  SubAllocatorCallbacks callbacks = {};
  callbacks.fenceCompleted = [](uintptr_t, uint32_t) -> uint64_t { return gpuFence; };
  callbacks.contextTable = [](uintptr_t, uint32_t* count) -> const uintptr_t* {
    *count = 4;
    return reinterpret_cast<const uintptr_t*>(table);
  };
  callbacks.reservedCpuAddress = range;
  callbacks.reservedSize = sizeof(range);
  callbacks.reservedGpuAddress = 0x40000000;
  ASSERT_EQ(mmHeapCreate(&context, &callbacks, &record.subAllocator), 0);
  AllocationPrivateData blockData = {};
  blockData.readSegmentSet = blockData.writeSegmentSet = 2;
  blockData.size = 0x1000;
  blockData.alignment = 0x1000;
  MmHeapBlockRequest blockRequest = {};
  blockRequest.privateData = &blockData;
  blockRequest.flags = kMmBlockReserved;
  ASSERT_EQ(mmHeapAllocBlock(&context, record.subAllocator, &blockRequest), 0);
  MmHeapBlock* heapBlock = mmHeapBlock(record.subAllocator, blockRequest.blockIndex);
  FencedHeap* ranges = record.subAllocator->pools[8]->ranges;
  // Checked before any use, so that the busy state seen later can come only from the submission.
  ASSERT_TRUE(osFencedBlockIdle(ranges, reinterpret_cast<uintptr_t>(&context), heapBlock->range));
  int fenceObject = 0;
  context.fenceObjects[0] = &fenceObject;
  context.fenceEmit = emitFence;
  // The next fence value is 0x100000000, which carries into the high dword. A value cut to 32 bits
  // would be seen as 0.
  context.fenceValues[0] = 0xFFFFFFFF;
  SvcAllocation fence;
  allocation(&fence, 0x5FE, 0x400005FE);
  fenceAllocation = &fence;
  hook.closingDwords = 2;
  // Writers use every entry the rooms allow: 6 allocations, 6 patches.
  std::vector<SvcAllocation> blocks(6);
  for (uint32_t i = 0; i < 6; ++i) allocation(&blocks[i], 0x600 + i, 0x40000600 + i);
  blocks[2].subAllocated = 1;
  // For a sub-allocated block the id is the heap's block index, which is how the submission finds
  // the range it has to mark as busy.
  blocks[2].allocationId = static_cast<uint32_t>(blockRequest.blockIndex);
  EXPECT_EQ(engine().allocationRoom, 6u);
  EXPECT_EQ(engine().patchRoom, 6u);
  // Takes all the room there is, so the fence's list entry and two patches can come only from what
  // was held back.
  uint32_t* p = reserve(8, 6, 6);
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(cmAddAllocationRef(&context, 21, p, &blocks[i], i, 0, 0, i), 0u);
  commit(8);
  kernel.renders.clear();
  EXPECT_EQ(cmSubmitBuffer(&context), 0);
  const RenderCall& r = lastRender();
  EXPECT_EQ(r.allocationCount, 8u) << "entry 0, six blocks and the fence";
  EXPECT_EQ(r.patchCount, 8u);
  EXPECT_EQ(r.patches[6].DriverId, 58u);
  EXPECT_EQ(r.patches[7].DriverId, 59u);
  // The fence packet begins behind 4 opening and 8 written dwords, at dword 12, and its second
  // patch is for dword 2 of the packet.
  EXPECT_EQ(r.patches[7].PatchOffset, (12 + 2) * 4u);
  // Fence packet, closing packets, end marker.
  EXPECT_EQ(r.commandLength, (12 + 5 + 2) * 4u);
  EXPECT_EQ(r.commands[12], 0x43000001u);
  EXPECT_EQ(r.commands[15], 0u);  // 0x100000000: low word
  EXPECT_EQ(r.commands[16], 1u);  // high word
  EXPECT_EQ(r.commands[17], 0xC105E000u);
  EXPECT_EQ(r.commands[19], 0x3242745Au);
  EXPECT_EQ(context.fenceValues[0], 0x100000000u);
  // The sub-allocated block stays busy until that fence: owner 1 x 2 + 0.
  // The block is busy until the GPU reaches that fence, not before.
  for (const uint64_t reached : {0x0ull, 0xFFFFFFFFull}) {
    gpuFence = reached;
    EXPECT_FALSE(osFencedBlockIdle(ranges, reinterpret_cast<uintptr_t>(&context), heapBlock->range)) << reached;
  }
  gpuFence = 0x100000000;
  EXPECT_TRUE(osFencedBlockIdle(ranges, reinterpret_cast<uintptr_t>(&context), heapBlock->range));
  // One use, recorded for owner id 2 by this context, with that fence.
  EXPECT_EQ(heapBlock->range->inlineMask, 1u << 2);
  EXPECT_EQ(heapBlock->range->inlineUses[2].id, reinterpret_cast<uintptr_t>(&context));
  EXPECT_EQ(heapBlock->range->inlineUses[2].fence, 0x100000000u);
  // A list with no entry left refuses the reference instead of overrunning.
  p = reserve(4);
  // The commands were reserved without list entries, so nothing was submitted to make room. Six
  // blocks and entry 0 fill seven of the eight places.
  for (uint32_t i = 0; i < 6; ++i) cmAddAllocationRef(&context, 21, p, &blocks[i], i, 0, 0, 0);
  SvcAllocation extra;
  allocation(&extra, 0x700, 0x40000700);
  SvcAllocation extra2;
  allocation(&extra2, 0x701, 0x40000701);
  EXPECT_EQ(cmAddAllocationRef(&context, 21, p, &extra, 0, 0, 0, 0), 0u);  // the held entry
  // Returns 1 and changes nothing: the list stays at eight entries and the patches at the seven
  // already added.
  EXPECT_EQ(cmAddAllocationRef(&context, 21, p, &extra2, 0, 0, 0, 0), 1u);
  EXPECT_EQ(engine().allocationCount, 8u);
  EXPECT_EQ(engine().patchCount, 7u);
  EXPECT_EQ(mmHeapDestroy(record.subAllocator, &context), 0);
}

TEST_F(CommandManager, AFailedRenderKeepsTheDeferredFreesUntilTheNextSuccess) {
  ASSERT_EQ(create(), 1u);
  // Records from the DLL heap, as the allocation manager makes them: their
  // destruction frees them.
  std::vector<SvcAllocation*> deferred(53);
  for (uint32_t i = 0; i < 53; ++i) {
    void* memory = nullptr;
    ASSERT_EQ(osAllocMem(sizeof(SvcAllocation), 0, &memory), kOsMemOk);
    deferred[i] = static_cast<SvcAllocation*>(memory);
    allocation(deferred[i], 0x800 + i, 0x40000800 + i);
  }
  for (uint32_t i = 0; i < 53; ++i) {
    deferred[i]->next = i + 1 < 53 ? deferred[i + 1] : nullptr;
    deferred[i]->previous = i ? deferred[i - 1] : nullptr;
  }
  engine().deferredAllocations = deferred[0];
  void* copy = nullptr;
  ASSERT_EQ(osAllocMem(sizeof(SvcResource), 0, &copy), kOsMemOk);
  auto* resource = static_cast<SvcResource*>(copy);
  // A waiting resource is destroyed by its handle in a call of its own, which names no
  // allocations.
  resource->handle = 0x4000AAAA;
  engine().deferredResources = resource;

  uint32_t* p = reserve(4);
  p[0] = 1;
  commit(4);
  // Queues a single failing status; the next render call succeeds again.
  kernel.renderStatuses = {static_cast<NTSTATUS>(0xC000001D)};
  // Drops the messages gathered so far, so the comparison below can be exact.
  ztplat::win32TakeDebugOutput();
  EXPECT_EQ(cmSubmitBuffer(&context), static_cast<NTSTATUS>(0xC000001D));
  EXPECT_EQ(ztplat::win32TakeDebugOutput(),
            "CM Render failed ! RetStatus = 0xc000001d\nCM Render failed : illegal instruction !\n");
  // The engine is reset all the same, and nothing waiting was destroyed.
  EXPECT_EQ(engine().cursor, engine().bufferBase);
  // The commands of the failed submission are given up, but the waiting allocations must stay,
  // because no successful submission has happened that would permit their destruction.
  EXPECT_EQ(engine().room, 16384u - 11);
  EXPECT_TRUE(kernel.destroyedAllocations.empty());
  EXPECT_EQ(engine().deferredAllocations, deferred[0]);

  p = reserve(4);
  commit(4);
  EXPECT_EQ(cmSubmitBuffer(&context), 0);
  // The kernel destroys the resource, then the allocations 51 at a time.
  ASSERT_EQ(kernel.destroyedAllocations.size(), 3u);
  EXPECT_EQ(kernel.destroyedAllocations[0].device, 0x40000002u);
  EXPECT_EQ(kernel.destroyedAllocations[0].resource, 0x4000AAAAu);
  EXPECT_TRUE(kernel.destroyedAllocations[0].allocations.empty());
  EXPECT_EQ(kernel.destroyedAllocations[1].resource, 0u);
  ASSERT_EQ(kernel.destroyedAllocations[1].allocations.size(), 51u);
  // The kernel is given the allocation ids, 0x800 and up, and not the kernelHandle values. The
  // first batch ends at 0x800 + 50 = 0x832, and the second holds 0x833 and 0x834.
  EXPECT_EQ(kernel.destroyedAllocations[1].allocations[0], 0x800u);
  EXPECT_EQ(kernel.destroyedAllocations[1].allocations[50], 0x832u);
  EXPECT_EQ(kernel.destroyedAllocations[2].allocations, std::vector<D3DKMT_HANDLE>({0x833, 0x834}));
  EXPECT_EQ(engine().deferredAllocations, nullptr);
  EXPECT_EQ(engine().deferredResources, nullptr);
}

TEST_F(CommandManager, HostileCommitsAndKernelAnswersFailCleanly) {
  ASSERT_EQ(create(), 1u);
  SvcAllocation a;
  allocation(&a, 0x501, 0x40000501);
  // A commit past its reservation is refused: the cursor stays and the
  // command's patches go.
  uint32_t* p = reserve(4);
  cmAddAllocationRef(&context, 21, p, &a, 0, 0, 0, 0);
  // One dword too many. The patch has to go as well, since it would point into a command that
  // never became part of the buffer.
  EXPECT_EQ(commit(5), kInvalidArg);
  EXPECT_EQ(engine().cursor, p);
  EXPECT_EQ(engine().patchCount, 0u);
  EXPECT_EQ(engine().patchRoom, 16384u - 2);
  // Two commits may not add up past one reservation either.
  p = reserve(4);
  // The reservation is used up step by step: after 3 of 4 dwords one is left, so 2 is refused. The
  // refusal ends the reservation, and even the one dword that would have fitted is then turned
  // down.
  EXPECT_EQ(commit(3), 0);
  EXPECT_EQ(commit(2), kInvalidArg);
  EXPECT_EQ(commit(1), kInvalidArg) << "a refused command voids its reservation";

  // Fresh buffers of the wrong size are not taken over.
  struct Row {
    const char* name;
    uint32_t bytes, allocations, patches;
  } rows[] = {
      {"command buffer of 11 dwords", 44, 0, 0},
      {"allocation list of 2 entries", 0, 2, 0},
      {"patch list of 2 entries", 0, 0, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    uint32_t* base = engine().bufferBase;
    const uint32_t size = engine().bufferSize;
    reserve(4);
    commit(4);
    kernel.answerBytes = row.bytes;
    kernel.answerAllocations = row.allocations;
    kernel.answerPatches = row.patches;
    EXPECT_EQ(cmSubmitBuffer(&context), kInvalidParameter);
    // The engine goes on with the buffers it had, emptied, so the next row can reserve again.
    EXPECT_EQ(engine().bufferBase, base);
    EXPECT_EQ(engine().bufferSize, size);
    EXPECT_EQ(engine().allocationListSize, 4096u);
    EXPECT_EQ(engine().patchListSize, 16384u);
    EXPECT_EQ(engine().room, size - 11);
  }
  kernel.answerBytes = kernel.answerAllocations = kernel.answerPatches = 0;
  // A kernel context handed out with lists too small is refused at creation.
  cmDestroyKernelContexts(&context);
  context = {};
  // The growing has to be refused as well; otherwise larger lists would replace these two entries
  // before they matter.
  kernel.allocationEntries = 2;
  kernel.resizeStatus = kInvalidParameter;
  EXPECT_EQ(create(), 0u);
}

TEST_F(CommandManager, ACloseFailureSubmitsNothing) {
  ASSERT_EQ(create(), 1u);
  uint32_t* p = reserve(4);
  p[0] = 7;
  commit(4);
  // Set after the commit, so the opening packets went through and the closing call is the one that
  // fails.
  hook.result = 0;
  kernel.renders.clear();
  ztplat::win32TakeDebugOutput();
  EXPECT_EQ(cmSubmitBuffer(&context), static_cast<NTSTATUS>(0xC0000001));
  EXPECT_EQ(ztplat::win32TakeDebugOutput(), "CM close buffer failed !\n");
  EXPECT_TRUE(kernel.renders.empty());
  // 4 opening and 4 written dwords. Unlike a failed render, a failed close loses nothing, and the
  // submission below sends the same contents once the hook succeeds.
  EXPECT_EQ(engine().cursor, engine().bufferBase + 8) << "the engine keeps its contents";
  hook.result = 1;
  EXPECT_EQ(cmSubmitBuffer(&context), 0);
  EXPECT_EQ(kernel.renders.size(), 1u);
}

TEST_F(CommandManager, WaitingAndSignallingBetweenEngines) {
  ASSERT_EQ(create(1, 2), 1u);
  const D3DKMT_HANDLE c0 = engine(0).kernelContext, c1 = engine(1).kernelContext;
  const D3DKMT_HANDLE s0 = engine(0).syncObject;
  const D3DKMT_HANDLE flip = context.flipContext, f1 = context.flipSyncObjects[1];
  D3DKMT_HANDLE own = 0x4000BEEF;
  struct Row {
    const char* name;
    CmSyncRequest request;
    uint32_t result;
    std::vector<std::string> calls;
    std::vector<D3DKMT_HANDLE> contexts, objects;
  };
  // A result of 0 is success and 1 failure. In the first row engine 0 signals its own object and
  // engine 1 waits on that same object, in this order. The second names engine 2, which does not
  // exist, and must fail before any kernel call.
  const Row rows[] = {
      {"engine 0 releases engine 1", {0, 0, 1, 0}, 0, {"signal 1", "wait 1"}, {c0, c1}, {s0, s0}},
      {"missing engine", {0, 2, 1, 0}, 1, {}, {}, {}},
      {"signal on the flip context", {1, 7, 0, 1}, 0, {"signal 1"}, {flip}, {f1}},
      {"wait on engine 1 for a given object", {1, 0, 1, reinterpret_cast<uintptr_t>(&own)}, 0, {"wait 1"}, {c1},
       {own}},
      {"other kinds do nothing", {2, 0, 0, 0}, 0, {}, {}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    kernel.sync.clear();
    EXPECT_EQ(cmWaitOrSignalSyncObject(&context, &row.request), row.result);
    ASSERT_EQ(kernel.sync.size(), row.calls.size());
    for (size_t i = 0; i < row.calls.size(); ++i) {
      EXPECT_EQ(kernel.sync[i].what, row.calls[i]);
      EXPECT_EQ(kernel.sync[i].context, row.contexts[i]);
      EXPECT_EQ(kernel.sync[i].object, row.objects[i]);
    }
  }
  kernel.syncStatus = kInvalidParameter;
  ztplat::win32TakeDebugOutput();
  const CmSyncRequest signal = {0, 0, 1, 0};
  // The signal fails, and the wait that would follow is not attempted: the expected text has one
  // signal message, and its one wait message belongs to the next request.
  EXPECT_EQ(cmWaitOrSignalSyncObject(&context, &signal), 1u);
  const CmSyncRequest wait = {1, 0, 0, reinterpret_cast<uintptr_t>(&own)};
  EXPECT_EQ(cmWaitOrSignalSyncObject(&context, &wait), 1u);
  EXPECT_EQ(ztplat::win32TakeDebugOutput(),
            "Error: pfnKTSignalSynchronizationObject() failed!\nError: pfnKTWaitForSyncronizationObject() failed!\n");
  // Lets TearDown destroy the objects without refusals.
  kernel.syncStatus = 0;
}

TEST_F(CommandManager, OneWordEscapes) {
  ASSERT_EQ(create(1, 2), 1u);
  struct Row {
    const char* name;
    uint32_t code;
    NTSTATUS status;
    std::vector<uint32_t> answer;
    uint32_t (*call)(CmContext*);
    uint32_t result;
  };
  // 0x40000000 is a success status but not 0. The kernel value insists on exactly 0 and gives 0
  // here, while the adapter notice accepts it. The engine count falls back to 1 on a failure or a
  // zero and is capped at 2, the number of engines in a context.
  const Row rows[] = {
      {"two engines", 12, 0, {2}, cmQueryEngineCount, 2},
      {"zero engines count as one", 12, 0, {0}, cmQueryEngineCount, 1},
      {"a failed count is one", 12, kInvalidParameter, {2}, cmQueryEngineCount, 1},
      {"more engines than a context holds", 12, 0, {5}, cmQueryEngineCount, 2},
      {"kernel value", 24, 0, {1}, cmQueryKernelValue, 1},
      {"kernel value only on status 0", 24, 0x40000000, {1}, cmQueryKernelValue, 0},
      {"adapter opened", 16, 0x40000000, {}, [](CmContext* c) { return cmNotifyAdapterOpen(1, c); }, 1},
      {"adapter closed refused", 17, kInvalidParameter, {}, [](CmContext* c) { return cmNotifyAdapterOpen(0, c); },
       0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    kernel.escapes.clear();
    kernel.escapeStatus[row.code] = row.status;
    kernel.escapeAnswer[row.code] = row.answer;
    EXPECT_EQ(row.call(&context), row.result);
    // A single call per query, so a refused escape is not tried again.
    EXPECT_EQ(kernel.escapes, std::vector<uint32_t>({row.code}));
  }
  // Context-state buffers: escape 6 or 7 per engine, stopping at a failure.
  kernel.escapes.clear();
  kernel.escapeContexts.clear();
  EXPECT_EQ(cmAddHwContextBuffers(&context, 0x40000777), 1u);
  EXPECT_EQ(cmRemoveHwContextBuffers(&context, 0x40000777), 1u);
  EXPECT_EQ(kernel.escapes, std::vector<uint32_t>({6, 6, 7, 7}));
  EXPECT_EQ(kernel.escapeContexts[1], engine(1).kernelContext);
  kernel.escapes.clear();
  // With two engines, one recorded call shows that the loop ended at the first refusal.
  kernel.escapeStatus[6] = kInvalidParameter;
  EXPECT_EQ(cmAddHwContextBuffers(&context, 0x40000777), 0u);
  EXPECT_EQ(kernel.escapes, std::vector<uint32_t>({6}));
  // The context buffer's two 64-bit values, only when both are non-zero.
  uint32_t descriptor[4] = {0x2000, 0, 0, 0};
  // The four dwords are two values, low half first: 0x200001000 and 0x3000. Both are non-zero, so
  // they replace the whole descriptor.
  kernel.escapeAnswer[0x8000000] = {0x1000, 0x2, 0x3000, 0};
  EXPECT_EQ(cmQueryContextBufferInfo(&context, descriptor), 1u);
  const uint32_t expected[4] = {0x1000, 0x2, 0x3000, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(descriptor[i], expected[i]) << i;
  uint32_t untouched[4] = {0x2000, 9, 9, 9};
  // The second value is zero here, so the call returns 0 and must leave the descriptor alone,
  // including the words that the first value could have filled.
  kernel.escapeAnswer[0x8000000] = {0x1000, 0, 0, 0};
  EXPECT_EQ(cmQueryContextBufferInfo(&context, untouched), 0u);
  EXPECT_EQ(untouched[1], 9u);
}

}  // namespace
}  // namespace zticd
