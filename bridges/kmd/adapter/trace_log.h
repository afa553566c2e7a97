// The driver's own trace (TracingManager: 0 none, 1 the trace provider,
// 2 the file "TraceLog.txt" in the "ZtTracing" directory of the system
// directory), the fan log "GPUFanStatusInfo.txt" with its writer thread,
// port-80 progress codes and the kernel log record.
#pragma once

#include <ntddk/ntddk.h>

#include "debug_print.h"

struct AdapterContext;

#define ZTGM_TRACE_MODE_NONE 0u
#define ZTGM_TRACE_MODE_PROVIDER 1u
#define ZTGM_TRACE_MODE_FILE 2u
// TracingFlags bits.
#define ZTGM_TRACE_FLAG_APPEND 0x1u
#define ZTGM_TRACE_FLAG_WRITE_THROUGH 0x2u

#define ZTGM_TRACE_BUFFER_BYTES 1048576u
#define ZTGM_TRACE_PATH_BYTES 512u
#define ZTGM_TRACE_LINE_BYTES 256u

void ZtgmInitTracing(AdapterContext* adapter);
void ZtgmFlushTraceLog(void);
void ZtgmStopTracing(void);
// The chosen mode (0, 1 or 2) and the bytes collected in the message buffer.
ULONG ZtgmTraceMode(void);
ULONG ZtgmTraceCollectedBytes(void);

BOOLEAN ZtgmInitFanLog(AdapterContext* adapter);
void ZtgmFanLogPrint(BOOLEAN writeNow, PCSTR format, ...);
void ZtgmStopFanLogThread(AdapterContext* adapter);
void ZtgmFreeFanLog(void);

void ZtgmWritePort80Code(AdapterContext* adapter, UCHAR code);

// Kernel log record (280 bytes): a word set to 0, read and write indices,
// capacity 16, entry size 16, the entry pointer, then 16 entries of 16 bytes.
typedef struct ZtgmKmdLogRecord {
  ULONG Reserved;
  ULONG ReadIndex;
  ULONG WriteIndex;
  ULONG Capacity;
  ULONG EntrySize;
  UCHAR* Entries;
  UCHAR EntryArea[16 * 16];
} ZtgmKmdLogRecord;
// In-process record: 280 bytes on the 32-bit target, the pointer at pointer
// width here.
static_assert(sizeof(ZtgmKmdLogRecord) == 24 + sizeof(void*) + 256, "kernel log record");

BOOLEAN ZtgmInitKmdLogging(AdapterContext* adapter);
BOOLEAN ZtgmFreeKmdLogging(AdapterContext* adapter);

// Builds "\??\" + the system directory + "ZtTracing", creating that directory,
// then appends the given file name ("\TraceLog.txt"). STATUS_SUCCESS when the
// whole path fits the buffer and the directory exists.
NTSTATUS ZtgmBuildTracingPath(PWSTR buffer, SIZE_T bytes, PCWSTR fileName);
// Appends bytes at the end of an existing file (opened and closed per call).
NTSTATUS ZtgmAppendToFile(PCWSTR path, const void* data, ULONG length);
