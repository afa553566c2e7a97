/* The thread environment block of the stand-in: one per thread, zero at
 * thread start. Only the fields the stand-ins and drivers use are here. */
#ifndef ZT_WIN_TEB_H
#define ZT_WIN_TEB_H

#include "types.h"

#define ZT_TEB_GL_DISPATCH_ENTRIES 233

typedef struct _TEB {
  /* OpenGL fields. The runtime owns them; the client driver writes the
   * context slot at make-current and thread attach. */
  PVOID glContext;    /* the current GL context of the client driver */
  PVOID glCurrentRC;  /* the runtime's current rendering context record */
  PVOID glTable;      /* the client table the runtime installed for this thread */
  PVOID glDispatchTable[ZT_TEB_GL_DISPATCH_ENTRIES]; /* fast-dispatch array */
  /* kernel32 fields */
  DWORD LastErrorValue;
  DWORD ThreadId;
  PVOID TlsSlots[1088];
} TEB, *PTEB;

ZT_EXTERN_C_BEGIN
/* Initial-exec TLS: libwin32.so is loaded with the program, so every module
 * (including a client driver loaded later) reaches the block with one
 * thread-pointer-relative load. */
extern WINBASEAPI __thread TEB ztCurrentTeb __attribute__((tls_model("initial-exec")));
WINBASEAPI PTEB NtCurrentTeb(void);
ZT_EXTERN_C_END

#endif
