// A kernel device of the built kernel driver, opened through gdi32.dll's
// thunks, with a command-manager context over it whose fences the test
// moves; and doubles around the allocation thunks that count calls and fail
// the ones a test picks.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "cil/alloc_thunks.h"
#include "cil/os/os_debug.h"
#include "cil/os/os_kernel.h"
#include "cil/os/os_memory.h"
#include "cil/cm_context.h"
#include "d3dkmt_boot_fixture.h"
#include "kernel_submission_probe.h"
#include "umd_private_adapter_info.h"

namespace zticd {

struct KernelCalls {
  uint32_t create, destroy, lock, unlock;
  uint32_t failCreateAt, failLockAt, failDestroyAt;  // 1-based call numbers; 0 never
  uint32_t lastLockFlags, lastLockPrivate;
  uint32_t lastCreateFlags, lastCreateResourceMarker;
  KernelThunkTable real;
};
inline KernelCalls kernelCalls;

inline NTSTATUS countedCreate(D3DKMT_CREATEALLOCATION* args) {
  ++kernelCalls.create;
  kernelCalls.lastCreateFlags = args->Flags;
  kernelCalls.lastCreateResourceMarker =
      args->pPrivateDriverData ? static_cast<const uint32_t*>(args->pPrivateDriverData)[0] : 0;
  if (kernelCalls.create == kernelCalls.failCreateAt) return static_cast<NTSTATUS>(0xC0000017);  // no memory
  return kernelCalls.real.D3DKMTCreateAllocation(args);
}
inline NTSTATUS countedDestroy(const D3DKMT_DESTROYALLOCATION* args) {
  ++kernelCalls.destroy;
  if (kernelCalls.destroy == kernelCalls.failDestroyAt) return static_cast<NTSTATUS>(0xC000000D);
  return kernelCalls.real.D3DKMTDestroyAllocation(args);
}
inline NTSTATUS countedLock(D3DKMT_LOCK* args) {
  ++kernelCalls.lock;
  kernelCalls.lastLockFlags = args->Flags;
  kernelCalls.lastLockPrivate = args->PrivateDriverData;
  if (kernelCalls.lock == kernelCalls.failLockAt) return static_cast<NTSTATUS>(0xC000000D);
  return kernelCalls.real.D3DKMTLock(args);
}
inline NTSTATUS countedUnlock(const D3DKMT_UNLOCK* args) {
  ++kernelCalls.unlock;
  return kernelCalls.real.D3DKMTUnlock(args);
}

// The fence each owner id has reached, as the test drives it.
struct TestFences {
  uint64_t completed[2];
  uint32_t reads;
  uint64_t stepPerRead;  // moves engine 0's fence on at every read
};
inline TestFences testFences;

inline uint64_t testFenceCompleted(CmContext*, void* fenceObject) {
  ++testFences.reads;
  const uintptr_t engine = reinterpret_cast<uintptr_t>(fenceObject) - 1;
  const uint64_t value = testFences.completed[engine & 1];
  testFences.completed[engine & 1] += testFences.stepPerRead;
  return value;
}

inline CmContext* testContextTable[512];

// The back end's buffer hook for tests: the four-dword header the kernel
// driver checks opens each buffer; no closing packets.
inline uint32_t openingPackets(CmContext*, CmBufferEvent* event) {
  static constexpr uint32_t kOpening[4] = {0xFFFFFFFF, 0, 0x10032009, 0};
  if (event->event == kCmBufferOpened) {
    std::memcpy(event->position, kOpening, sizeof(kOpening));
    event->dwords = 4;
  } else {
    event->dwords = 0;
  }
  return 1;
}
inline CmContext** testContextTableOf(CmContext*) { return testContextTable; }

class AllocKernelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(probeBootDriver());
    ASSERT_EQ(osCreateHeap(nullptr), kOsMemOk);
    ASSERT_EQ(osLoadKernelThunks(), 1u);
    kernelCalls = {};
    kernelCalls.real = osKernelThunks;
    osKernelThunks.D3DKMTCreateAllocation = countedCreate;
    osKernelThunks.D3DKMTDestroyAllocation = countedDestroy;
    osKernelThunks.D3DKMTLock = countedLock;
    osKernelThunks.D3DKMTUnlock = countedUnlock;
    testFences = {};
    std::memset(testContextTable, 0, sizeof(testContextTable));
    KernelDeviceOpenRequest request = {};
    request.callerValue2 = 4096;
    request.callerValue = 0x77;
    std::strncpy(request.deviceName, "\\\\.\\DISPLAY1", sizeof(request.deviceName));
    std::memset(&record, 0, sizeof(record));
    request.record = &record;
    request.adapterInfo = &info;
    ASSERT_EQ(osOpenKernelDevice(&request), 1u);
    prepareContext(context, 5);
    baseHandles = liveHandles();
  }
  // A command context over the kernel device at a context index, one
  // engine, its fences as the test drives them, listed in the context table
  // under both its owner ids.
  void prepareContext(CmContext& c, uint32_t index) {
    c = {};
    c.adapter = &record;
    c.contextIndex = index;
    c.engineCount = 1;
    c.fenceObjects[0] = reinterpret_cast<void*>(1);
    c.fenceObjects[1] = reinterpret_cast<void*>(2);
    c.fenceCompleted = testFenceCompleted;
    c.contextTable = testContextTableOf;
    testContextTable[index * 2] = &c;
    testContextTable[index * 2 + 1] = &c;
  }
  void TearDown() override {
    osKernelThunks = kernelCalls.real;
    cmDestroyKernelContexts(&context);
    D3DKMT_DESTROYDEVICE destroy = {record.hDevice};
    osKernelThunks.D3DKMTDestroyDevice(&destroy);
    D3DKMT_CLOSEADAPTER close = {record.hAdapter};
    osKernelThunks.D3DKMTCloseAdapter(&close);
    CloseHandle(record.checkExclusiveMutex);
    CloseHandle(record.exclusiveMutex);
    osUnloadKernelThunks();
    osDestroyHeap();
    d3dkmtShutDownDriver();
  }
  uint32_t ownerId() const { return context.contextIndex * 2; }
  // Gives the context a kernel context of the kernel driver with its command
  // buffer; the context's own fields set up above stay as they are. Call it
  // first: the handles it opens count among those live at the start.
  void openCommandBuffer() {
    context.engines[0].staging = staging;
    context.bufferCallback = openingPackets;
    uint32_t* shared = context.sharedBlock;
    ASSERT_EQ(cmCreateKernelContexts(&context), 1u);
    context.sharedBlock = shared;
    baseHandles = liveHandles();
  }
  // Puts a two-dword command in the buffer, so that a submission has
  // something to hand to the kernel.
  void queueCommand() {
    uint32_t* p = nullptr;
    CmSpaceRequest request = {0, 2, 0, 0, &p, {0, 0}};
    ASSERT_EQ(cmReserveSpace(&context, &request), 0);
    p[0] = 0x20000000;
    p[1] = 0;
    ASSERT_EQ(cmCommitSpace(&context, &request), 0);
  }
  // Live allocations of the kernel device now.
  uint32_t liveHandles() const { return d3dkmtLiveHandles(); }
  // The size the kernel driver gave an allocation; 0 when there is none.
  static uint32_t kernelSize(D3DKMT_HANDLE handle) {
    D3dkmtAllocationView view = {};
    return d3dkmtAllocationView(handle, &view) ? view.size : 0;
  }

  AdapterRecordHead record;
  UmdPrivateAdapterInfo info = {};
  CmContext context;
  uint32_t baseHandles = 0;
  uint8_t staging[kCmStagingBytes];
};

}  // namespace zticd
