// Device creation and set-up: the process-wide chip-class records and GPU
// slot pool, the device's profile, settings, query pool and named options,
// and the destruction that gives all of it back.
#include "cil/cil_device_create.h"

#include <cstdarg>
#include <cstring>

#include "cil/cil_chip_classes.h"
#include "cil/cil_device_open.h"
#include "chip/cil_blt.h"
#include "chip/cil_packet_builders.h"
#include "cil/cil_packets.h"
#include "cil/cil_queries.h"
#include "chip/cil_resource_update.h"
#include "chip/cil_surface_slots.h"
#include "cil/cm_context.h"
#include "cil/cil_resource_destroy.h"
#include "cil/cil_slot_pool.h"
#include "cil/os/os_debug.h"
#include "cil/os/os_escape.h"
#include "cil/os/os_files.h"
#include "cil/os/os_kernel.h"
#include "cil/os/os_memory.h"
#include "cil/os/os_tags.h"
#include "cil/profile_host.h"
#include "cil/profile_lookup.h"
#include "cil/vidmem_suballoc.h"
#include "glcore/math_routines.h"
#include "profile_files.h"
#include "profile_loader.h"

namespace zticd {

CilProcessState cilProcess;

const char* const kCilNamedOptionNames[kCilNamedOptionCount] = {
    "DWORD_HWCHIPTYPE", "@BOOL_CREATELINEARSURFACE", "@BOOL_OPAQUESTYLEDLINE", "@BOOL_ENABLEEUOPT",
    "@BOOL_ENABLESYNC", "@BOOL_DCOMPRESSOFF", "@BOOL_SETHWINDEX", "@BOOL_DX10FORCEIMMMODE",
    "@BOOL_USING3DBLTTEXLOAD", "@BOOL_FORCE_TBD", "@BOOL_ENABLESIGNATUREDUMP", "@BOOL_FORCEEDGEFLAGIMMD32",
    "@BOOL_YINVERTEDBITBLTEABLE", "@BOOL_USEBITPACKFONT", "@BOOL_SETFROMENV", "@BOOL_3DDCLEAREABLE",
    "@BOOL_3DDFASTCLEAREABLE", "@BOOL_3DZCLEAREABLE", "@BOOL_3DZFASTCLEAREABLE", "@BOOL_3DSTENCILCLEAREABLE",
    "@BOOL_3DSTENCILFASTCLEAREABLE", "@BOOL_ZCOMPRESSIONEABLE", "@BOOL_ENABLEZL1", "@BOOL_FORCEZL3",
    "@BOOL_ENABLEXRGBPACKING", "@BOOL_SURFACE_CREATED_AS_XRGB_PACKING", "@BOOL_DISABLEHWCONTEXTSWITCH",
    "@BOOL_FORCETEXTUREMULTISAMPLE", "@BOOL_DX10SCRIPT", "@BOOL_FORCEFLAGCACHEFLUSH", "@BOOL_HWARRAYCLEAR",
    "@BOOL_SPECIALSETREGISTER", "@BOOL_VERTEXDATADUMP", "@BOOL_FAKEMSAA", "@BOOL_DX10PRESENT",
    "@BOOL_ENABLEZTGCOUNTER", "@BOOL_SPPENABLE", "@DWORD_FAKESYSVIDBOUNDARY", "@DWORD_PSURFBASEADDR",
    "@DWORD_FAKEMSAACOUNT", "@DWORD_PVIDEOHEAP", "@DWORD_PAGPHEAP", "@DWORD_MIU_CHANNEL_NUM",
    "@DWORD_MIU_CHANNEL_SIZE", "@DWORD_PSIGNATUREDUMPADDR", "@CHAR_CURSCRIPTNAME", "@SETREGISTERBUFFER",
    "@VERTEXDATAINFO", "@FORCECPUCLEARVIEWS"};

namespace {

constexpr HRESULT kOutOfMemory = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005u);

const uint32_t kOptionOne = 1;
const uint32_t kOptionZero = 0;

// Options whose default is 1; every other one defaults to 0.
bool defaultsToOne(const char* name) {
  static const char* const kOnes[] = {"@BOOL_ENABLEEUOPT",          "@BOOL_3DDCLEAREABLE",
                                      "@BOOL_3DDFASTCLEAREABLE",    "@BOOL_3DZCLEAREABLE",
                                      "@BOOL_3DZFASTCLEAREABLE",    "@BOOL_3DSTENCILCLEAREABLE",
                                      "@BOOL_3DSTENCILFASTCLEAREABLE", "@BOOL_ZCOMPRESSIONEABLE",
                                      "@BOOL_ENABLEZL1",            "@BOOL_SURFACE_CREATED_AS_XRGB_PACKING",
                                      "@BOOL_DISABLEHWCONTEXTSWITCH"};
  for (const char* one : kOnes)
    if (std::strcmp(one, name) == 0) return true;
  return false;
}

// Escape {type, code}: the answer words, left zero when the kernel does not
// answer (the statuses of the set-up escapes are not checked).
UmdEscape40 escape(CilDevice* device, uint32_t type, uint32_t code) {
  UmdEscape40 e = {};
  osEscape40(device->cmContext, 0, type, code, 0, &e);
  return e;
}

// Why the device profile cannot be used, in one line to the debugger
// whether or not debug output is on: device creation fails without it.
void reportProfileFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));
void reportProfileFailure(const char* format, ...) {
  va_list args;
  va_start(args, format);
  osOutputDebugString(format, args);
  va_end(args);
}

