// The driver's own trace: mode selection, the trace log file with its 1 MB
// message buffer, the banner, flush and unload.
#include "trace_log.h"

#include "adapter_context.h"
#include "ztgm_os.h"

namespace {

// Sends trace messages to the trace provider or to a log file, by a mode read from the registry
// once and kept until ZtgmStopTracing. In file mode ZtgmTracePrint filters by level, traceLogWrite
// formats on the stack, and writeLine appends to the file at once or collects in the buffer until
// it is full or flushed. The mutex covers the buffer, its count and the file path. Stopping
// discards what is still collected, so ZtgmFlushTraceLog has to come first if that text is wanted.
struct TraceState {
  ULONG mode;
  BOOLEAN chosen;
  ULONG level;
  ULONG flags;
  PWSTR logPath;       // 512-byte wide path
  PCHAR buffer;        // 1 MB, zero-terminated contents
  ULONG bufferBytes;   // 1,048,576
  ULONG collected;     // bytes collected so far
  BOOLEAN lockReady;
  KMUTEX lock;         // guards the buffer, its count and the log file
};
TraceState g_trace;

// A mutex rather than a spin lock, because the file is written while it is held and that needs
// passive level.
void lockTrace() { KeWaitForSingleObject(&g_trace.lock, Executive, KernelMode, FALSE, nullptr); }
void unlockTrace() { KeReleaseMutex(&g_trace.lock, FALSE); }

// The system directory ("\System32\" after SystemRoot, wide).
NTSTATUS systemDirectory(PWSTR buffer, SIZE_T bytes) {
  ULONG chars = 0;
  // The length is passed in characters, not bytes: the 504 bytes left of a 512-byte path after its
  // prefix are 252 characters.
  return ZtgmGetSystemDirPath(buffer, static_cast<ULONG>(bytes / sizeof(WCHAR)), &chars);
}

// The file route's write of one formatted line (passive level, lock held).
void writeLine(const char* line, ULONG length) {
  if (g_trace.flags & ZTGM_TRACE_FLAG_WRITE_THROUGH) {
    ZtgmAppendToFile(g_trace.logPath, line, length);
    return;
  }
  if (!g_trace.buffer) return;
  // Keep the contents zero-terminated inside the buffer.
  if (g_trace.collected + length > g_trace.bufferBytes - 1) {
    // At most 1,048,575 bytes are collected, which leaves one for the terminator. With 1,048,500
    // collected, a line of 80 would reach 1,048,580, so the buffer goes to the file first and the
    // line starts at offset 0.
    ZtgmAppendToFile(g_trace.logPath, g_trace.buffer, g_trace.collected);
    g_trace.collected = 0;
    RtlZeroMemory(g_trace.buffer, g_trace.bufferBytes);
    if (length > g_trace.bufferBytes - 1) return;
  }
  RtlCopyMemory(g_trace.buffer + g_trace.collected, line, length);
  g_trace.collected += length;
  g_trace.buffer[g_trace.collected] = 0;
}

void traceLogWrite(PCSTR format, va_list args) {
  char line[ZTGM_TRACE_LINE_BYTES];
  line[0] = 0;
  RtlStringCbVPrintfA(line, sizeof(line), format, args);
  // CR LF as far as it fits: a 255-character text keeps its full length and
  // gets none.
  RtlStringCbCatA(line, sizeof(line), "\r\n");
  lockTrace();
  // The mode is tested again under the lock: ZtgmStopTracing may have freed the buffer and the
  // path while this caller was waiting.
  if (g_trace.mode == ZTGM_TRACE_MODE_FILE) writeLine(line, static_cast<ULONG>(strnlen(line, sizeof(line))));
  unlockTrace();
}

// Also the way back from a half-finished setUpTraceLog, so either pointer may still be null here.
// Clearing the buffer pointer is what makes writeLine and the flush skip it afterwards.
void freeFileRoute() {
  ZtgmFreePoolBlock(g_trace.buffer);
  ZtgmFreePoolBlock(g_trace.logPath);
  g_trace.buffer = nullptr;
  g_trace.logPath = nullptr;
  g_trace.collected = 0;
  g_trace.bufferBytes = 0;
}

// Missing registry values count as 0, which means level 0, a buffered log and a file that is
// overwritten. The caller sets the file mode only when this returns TRUE.
BOOLEAN setUpTraceLog(AdapterContext* adapter) {
  ULONG value = 0;
  g_trace.level = ZtgmRegQueryDword(adapter, ZT_WSTR("TracingLevel"), &value) == 0 ? value : 0;
  value = 0;
  g_trace.flags = ZtgmRegQueryDword(adapter, ZT_WSTR("TracingFlags"), &value) == 0 ? value : 0;
  if (!(g_trace.flags & ZTGM_TRACE_FLAG_WRITE_THROUGH)) {
    g_trace.buffer = static_cast<PCHAR>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, ZTGM_TRACE_BUFFER_BYTES, ZTGM_POOL_TAG));
    if (!g_trace.buffer) return FALSE;
    g_trace.bufferBytes = ZTGM_TRACE_BUFFER_BYTES;
    g_trace.collected = 0;
  }
  g_trace.logPath = static_cast<PWSTR>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, ZTGM_TRACE_PATH_BYTES, ZTGM_POOL_TAG));
  if (!g_trace.logPath ||
      !NT_SUCCESS(ZtgmBuildTracingPath(g_trace.logPath, ZTGM_TRACE_PATH_BYTES, ZT_WSTR("\\TraceLog.txt")))) {
    freeFileRoute();
    return FALSE;
  }
  HANDLE file = nullptr;
  const BOOLEAN overwrite = (g_trace.flags & ZTGM_TRACE_FLAG_APPEND) ? FALSE : TRUE;
  // The file is created here because ZtgmAppendToFile only opens it; a failure here keeps the file
  // route off.
  if (!NT_SUCCESS(ZtgmCreateFile(&file, g_trace.logPath, overwrite, FALSE))) {
    freeFileRoute();
    return FALSE;
  }
  ZtgmCloseFile(file);
  return TRUE;
}

}  // namespace

