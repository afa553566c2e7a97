// Support for the OS service layer and tracing tests: a sandbox and registry
// of their own, a system directory, and an adapter record whose graphics
// kernel interface is a recording fake.
#pragma once

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <string>
#include <vector>

#include "adapter/adapter_context.h"
#include "adapter/ztgm_os.h"

namespace ztgm_test {

extern const char kAdapterKey[];  // the fake adapter's registry key (root form)

// What the fake graphics-kernel callbacks saw.
struct FakeDxgk {
  struct MapCall {
    int64_t physical;
    ULONG length;
    BOOLEAN inIoSpace;
    BOOLEAN toUser;
    MEMORY_CACHING_TYPE cache;
  };
  std::vector<MapCall> maps;
  std::vector<PVOID> unmaps;
  std::vector<ULONG> readSpaces;
  NTSTATUS mapResult = STATUS_SUCCESS;
  ULONG romBytes = 0;  // bytes the ROM read reports
  bool romEmptySucceeds = false;  // a read of 0 bytes still reports success
};
FakeDxgk& fakeDxgk();

// One memory or port descriptor of the fake translated resource list.
struct FakeResource {
  UCHAR type;
  USHORT flags;
  int64_t start;
  ULONG length;
};

class OsLayerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Rebuilds the adapter's resource list.
  void setResources(const std::vector<FakeResource>& resources);
  // Host path of a sandbox file, and its contents ("" when absent).
  std::string hostPath(const std::string& windowsPath) const;
  std::string readFile(const std::string& windowsPath) const;
  void writeFile(const std::string& windowsPath, const std::string& text) const;

  AdapterContext* adapter = nullptr;
  std::string root;

 private:
  std::vector<uint64_t> resourceStore_;
  DXGK_DEVICE_INFO deviceInfo_{};
  DXGKRNL_INTERFACE interface_{};
  std::u16string registryPath_;
};

// Memory behind a fake device range: a shared mapping, as the adapter's own
// memory is, so that a user view can alias it.
class SharedMemory {
 public:
  explicit SharedMemory(size_t size) : size_(size) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    data_ = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
  }
  ~SharedMemory() {
    if (data_) munmap(data_, size_);
  }
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;
  uint8_t* data() const { return data_; }

 private:
  uint8_t* data_;
  size_t size_;
};

// A wide copy of a narrow literal, kept alive by the returned string.
std::u16string wide(const std::string& text);
inline PCWSTR w(const std::u16string& text) { return reinterpret_cast<PCWSTR>(text.c_str()); }

}  // namespace ztgm_test
