// The graphics kernel's timeout detection and recovery: a submission that
// has not completed within two seconds of virtual time makes it ask the
// driver for the current fence and its debug information, then reset and
// restart the engine. What was pending then counts as done, so that later
// submissions go on.
#include <cstdio>

#include <dxgk/dxgk_paging.h>

#include "dxgk_state.h"

namespace ztplat {

namespace {

constexpr size_t kDebugInfoBytes = 64 * 1024;

std::string withStatus(const char* name, NTSTATUS status) {
  char text[64];
  std::snprintf(text, sizeof(text), "%s=0x%X", name, static_cast<unsigned>(status));
  return text;
}

}  // namespace

int64_t dxgkNow() {
  LARGE_INTEGER now;
  KeQuerySystemTime(&now);
  return now.QuadPart;
}

bool dxgkCheckTimeouts(DxgkAdapter* a) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  if (!a || a->state != DxgkPnpState::Started) return false;
  const int64_t now = dxgkNow();
  bool hung = false;
  for (const DxgkSubmissionRecord& r : a->submissions) {
    if (static_cast<int32_t>(r.fence - a->completedFence) > 0 && now - r.submitTime >= kDxgkTimeoutTicks) {
      hung = true;
      break;
    }
  }
  if (!hung) return false;

  std::vector<std::string>& log = a->recoveryLog;
  if (s.table.DxgkDdiQueryCurrentFence) {
    DXGKARG_QUERYCURRENTFENCE q{};
    const NTSTATUS status = s.table.DxgkDdiQueryCurrentFence(a->miniportContext, &q);
    log.push_back(withStatus("QueryCurrentFence", status));
    if (status == STATUS_SUCCESS && static_cast<int32_t>(q.CurrentFence - a->completedFence) > 0)
      a->completedFence = q.CurrentFence;
  }
  // The context whose work did not finish is the guilty one.
  for (const DxgkSubmissionRecord& r : a->submissions) {
    if (static_cast<int32_t>(r.fence - a->completedFence) <= 0) continue;
    auto it = s.objects.find(r.context);
    if (r.context && it != s.objects.end() && it->second.type == DxgkObjectType::Context) it->second.guilty = true;
    break;
  }
  if (s.table.DxgkDdiCollectDbgInfo) {
    std::vector<char> info(kDebugInfoBytes, 0);
    DXGKARG_COLLECTDBGINFO c{};
    c.pBuffer = info.data();
    c.BufferSize = info.size();
    log.push_back(withStatus("CollectDbgInfo", s.table.DxgkDdiCollectDbgInfo(a->miniportContext, &c)));
  }
  if (s.table.DxgkDdiResetFromTimeout)
    log.push_back(withStatus("ResetFromTimeout", s.table.DxgkDdiResetFromTimeout(a->miniportContext)));
  if (s.table.DxgkDdiRestartFromTimeout)
    log.push_back(withStatus("RestartFromTimeout", s.table.DxgkDdiRestartFromTimeout(a->miniportContext)));
  // The work that was pending is given up.
  a->completedFence = a->submittedFence;
  ++a->recoveries;
  return true;
}

uint32_t dxgkRecoveryCount(const DxgkAdapter* a) { return a ? a->recoveries : 0; }

bool dxgkContextGuilty(D3DKMT_HANDLE hContext) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  auto it = s.objects.find(hContext);
  return it != s.objects.end() && it->second.type == DxgkObjectType::Context && it->second.guilty;
}
std::vector<std::string> dxgkRecoveryLog(const DxgkAdapter* a) { return a ? a->recoveryLog : std::vector<std::string>{}; }

}  // namespace ztplat