// Reads, checks and parses the device profile file and matches the running
// program against it. The rule set lives only while the matching runs.
HRESULT readDeviceProfile(CilDevice* device) {
  ztprofile::ProfileHost host;
  osFillProfileHost(&host);
  void* file = nullptr;
  uint32_t length = 0;
  HRESULT status = osAlternativeHook ? osReadModuleDirFile(kCilDeviceProfileFile, &file, &length)
                                     : osReadSystemDirFile(kCilDeviceProfileFile, &length, &file);
  if (status < 0 || !file || length == 0) {
    osFreeMem(file);
    // Device creation fails without it: say which file and why, in one line.
    reportProfileFailure("Profile: \"%s\" cannot be read from the %s directory: %s (0x%08X)\n", kCilDeviceProfileFile,
                         osAlternativeHook ? "module" : "system", status < 0 ? "missing or unreadable" : "empty",
                         static_cast<unsigned>(status));
    return status < 0 ? status : kFail;
  }
  uint8_t* image = static_cast<uint8_t*>(file);
  ztprofile::Aes256Schedule schedule;
  const bool keyed = ztprofile::profileLoadKey(&host, &schedule);
  if (!keyed || ztprofile::profileDecryptFile(&schedule, length, image) != ztprofile::kProfileOk) {
    std::memset(&schedule, 0, sizeof schedule);
    osFreeMem(file);
    reportProfileFailure("Profile: \"%s\" cannot be used: %s\n", kCilDeviceProfileFile,
                         keyed ? "it does not open with the adapter's profile key (wrong key or damaged)"
                               : "the adapter has no usable profile key");
    return kFail;
  }
  std::memset(&schedule, 0, sizeof schedule);
  const uint32_t size = ztprofile::profileParseDriverFile(nullptr, image, length, nullptr);
  void* rules = nullptr;
  if (size == 0) {
    osFreeMem(file);
    reportProfileFailure("Profile: \"%s\" cannot be used: malformed records\n", kCilDeviceProfileFile);
    return kFail;
  }
  if (osAllocMem(size, kOsTagPool, &rules) != kOsMemOk) {
    osFreeMem(file);
    return kOutOfMemory;
  }
  const uint32_t parsed =
      ztprofile::profileParseDriverFile(static_cast<ProfileRuleSet*>(rules), image, length, nullptr);
  osFreeMem(file);
  const ProfileRuleSet* ruleSet = static_cast<const ProfileRuleSet*>(rules);
  const uint32_t recordSize = profileMatchRecordSize(ruleSet);
  void* record = nullptr;
  if (osAllocMem(recordSize < kProfileRecordHeadSize ? kProfileRecordHeadSize : recordSize, kOsTagPool,
                 &record) != kOsMemOk) {
    osFreeMem(rules);
    return kOutOfMemory;
  }
  device->profile = static_cast<ProfileRecord*>(record);
  // A rule set that did not parse to the size first reported is not used:
  // the record stays empty (rule 0, every value 0).
  if (parsed == size) profileMatchRules(ruleSet, device->profile);
  osFreeMem(rules);
  return 0;
}

void freeProcessBlocks() {
  osFreeMem(cilProcess.chipClasses);
  osFreeMem(cilProcess.caps);
  cilProcess.chipClasses = nullptr;
  cilProcess.caps = nullptr;
}

}  // namespace

