// The kernel driver's message routes: the trace provider (WPP-style, fed to
// whatever trace controller is attached), the kernel debugger, and the
// driver's own trace (trace_log.h). Message levels: 0 error or always,
// 1 warning, 2 trace (the "() entered.\n" lines), 3 and above verbose.
//
// Formats are the driver's own literals. Text that comes from outside the
// driver is always passed as an argument of "%s", never as the format.
#pragma once

#include <cstdarg>

#include <ntddk/ntddk.h>

#define ZTGM_LEVEL_ERROR 0u
#define ZTGM_LEVEL_WARNING 1u
#define ZTGM_LEVEL_TRACE 2u
#define ZTGM_LEVEL_VERBOSE 3u

// Trace provider flags and message numbers.
#define ZTGM_WPP_FLAG_INTERRUPT 0x1u
#define ZTGM_WPP_FLAG_DPC 0x2u
#define ZTGM_WPP_FLAG_FLIP 0x4u
#define ZTGM_WPP_FLAG_TEXT 0x8u
#define ZTGM_WPP_FLAG_TEXT_RAISED 0x10u
#define ZTGM_WPP_MSG_TEXT 10u
#define ZTGM_WPP_MSG_TEXT_RAISED 11u
#define ZTGM_WPP_MSG_INTERRUPT 12u
#define ZTGM_WPP_MSG_DPC 13u
#define ZTGM_WPP_MSG_FLIP_BEGIN 14u
#define ZTGM_WPP_MSG_FLIP_END 15u
// Sequence number, message GUID, system information, time stamp.
#define ZTGM_WPP_MESSAGE_FLAGS 43u
#define ZTGM_WPP_TEXT_BYTES 512u

extern const GUID ZtgmWppControlGuid;
extern const GUID ZtgmWppMessageGuid;

// One message as the provider sends it: a text travels with its terminator
// ("NULL" for a missing text), numbers as 32-bit values.
typedef struct ZtgmWppMessage {
  const GUID* MessageGuid;
  ULONG MessageNumber;
  ULONG MessageFlags;
  ULONG Flag;
  ULONG Level;
  const char* Text;  // null for the time-stamp messages
  ULONG TextBytes;   // with the terminator
  ULONG Numbers[5];
  ULONG NumberCount;
} ZtgmWppMessage;

// A trace controller: which flags it enables, at which level, and where the
// messages go. The provider starts attached to an idle placeholder that
// receives nothing.
typedef void (*ZtgmWppDeliverFn)(PVOID context, const ZtgmWppMessage* message);
typedef struct ZtgmWppController {
  ZtgmWppDeliverFn Deliver;
  PVOID Context;
  ULONG EnableFlags;
  UCHAR EnableLevel;
} ZtgmWppController;

// Registers the provider and takes time zero for the time stamps.
void ZtgmWppStart(void);
void ZtgmWppStop(void);
BOOLEAN ZtgmWppStarted(void);
// Attaches a controller (null: back to the idle placeholder). The record
// must stay valid while attached.
void ZtgmWppAttachController(const ZtgmWppController* controller);

void ZtgmDebugPrint(ULONG level, PCSTR format, ...);
void ZtgmDebugPrintHotPlug(ULONG level, PCSTR format, ...);
void ZtgmKmdDebugPrint(ULONG level, PCSTR format, ...);
void ZtgmDebuggerPrint(ULONG level, PCSTR format, ...);
void ZtgmVDebugPrint(ULONG level, ULONG flag, PCSTR format, va_list args);

void ZtgmTraceInterruptTime(ULONG adapterValue, ULONG controller);
void ZtgmTraceDpcTime(void);
void ZtgmTraceFlipTime(BOOLEAN begin);

// The driver's own trace route (mode chosen by TracingManager).
void ZtgmTracePrint(ULONG level, PCSTR format, ...);