NTSTATUS ZtgmBuildTracingPath(PWSTR buffer, SIZE_T bytes, PCWSTR fileName) {
  NTSTATUS status = ZtgmStringCopyW(buffer, bytes, ZT_WSTR("\\??\\"));
  if (!NT_SUCCESS(status)) return status;
  const SIZE_T prefix = 4 * sizeof(WCHAR);
  // The system directory goes in behind the four prefix characters, so the space offered is 8
  // bytes smaller.
  status = systemDirectory(buffer + 4, bytes - prefix);
  // An informational status passes NT_SUCCESS but is not accepted as a complete path; it becomes
  // STATUS_BUFFER_OVERFLOW, which callers testing NT_SUCCESS see as a failure.
  if (status != STATUS_SUCCESS) return NT_SUCCESS(status) ? STATUS_BUFFER_OVERFLOW : status;
  status = ZtgmStringCatW(buffer, bytes, ZT_WSTR("ZtTracing"));
  if (status != STATUS_SUCCESS) return NT_SUCCESS(status) ? STATUS_BUFFER_OVERFLOW : status;
  HANDLE directory = nullptr;
  // The directory must be created before the file name is appended, because the same buffer holds
  // both paths in turn.
  status = ZtgmCreateFileForWrite(&directory, buffer, FALSE, TRUE);
  if (!NT_SUCCESS(status)) return status;
  ZtgmCloseFile(directory);
  if (!ZtgmStringCatPrintfW(buffer, bytes, ZT_WSTR("%s"), fileName)) return STATUS_BUFFER_OVERFLOW;
  return STATUS_SUCCESS;
}

NTSTATUS ZtgmAppendToFile(PCWSTR path, const void* data, ULONG length) {
  if (!path || !data || length == 0) return STATUS_INVALID_PARAMETER;
  HANDLE file = nullptr;
  NTSTATUS status = ZtgmOpenFile(&file, path);
  if (!NT_SUCCESS(status)) return status;
  LARGE_INTEGER offset;
  offset.QuadPart = 0;
  status = ZtgmWriteFile(file, data, length, &offset, nullptr);
  ZtgmCloseFile(file);
  return status;
}