HRESULT cilCopyOptionName(const char* name, char buffer[256]) {
  const size_t length = std::strlen(name);
  if (length < 256) {
    std::memcpy(buffer, name, length + 1);
    return 0;
  }
  std::memcpy(buffer, name, 255);
  buffer[255] = '\0';
  return kCilBufferTooSmall;
}

HRESULT cilQueryNamedOptions(CilDevice* device) {
  device->namedOptionsPresent = 1;
  char name[256];
  for (uint32_t i = 0; i < kCilNamedOptionCount; ++i) {
    cilCopyOptionName(kCilNamedOptionNames[i], name);
    const void* value = nullptr;
    if (device->optionCallback(device->optionContext, name, &value) != 0) {
      device->namedOptions[i] = value;
    } else if (i == 0) {
      device->namedOptions[i] = nullptr;  // the chip type is held as a value: 0
    } else {
      device->namedOptions[i] = defaultsToOne(name) ? &kOptionOne : &kOptionZero;
    }
  }
  return 0;
}

HRESULT cilDeviceGpuSetup(CilDevice* device, const CilAdapterDescription* description) {
  if (!cilProcess.chipClasses) {
    void* records = nullptr;
    void* caps = nullptr;
    if (osAllocMem(kCilChipClassCount * sizeof(CilChipClassRecord), kCilTagChipClass, &records) != kOsMemOk)
      return kOutOfMemory;
    if (osAllocMem(kCilChipClassCount * sizeof(CilChipCaps), kCilTagChipClass, &caps) != kOsMemOk) {
      osFreeMem(records);
      return kOutOfMemory;
    }
    cilProcess.chipClasses = static_cast<CilChipClassRecord*>(records);
    cilProcess.caps = static_cast<CilChipCaps*>(caps);
  }
  if (!cilProcess.gpuSlotPool && device->cmContext) {
    cilProcess.gpuSlotPool = cilSlotPoolCreate(kCilGpuSlotPoolBytesPerGpu * device->gpuCount, 1);
    if (!cilProcess.gpuSlotPool) return kOutOfMemory;
  }
  const uint32_t chipClass = description ? cilClassifyChip(description->deviceId) : kCilChipClass13;
  // Chip class 2 has no record: the device cannot be set up.
  HRESULT status = cilSelectChipClass(device, cilProcess.chipClasses, cilProcess.caps, chipClass);
  if (status < 0) return status;
  if (description) std::memcpy(device->chipClass->adapterDescription, description, sizeof(*description));
  ++cilProcess.deviceCount;
  device->countedInProcess = 1;
  if (cilProcess.gpuSlotPool && device->cmContext) ++cilProcess.gpuSlotPoolUsers;
  cilInitChipClassRecord(device->chipClass, chipClass, description ? description->shift : 0,
                         osAlternativeHook != nullptr);
  // The limits depend on the class the record now holds.
  cilInitChipLimits(device->caps, device);
  if (device->cmContext) {
    CilChipClassRecord* r = device->chipClass;
    UmdEscape40 e = escape(device, kEscapeDeviceSetup, 1);
    r->clock0 = e.answer[0];
    r->escape21Word6 = e.answer[2];
    r->segmentMode = escape(device, kEscapeDeviceSetup, 2).answer[0];
    r->clock1 = escape(device, kEscapeDeviceSetup, 4).answer[0];
    e = escape(device, kEscapeDeviceSetup, 5);
    r->partnerSegmentB = e.answer[0];
    r->extraSegmentA = e.answer[1];
    r->flagWord = e.answer[2];
    r->escape25Word7 = e.answer[3];
  }
  return 0;
}

HRESULT cilDevicePostCreate(CilDevice* device) {
  if (device->cmContext) {
    HRESULT status = cilInitQueryPool(device->gpuCount * kCilQueryPoolBytesPerGpu, device);
    if (status < 0) return status;
    device->gpuSlotPool = cilProcess.gpuSlotPool;
    device->postCreateWords[0] = -1;
    device->postCreateWords[1] = -1;
  }
  if (cilChipClassOf(device) == kCilChipClass14) {
    for (uint32_t i = 31; i <= 35; ++i) {
      device->class14SlotWords[i] = 0;
      device->class14SlotFlags[i] = 1;
    }
  }
  if (device->optionCallback) cilQueryNamedOptions(device);
  if (device->cmContext) device->escape13Value = escape(device, kEscapeGeneral, 13).answer[0];
  return 0;
}

