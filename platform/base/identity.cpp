#include "identity.h"

#include <unistd.h>

#include <atomic>

namespace ztplat {

namespace {
constexpr uint32_t kThreadIdStep = 4;
std::atomic<uint32_t> gNextThreadId{kThreadIdStep};
thread_local uint32_t tThreadId = 0;
}  // namespace

uint32_t identityProcessId() {
  static const uint32_t pid = static_cast<uint32_t>(getpid());
  return pid;
}

uint32_t identityAllocateThreadId() {
  uint32_t id = gNextThreadId.fetch_add(kThreadIdStep, std::memory_order_relaxed);
  if (id == 0) {  // after wrapping round, never hand out 0
    id = gNextThreadId.fetch_add(kThreadIdStep, std::memory_order_relaxed);
  }
  return id;
}

uint32_t identityThreadId() {
  if (tThreadId == 0) tThreadId = identityAllocateThreadId();
  return tThreadId;
}

void identityAdoptThreadId(uint32_t id) {
  if (tThreadId == 0 && id != 0) tThreadId = id;
}

}  // namespace ztplat
