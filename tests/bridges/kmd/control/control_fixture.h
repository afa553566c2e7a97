// A started default adapter (see the execution core's fixture) with helpers
// to send what the control utility sends: buffers below 2 GB, whose 32-bit
// addresses a utility header can carry, the 36-byte "UTIL" escape, and video
// request packets through the graphics kernel's I/O-request road.
#pragma once

#include <sys/mman.h>

#include <string>
#include <vector>

#include "../gpu/gpu_fixture.h"
#include "control/control_state.h"

// A page-rounded buffer mapped below 2 GB, filled with `fill`.
class LowBuffer {
 public:
  explicit LowBuffer(size_t bytes, uint8_t fill = 0xA5) : bytes_((bytes + 4095) & ~size_t{4095}) {
    if (bytes_ == 0) bytes_ = 4096;
    void* p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    data_ = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
    if (data_) std::memset(data_, fill, bytes_);
  }
  ~LowBuffer() {
    if (data_) munmap(data_, bytes_);
  }
  LowBuffer(const LowBuffer&) = delete;
  LowBuffer& operator=(const LowBuffer&) = delete;
  uint32_t* words() const { return reinterpret_cast<uint32_t*>(data_); }
  uint8_t* bytes() const { return data_; }
  uint32_t address() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data_)); }
  // True when every byte from `from` on still holds `fill`.
  bool untouchedFrom(size_t from, uint8_t fill = 0xA5) const {
    for (size_t i = from; i < bytes_; ++i)
      if (data_[i] != fill) return false;
    return true;
  }

 private:
  size_t bytes_;
  uint8_t* data_;
};

inline bool stubCalled(const char* name) {
  for (uint32_t i = 0; i < ZtgmStubLogCount(); ++i)
    if (std::string(ZtgmStubLogEntry(i)) == name) return true;
  return false;
}

class ControlTest : public GpuAdapterTest {
 protected:
  void SetUp() override {
    GpuAdapterTest::SetUp();
    hDevice_ = device();
    ZtgmStubLogReset();
    g_gpuPrinted.clear();
    g_gpuPrintedErrors.clear();
  }
  // A utility escape: the header's words 0 to 8 as given, sent with the
  // hardware-access flag `flags`. The header comes back as the driver left it.
  NTSTATUS utility(UtilEscape* header, uint32_t flags = 0) {
    return ztplat::dxgkEscape(hAdapter_, hDevice_, 0, flags, header, sizeof(*header));
  }
  UtilEscape header(uint32_t code, const LowBuffer& in, uint32_t inLength, const LowBuffer* out, uint32_t outLength) {
    return UtilEscape{code, 0x1234, in.address(), inLength, out ? out->address() : 0, outLength, kUtilEscapeTag, 0, 0};
  }
  // A private IOCTL through the I/O-request DDI; the status block's words.
  struct IoAnswer {
    NTSTATUS request;
    uint32_t status;
    uint64_t information;
  };
  IoAnswer ioctl(uint32_t code, void* in, uint32_t inLength, void* out, uint32_t outLength) {
    STATUS_BLOCK status{};
    status.Status = static_cast<NTSTATUS>(0xDEADBEEFu);
    status.Information = 0xDEADBEEFu;
    VIDEO_REQUEST_PACKET packet{};
    packet.IoControlCode = code;
    packet.StatusBlock = &status;
    packet.InputBuffer = in;
    packet.InputBufferLength = inLength;
    packet.OutputBuffer = out;
    packet.OutputBufferLength = outLength;
    const NTSTATUS st = ztplat::dxgkDispatchIoRequest(hAdapter_, 0, &packet);
    return {st, static_cast<uint32_t>(status.Status), status.Information};
  }
  D3DKMT_HANDLE hDevice_ = 0;
};
