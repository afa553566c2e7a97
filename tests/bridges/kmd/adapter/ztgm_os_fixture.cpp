/*
 * Builds a private environment for tests of the OS layer: a temporary directory as the Windows
 * file system, a simulated registry and an interface whose three callbacks record their calls.
 * SetUp resets the shared fake state, then wires a zeroed adapter to the fixture's own interface
 * and device information. A test steers the callbacks through fakeDxgk() and the hardware
 * resources through setResources(), and it has to do so after SetUp. TearDown frees the adapter
 * and deletes the directory.
 */
#include "ztgm_os_fixture.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/registry_store.h"
#include "base/sandbox.h"
#include "ntos_control.h"

namespace ztgm_test {

// Names the same key as registryPath_ in SetUp, there in the kernel's \Registry\Machine spelling;
// the two have to change together.
const char kAdapterKey[] = "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Video\\{0ST0}\\0000";

namespace {

// Global because the callbacks are plain functions with no pointer to the fixture.
FakeDxgk g_fake;
int g_deviceToken;

// Records the request even when it is set to fail. The 0x1000 returned on success is a marker to
// compare with and not memory to read.
NTSTATUS fakeMap(HANDLE, PHYSICAL_ADDRESS address, ULONG length, BOOLEAN io, BOOLEAN user, MEMORY_CACHING_TYPE cache,
                 PVOID* va) {
  g_fake.maps.push_back({address.QuadPart, length, io, user, cache});
  *va = g_fake.mapResult == STATUS_SUCCESS ? reinterpret_cast<PVOID>(0x1000) : nullptr;
  return g_fake.mapResult;
}

NTSTATUS fakeUnmap(HANDLE, PVOID va) {
  g_fake.unmaps.push_back(va);
  return STATUS_SUCCESS;
}

// A ROM read reports the smaller of romBytes and the requested length and leaves the buffer
// untouched; zero bytes count as failure unless romEmptySucceeds is set. Other spaces are filled
// with 0x5A in full.
NTSTATUS fakeRead(HANDLE, ULONG space, PVOID buffer, ULONG, ULONG length, PULONG done) {
  g_fake.readSpaces.push_back(space);
  if (space == DXGK_WHICHSPACE_ROM) {
    *done = g_fake.romBytes < length ? g_fake.romBytes : length;
    return *done || g_fake.romEmptySucceeds ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
  }
  memset(buffer, 0x5A, length);
  *done = length;
  return STATUS_SUCCESS;
}

}  // namespace

FakeDxgk& fakeDxgk() { return g_fake; }

// Widens char by char, which suits ASCII text.
std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

void OsLayerTest::SetUp() {
  g_fake = FakeDxgk{};
  ztplat::ntosReset();
  // mkdtemp writes the final name into its argument, so this is an array and not a pointer to a
  // literal.
  char pattern[] = "/tmp/ztgm_os_XXXXXX";
  root = mkdtemp(pattern);
  ztplat::sandboxSetRoot(root);
  std::filesystem::create_directories(root + "/C/Windows/System32");
  ztplat::regReset();
  ztplat::regSetString("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "SystemRoot",
                       "C:\\Windows");
  ztplat::regCreateKey(kAdapterKey);

  // Zeroed memory leaves fields that are not assigned below at null or 0. It is released with
  // free, so no constructor or destructor runs.
  adapter = static_cast<AdapterContext*>(calloc(1, sizeof(AdapterContext)));
  registryPath_ = wide("\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Video\\{0ST0}\\0000");
  deviceInfo_.DeviceRegistryPath.Buffer = const_cast<PWSTR>(w(registryPath_));
  // Lengths are in bytes and leave out the terminator, which MaximumLength adds. The buffer
  // belongs to registryPath_, so that string must not change while the adapter is in use.
  deviceInfo_.DeviceRegistryPath.Length = static_cast<USHORT>(registryPath_.size() * 2);
  deviceInfo_.DeviceRegistryPath.MaximumLength = static_cast<USHORT>(registryPath_.size() * 2 + 2);
  interface_.Size = sizeof(interface_);
  interface_.DeviceHandle = &g_deviceToken;
  interface_.DxgkCbMapMemory = fakeMap;
  interface_.DxgkCbUnmapMemory = fakeUnmap;
  interface_.DxgkCbReadDeviceSpace = fakeRead;
  adapter->dxgkInterface = &interface_;
  adapter->deviceInfo = &deviceInfo_;
  setResources({});
}

void OsLayerTest::TearDown() {
  free(adapter);
  // The error code overload keeps a failed removal from throwing out of TearDown.
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

void OsLayerTest::setResources(const std::vector<FakeResource>& resources) {
  // Sized for the header and the descriptors with one to spare. The store is replaced on each
  // call, so an earlier list pointer becomes invalid and the new one is published at the end.
  const size_t bytes = sizeof(CM_RESOURCE_LIST) + (resources.size() + 1) * sizeof(CM_PARTIAL_RESOURCE_DESCRIPTOR);
  resourceStore_.assign(bytes / 8 + 1, 0);
  auto* list = reinterpret_cast<CM_RESOURCE_LIST*>(resourceStore_.data());
  list->Count = 1;
  list->List[0].InterfaceType = 5;
  CM_PARTIAL_RESOURCE_LIST& partial = list->List[0].PartialResourceList;
  partial.Count = static_cast<ULONG>(resources.size());
  for (size_t i = 0; i < resources.size(); ++i) {
    CM_PARTIAL_RESOURCE_DESCRIPTOR& d = partial.PartialDescriptors[i];
    d.Type = resources[i].type;
    d.Flags = resources[i].flags;
    d.u.Memory.Start.QuadPart = resources[i].start;
    d.u.Memory.Length = resources[i].length;
  }
  deviceInfo_.TranslatedResourceList = list;
}

std::string OsLayerTest::hostPath(const std::string& windowsPath) const { return ztplat::sandboxMapPath(windowsPath); }

// A missing file reads as an empty string, the same as an empty file.
std::string OsLayerTest::readFile(const std::string& windowsPath) const {
  std::ifstream in(hostPath(windowsPath), std::ios::binary);
  if (!in) return std::string();
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void OsLayerTest::writeFile(const std::string& windowsPath, const std::string& text) const {
  std::string host = hostPath(windowsPath);
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  std::ofstream(host, std::ios::binary) << text;
}

}  // namespace ztgm_test
