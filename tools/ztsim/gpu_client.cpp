// The client side of `ztsim gpu` (see gpu_client.h).
#include "gpu_client.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include <unistd.h>

#include "cil/alloc_thunks.h"
#include "cil/cil_chip_classes.h"
#include "cil/cil_device.h"
#include "cil/cil_device_create.h"
#include "cil/cm_context.h"
#include "cil/os_kernel.h"
#include "cil/cil_settings.h"
#include "cil/cil_state_image.h"
#include "cil/os_memory.h"
#include "cil/os_registry.h"
#include "cil/profile_lookup.h"
#include "profile_text.h"
#include "profile_types.h"
#include "ztsim.h"
#include "registry_store.h"
#include "sandbox.h"
#include "umd_private_adapter_info.h"

namespace ztsim {

using namespace zticd;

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
  std::string profileWritten;  // the device profile this run put in place, removed at the end
};

namespace {

// The four dwords the kernel driver expects at the head of every buffer.
constexpr uint32_t kOpening[4] = {0xFFFFFFFF, 0, 0x10032009, 0};

uint32_t openingPackets(CmContext*, CmBufferEvent* event) {
  if (event->event == kCmBufferOpened) {
    std::memcpy(event->position, kOpening, sizeof(kOpening));
    event->dwords = 4;
  } else {
    event->dwords = 0;
  }
  return 1;
}

// A device profile without rules, for a system directory that has none: the
// device is created as for a program no rule names.
constexpr char kNoRules[] = "table 0x1\nblocksize 16\n";

// Device creation needs "ZtDApp.cfg" in the system directory. When it is
// missing, one without rules is written for this run (sealed with the
// adapter key's profile key, or with a key held only in this process's
// registry when the adapter key has none) and removed again at the end.
bool ensureDeviceProfile(GpuClient* client) { return gpuEnsureDeviceProfile(&client->profileWritten); }

// The one-run profile is sealed with a key only this run knows: a copy left
// behind by a run that was cut short could not be read by any later run, so
// an interrupted run removes it before it ends.
char oneRunProfile[4096];

void removeOneRunProfile(int signalNumber) {
  if (oneRunProfile[0]) unlink(oneRunProfile);
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

void guardOneRunProfile(const std::string& path) {
  if (path.size() >= sizeof(oneRunProfile)) return;
  std::memcpy(oneRunProfile, path.c_str(), path.size() + 1);
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(signalNumber, removeOneRunProfile);
}

}  // namespace

bool gpuEnsureDeviceProfile(std::string* written) {
  const std::string path = ztplat::sandboxMapPath(std::string("C:\\Windows\\System32\\") + kCilDeviceProfileFile);
  if (path.empty()) {
    printf("gpu: the system directory is outside the sandbox\n");
    return false;
  }
  std::error_code error;
  char keyText[kOsAdapterKeySize];
  if (!osGetAdapterRegistryKey(keyText)) {
    printf("gpu: no display adapter key for the device profile\n");
    return false;
  }
  const std::string key = std::string("HKEY_LOCAL_MACHINE\\") + keyText;
  ztplat::RegValue value;
  const bool keyed = ztplat::regGetValue(key, ztprofile::kProfileKeyValueName, &value) &&
                     value.data.size() == ztprofile::kProfileKeySize;
  if (std::filesystem::exists(path, error)) {
    if (!keyed)
      printf("profile: %s is in the system directory but the adapter has no profile key to read it; "
             "device creation will fail until it is removed (%s)\n",
             kCilDeviceProfileFile, path.c_str());
    return true;
  }
  uint8_t profileKey[ztprofile::kProfileKeySize];
  if (keyed) {
    std::memcpy(profileKey, value.data.data(), sizeof(profileKey));
  } else {
    std::random_device random;
    for (uint8_t& b : profileKey) b = static_cast<uint8_t>(random());
    ztplat::regSetValue(key, ztprofile::kProfileKeyValueName, REG_BINARY, profileKey, sizeof(profileKey));
  }
  std::vector<uint8_t> plain;
  std::string why;
  if (!ztprofile::profileTextToImage(kNoRules, &plain, &why) || !ztprofile::profileCheckPackable(plain, &why)) {
    printf("gpu: the device profile could not be built: %s\n", why.c_str());
    return false;
  }
  const std::vector<uint8_t> packed = ztprofile::profilePackImage(plain, profileKey);
  std::memset(profileKey, 0, sizeof(profileKey));
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packed.size()));
  if (packed.empty() || !out) {
    printf("gpu: %s could not be written\n", kCilDeviceProfileFile);
    return false;
  }
  *written = path;
  if (!keyed) guardOneRunProfile(path);
  printf("profile: no %s in the system directory; this run uses one without rules\n", kCilDeviceProfileFile);
  return true;
}

