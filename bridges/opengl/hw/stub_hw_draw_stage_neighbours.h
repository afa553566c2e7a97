// Stand-ins for what the draw encoders and the draw-time shader stages call
// in modules not built yet: the back end's linear-buffer locks, and the
// fixed-function emulation's and shader compiler's shader selection,
// compilation and finalisation. Each records its call by name in order; the
// later module replaces its stand-ins by deleting them here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zticd {

struct HwContext;

struct HwDrawStageNeighbourCall {
  std::string name;
  const void* subject;  // the buffer, shader or record the call was given
  uint32_t value;       // the call's flags or kind, else 0
};
extern std::vector<HwDrawStageNeighbourCall> hwDrawStageNeighbourCalls;

struct HwDrawStageStubControl {
  void* lockAddress;  // the CPU address hwLockBuffer hands back; null: the lock fails
};
extern HwDrawStageStubControl hwDrawStageStubs;
// Clears the call list and the control.
void hwResetDrawStageStubs();

// Linear buffers: a CPU lock of subresource 0 and its release.
constexpr uint32_t kHwLockReadOnly = 0x1;
struct HwBufferLockRequest {
  void* buffer;
  uint32_t mapFlags;
  void* address;  // out
  uint32_t pitch;  // out
};
struct HwBufferUnlockRequest {
  void* buffer;
  uint32_t unmapWord;
};
bool hwLockBuffer(HwContext* hw, HwBufferLockRequest* request);
void hwUnlockBuffer(HwContext* hw, HwBufferUnlockRequest* request);

}  // namespace zticd
