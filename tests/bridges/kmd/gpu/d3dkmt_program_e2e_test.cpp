// A Windows-style program on the built driver: it binds the graphics
// kernel's thunks from gdi32.dll, opens the adapter of a window's DC, reads
// the client driver's adapter information, makes a device, a context and an
// allocation, locks it, and destroys everything; nothing is left behind.
#include <gtest/gtest.h>
#include <windows.h>
#include <win/d3dkmthk.h>

#include <cstring>

#include "allocation_private_data.h"
#include "d3dkmt_boot_fixture.h"
#include "umd_private_adapter_info.h"

namespace {

// The fixed size makes an extra name a compile error, but a missing one would leave a null entry
// at the end, so the number has to change with the list.
const char* const kThunkNames[51] = {
    "D3DKMTCreateAllocation", "D3DKMTDestroyAllocation", "D3DKMTSetAllocationPriority",
    "D3DKMTQueryAllocationResidency", "D3DKMTQueryResourceInfo", "D3DKMTOpenResource", "D3DKMTCreateDevice",
    "D3DKMTDestroyDevice", "D3DKMTQueryAdapterInfo", "D3DKMTLock", "D3DKMTUnlock", "D3DKMTGetDisplayModeList",
    "D3DKMTSetDisplayMode", "D3DKMTGetMultisampleMethodList", "D3DKMTPresent", "D3DKMTRender",
    "D3DKMTOpenAdapterFromHdc", "D3DKMTOpenAdapterFromDeviceName", "D3DKMTCloseAdapter",
    "D3DKMTGetSharedPrimaryHandle", "D3DKMTEscape", "D3DKMTSetVidPnSourceOwner", "D3DKMTCreateOverlay",
    "D3DKMTUpdateOverlay", "D3DKMTFlipOverlay", "D3DKMTDestroyOverlay", "D3DKMTWaitForVerticalBlankEvent",
    "D3DKMTSetGammaRamp", "D3DKMTGetDeviceState", "D3DKMTCreateDCFromMemory", "D3DKMTDestroyDCFromMemory",
    "D3DKMTSetContextSchedulingPriority", "D3DKMTGetContextSchedulingPriority",
    "D3DKMTSetProcessSchedulingPriorityClass", "D3DKMTGetProcessSchedulingPriorityClass",
    "D3DKMTReleaseProcessVidPnSourceOwners", "D3DKMTGetScanLine", "D3DKMTPollDisplayChildren",
    "D3DKMTChangeSurfacePointer", "D3DKMTSetQueuedLimit", "D3DKMTInvalidateActiveVidPn", "D3DKMTCheckOcclusion",
    "D3DKMTWaitForIdle", "D3DKMTCheckExclusiveOwnership", "D3DKMTSetDisplayPrivateDriverFormat",
    "D3DKMTCreateContext", "D3DKMTDestroyContext", "D3DKMTCreateSynchronizationObject",
    "D3DKMTDestroySynchronizationObject", "D3DKMTWaitForSynchronizationObject",
    "D3DKMTSignalSynchronizationObject"};

// `Fn` has to match the thunk's real signature, since the cast cannot check it. A name the module
// does not export gives a null pointer, which must not be called.
template <typename Fn>
Fn bind(HMODULE module, const char* name) {
  // Through void (*)(), the one function type every other converts to.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

class D3dkmtProgram : public ::testing::Test {
 protected:
  // A failed boot is fatal here: the test body is skipped, while TearDown still runs.
  void SetUp() override { ASSERT_TRUE(d3dkmtBootDriver()); }
  // Runs also after a test that has already shut the driver down itself, so a second shutdown must
  // be harmless. The leftovers are dropped here; a test that cares about them makes its own call.
  void TearDown() override { d3dkmtShutDownDriver(); }
};

TEST_F(D3dkmtProgram, OpensTheAdapterOfAWindowAndMakesAnAllocation) {
  HMODULE gdi = LoadLibraryA("gdi32.dll");
  ASSERT_NE(gdi, nullptr);
  // EXPECT rather than ASSERT, so one run reports each missing export by name.
  for (const char* name : kThunkNames) EXPECT_NE(GetProcAddress(gdi, name), nullptr) << name;
  auto openFromHdc = bind<NTSTATUS (*)(D3DKMT_OPENADAPTERFROMHDC*)>(gdi, "D3DKMTOpenAdapterFromHdc");
  auto queryInfo = bind<NTSTATUS (*)(const D3DKMT_QUERYADAPTERINFO*)>(gdi, "D3DKMTQueryAdapterInfo");
  auto createDevice = bind<NTSTATUS (*)(D3DKMT_CREATEDEVICE*)>(gdi, "D3DKMTCreateDevice");
  auto createContext = bind<NTSTATUS (*)(D3DKMT_CREATECONTEXT*)>(gdi, "D3DKMTCreateContext");
  auto createAllocation = bind<NTSTATUS (*)(D3DKMT_CREATEALLOCATION*)>(gdi, "D3DKMTCreateAllocation");
  auto lock = bind<NTSTATUS (*)(D3DKMT_LOCK*)>(gdi, "D3DKMTLock");
  auto unlock = bind<NTSTATUS (*)(const D3DKMT_UNLOCK*)>(gdi, "D3DKMTUnlock");
  auto deviceState = bind<NTSTATUS (*)(D3DKMT_GETDEVICESTATE*)>(gdi, "D3DKMTGetDeviceState");
  auto residency = bind<NTSTATUS (*)(const D3DKMT_QUERYALLOCATIONRESIDENCY*)>(gdi, "D3DKMTQueryAllocationResidency");
  auto escape = bind<NTSTATUS (*)(const D3DKMT_ESCAPE*)>(gdi, "D3DKMTEscape");
  // Bound with an untyped argument, as the test only ever passes null.
  auto present = bind<NTSTATUS (*)(const VOID*)>(gdi, "D3DKMTPresent");
  auto destroyAllocation = bind<NTSTATUS (*)(const D3DKMT_DESTROYALLOCATION*)>(gdi, "D3DKMTDestroyAllocation");
  auto destroyContext = bind<NTSTATUS (*)(const D3DKMT_DESTROYCONTEXT*)>(gdi, "D3DKMTDestroyContext");
  auto destroyDevice = bind<NTSTATUS (*)(const D3DKMT_DESTROYDEVICE*)>(gdi, "D3DKMTDestroyDevice");
  auto closeAdapter = bind<NTSTATUS (*)(const D3DKMT_CLOSEADAPTER*)>(gdi, "D3DKMTCloseAdapter");

  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "ZtKmtProgram";
  ASSERT_NE(RegisterClassA(&wc), 0);
  // The window is never shown; it serves to obtain a DC from which the adapter can be found.
  HWND window = CreateWindowExA(0, "ZtKmtProgram", "", WS_POPUP, 10, 10, 64, 64, nullptr, nullptr, nullptr, nullptr);
  HDC dc = GetDC(window);
  ASSERT_NE(dc, nullptr);

  D3DKMT_OPENADAPTERFROMHDC open{};
  open.hDc = dc;
  ASSERT_EQ(openFromHdc(&open), 0);
  EXPECT_NE(open.hAdapter, 0u);
  EXPECT_EQ(open.VidPnSourceId, 0u);

  UmdPrivateAdapterInfo info{};
  D3DKMT_QUERYADAPTERINFO query{open.hAdapter, KMTQAITYPE_UMDRIVERPRIVATE, &info, sizeof(info)};
  ASSERT_EQ(queryInfo(&query), 0);
  EXPECT_EQ(info.vendorId, 0x5A74u);
  EXPECT_EQ(info.deviceId, 0x9045u);
  EXPECT_EQ(info.baseClass, 3u);
  // 256 MiB of local memory.
  EXPECT_EQ(info.localMemorySize, 0x10000000u);
  EXPECT_EQ(info.linkedSetWord, 1u);
  for (uint32_t w : info.clientWords) EXPECT_EQ(w, 0u);
  // The same buffer, but declared as only 100 bytes: the query must be refused with
  // STATUS_INVALID_PARAMETER instead of being answered in part.
  D3DKMT_QUERYADAPTERINFO shortQuery{open.hAdapter, KMTQAITYPE_UMDRIVERPRIVATE, &info, 100};
  EXPECT_EQ(queryInfo(&shortQuery), static_cast<NTSTATUS>(0xC000000D));

  D3DKMT_CREATEDEVICE device{};
  device.hAdapter = open.hAdapter;
  ASSERT_EQ(createDevice(&device), 0);
  D3DKMT_CREATECONTEXT context{};
  context.hDevice = device.hDevice;
  context.EngineAffinity = 1;
  context.ClientHint = D3DKMT_CLIENTHINT_OPENGL;
  ASSERT_EQ(createContext(&context), 0);
  // These three sizes are the limits for the submissions below; the render call must report the
  // buffer and patch list sizes again.
  EXPECT_EQ(context.CommandBufferSize, 0x5000u);
  EXPECT_EQ(context.AllocationListSize, 1280u);
  EXPECT_EQ(context.PatchLocationListSize, 2560u);
  // Fatal checks, because the test writes through all three pointers later on.
  ASSERT_NE(context.pCommandBuffer, nullptr);
  ASSERT_NE(context.pAllocationList, nullptr);
  ASSERT_NE(context.pPatchLocationList, nullptr);

  // Private data comes at two levels: this block describes the resource, the next one the single
  // allocation in it.
  const ResourcePrivateData resourceData = {kResourcePrivateMarker, 0};
  AllocationPrivateData data{};
  data.alignment = 0x1000;
  // The numbers have to agree: 128 pixels of 32 bits make a pitch of 512 bytes, and 128 rows of
  // 512 bytes make 0x10000.
  data.size = 0x10000;
  data.preferredSegment = 0x21;
  data.readSegmentSet = data.writeSegmentSet = 0x3;
  data.flags = 0x1;  // CPU-visible
  data.format = 81;
  data.width = 128;
  data.height = 128;
  data.pitch = 512;
  data.bitsPerElement = 32;
  D3DDDI_ALLOCATIONINFO allocationInfo{};
  // Only the address is stored, so `data` must stay alive until the create call returns.
  allocationInfo.pPrivateDriverData = &data;
  allocationInfo.PrivateDriverDataSize = sizeof(data);
  D3DKMT_CREATEALLOCATION create{};
  create.hDevice = device.hDevice;
  create.pPrivateDriverData = &resourceData;
  create.PrivateDriverDataSize = sizeof(resourceData);
  create.NumAllocations = 1;
  create.pAllocationInfo = &allocationInfo;
  ASSERT_EQ(createAllocation(&create), 0);
  // The handle comes back in the per-allocation entry, not in `create`.
  ASSERT_NE(allocationInfo.hAllocation, 0u);

  D3DKMT_LOCK lockArgs{};
  lockArgs.hDevice = device.hDevice;
  lockArgs.hAllocation = allocationInfo.hAllocation;
  ASSERT_EQ(lock(&lockArgs), 0);
  ASSERT_NE(lockArgs.pData, nullptr);
  // Fills the whole allocation, so a mapping shorter than the size asked for would show up here or
  // in the check of the last byte.
  std::memset(lockArgs.pData, 0x3C, data.size);
  // Takes a count and a pointer to handles. The same arguments serve for each unlock in this test.
  D3DKMT_UNLOCK unlockArgs{device.hDevice, 1, &allocationInfo.hAllocation};
  ASSERT_EQ(unlock(&unlockArgs), 0);
  ASSERT_EQ(lock(&lockArgs), 0);
  // Byte 65535, read through a second lock: the content has to survive the unlock in between.
  EXPECT_EQ(static_cast<uint8_t*>(lockArgs.pData)[data.size - 1], 0x3C);
  ASSERT_EQ(unlock(&unlockArgs), 0);

  // A command buffer with a register write and the allocation's address.
  auto render = bind<NTSTATUS (*)(D3DKMT_RENDER*)>(gdi, "D3DKMTRender");
  // Eight words, 32 bytes. The last one is a placeholder, which the patch location below names as
  // the place for the allocation's address.
  const uint32_t words[8] = {0, 0, 0x10032009, 0, 0x25000000, 0x1234, 0x20000000, 0};
  std::memcpy(context.pCommandBuffer, words, sizeof(words));
  context.pAllocationList[0] = {allocationInfo.hAllocation, 0};
  // Refers to entry 0 of the allocation list and asks for its address plus 0x40 at byte 28 of the
  // buffer, which is word 7 (28 / 4).
  context.pPatchLocationList[0] = {0, 0, 21, 0x40, 28, 0};
  D3DKMT_RENDER renderArgs{};
  renderArgs.hContext = context.hContext;
  renderArgs.CommandLength = sizeof(words);
  renderArgs.AllocationCount = 1;
  renderArgs.PatchLocationCount = 1;
  ASSERT_EQ(render(&renderArgs), 0);
  // The context goes on with the same buffer at its full size, so the program can build its next
  // submission there.
  EXPECT_EQ(renderArgs.pNewCommandBuffer, context.pCommandBuffer);
  EXPECT_EQ(renderArgs.NewCommandBufferSize, 0x5000u);
  EXPECT_EQ(renderArgs.NewPatchLocationListSize, 2560u);
  // The chip has not run the buffer yet: a lock that may not wait
  // (DonotWait 0x4) is refused as busy, one that ignores the chip
  // (IgnoreSync 0x8) is granted at once, and a plain lock waits until the
  // chip completed the work; after it nothing is pending.
  const struct {
    UINT flags;
    // 0xC01E0102 is STATUS_GRAPHICS_ALLOCATION_BUSY.
    NTSTATUS status;
  } locks[] = {{0x4, static_cast<NTSTATUS>(0xC01E0102)}, {0xC, 0}, {0x4, static_cast<NTSTATUS>(0xC01E0102)},
               {0x0, 0}, {0x4, 0}};
  // The order of the rows matters, as each depends on the chip's state after the one before. 0xC
  // combines both flags, and the busy answer in the third row shows that the granted lock did not
  // finish the work. The plain lock does, so the same flags succeed in the last row.
  for (const auto& l : locks) {
    D3DKMT_LOCK busy{};
    busy.hDevice = device.hDevice;
    busy.hAllocation = allocationInfo.hAllocation;
    busy.Flags = l.flags;
    EXPECT_EQ(lock(&busy), l.status) << "flags 0x" << std::hex << l.flags;
    // Only a granted lock is paired with an unlock; a refused one must leave no pointer behind.
    if (l.status == 0) {
      EXPECT_NE(busy.pData, nullptr);
      ASSERT_EQ(unlock(&unlockArgs), 0);
    } else {
      EXPECT_EQ(busy.pData, nullptr);
    }
  }
  // One more than the 1280 entries reported at creation; the other arguments stay as they were for
  // the accepted call.
  renderArgs.AllocationCount = 1281;  // past the list the context was given
  EXPECT_EQ(render(&renderArgs), static_cast<NTSTATUS>(0xC000000D));

  D3DKMT_GETDEVICESTATE state{};
  state.hDevice = device.hDevice;
  state.StateType = D3DKMT_DEVICESTATE_EXECUTION;
  ASSERT_EQ(deviceState(&state), 0);
  // Asked after the refused render on purpose: a rejected submission must not put the device into
  // an error state.
  EXPECT_EQ(state.ExecutionState, D3DKMT_DEVICEEXECUTION_ACTIVE);
  UINT resident = 0;
  // The resource handle is 0, so the list of one allocation is what counts, with one status word
  // for each entry.
  D3DKMT_QUERYALLOCATIONRESIDENCY res{device.hDevice, 0, &allocationInfo.hAllocation, 1, &resident};
  ASSERT_EQ(residency(&res), 0);
  EXPECT_EQ(resident, 1u);
  // The escape reaches the driver's escape DDI, which answers the adapter's
  // slot in its list; thunks of later areas are not implemented yet.
  uint32_t escapeData[10] = {1, 28, 0, 0, 0x5A5A};
  D3DKMT_ESCAPE esc{open.hAdapter, 0, D3DKMT_ESCAPE_DRIVERPRIVATE, 1, escapeData, sizeof(escapeData), 0};
  EXPECT_EQ(escape(&esc), 0);
  EXPECT_EQ(escapeData[4], 0u);
  // Claims 40 bytes without a buffer, which has to be refused as an invalid parameter.
  D3DKMT_ESCAPE badEscape{open.hAdapter, 0, D3DKMT_ESCAPE_DRIVERPRIVATE, 1, nullptr, 40, 0};
  EXPECT_EQ(escape(&badEscape), static_cast<NTSTATUS>(0xC000000D));
  EXPECT_EQ(present(nullptr), static_cast<NTSTATUS>(0xC000000D));

  // Destroyed in the reverse order of creation: allocation, context, device, then the adapter.
  D3DKMT_DESTROYALLOCATION destroy{device.hDevice, 0, &allocationInfo.hAllocation, 1};
  ASSERT_EQ(destroyAllocation(&destroy), 0);
  D3DKMT_DESTROYCONTEXT destroyCtx{context.hContext};
  ASSERT_EQ(destroyContext(&destroyCtx), 0);
  D3DKMT_DESTROYDEVICE destroyDev{device.hDevice};
  ASSERT_EQ(destroyDevice(&destroyDev), 0);
  // A second destroy of the same handle gives STATUS_INVALID_HANDLE.
  EXPECT_EQ(destroyDevice(&destroyDev), static_cast<NTSTATUS>(0xC0000008));  // gone
  D3DKMT_CLOSEADAPTER close{open.hAdapter};
  ASSERT_EQ(closeAdapter(&close), 0);
  // Checked before the shutdown, so that the zero is due to the program's own calls and not to the
  // unload.
  EXPECT_EQ(d3dkmtLiveHandles(), 0u);
  ReleaseDC(window, dc);
  DestroyWindow(window);
  FreeLibrary(gdi);

  // Shut down here and not only in TearDown, because the leftovers are the result under test.
  const D3dkmtLeftovers left = d3dkmtShutDownDriver();
  EXPECT_EQ(left.liveHandles, 0u);
  EXPECT_EQ(left.poolBlocks, 0u);
}

TEST_F(D3dkmtProgram, OpenByDeviceNameAndRefusedHandles) {
  HMODULE gdi = LoadLibraryA("gdi32.dll");
  ASSERT_NE(gdi, nullptr);
  auto openByName = bind<NTSTATUS (*)(D3DKMT_OPENADAPTERFROMDEVICENAME*)>(gdi, "D3DKMTOpenAdapterFromDeviceName");
  auto openFromHdc = bind<NTSTATUS (*)(D3DKMT_OPENADAPTERFROMHDC*)>(gdi, "D3DKMTOpenAdapterFromHdc");
  auto createDevice = bind<NTSTATUS (*)(D3DKMT_CREATEDEVICE*)>(gdi, "D3DKMTCreateDevice");
  auto closeAdapter = bind<NTSTATUS (*)(const D3DKMT_CLOSEADAPTER*)>(gdi, "D3DKMTCloseAdapter");
  // Spelled out by character, the array has WCHAR elements whatever width the compiler gives an L
  // literal.
  const WCHAR name[] = {'\\', '\\', '.', '\\', 'D', 'I', 'S', 'P', 'L', 'A', 'Y', '1', 0};
  D3DKMT_OPENADAPTERFROMDEVICENAME open{name, 0, {}};
  ASSERT_EQ(openByName(&open), 0);
  EXPECT_NE(open.hAdapter, 0u);
  // Well formed, but it names a display that does not exist; like the missing DC below it counts
  // as an invalid parameter, not as an invalid handle.
  const WCHAR unknown[] = {'\\', '\\', '.', '\\', 'D', 'I', 'S', 'P', 'L', 'A', 'Y', '9', 0};
  D3DKMT_OPENADAPTERFROMDEVICENAME bad{unknown, 0, {}};
  EXPECT_EQ(openByName(&bad), static_cast<NTSTATUS>(0xC000000D));
  D3DKMT_OPENADAPTERFROMHDC noDc{};
  EXPECT_EQ(openFromHdc(&noDc), static_cast<NTSTATUS>(0xC000000D));
  D3DKMT_CREATEDEVICE forged{};
  // Only one adapter handle is open, so a value next to it must be refused rather than rounded or
  // matched to the real one.
  forged.hAdapter = open.hAdapter + 4;
  EXPECT_EQ(createDevice(&forged), static_cast<NTSTATUS>(0xC0000008));
  D3DKMT_CLOSEADAPTER close{open.hAdapter};
  ASSERT_EQ(closeAdapter(&close), 0);
  // The first close ends the handle's life, so the second gets the same status as the forged one.
  EXPECT_EQ(closeAdapter(&close), static_cast<NTSTATUS>(0xC0000008));
  FreeLibrary(gdi);
}

}  // namespace