namespace {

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
  c->context.engines[0].staging = c->staging.data();
  if (cmCreateKernelContexts(&c->context) != 1) {
    printf("gpu: the kernel context could not be created\n");
    return false;
  }
  c->contexts = true;
  if (!ensureDeviceProfile(c)) return false;

  c->description.deviceId = c->info.deviceId;
  c->adapterInfo = {c->info.localMemorySize, &c->description, nullptr, nullptr};
  const CilCreateRequest create = {kCilClientKindGl, {0, 0, 0}, &c->context, 1, &c->adapterInfo, &c->device, {0, 0}};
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
  gpuClientClose(client);
  return nullptr;
}

bool gpuClientAllocSurfaces(GpuClient* c, uint32_t handles[2]) {
  for (uint32_t i = 0; i < 2; ++i) {
    CilAllocDesc desc = {0x4000, kCilAllocDedicated, 2, 81, nullptr, &c->surfaces[i], 1, 0};
    if (cilAllocGpuMemory(&desc, &c->device) < 0) return false;
    handles[i] = c->surfaces[i].allocation->kernelHandle;
  }
  return true;
}

int32_t gpuClientSubmit(GpuClient* c, uint32_t n) {
  CmContext* context = &c->context;
  uint32_t* p = nullptr;
  CmSpaceRequest request = {0, 7, 2, 2, &p, {0, 0}};
  const HRESULT status = cmReserveSpace(context, &request);
  if (status < 0) return status;
  const uint32_t words[7] = {0x24000100, 0x100 + n, 0x24000104, 0x200 + n, 0x24010108, 0, 0};
  std::memcpy(p, words, sizeof(words));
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
  cilBuildDefaultStateImage(p, cilChipClassOf(&c->device));
  cilApplyImageFamilyFixes(p, c->device.clientKind);
  for (uint32_t i = 0; i < 22; ++i) p[kCilImageVertexData + i] = 0x3F800000;
  cmAddAllocationRef(context, 21, p, c->surfaces[1].allocation, 1, 0, 0, kCilImageVertexAddress);
  cmCommitSpace(context, &request);
  return cmSubmitBuffer(context);
}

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
  if (c->thunks) osUnloadKernelThunks();
  if (c->heap) osDestroyHeap();
  if (!c->profileWritten.empty()) {
    std::error_code ignored;
    std::filesystem::remove(c->profileWritten, ignored);
  }
  delete c;
}

void gpuClientPrintDevice(const GpuClient* c) {
  const CilDevice& d = c->device;
  printf("device: chip class %u (device id 0x%04x), profile rule %u\n", cilChipClassOf(&d), c->info.deviceId,
         d.profile ? d.profile->ruleId : 0);
  const auto* block = reinterpret_cast<const uint8_t*>(&d.settings);
  std::vector<std::string> lines;
  for (const CilSettingEntry& e : kCilSettingTable) {
    char line[2 * kCilDumpPathSize + 128];  // a name and two paths
    if (e.kind == CilSettingKind::kString) {
      char text[kCilDumpPathSize + 1] = {};
      std::memcpy(text, block + e.offset, e.size < kCilDumpPathSize ? e.size : kCilDumpPathSize);
      char plain[kCilDumpPathSize] = {};
      cilSetDefaultDumpPath(plain);
      if (std::strcmp(text, plain) == 0) continue;
      snprintf(line, sizeof line, "  %s = \"%s\" (default \"%s\")\n", e.name, text, plain);
    } else {
      uint32_t value;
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
