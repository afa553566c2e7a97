// Finding, opening and closing the adapters of ours: the kernel adapter and
// device, the adapter's command context and chip-interface device, its chip
// class and operations, and one display record per display output.
#include <cstring>

#include "cil/alloc_manager.h"
#include "cil/cil_device_open.h"
#include "cil/os/os_debug.h"
#include "cil/os/os_memory.h"
#include "cil/vidmem_suballoc.h"
#include "hw/buffers/hw_buffers.h"
#include "hw/device/hw_caps.h"
#include "hw/device/hw_driver.h"
#include "hw/device/hw_page_tracking.h"
#include "hw/present/hw_drawables.h"
#include "hw/device/hw_profiles.h"
#include "hw/device/hw_context.h"
#include "hw/textures/hw_texture_formats.h"
#include "icd/icd_process.h"
#include "icd/pbuffer.h"
#include "icd/pixel_format.h"
#include "umd_private_adapter_info.h"

namespace zticd {

namespace {

// Walks the system's display records, opens one slot per supported adapter and attaches a display
// record for each output. hwFindAdapters drives this through hwOpenAdapter and hwAddDisplayRecord,
// with hwOpenAdapters as the shared table. Opening is a chain in which later steps use earlier
// results: kernel device, chip class, operations, command context, context device, features, heap,
// locks. A failing step returns FALSE and leaves the partly built record in its slot, so
// hwCloseAdapter has to work out how far opening got before it takes things down.
constexpr uint32_t kOpenRequestFlags = 4096;
// The kFeature bits are tested in the first feature word; kFeature2WindowMt belongs to the second.
constexpr uint32_t kFeatureNoVideoMemoryHeap = 0x80000000u;
constexpr uint32_t kFeatureNoMultithreading = 0x80;
constexpr uint32_t kFeatureForceBlt = 0x10;
constexpr uint32_t kFeatureNoRedundantVertexCheck = 0x8000;
constexpr uint32_t kFeatureSyncToFront = 0x40000000;
constexpr uint32_t kFeatureSwitch100000 = 0x100000;
constexpr uint32_t kFeatureSwitch4000000 = 0x4000000;
constexpr uint32_t kFeatureSwitch800000 = 0x800000;
constexpr uint32_t kFeature2WindowMt = 0x2;
// The device's option words behind the three switches that are on exactly
// when their word holds 2: glGetError reporting, a switch kept for its
// readers, the short GL_EXTENSIONS string.
constexpr uint32_t kDeviceSwitchWords[3] = {4, 5, 6};
constexpr uint32_t kDeviceSwitchOn = 2;
// The device's multithreading word holds this when no setting chose.
constexpr uint32_t kDeviceWordNotSet = 0x80000000u;

// The records this file allocated, by slot: closing frees only those (a slot
// may hold a record that somebody else put there).
AdapterRecord* openedRecords[kMaxOpenAdapters] = {};

// The bytes are filled by osOpenKernelDevice, which gets their address in its request; before that
// call they are all zero.
const UmdPrivateAdapterInfo* kernelInfoOf(const AdapterInfo* info) {
  return reinterpret_cast<const UmdPrivateAdapterInfo*>(info->umdPrivateAdapterInfo);
}

// The WGL layer's view of the adapter's operations.
uint8_t describeLayerPlaneView(AdapterRecord*, int32_t, int32_t format, int32_t plane, uint32_t bytes,
                               LAYERPLANEDESCRIPTOR* out) {
  return hwDescribeLayerPlane(format, plane, bytes, out) ? 1 : 0;
}

uint8_t threadDetachView(AdapterRecord* adapter, int32_t threadSlot, void (*)(void*)) {
  hwReleaseThreadSlot(adapter, threadSlot);
  return 1;
}


// Fills four tables of the record: ops, wglOps, threadOps and contextOps. Some functions stand in
// more than one of them, such as hwCreateContext and hwGetCapabilities, so replacing one means
// changing each entry.
void installOperations(AdapterRecord* adapter, uint32_t chipClass) {
  AdapterOps& ops = adapter->ops;
  ops.alwaysTrueA = hwAlwaysTrue;
  ops.alwaysTrueB = hwAlwaysTrue;
  ops.setPixelFormat = icdSetPixelFormat;
  ops.releaseThreadSlot = hwReleaseThreadSlot;
  ops.createContext = hwCreateContext;
  ops.getCapabilities = hwGetCapabilities;
  ops.buildPixelFormats = hwBuildPixelFormats;
  ops.alwaysTrueC = hwAlwaysTrueWithArgument;
  ops.describePixelFormat = hwDescribePixelFormat;
  ops.describeLayerPlane = hwDescribeLayerPlane;
  ops.refreshPageTracking = hwRefreshPageTracking;
  // hwOpenAdapter turns classes 2 and 12 away before it calls this, so with the classes
  // hwChipClassFromDeviceId can return, the condition holds. A new class has to be added here and
  // to the encoder test in hwOpenAdapter.
  const bool tables = chipClass == 13 || chipClass == 14 || chipClass == 16;
  ops.chooseTextureFormat = tables ? hwChooseTextureFormat : nullptr;
  if (adapter->info) adapter->info->textureFormatTable = hwFormatTableOfChipClass(chipClass);
  ops.createDrawableSurfaces = hwCreateDrawableSurfaces;

  adapter->wglOps.describePixelFormat = hwDescribePixelFormat;
  adapter->wglOps.describeLayerPlane = describeLayerPlaneView;
  adapter->threadOps.threadDetach = threadDetachView;
  adapter->contextOps.createContext = hwCreateContext;
  adapter->contextOps.getCapabilities = hwGetCapabilities;
  adapter->wglOps.fillDrawableOps = hwFillDrawableOpsForWindow;
  adapter->wglOps.pbufferSetup = hwSetupPbufferSurfaces;
  // Copied from the WGL table, so it has to follow the assignment to wglOps.fillDrawableOps.
  ops.fillDrawableOps = adapter->wglOps.fillDrawableOps;
}

// The process-wide switches that the adapter and its feature words override.
void applyAdapterSwitches(const HwContextHead& context) {
  // A context without a feature record counts as having no bits set, which leaves the
  // feature-driven switches as they are.
  const uint32_t flags = context.appFeatures ? context.appFeatures->flags : 0;
  const uint32_t flags2 = context.appFeatures ? context.appFeatures->flags2 : 0;
  HwSettings& s = hwSettings;
  // The device's multithreading word replaces the machine's rule when a
  // setting chose; the program's rule and overlay planes forbid it.
  const CilSettings& device = context.device.settings;
  if (device.ZTGDW_MultiCoreEnable != kDeviceWordNotSet) multithreadAllowed = device.ZTGDW_MultiCoreEnable;
  // Comes after the device setting so that it wins: with the setting at 1 and the
  // no-multithreading bit present, the result is 0.
  if ((flags & kFeatureNoMultithreading) || device.ZTGDW_OGL_ENABLEOVERLAY) multithreadAllowed = 0;
  // These bits move a switch in one direction only. A clear bit does not restore the default, so
  // what an adapter opened earlier has set stays set for the whole process.
  if (flags2 & kFeature2WindowMt) s.ZTGDW_OGL_ENABLEWINDOWMTON = 1;
  if (flags & kFeatureForceBlt) s.ZTGDW_OGL_FORCEBLT = 1;
  if (flags & kFeatureNoRedundantVertexCheck) s.ZTGDW_OGL_ENABLESWREDUNDANTVERTICESCHECK = 0;
  if (flags & kFeatureSyncToFront) s.ZTGDW_OGL_FORCESYNCTOFRONTPERDRAW = 1;
  if (flags & kFeatureSwitch100000) s.featureSwitch100000 = 1;
  if (flags & kFeatureSwitch4000000) s.featureSwitch4000000 = 1;
  if (flags & kFeatureSwitch800000) s.featureSwitch800000 = 1;
  const uint32_t* words = context.device.settings.glOptions;
  // Unlike the feature bits, these are assigned both ways, so the adapter opened last decides. A
  // word of 2 gives 1; words of 0, 1 or 3 give 0.
  for (int i = 0; i < 3; ++i) s.deviceWordSwitches[i] = words[kDeviceSwitchWords[i]] == kDeviceSwitchOn ? 1 : 0;
  hwErrorReportSwitch = static_cast<uint8_t>(s.deviceWordSwitches[0]);
  hwShortExtensionSwitch = static_cast<uint8_t>(s.deviceWordSwitches[2]);
}

void copyName(char* to, const char* from, size_t size) {
  // strncpy writes no terminator when the source fills the space, hence the explicit one. A
  // 32-byte target keeps at most 31 characters, and a null source gives an empty string. The size
  // must be at least 1.
  std::strncpy(to, from ? from : "", size - 1);
  to[size - 1] = '\0';
}

}  // namespace

uint32_t hwAlwaysTrue() { return 1; }
BOOL hwAlwaysTrueWithArgument(void*) { return TRUE; }

// Decodes bits 8 to 15 first and, for 0x90 only, bits 4 to 7. So 0x6123 gives 14, 0x9044 gives 13,
// 0x9063 gives 16 and 0x9003 gives 2. Unlisted ids fall to 12, which hwOpenAdapter does not open.
uint32_t hwChipClassFromDeviceId(uint32_t deviceId) {
  const uint32_t high = (deviceId >> 8) & 0xFF;
  if (high == 0x61) return 14;
  if (high != 0x90) return 12;
  switch ((deviceId >> 4) & 0xF) {
    case 0: return 2;
    case 4:
    case 5: return 13;
    case 6:
    case 7: return 16;
    default: return 12;
  }
}

BOOL hwFindAdapters() {
  AdapterEnumRecord record;
  uint32_t accepted = 0;
  // A separate counting pass is needed because hwOpenAdapter reads hwMultiDisplay when it decides
  // on the video-memory heap. The count is of enumeration records, so one adapter listed with two
  // outputs also sets the flag.
  for (uint32_t i = 0; osEnumAdapters(&record, i); ++i)
    if (record.adapterIndex >= 0) ++accepted;
  hwMultiDisplay = accepted > 1 ? 1 : 0;

  for (uint32_t i = 0; osEnumAdapters(&record, i); ++i) {
    const int32_t index = record.adapterIndex;
    if (index < 0) continue;
    // Both numbers index fixed arrays. A record out of range is logged and skipped, and does not
    // make the whole search fail.
    if (index >= kMaxOpenAdapters || record.sourceId < 0 || record.sourceId >= kMaxDisplaySources) {
      osDebugPrint(1, "hwFindAdapters: %s has adapter %d, output %d: out of range, not opened\n", record.deviceName,
                   index, record.sourceId);
      continue;
    }
    // The adapter index doubles as the slot number. Further outputs of the same adapter find the
    // slot filled, return TRUE at once and only add their display record.
    if (!hwOpenAdapter(record.deviceName, record.deviceName, index, index)) {
      hwCloseAllAdapters();
      return FALSE;
    }
    // An adapter of an unsupported chip class stays closed and gets no records.
    if (!hwOpenAdapters[index]) continue;
    if (!hwAddDisplayRecord(record.deviceName, hwOpenAdapters[index], record.sourceId)) {
      hwCloseAllAdapters();
      return FALSE;
    }
  }
  return TRUE;
}

BOOL hwOpenAdapter(const char* deviceName, const char* secondName, int32_t slot, int32_t adapterIndex) {
  if (slot < 0 || slot >= kMaxOpenAdapters) return FALSE;
  if (hwOpenAdapters[slot]) return TRUE;
  void* recordBlock = nullptr;
  if (osAllocMem(sizeof(AdapterRecord), 0, &recordBlock) != kOsMemOk) return FALSE;
  auto* adapter = static_cast<AdapterRecord*>(recordBlock);
  // hwCloseAdapter tells from null pointers and zero handles what was never created, so the record
  // must start zeroed.
  std::memset(static_cast<void*>(adapter), 0, sizeof(*adapter));
  // Entered in both tables before anything else can fail, so that hwCloseAdapter finds a partly
  // opened record and recognises it as one to free.
  hwOpenAdapters[slot] = adapter;
  openedRecords[slot] = adapter;
  void* infoBlock = nullptr;
  if (osAllocMem(sizeof(AdapterInfo), 0, &infoBlock) != kOsMemOk) return FALSE;
  AdapterInfo* info = static_cast<AdapterInfo*>(infoBlock);
  std::memset(static_cast<void*>(info), 0, sizeof(*info));
  adapter->info = info;

  KernelDeviceOpenRequest request = {};
  request.callerValue2 = kOpenRequestFlags;
  request.callerValue = static_cast<uint32_t>(adapterIndex);
  std::strncpy(request.deviceName, deviceName ? deviceName : "", sizeof(request.deviceName));
  std::strncpy(request.secondName, secondName ? secondName : "", sizeof(request.secondName));
  // The kernel handles are written straight into the adapter record, and the adapter information
  // into the info block, so nothing has to be copied after opening.
  request.record = &adapter->kernel;
  request.adapterInfo = info->umdPrivateAdapterInfo;
  if (!osOpenKernelDevice(&request)) return FALSE;

  const UmdPrivateAdapterInfo* kernelInfo = kernelInfoOf(info);
  adapter->kernelInfoWord = kernelInfo->localMemorySize;
  adapter->kernelCopy = adapter->kernel.osVersion;
  adapter->videoMemorySize = kernelInfo->localMemorySize;
  adapter->luid[0] = adapter->kernel.luidLow;
  adapter->luid[1] = static_cast<uint32_t>(adapter->kernel.luidHigh);

  const uint32_t deviceId = kernelInfo->deviceId;
  info->chipClass = hwChipClassFromDeviceId(deviceId);
  if (info->chipClass == 2 || info->chipClass == 12) {
    // These chips have no draw encoders and no format tables: the adapter
    // would open but could not draw.
    osDebugPrint(1, "hwOpenAdapter: device id 0x%04X (chip class %u) is not supported; adapter %d not opened\n",
                 deviceId, info->chipClass, adapterIndex);
    // Closing empties the slot while the call still returns TRUE. Callers must therefore look at
    // hwOpenAdapters[slot] to learn whether the adapter is really open.
    hwCloseAdapter(slot);
    return TRUE;
  }
  // Needs adapter->info and the chip class, since it also chooses the texture format table stored
  // there.
  installOperations(adapter, info->chipClass);
  // Only chip classes 13, 14 and 16 carry draw-encoder tables.
  const bool encoders = info->chipClass == 13 || info->chipClass == 14 || info->chipClass == 16;
  info->drawEncoderTable = encoders ? hwDrawEncoderTable : nullptr;
  info->quadTriangleTable = encoders ? hwQuadTriangleTable : nullptr;

  info->surfaceResourceKind = 1;
  info->textureMode = 4;
  info->colorTableResourceKind = 1;
  info->cilDescription.deviceId = deviceId;
  info->cilAdapterInfo = {kernelInfo->localMemorySize, &info->cilDescription, nullptr, nullptr};
  if (!cmCreateContext(0, adapter, &info->adapterCmContext)) return FALSE;
  info->adapterContext.adapterIndex = adapterIndex;
  info->adapterContext.adapter = adapter;

  if (!hwSetupContextDevice(nullptr, &info->adapterContext)) return FALSE;
  // Must run before the flags are read: they decide just below whether the video-memory heap is
  // created.
  hwDecideAppFeatures(&info->adapterContext);
  const uint32_t flags = info->adapterContext.appFeatures ? info->adapterContext.appFeatures->flags : 0;

  if (!hwMultiDisplay && !(flags & kFeatureNoVideoMemoryHeap)) {
    if (!mmCreateHeap(info->adapterCmContext)) return FALSE;
  }

  cmInstallTimestampCallbacks(info->adapterCmContext);
  CmContext* cm = info->adapterCmContext;
  const uint32_t savedMask = cm->engineMask;
  // The command context borrows the adapter context's engine mask for the post-open work only; its
  // own mask is put back right after.
  cm->engineMask = info->adapterContext.engineMask;
  cilDevicePostOpen(&info->adapterContext.device);
  cm->engineMask = savedMask;

  // hwCloseAdapter takes a positive reference count of this lock as the sign that opening got this
  // far. Page tracking and the open notice therefore belong after it, or closing would not undo
  // them.
  icdInitLock(&info->adapterLock);
  icdInitLock(&HwDriverLock);
  hwStartPageTracking(&info->adapterContext);
  if (!cmNotifyAdapterOpen(1, cm)) return FALSE;

  // Kept last, so an adapter that fails to open changes none of these process-wide switches.
  applyAdapterSwitches(info->adapterContext);
  return TRUE;
}

void hwCloseAdapter(int32_t slot) {
  if (slot < 0 || slot >= kMaxOpenAdapters || !hwOpenAdapters[slot]) return;
  AdapterRecord* adapter = hwOpenAdapters[slot];
  // A record that hwOpenAdapter did not allocate is only taken out of the slot; its memory is left
  // to whoever put it there.
  if (adapter != openedRecords[slot]) {
    hwOpenAdapters[slot] = nullptr;
    return;
  }
  openedRecords[slot] = nullptr;
  for (int32_t source = 0; source < kMaxDisplaySources; ++source) {
    DisplayRecord* display = adapter->displays[source];
    if (!display) continue;
    osFreeMem(display->block);
    osFreeMem(display->pixelFormats);
    DeleteCriticalSection(&display->lock);
    osFreeMem(display);
    adapter->displays[source] = nullptr;
    adapter->pixelFormatLists[source] = {};
  }
  AdapterInfo* info = adapter->info;
  if (info) {
    CmContext* cm = info->adapterCmContext;
    // The threads' command contexts first: their fences lie in memory of the
    // adapter context's device and heap.
    for (int32_t threadSlot = 0; threadSlot < kMaxThreadSlots; ++threadSlot) {
      // A reference to the array entry, so that cmDestroyContext is given the address of the entry
      // itself and not of a local copy.
      CmContext*& context = info->threadContexts[threadSlot];
      if (!context) continue;
      const uint32_t index = cmDestroyContext(&context);
      // The returned index is checked before it is used, because a value outside the array names
      // no entry to release.
      if (index < kMaxCommandContexts) info->contextInUse[index] = 0;
    }
    // Undoes the late steps of opening only if they were reached. Tracking stops while the lock
    // still exists, and the closing notice goes out while the command context is alive.
    if (info->adapterLock.refCount > 0) {
      hwStopPageTracking(&info->adapterContext);
      icdDeleteLock(&info->adapterLock);
      icdDeleteLock(&HwDriverLock);
      if (cm) cmNotifyAdapterOpen(0, cm);
    }
    hwFreeContextMemory(&info->adapterContext);
    if (cm) {
      cmRemoveTimestampQueries(cm);
      // The video-memory heap goes with the command context it was made on.
      if (adapter->kernel.subAllocator) {
        mmHeapDestroy(adapter->kernel.subAllocator, cm);
        adapter->kernel.subAllocator = nullptr;
      }
      cmDestroyContext(&info->adapterCmContext);
    }
  }
  // The kernel objects go after the command contexts and the heap, which were built on them. The
  // device is destroyed before the adapter it belongs to is closed.
  if (adapter->kernel.hAdapter) {
    if (adapter->kernel.hDevice) {
      D3DKMT_DESTROYDEVICE destroy = {adapter->kernel.hDevice};
      osKernelThunks.D3DKMTDestroyDevice(&destroy);
    }
    D3DKMT_CLOSEADAPTER close = {adapter->kernel.hAdapter};
    osKernelThunks.D3DKMTCloseAdapter(&close);
    if (adapter->kernel.checkExclusiveMutex) CloseHandle(adapter->kernel.checkExclusiveMutex);
    if (adapter->kernel.exclusiveMutex) CloseHandle(adapter->kernel.exclusiveMutex);
    adapter->kernel = {};
  }
  // info holds the adapter's contexts and lock, so it can be freed only now that they have been
  // taken down; null here means that its allocation failed.
  osFreeMem(info);
  osFreeMem(adapter);
  hwOpenAdapters[slot] = nullptr;
}

BOOL hwCloseAllAdapters() {
  // Empty slots need no test here, since hwCloseAdapter returns at once for them.
  for (int32_t slot = 0; slot < kMaxOpenAdapters; ++slot) hwCloseAdapter(slot);
  // The application profiles are released with the adapters at process detach.
  hwFreeProfiles();
  // Cleared because the profiles it could point into have just been released.
  hwDriverBlock.profile = nullptr;
  return TRUE;
}

BOOL hwAddDisplayRecord(const char* deviceName, AdapterRecord* adapter, int32_t source) {
  if (!adapter || source < 0 || source >= kMaxDisplaySources) return FALSE;
  // An output that already has a record keeps it; its mode is not read again.
  if (adapter->displays[source]) return TRUE;
  void* block = nullptr;
  if (osAllocMem(sizeof(DisplayRecord), 0, &block) != kOsMemOk) return FALSE;
  auto* display = static_cast<DisplayRecord*>(block);
  std::memset(static_cast<void*>(display), 0, sizeof(*display));
  DEVMODEA mode = {};
  // Windows requires dmSize to be set before the call. If the call fails, the size, depth and
  // refresh fields stay 0 and the record is created all the same.
  mode.dmSize = sizeof(mode);
  if (EnumDisplaySettingsA(deviceName, ENUM_CURRENT_SETTINGS, &mode)) {
    display->width = mode.dmPelsWidth;
    display->height = mode.dmPelsHeight;
    display->bitsPerPixel = mode.dmBitsPerPel;
    display->refreshRate = mode.dmDisplayFrequency;
    display->displayFlags = mode.dmDisplayFlags;
    display->interlaced = mode.dmDisplayFlags ? 1 : 0;
  }
  // The virtual screen spans all monitors, so these may exceed the mode size of this one output.
  display->virtualWidth = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  display->virtualHeight = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  copyName(display->deviceName, deviceName, sizeof(display->deviceName));
  void* extra = nullptr;
  if (osAllocMem(kDisplayRecordBlockBytes, 0, &extra) != kOsMemOk) {
    osFreeMem(display);
    return FALSE;
  }
  // Initialised only after the last allocation that can fail, so the failure path above has just
  // the record itself to free.
  InitializeCriticalSection(&display->lock);
  display->block = static_cast<uint8_t*>(extra);
  adapter->displays[source] = display;

  // The WGL layer's view of the output.
  DisplaySourceRecord& view = adapter->sources[source];
  view.width = display->width;
  view.height = display->height;
  view.bitsPerPixel = display->bitsPerPixel;
  view.frequency = display->refreshRate;
  // dmFields is still 0 when the mode could not be read, which gives 0 here too.
  view.positionSet = (mode.dmFields & DM_POSITION) ? 1 : 0;
  copyName(view.deviceName, deviceName, sizeof(view.deviceName));
  return TRUE;
}

namespace {
// The stream buffers' pair record comes from the driver's heap.
void freePairBlock(void* block) { osFreeMem(block); }
}  // namespace

void hwReleaseThreadSlot(AdapterRecord* adapter, int32_t threadSlot) {
  if (!adapter || !adapter->info || threadSlot < 0 || threadSlot >= kMaxThreadSlots) return;
  // Done before the context test, so a thread that has no command context still gets its stream
  // buffers released, and before the context is destroyed.
  hwReleaseStreamBuffers(adapter, threadSlot, freePairBlock);
  CmContext*& context = adapter->info->threadContexts[threadSlot];
  if (!context) return;
  // cmDestroyContext returns the context's index, which is handed back to the adapter so that a
  // later context can use it.
  hwFreeContextIndex(adapter->info, cmDestroyContext(&context));
}

}  // namespace zticd
