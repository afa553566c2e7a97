/* The multimedia timer functions of winmm that programs time their frames
 * with, with the SDK's names, types and values. They run on the virtual
 * clock, as GetTickCount does; the library is libwin32.so. */
#ifndef ZT_WIN_MMSYSTEM_H
#define ZT_WIN_MMSYSTEM_H

#include "win/types.h"

ZT_EXTERN_C_BEGIN

#ifndef WINMMAPI
#define WINMMAPI WINBASEAPI
#endif

typedef UINT MMRESULT;

#define MMSYSERR_BASE 0
#define MMSYSERR_NOERROR 0
#define TIMERR_BASE 96
#define TIMERR_NOERROR 0
#define TIMERR_NOCANDO (TIMERR_BASE + 1)
#define TIMERR_STRUCT (TIMERR_BASE + 33)

typedef struct timecaps_tag {
  UINT wPeriodMin;
  UINT wPeriodMax;
} TIMECAPS, *PTIMECAPS, NEAR *NPTIMECAPS, FAR *LPTIMECAPS;

WINMMAPI DWORD WINAPI timeGetTime(void);
WINMMAPI MMRESULT WINAPI timeGetDevCaps(LPTIMECAPS caps, UINT size);
WINMMAPI MMRESULT WINAPI timeBeginPeriod(UINT period);
WINMMAPI MMRESULT WINAPI timeEndPeriod(UINT period);

ZT_EXTERN_C_END

#endif
