/* A program that times its frames with the multimedia timer, as demos do:
 * the device's resolution range, a period asked for and given back, and
 * timeGetTime around waits. Built lean, it includes <mmsystem.h> itself. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <mmsystem.h>

#include <stdio.h>

int main(void) {
  TIMECAPS caps;
  DWORD start, afterSleep, ticks;
  MMRESULT result;
  int frame;

  result = timeGetDevCaps(&caps, sizeof caps);
  printf("timeGetDevCaps: %u, period %u to %u ms\n", result, caps.wPeriodMin, caps.wPeriodMax);
  printf("timeGetDevCaps(NULL): %u, short size: %u\n", timeGetDevCaps(NULL, sizeof caps),
         timeGetDevCaps(&caps, sizeof caps - 1));
  printf("timeBeginPeriod(1): %u, (0): %u\n", timeBeginPeriod(caps.wPeriodMin), timeBeginPeriod(0));

  start = timeGetTime();
  ticks = GetTickCount();
  printf("timeGetTime and GetTickCount: %s\n", start == ticks ? "same" : "differ");
  Sleep(250);
  afterSleep = timeGetTime();
  printf("Sleep(250): %lu ms\n", (unsigned long)(afterSleep - start));
  /* Three frames of a 60 Hz loop that sleeps for what is left of each. */
  for (frame = 0; frame < 3; ++frame) {
    const DWORD due = afterSleep + (DWORD)(frame + 1) * 16;
    const DWORD now = timeGetTime();
    if (due > now) Sleep(due - now);
  }
  printf("three frames: %lu ms\n", (unsigned long)(timeGetTime() - afterSleep));
  printf("timeEndPeriod(1): %u, (%u): %u\n", timeEndPeriod(caps.wPeriodMin), caps.wPeriodMax + 1,
         timeEndPeriod(caps.wPeriodMax + 1));
  result = timeBeginPeriod(caps.wPeriodMax);
  printf("the longest period: begin %u, end %u\n", result, timeEndPeriod(caps.wPeriodMax));
  return 0;
}