HRESULT cilCreateDevice(const CilCreateRequest* request) {
  CilDevice* device = request->device;
  std::memset(device, 0, sizeof(*device));
  device->deviceIndex = cilProcess.nextDeviceIndex++;
  device->clientKind = request->clientKind;
  std::memcpy(device->requestWords, request->words, sizeof(device->requestWords));
  device->cmContext = request->cmContext;
  // The register defaults are loaded by every device that reaches the chip.
  device->registerDefaultsOn = request->cmContext ? 1 : 0;
  device->gpuCount = request->gpuCount;
  std::memcpy(device->requestTail, request->tail, sizeof(device->requestTail));
  const CilAdapterInfo* info = request->adapterInfo;
  if (info) {
    device->optionCallback = info->optionCallback;
    device->optionContext = info->optionContext;
  }

  uint32_t features = 0;
  cpuDetectFeatures(&features);
  mathSelectRoutines(features);
  // The slot-base table of the patch locations is constant (cmSlotBase).

  HRESULT status = cilDeviceGpuSetup(device, info ? info->description : nullptr);
  if (status < 0) return status;
  cilFillControlWords(device);
  // The chip layer's device set-up: its prepared register-write headers,
  // once the command words they follow are set.
  cilInitPacketTemplates(device);
  // Uploads of up to 4 KB travel inside the command buffer: with the 20 KB
  // buffers of the kernel driver, the room an inline upload reserves
  // ((bytes / 4) x 2 + 200 dwords) stays well inside one buffer.
  device->inlineUploadLimit = kCilDefaultInlineUploadLimit;
  device->surfaceSlotUsedMask = &device->surfaceSlotsUsed;
  device->surfaceSlotCount = cilSurfaceSlotCountFor(cilChipClassOf(device));

  status = readDeviceProfile(device);
  if (status < 0) return status;
  cilApplyChipClassFixes(device->profile, cilChipClassOf(device));
  if (info) device->chipClass->memorySize = info->memorySize;

  cilReadSettings(device);
  cilApplyGlOptions(device, request->options);
  status = cilDevicePostCreate(device);
  if (status < 0) return status;

  device->syncPending = 1;
  static constexpr uint32_t kEngineWords[8] = {0, 0, 1, 1, 0, 0, 1, 1};
  std::memcpy(device->engineWords, kEngineWords, sizeof(kEngineWords));
  if (device->gpuCount > 1) {
    device->multiGpuList = osIndexListCreate(kCilMultiGpuListEntryBytes, kCilMultiGpuListSlots);
    if (!device->multiGpuList) return kOutOfMemory;
    device->multiGpuConstant = 4;
  }
  return 0;
}

void cilDeviceTeardown(CilDevice* device) {
  if (device->cmContext) {
    if (device->countedInProcess && cilProcess.gpuSlotPool) --cilProcess.gpuSlotPoolUsers;
    device->gpuSlotPool = nullptr;
    cilSlotPoolDestroy(device, &device->queryPool);
    cilSlotPoolDestroy(device, &device->counterPool);
  }
  if (device->countedInProcess) {
    --cilProcess.deviceCount;
    device->countedInProcess = 0;
  }
  if (cilProcess.gpuSlotPool && cilProcess.gpuSlotPoolUsers <= 0) {
    cilSlotPoolDestroy(device, &cilProcess.gpuSlotPool);
    cilProcess.gpuSlotPoolUsers = 0;
  }
  if (cilProcess.deviceCount <= 0) {
    cilProcess.deviceCount = 0;
    freeProcessBlocks();
  }
}

void cilDestroyDevice(void*, CilDevice* device) {
  cilReleaseUserMemoryStageOfDevice(device);
  // Destroyed resources still waiting for the chip go now, while their
  // command context is still there to free them through; commands still
  // in the buffer (an upload from a staging allocation) go to the chip
  // first, which also lets the frees that wait for that buffer happen.
  if (device->cmContext && (device->retired || cmHoldsDeferredFrees(device->cmContext)))
    cmSubmitBuffer(device->cmContext);
  cilRetireResources(device, 1);
  cilFreeDefaultBuffers(device);
  if (device->multiGpuList) {
    osIndexListDestroy(device->multiGpuList);
    device->multiGpuList = nullptr;
  }
  cilDeviceTeardown(device);
  osFreeMem(device->profile);
  device->profile = nullptr;
}

}  // namespace zticd
