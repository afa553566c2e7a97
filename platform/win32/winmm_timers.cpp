// The multimedia timer functions of winmm on the virtual clock: the time is
// the clock's milliseconds, as GetTickCount gives them, and the timer
// resolution a program asks for is checked against the range the device
// reports (1 ms to 1,000,000 ms, as on Windows). A period changes nothing
// here: the virtual clock moves by what a program waits.
#include <windows.h>
#include <win/mmsystem.h>

namespace {

constexpr UINT kPeriodMin = 1;
constexpr UINT kPeriodMax = 1000000;

bool periodInRange(UINT period) { return period >= kPeriodMin && period <= kPeriodMax; }

}  // namespace

extern "C" {

DWORD WINAPI timeGetTime(void) { return GetTickCount(); }

MMRESULT WINAPI timeGetDevCaps(LPTIMECAPS caps, UINT size) {
  if (caps == nullptr || size < sizeof(TIMECAPS)) return TIMERR_NOCANDO;
  caps->wPeriodMin = kPeriodMin;
  caps->wPeriodMax = kPeriodMax;
  return TIMERR_NOERROR;
}

MMRESULT WINAPI timeBeginPeriod(UINT period) { return periodInRange(period) ? TIMERR_NOERROR : TIMERR_NOCANDO; }

MMRESULT WINAPI timeEndPeriod(UINT period) { return periodInRange(period) ? TIMERR_NOERROR : TIMERR_NOCANDO; }

}  // extern "C"
