// The client side of `ztsim gpu` (see gpu_client.h).
#include "gpu_client.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cil/alloc_thunks.h"
#include "cil/cil_chip_classes.h"
#include "cil/cil_device.h"
#include "cil/cil_device_create.h"
#include "cil/cm_context.h"
#include "cil/os/os_kernel.h"
#include "cil/cil_settings.h"
#include "chip/cil_state_image.h"
#include "cil/os/os_memory.h"
#include "cil/os/os_registry.h"
#include "cil/profile_lookup.h"
#include "ztsim.h"
#include "umd_private_adapter_info.h"

namespace ztsim {

using namespace zticd;

// Everything one client owns. The flags record how far open() got, and gpuClientClose undoes only
// what they mark. The context and adapterInfo hold pointers to other members, so the object must
// stay at one address and not be copied.
struct GpuClient {
  AdapterRecordHead record;
  UmdPrivateAdapterInfo info;
  CmContext context;
  std::vector<uint8_t> staging;
  CilAdapterDescription description;
  CilAdapterInfo adapterInfo;
  CilDevice device;
  CilAllocRecord surfaces[2];
  bool heap, thunks, kernelDevice, contexts, deviceMade;
};

namespace {

// The four dwords the kernel driver expects at the head of every buffer.
constexpr uint32_t kOpening[4] = {0xFFFFFFFF, 0, 0x10032009, 0};

// Called by the command manager through bufferCallback. For a newly opened buffer it writes the
// opening at the event's position and reports its length in dwords; for other events it reports 0,
// so nothing is added. The 4 must follow the size of kOpening.
uint32_t openingPackets(CmContext*, CmBufferEvent* event) {
  if (event->event == kCmBufferOpened) {
    std::memcpy(event->position, kOpening, sizeof(kOpening));
    event->dwords = 4;
  } else {
    event->dwords = 0;
  }
  return 1;
}

}  // namespace

namespace {

// Each step builds on the one before, and its flag is set as soon as it succeeds. A return of
// false therefore leaves an exact account for gpuClientClose.
bool open(GpuClient* c) {
  if (osCreateHeap(nullptr) != kOsMemOk) {
    printf("gpu: the driver heap could not be created\n");
    return false;
  }
  c->heap = true;
  if (osLoadKernelThunks() != 1) {
    printf("gpu: the kernel thunks could not be loaded\n");
    return false;
  }
  c->thunks = true;
  KernelDeviceOpenRequest request = {};
  request.callerValue2 = 4096;
  std::strncpy(request.deviceName, "\\\\.\\DISPLAY1", sizeof(request.deviceName));
  // The open fills record and info inside the client; later steps take the device id, the memory
  // size and the handles to close from them.
  request.record = &c->record;
  request.adapterInfo = &c->info;
  if (osOpenKernelDevice(&request) != 1) {
    printf("gpu: the kernel device could not be opened\n");
    return false;
  }
  c->kernelDevice = true;
  c->staging.assign(kCmStagingBytes, 0);
  c->context.contextIndex = 1;
  c->context.engineCount = 1;
  c->context.adapter = &c->record;
  c->context.bufferCallback = openingPackets;
  // The engine keeps a raw pointer into the vector, so staging must get its full size first and
  // not be resized while the context exists.
  c->context.engines[0].staging = c->staging.data();
  if (cmCreateKernelContexts(&c->context) != 1) {
    printf("gpu: the kernel context could not be created\n");
    return false;
  }
  c->contexts = true;

  c->description.deviceId = c->info.deviceId;
  // Points at the client's own description, whose device id has to be filled in before the device
  // is created.
  c->adapterInfo = {c->info.localMemorySize, &c->description, nullptr, nullptr};
  const CilCreateRequest create = {kCilClientKindGl, {0, 0, 0}, &c->context, 1, &c->adapterInfo, &c->device, {0, 0},
                                   nullptr};
  const HRESULT status = cilCreateDevice(&create);
  c->deviceMade = true;  // what creation made stays for destruction
  if (status < 0) {
    printf("gpu: device creation failed, status %s\n", statusText(status).c_str());
    return false;
  }
  return true;
}

}  // namespace

GpuClient* gpuClientOpen() {
  GpuClient* client = new GpuClient{};
  if (open(client)) return client;
  // Close copes with a partly opened client because the braces in the new expression start all
  // flags as false and the surface records as empty.
  gpuClientClose(client);
  return nullptr;
}

// If the second allocation fails, the first stays in its surface record, to be freed by
// gpuClientClose, and handles[0] is already written.
bool gpuClientAllocSurfaces(GpuClient* c, uint32_t handles[2]) {
  for (uint32_t i = 0; i < 2; ++i) {
    CilAllocDesc desc = {0x4000, kCilAllocDedicated, 2, 81, nullptr, &c->surfaces[i], 1, 0};
    if (cilAllocGpuMemory(&desc, &c->device) < 0) return false;
    handles[i] = c->surfaces[i].allocation->kernelHandle;
  }
  return true;
}

// Needs the surfaces from gpuClientAllocSurfaces. For n = 1 the register values are 0x101 and
// 0x201, and the second address is 0x40 bytes into its buffer; from n = 0x100 on, that offset is
// no longer inside the 0x4000 bytes.
int32_t gpuClientSubmit(GpuClient* c, uint32_t n) {
  CmContext* context = &c->context;
  uint32_t* p = nullptr;
  // The request must match what is written below: seven words and two references. The state image
  // asks for one reference, gpuClientSubmitWords for none.
  CmSpaceRequest request = {0, 7, 2, 2, &p, {0, 0}};
  const HRESULT status = cmReserveSpace(context, &request);
  if (status < 0) return status;
  const uint32_t words[7] = {0x24000100, 0x100 + n, 0x24000104, 0x200 + n, 0x24010108, 0, 0};
  std::memcpy(p, words, sizeof(words));
  // The last argument is the word that receives the address: 5 and 6 are the two zeros at the end
  // of words.
  cmAddAllocationRef(context, 21, p, c->surfaces[0].allocation, 0, 0, 0, 5);
  cmAddAllocationRef(context, 21, p, c->surfaces[1].allocation, 1, 0, 0x40 * n, 6);
  cmCommitSpace(context, &request);
  return cmSubmitBuffer(context);
}

int32_t gpuClientSubmitStateImage(GpuClient* c) {
  CmContext* context = &c->context;
  uint32_t* p = nullptr;
  CmSpaceRequest request = {0, kCilDefaultStateImageDwords, 1, 1, &p, {0, 0}};
  const HRESULT status = cmReserveSpace(context, &request);
  if (status < 0) return status;
  // The order matters: the build writes the image, the family fixes alter it, and the vertex words
  // go in last so that neither step overwrites them.
  cilBuildDefaultStateImage(p, cilChipClassOf(&c->device));
  cilApplyImageFamilyFixes(p, c->device.clientKind);
  for (uint32_t i = 0; i < 22; ++i) p[kCilImageVertexData + i] = 0x3F800000;
  cmAddAllocationRef(context, 21, p, c->surfaces[1].allocation, 1, 0, 0, kCilImageVertexAddress);
  cmCommitSpace(context, &request);
  return cmSubmitBuffer(context);
}

int32_t gpuClientSubmitWords(GpuClient* c, const uint32_t* words, uint32_t count) {
  CmContext* context = &c->context;
  uint32_t* p = nullptr;
  CmSpaceRequest request = {0, count, 0, 0, &p, {0, 0}};
  const HRESULT status = cmReserveSpace(context, &request);
  if (status < 0) return status;
  // Widened before multiplying, since in 32 bits a count of 0x40000000 times 4 would wrap to 0. No
  // references are added, so addresses among the words are submitted unchanged.
  std::memcpy(p, words, size_t{count} * 4);
  cmCommitSpace(context, &request);
  return cmSubmitBuffer(context);
}

// Undoes open() in reverse. Surfaces go first because freeing them needs the device, and the heap
// goes last. The client must not be null.
void gpuClientClose(GpuClient* c) {
  for (CilAllocRecord& s : c->surfaces)
    if (s.allocation || s.instances) cilFreeGpuMemory(&s, &c->device);
  if (c->deviceMade) cilDestroyDevice(nullptr, &c->device);
  if (c->contexts) cmDestroyKernelContexts(&c->context);
  if (c->kernelDevice) {
    D3DKMT_DESTROYDEVICE destroy = {c->record.hDevice};
    osKernelThunks.D3DKMTDestroyDevice(&destroy);
    D3DKMT_CLOSEADAPTER close = {c->record.hAdapter};
    osKernelThunks.D3DKMTCloseAdapter(&close);
    CloseHandle(c->record.checkExclusiveMutex);
    CloseHandle(c->record.exclusiveMutex);
  }
  // Only now, because the destroy and close calls above go through osKernelThunks.
  if (c->thunks) osUnloadKernelThunks();
  if (c->heap) osDestroyHeap();
  delete c;
}

void gpuClientPrintDevice(const GpuClient* c) {
  const CilDevice& d = c->device;
  printf("device: chip class %u (device id 0x%04x), profile rule %u\n", cilChipClassOf(&d), c->info.deviceId,
         d.profile ? d.profile->ruleId : 0);
  // The table describes each setting by its byte offset, so the settings structure is read as raw
  // bytes.
  const auto* block = reinterpret_cast<const uint8_t*>(&d.settings);
  std::vector<std::string> lines;
  for (const CilSettingEntry& e : kCilSettingTable) {
    char line[2 * kCilDumpPathSize + 128];  // a name and two paths
    if (e.kind == CilSettingKind::kString) {
      char text[kCilDumpPathSize + 1] = {};
      // The buffer is zeroed and one byte longer than the most that is copied, so the text is
      // terminated even when the setting fills its field.
      std::memcpy(text, block + e.offset, e.size < kCilDumpPathSize ? e.size : kCilDumpPathSize);
      char plain[kCilDumpPathSize] = {};
      // String settings are compared with the path this call produces, not with the table's
      // defaultValue.
      cilSetDefaultDumpPath(plain);
      if (std::strcmp(text, plain) == 0) continue;
      snprintf(line, sizeof line, "  %s = \"%s\" (default \"%s\")\n", e.name, text, plain);
    } else {
      uint32_t value;
      // Entries of every other kind are read as four bytes and printed unsigned.
      std::memcpy(&value, block + e.offset, 4);
      if (value == e.defaultValue) continue;
      snprintf(line, sizeof line, "  %s = %u (default %u)\n", e.name, value, e.defaultValue);
    }
    lines.push_back(line);
  }
  printf("settings: %zu differ from their defaults\n", lines.size());
  for (const std::string& l : lines) fputs(l.c_str(), stdout);
}

}  // namespace ztsim
