// Desktop composition: the state that DwmIsCompositionEnabled reports and
// the switch that dwmapi exports by ordinal 102.
#include "user32_internal.h"

namespace {

constexpr HRESULT kOk = 0;
constexpr HRESULT kInvalidArg = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005u);

}  // namespace

using namespace ztwin::u32;

extern "C" {

HRESULT WINAPI DwmIsCompositionEnabled(BOOL* enabled) {
  if (!enabled) return kInvalidArg;
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  *enabled = s.composition ? TRUE : FALSE;
  return kOk;
}

HRESULT WINAPI DwmEnableCompositionOrdinal102(UINT action) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.ordinal102Log.push_back(action);
  if (s.failOrdinal102) {
    s.failOrdinal102 = false;
    return kFail;
  }
  if (action > 1) return kInvalidArg;
  s.composition = action == 1;
  return kOk;
}

}  // extern "C"

namespace ztplat {

void dwmSetCompositionEnabled(bool enabled) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.composition = enabled;
}

bool dwmCompositionEnabled() {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.composition;
}

void dwmFailOrdinal102() {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.failOrdinal102 = true;
}

std::vector<UINT> dwmOrdinal102Log() {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.ordinal102Log;
}

}  // namespace ztplat
