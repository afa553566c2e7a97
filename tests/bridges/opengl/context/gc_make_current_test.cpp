// The context procedures: make-current and lose-current, the pending changes
// gcNotify leaves, the vertex cache's frame end, and the ways the cache goes
// off (a second bound context, a swap seen elsewhere, multithreading).
#include "gc_test_support.h"
#include "globjects/client_arrays.h"

namespace zticd_test {
namespace {

using namespace zticd;

// Samples the dispatch copies rather than comparing them whole: four entries of copy B must equal
// the immediate table's, and glBegin in copy A must be imBegin. The draw entries are left out
// here, since copy A holds validating ones once the cache is off; expectValidatingDrawEntries
// checks those.
bool cacheOffDispatch(const GlContext* gc) {
  for (int k : {kGlSlotColor3f, kGlSlotVertex3fv, kGlSlotEnd, kGlSlotVertexAttrib4usv})
    if (gc->dispatch[kDispatchB].slots[k] != immediateSlot(k)) return false;
  return gc->dispatch[kDispatchA].slots[kGlSlotBegin] == reinterpret_cast<GlProc>(&imBegin);
}

// The four validating draw entries in copy A, and only there.
void expectValidatingDrawEntries(const GlContext* gc) {
  const struct {
    int slot;
    GlProc entry;
  } rows[] = {
      {kGlSlotDrawArrays, reinterpret_cast<GlProc>(&gcValidateArraysDrawArrays)},
      {kGlSlotDrawElements, reinterpret_cast<GlProc>(&gcValidateArraysDrawElements)},
      {kGlSlotDrawArraysInstancedARB, reinterpret_cast<GlProc>(&gcValidateArraysDrawArraysInstanced)},
      {kGlSlotDrawElementsInstancedARB, reinterpret_cast<GlProc>(&gcValidateArraysDrawElementsInstanced)},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(gc->dispatch[kDispatchA].slots[row.slot], row.entry) << GlNameTable[row.slot];
    // Copies B and C must still hold the plain immediate entries, so a validating entry written
    // into every copy fails here even though copy A is right.
    EXPECT_EQ(gc->dispatch[kDispatchB].slots[row.slot], immediateSlot(row.slot)) << GlNameTable[row.slot];
    EXPECT_EQ(gc->dispatch[kDispatchC].slots[row.slot], immediateSlot(row.slot)) << GlNameTable[row.slot];
  }
}

// The back end's validateState calls of the context the test made.
int gBackEndValidations = 0;
void countBackEndValidation(GlContext*) { ++gBackEndValidations; }

TEST_F(GlContextTest, FirstMakeCurrentSetsViewportAndScissorOnly) {
  GlContext* gc = create();
  // The counter is a global that nothing else resets, so it is zeroed before the hook goes in. The
  // hook is installed before the first make-current so that the validation done inside that call
  // is counted.
  gBackEndValidations = 0;
  gc->hw.validateState = countBackEndValidation;
  ASSERT_EQ(bindAndMakeCurrent(gc), 1);
  EXPECT_EQ(gc->viewport.width, 640);
  EXPECT_EQ(gc->viewport.height, 480);
  EXPECT_EQ(gc->scissor.width, 640);
  EXPECT_EQ(gc->scissor.height, 480);
  EXPECT_EQ(gc->flags & kGcFlagNoMakeCurrentYet, 0u);
  EXPECT_EQ(gc->lastOwnerSlot[0], 0);
  EXPECT_EQ(gc->activeDispatchOffset, gcDispatchOffset(kDispatchA));
  EXPECT_EQ(gBackEndValidations, 1);  // the viewport and scissor bits
  EXPECT_EQ(gc->dirty.gl.words[0], 0u);
  // The batch starts on the thread's storage with the in-Begin copy as the
  // glBegin target.
  ASSERT_NE(gc->batch.vertexBuffer, nullptr);
  EXPECT_EQ(gc->batch.vertexWrite, gc->batch.vertexBuffer);
  EXPECT_EQ(gc->batch.beginDispatchHeader, gc->dispatch[kDispatchB].slots);
  EXPECT_EQ(gc->surfaceSerial, draw_.geometrySerial);
  ASSERT_EQ(gc->procs.loseCurrent(gc, 1), 1);
  // Slot 0 of lastOwnerSlot remembers the thread slot of the last make-current, while slot 1 goes
  // back to -1 once the context is lost.
  EXPECT_EQ(gc->lastOwnerSlot[1], -1);

  // The window grows; the next make-current keeps the viewport.
  draw_.lastWidth = 1024;
  draw_.lastHeight = 768;
  // The size and the serial change together, as the serial is what the context compares itself
  // with: it goes from 1 to 2 and surfaceSerial must follow. The viewport and scissor stay 640 x
  // 480 because the first make-current has already cleared kGcFlagNoMakeCurrentYet.
  ++draw_.geometrySerial;
  ASSERT_EQ(bindAndMakeCurrent(gc), 1);
  EXPECT_EQ(gc->viewport.width, 640);
  EXPECT_EQ(gc->scissor.height, 480);
  EXPECT_EQ(gc->surfaceSerial, draw_.geometrySerial);  // the scissor rect follows the drawable
  EXPECT_EQ(gc->procs.loseCurrent(gc, 1), 1);
}

TEST_F(GlContextTest, ThreadTransferWarningOncePerChangeOfSlot) {
  GlContext* gc = create();
  // Matched character for character, so the spelling has to equal the text the driver writes.
  const std::string text = "The GC is transfering among different threads";
  // Taking the debug output also empties it, so a call counts just the warnings written since the
  // previous call.
  auto warnings = [&] {
    std::string out = ztplat::win32TakeDebugOutput();
    int n = 0;
    for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
    return n;
  };
  // Drops whatever creation wrote, so that the first step starts from an empty log.
  ztplat::win32TakeDebugOutput();
  const struct {
    int32_t slot;
    // The comparison is with the slot used last, not with the first one: 3, 3 is quiet, 5 warns
    // once, the second 5 is quiet, and going back to 3 warns again. The context is lost between
    // steps, so the remembered slot has to survive loseCurrent.
    int expected;
  } steps[] = {{3, 0}, {3, 0}, {5, 1}, {5, 0}, {3, 1}};
  for (const auto& step : steps) {
    ASSERT_EQ(bindAndMakeCurrent(gc, step.slot), 1);
    ASSERT_EQ(gc->procs.loseCurrent(gc, 1), 1);
    EXPECT_EQ(warnings(), step.expected) << "slot " << step.slot;
  }
}

int32_t refuse(GlContext*) { return 0; }
int32_t refuseLose(GlContext*, int32_t) { return 0; }

TEST_F(GlContextTest, BackEndRefusalsReachTheCaller) {
  GlContext* gc = create();
  gc->hw.device.makeCurrent = refuse;
  EXPECT_EQ(bindAndMakeCurrent(gc), 0);
  // Puts the software hook back. The same context must now bind, which shows that a refused
  // make-current leaves it usable.
  gc->hw.device.makeCurrent = gc->swHooks.makeCurrent;
  ASSERT_EQ(bindAndMakeCurrent(gc), 1);
  gc->hw.device.loseCurrent = refuseLose;
  EXPECT_EQ(gc->procs.loseCurrent(gc, 1), 0);
  // Still the slot it was bound with, not -1: a refused loseCurrent must not give up the
  // ownership.
  EXPECT_EQ(gc->lastOwnerSlot[1], 0);
}

int gReleased;
uint64_t gReleasedEntries;  // bit i: the vertex-buffer handle of entry i was released
VcCacheBlock* gReleaseBlock;
// Stands in for the back end's release. It finds the entry by comparing handles, so the cache must
// call it while the entry still points at the holder and clear the pointer afterwards. It frees
// the holder, which came from the context's own calloc; otherwise the leak count at tear-down
// would not reach 0.
void countRelease(GlContext* gc, void* holder) {
  ++gReleased;
  for (int i = 0; gReleaseBlock && i < 64; ++i)
    if (gReleaseBlock->entries[i].vertexBuffer == holder) gReleasedEntries |= uint64_t{1} << i;
  EXPECT_NE(*static_cast<HwBuffer**>(holder), nullptr);
  gc->services.free(gc, holder);
}

TEST_F(GlContextTest, LoseCurrentFlushesAndReleasesCacheBuffers) {
  GlContext* gc = create();
  ASSERT_EQ(bindAndMakeCurrent(gc), 1);
  VcCacheBlock* block = gc->batch.firstCacheBlock;
  ASSERT_NE(block, nullptr);
  // Entries 0 to 2 count as used. Entry 1 gets no buffer and entry 3 lies past the end, so a
  // correct pass releases 0 and 2: bits 1 + 4 = 0x5.
  block->lastUsed = 2;
  // Lends its address as a non-null buffer pointer; the test never reads through it.
  int sentinel;
  for (int i : {0, 2, 3}) {
    block->entries[i].state = kVcEntryRecorded;
    block->entries[i].vertexBuffer = static_cast<HwBuffer**>(gc->services.calloc(gc, 1, sizeof(HwBuffer*)));
    *block->entries[i].vertexBuffer = reinterpret_cast<HwBuffer*>(&sentinel);
  }
  // Kept because losing current must leave entry 3 alone, so the test has to free this handle
  // itself.
  HwBuffer** beyond = block->entries[3].vertexBuffer;  // beyond the last used entry
  gc->hw.releaseVertexArrayResource = countRelease;
  gc->batch.DeferredMode = kDeferredImmediateOpen;
  gc->batch.pendingStateFlags = 0x8;
  // Four different values, so a missing or swapped component shows up in the memcmp below.
  const float latched[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  std::memcpy(gc->batch.pendingColor, latched, sizeof latched);
  gReleased = 0;
  gReleasedEntries = 0;
  gReleaseBlock = block;
  ASSERT_EQ(gc->procs.loseCurrent(gc, 1), 1);
  // Stops countRelease from scanning the block on later releases; a null block skips its loop.
  gReleaseBlock = nullptr;
  EXPECT_EQ(gReleased, 2);
  EXPECT_EQ(gReleasedEntries, 0x5u) << "entries 0 and 2, not the one beyond the last used";
  // Read through the saved pointer, as the batch no longer refers to the block. Detaching the
  // cache does not free the block's memory.
  EXPECT_EQ(block->entries[0].state, 0u);
  EXPECT_EQ(block->entries[0].vertexBuffer, nullptr);
  EXPECT_EQ(block->lastUsed, -1);
  gc->services.free(gc, beyond);
  block->entries[3] = VcCacheEntry{};
  // Losing current unbinds the batch storage and detaches the cache.
  EXPECT_EQ(gc->batch.firstCacheBlock, nullptr);
  EXPECT_EQ(gc->batch.vertexBuffer, nullptr);
  // The kept-open batch was flushed, and its flush made the latched colour
  // current, so nothing was left for the pending-value pass.
  EXPECT_EQ(gc->batch.DeferredMode, kDeferredNone);
  EXPECT_EQ(gc->batch.pendingStateFlags, 0u);
  EXPECT_EQ(std::memcmp(gc->currentColor, latched, sizeof latched), 0);
  EXPECT_EQ(gcNeighbourCalls.batchCleanup, 1);
  // At process detach (flag 0) no batch is flushed.
  ASSERT_EQ(bindAndMakeCurrent(gc), 1);
  gc->batch.DeferredMode = kDeferredListBatch;
  ASSERT_EQ(gc->procs.loseCurrent(gc, 0), 1);
  // The count is still 0 from SetUp: the first loseCurrent flushed an immediate batch, which this
  // counter does not include.
  EXPECT_EQ(gcNeighbourCalls.flushPendingListBatch, 0);
}

TEST_F(GlContextTest, SwapSeenByAnotherThreadLeavesPendingBitsThenTurnsCacheOff) {
  GlContext* gc = create();
  ASSERT_EQ(gc->batch.vertexCacheOn, 1);
  ASSERT_EQ(bindAndMakeCurrent(gc), 1);
  // The last argument 0 marks a swap that does not come from the context's own thread. The
  // notification may then just set bits, and the cache stays on until the owning thread applies
  // them.
  gc->procs.notify(gc, kGcChangeSwap, 0);
  EXPECT_EQ(gc->pendingChanges, kGcChangeSwap | kGcChangeCacheOffRequest);
  EXPECT_EQ(gc->batch.vertexCacheOn, 1);
  ztplat::win32TakeDebugOutput();
  gcApplyPendingChanges(gc);  // the next draw on the context's own thread
  EXPECT_NE(ztplat::win32TakeDebugOutput().find("Disable vertex cache for multithreading safe\n"), std::string::npos);
  EXPECT_EQ(gc->pendingChanges, 0u);
  EXPECT_EQ(gc->batch.vertexCacheOn, 0);
  EXPECT_EQ(gc->batch.vertexCacheAllowed, 0);
  EXPECT_TRUE(cacheOffDispatch(gc));
  EXPECT_EQ(gc->dispatch[kDispatchA].slots[kGlSlotDrawArrays],
            reinterpret_cast<GlProc>(&gcValidateArraysDrawArrays));
  EXPECT_NE(gc->batch.firstCacheBlock, nullptr);  // not detached on this path
}

TEST_F(GlContextTest, FrameEndTurnsAnUnpaidCacheOffForGood) {
  GlContext* gc = create();
  ASSERT_EQ(bindAndMakeCurrent(gc), 1);
  // Three frames with batches and no replay: the cache stays on.
  for (int frame = 0; frame < 3; ++frame) {
    // Set again for each frame, because the frame end clears the count.
    gc->batch.frameBatches = 5;
    gc->procs.notify(gc, kGcChangeSwap, 1);
    EXPECT_EQ(gc->batch.vertexCacheOn, 1) << frame;
  }
  // Creation starts the counter at 1, so three swaps bring it to 4. The swap that ends frame 4,
  // again without a replay, is the one that turns the cache off.
  EXPECT_EQ(gc->batch.frameNumber, 4u);
  EXPECT_EQ(gc->batch.frameBatches, 0u);
  gc->batch.frameBatches = 5;
  gc->procs.notify(gc, kGcChangeSwap, 1);
  EXPECT_EQ(gc->batch.vertexCacheOn, 0);
  EXPECT_TRUE(cacheOffDispatch(gc));
  expectValidatingDrawEntries(gc);
  EXPECT_EQ(gc->batch.firstCacheBlock, nullptr);  // detached
  EXPECT_EQ(gc->batch.recordBuffer, nullptr);
}

TEST_F(GlContextTest, FrameWithoutBatchesResetsTheCacheAndKeepsItOn) {
  GlContext* gc = create();
  ASSERT_EQ(bindAndMakeCurrent(gc), 1);
  gc->batch.frameNumber = 9;
  gc->batch.cacheBytes = 100;
  gc->batch.frameFlags = kVcStatusReplayed;
  gc->procs.notify(gc, kGcChangeSwap, 1);
  // Takes the number of the frame that has just ended, before the counter moves on from 9 to 10.
  EXPECT_EQ(gc->batch.lastReplayFrame, 9u);
  EXPECT_EQ(gc->batch.cacheBytes, 0u);  // reset, with the flags of the frame
  EXPECT_EQ(gc->batch.statusFlags, 0u);
  EXPECT_EQ(gc->batch.frameNumber, 10u);
  // The frame counter wraps back to 1 before it reaches the last value.
  gc->batch.frameNumber = 0xFFFFFFFEu;
  gc->procs.notify(gc, kGcChangeSwap, 1);
  EXPECT_EQ(gc->batch.frameNumber, 1u);
  // The replay mark moves back with the counter. Left at 9, it would lie ahead of the current
  // frame 1.
  EXPECT_EQ(gc->batch.lastReplayFrame, 1u);
  EXPECT_EQ(gc->batch.vertexCacheOn, 1);
}

TEST_F(GlContextTest, SecondBoundContextTurnsCacheOffAndWritesFastEntriesOnce) {
  GlContext* gc = create();
  // Cleared first, so that a non-null entry below proves the make-current wrote it.
  for (void*& entry : ztCurrentTeb.glDispatchTable) entry = nullptr;
  // Set by hand in place of binding a second context; SetUp leaves it at 1.
  icdMakeCurrentCount = 2;
  ASSERT_EQ(bindAndMakeCurrent(gc), 1);
  EXPECT_EQ(gc->batch.vertexCacheOn, 0);
  EXPECT_TRUE(cacheOffDispatch(gc));
  EXPECT_EQ(ztCurrentTeb.glDispatchTable[2], reinterpret_cast<void*>(&zticd::glBegin));
  EXPECT_EQ(ztCurrentTeb.glDispatchTable[37], reinterpret_cast<void*>(&zticd::glEnd));
  EXPECT_EQ(ztCurrentTeb.glDispatchTable[99], reinterpret_cast<void*>(&zticd::glVertex3fv));
  EXPECT_EQ(gcFastEntryAllowance, 0u);
  ASSERT_EQ(gc->procs.loseCurrent(gc, 1), 1);
  // Emptied again to catch a second write. The first make-current used up the allowance, so this
  // entry must stay null although two contexts still count as bound.
  ztCurrentTeb.glDispatchTable[2] = nullptr;
  ASSERT_EQ(bindAndMakeCurrent(gc), 1);
  EXPECT_EQ(ztCurrentTeb.glDispatchTable[2], nullptr);  // at most once per process
  // The table belongs to the thread and outlives the test, so later tests must not find these
  // entries.
  for (void*& entry : ztCurrentTeb.glDispatchTable) entry = nullptr;
}

TEST_F(GlContextTest, RunningQueueTurnsCacheOffAndForbidsFastEntries) {
  GlContext* gc = create();
  gc->procs.setMultithreadState(gc, 1);
  EXPECT_EQ(gc->multithreadRunning, 1u);
  EXPECT_EQ(gcFastEntryAllowance, 0u);
  EXPECT_EQ(gc->batch.vertexCacheOn + gc->batch.vertexCacheAllowed + gc->batch.vertexCacheMtByte, 0);
  EXPECT_TRUE(cacheOffDispatch(gc));
  expectValidatingDrawEntries(gc);
  EXPECT_EQ(gc->batch.firstCacheBlock, nullptr);  // detached
}

int gAttached;
void countAttach(GlContext*) { ++gAttached; }

TEST_F(GlContextTest, PendingDrawableChangesApplyUnderTheDrawableLock) {
  GlContext* gc = create();
  ASSERT_EQ(bindAndMakeCurrent(gc), 1);
  // Installed after the make-current, so that just the attachments made for the pending changes
  // are counted.
  gc->hw.device.attachDrawable = countAttach;
  gAttached = 0;
  gc->procs.notify(gc, kGcChangeDrawable | kGcChangeDrawableAfterSwap | kGcChangeMoved | kGcChangeDevice, 1);
  gcApplyPendingChanges(gc);
  // Four change bits lead to two attachments, so the count is not one per bit.
  EXPECT_EQ(gAttached, 2);
  EXPECT_EQ(gc->pendingChanges, 0u);
  // The drawable is inverted here, so the offset is its height, 480. With yInverted cleared, the
  // next pending change brings it to 0.
  EXPECT_EQ(gc->yFlipOffset, 480.0f);
  draw_.yInverted = 0;
  gc->procs.notify(gc, kGcChangeDrawable, 1);
  gcApplyPendingChanges(gc);
  EXPECT_EQ(gc->yFlipOffset, 0.0f);
}

TEST_F(GlContextTest, DrawablesCountTheirBindingsOnce) {
  GlContext* gc = create();
  DrawableDevice read = {};
  // Points at itself, as SetUp does for draw_, so the binding is counted on this record.
  read.currentDevice = &read;
  gc->procs.setDrawables(gc, &draw_, &read);
  EXPECT_EQ(draw_.refCount, 1);
  EXPECT_EQ(read.refCount, 1);
  gc->procs.releaseDrawables(gc);
  EXPECT_EQ(draw_.refCount, 0);
  EXPECT_EQ(read.refCount, 0);
  EXPECT_EQ(gc->drawDevice, nullptr);
  gc->procs.setDrawables(gc, &draw_, &draw_);
  // A plain increment for draw and one for read would give 2. The release has to follow the same
  // rule, or the count would end at -1.
  EXPECT_EQ(draw_.refCount, 1);  // the same device is counted once
  gc->procs.releaseDrawables(gc);
  EXPECT_EQ(draw_.refCount, 0);
}

TEST_F(GlContextTest, ShareListsTakesTheSourceNameTables) {
  GlContext* source = create();
  GlContext* target = create();
  target->procs.shareLists(target, source);
  for (int ns = 0; ns < kGcSharedListNameSpaces; ++ns) EXPECT_EQ(target->names[ns], source->names[ns]) << ns;
  EXPECT_EQ(target->names[kNamesFramebuffers], source->names[kNamesFramebuffers]);
  // Vertex arrays and queries stay with their own context, while framebuffers are taken over along
  // with the list name spaces.
  EXPECT_NE(target->names[kNamesVertexArrays], source->names[kNamesVertexArrays]);
  EXPECT_NE(target->names[kNamesQueries], source->names[kNamesQueries]);
  // Destroying the source keeps the shared tables for the target (checked by
  // the leak count and the sanitiser at tear-down).
  EXPECT_EQ(source->procs.destroy(source), 1);
  // The source was created first, so it is the front entry. Clearing it keeps TearDown from
  // destroying it a second time.
  created_.front() = nullptr;
  // Reads the shared table after its first owner is gone, which would touch freed memory if the
  // source had not left it to the target.
  EXPECT_TRUE(gcNameTableIsUsed(target->names[kNamesTextures], 0) == false);
}

TEST_F(GlContextTest, ContextWithNoBackEndRunsEveryCallWithoutEffect) {
  GlContext* gc = create();
  ASSERT_EQ(bindAndMakeCurrent(gc), 1);
  // These entry points find the context through the thread block that bindAndMakeCurrent filled.
  // glClear comes after glEnd because GL makes it an invalid operation between glBegin and glEnd,
  // and glGetError would then not return 0.
  zticd::glBegin(GL_TRIANGLES);
  zticd::glVertex3f(1, 2, 3);
  zticd::glEnd();
  zticd::glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(zticd::glGetError(), 0u);
  EXPECT_EQ(zticd::glIsEnabled(GL_DEPTH_TEST), 0);
  // Filled with 7 so that an untouched array can be told from one the call set to zero.
  uint32_t info[2] = {7, 7};
  gc->procs.getAdapterInfo(gc, info);
  EXPECT_EQ(info[0], 7u);  // the default fills nothing
  EXPECT_EQ(gc->procs.queryAdapterValue(gc, 1, 0), 0);
  gc->procs.handleModeChange(gc);
  EXPECT_EQ(gc->framebuffers.window.changeCount, 1u) << "the bound framebuffer is set up again";
  EXPECT_EQ(gc->procs.loseCurrent(gc, 1), 1);
}

}  // namespace
}  // namespace zticd_test