void ZtgmTracePrint(ULONG level, PCSTR format, ...) {
  if (!format) return;
  // Read once without the lock, so both tests below see the same value; the file route checks it
  // again under the lock.
  const ULONG mode = g_trace.mode;
  if (mode == ZTGM_TRACE_MODE_PROVIDER) {
    va_list args;
    va_start(args, format);
    ZtgmVDebugPrint(level, ZtgmIsPassiveLevel() ? ZTGM_WPP_FLAG_TEXT : ZTGM_WPP_FLAG_TEXT_RAISED, format, args);
    va_end(args);
  } else if (mode == ZTGM_TRACE_MODE_FILE) {
    // The file route writes only at passive level; raised callers are dropped.
    if (level > g_trace.level || !ZtgmIsPassiveLevel()) return;
    va_list args;
    va_start(args, format);
    traceLogWrite(format, args);
    va_end(args);
  }
}

void ZtgmInitTracing(AdapterContext* adapter) {
  if (!g_trace.lockReady) {
    KeInitializeMutex(&g_trace.lock, 0);
    g_trace.lockReady = TRUE;
  }
  if (!g_trace.chosen) {
    // Set before the registry is read, so a missing value or a failed setup also counts as a
    // choice. Later calls then return early with mode none until ZtgmStopTracing clears the flag;
    // with a mode active they just write the banner again.
    g_trace.chosen = TRUE;
    ULONG manager = 0;
    if (ZtgmRegQueryDword(adapter, ZT_WSTR("TracingManager"), &manager) != 0) return;
    if (manager == ZTGM_TRACE_MODE_PROVIDER) {
      ZtgmWppStart();
      g_trace.mode = ZTGM_TRACE_MODE_PROVIDER;
    } else if (manager == ZTGM_TRACE_MODE_FILE) {
      if (!setUpTraceLog(adapter)) return;
      // Set last, since from here on other callers may write through the buffer and the path.
      g_trace.mode = ZTGM_TRACE_MODE_FILE;
    } else {
      return;
    }
  } else if (g_trace.mode == ZTGM_TRACE_MODE_NONE) {
    return;
  }
  TIME_FIELDS now;
  ZtgmGetLocalTimeFields(&now);
  char dashes[112];
  RtlFillMemory(dashes, 111, '-');
  dashes[111] = 0;
  ZtgmTracePrint(ZTGM_LEVEL_ERROR, "%s\n", dashes);
  ZtgmTracePrint(ZTGM_LEVEL_ERROR, "\n\n A new tracing begin from %04d/%02d/%02d %02d:%02d:%02d:%03d\n", now.Year,
                 now.Month, now.Day, now.Hour, now.Minute, now.Second, now.Milliseconds);
}

void ZtgmFlushTraceLog(void) {
  // File mode implies that the mutex has been initialised, so this test also keeps the wait below
  // off an unprepared lock.
  if (g_trace.mode != ZTGM_TRACE_MODE_FILE || (g_trace.flags & ZTGM_TRACE_FLAG_WRITE_THROUGH)) return;
  lockTrace();
  if (g_trace.buffer && g_trace.collected) {
    ZtgmAppendToFile(g_trace.logPath, g_trace.buffer, g_trace.collected);
    g_trace.collected = 0;
    RtlZeroMemory(g_trace.buffer, g_trace.bufferBytes);
  }
  unlockTrace();
}

void ZtgmStopTracing(void) {
  if (g_trace.mode == ZTGM_TRACE_MODE_FILE) {
    lockTrace();
    // The mode changes before the memory goes, both under the lock, so a writer waiting in
    // traceLogWrite finds mode none and leaves.
    g_trace.mode = ZTGM_TRACE_MODE_NONE;
    freeFileRoute();
    g_trace.level = 0;
    g_trace.flags = 0;
    unlockTrace();
  }
  g_trace.mode = ZTGM_TRACE_MODE_NONE;
  // Lets the next ZtgmInitTracing read the registry again. The mutex stays initialised and is not
  // set up twice.
  g_trace.chosen = FALSE;
  if (ZtgmWppStarted()) ZtgmWppStop();
}

ULONG ZtgmTraceMode(void) { return g_trace.mode; }

// Read without the lock, so it is a snapshot. It stays 0 in write-through mode, where writeLine
// returns before counting.
ULONG ZtgmTraceCollectedBytes(void) { return g_trace.collected; }
