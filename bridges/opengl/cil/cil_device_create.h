// Creating, setting up and destroying a chip-interface device, and the
// process-wide records (chip-class records, caps records, the GPU slot pool)
// that the first device creates and the last one frees.
#pragma once

#include <cstdint>

#include <windows.h>

#include "cil/cil_device.h"

namespace zticd {

// The adapter description copied into the chip-class record.
struct CilAdapterDescription {
  uint32_t deviceId;  // PCI device id
  uint8_t shift;      // shifts the chip class's unit size
  uint8_t reserved[3];
  uint32_t words[19];
};
static_assert(sizeof(CilAdapterDescription) == kCilAdapterDescriptionSize);

struct GlOptionBlock;

struct CilAdapterInfo {
  uint32_t memorySize;
  const CilAdapterDescription* description;  // null: chip class 13
  CilOptionCallback optionCallback;          // may be null
  void* optionContext;
};

struct CilCreateRequest {
  uint32_t clientKind;  // kCilClientKindGl
  uint32_t words[3];
  CmContext* cmContext;  // null: no kernel access
  uint32_t gpuCount;
  const CilAdapterInfo* adapterInfo;
  CilDevice* device;  // the caller's memory
  uint32_t tail[2];
  // The back end's eight OpenGL option words, mapped onto the settings right
  // after they are read; null: the built-in defaults.
  const GlOptionBlock* options;
};

// Bytes per block of the process-wide GPU slot pool for each GPU, and the
// device's own query pool for each GPU.
constexpr uint32_t kCilGpuSlotPoolBytesPerGpu = 512;
constexpr uint32_t kCilQueryPoolBytesPerGpu = 65536;
constexpr uint32_t kCilMultiGpuListSlots = 128;
constexpr uint32_t kCilMultiGpuListEntryBytes = 16;
constexpr char kCilDeviceProfileFile[] = "ZtDApp.cfg";
constexpr HRESULT kCilBufferTooSmall = static_cast<HRESULT>(0x8007007Au);

// Creates the device in request->device. On failure the first failing status
// is returned and what was created stays for cilDestroyDevice.
HRESULT cilCreateDevice(const CilCreateRequest* request);
void cilDestroyDevice(void* owner, CilDevice* device);

HRESULT cilDeviceGpuSetup(CilDevice* device, const CilAdapterDescription* description);
HRESULT cilDevicePostCreate(CilDevice* device);
void cilDeviceTeardown(CilDevice* device);
HRESULT cilQueryNamedOptions(CilDevice* device);
// Copies a name into a 256-character buffer; a name that does not fit is cut
// and gives 0x8007007A.
HRESULT cilCopyOptionName(const char* name, char buffer[256]);

extern const char* const kCilNamedOptionNames[kCilNamedOptionCount];

// The process-wide state, for tests and diagnostics.
struct CilProcessState {
  CilChipClassRecord* chipClasses;  // three records: 13, 14, 16
  CilChipCaps* caps;                // three records: 13, 16, 14
  int32_t deviceCount;
  CilSlotPool* gpuSlotPool;
  int32_t gpuSlotPoolUsers;
  uint32_t nextDeviceIndex;
};
extern CilProcessState cilProcess;

}  // namespace zticd
