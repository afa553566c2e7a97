/* Structured exceptions of the stand-in. Where Windows raises an SEH
 * exception (for example STATUS_NO_MEMORY from InitializeCriticalSection or
 * from a heap created with HEAP_GENERATE_EXCEPTIONS), libwin32.so throws a
 * ZtSehException; callers catch it where they would use __try/__except. */
#ifndef ZT_WIN_SEH_H
#define ZT_WIN_SEH_H

#include "types.h"

#ifdef __cplusplus
struct ZtSehException {
  DWORD code; /* the exception code, e.g. STATUS_NO_MEMORY */
};
#endif

#endif
