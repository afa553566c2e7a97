// The fan log: "GPUFanStatusInfo.txt" in the tracing directory, one line per
// fan switch, written by a system thread within 50 ms of the switch.
#include "adapter_context.h"
#include "trace_log.h"
#include "ztgm_os.h"

namespace {

// Formats one fan message at a time into a single shared line and gets it to the log file, either
// straight from the caller or through a polling system thread. Both ways use takeLine, which
// copies the line under the spin lock, and writeLineToFile, which drops it when there is no path.
// ZtgmFanLogPrint does nothing until ZtgmInitFanLog has set the started flag. At unload the thread
// has to be stopped before the state is freed, because it reads the path.
struct FanLogState {
  BOOLEAN started;
  PWSTR path;       // 512-byte wide path; null when no file was created
  PCHAR buffer;     // 1 MB, allocated with the log and freed at unload
  char line[ZTGM_TRACE_LINE_BYTES];
  SIZE_T remaining; // bytes left after the last formatted line
  KSPIN_LOCK lock;  // guards the line between the formatting caller and the writer
};
FanLogState g_fan;

// Copies the pending line out under the lock; the file is written outside it.
ULONG takeLine(char* out) {
  // Holding a spin lock raises the processor to DISPATCH_LEVEL, where file services cannot be
  // called, hence the copy. The copied bytes carry no terminator; the returned length is their
  // only measure.
  KIRQL old;
  KeAcquireSpinLock(&g_fan.lock, &old);
  const ULONG length = static_cast<ULONG>(strnlen(g_fan.line, sizeof(g_fan.line)));
  RtlCopyMemory(out, g_fan.line, length);
  KeReleaseSpinLock(&g_fan.lock, old);
  return length;
}

void writeLineToFile(const char* line, ULONG length) {
  if (g_fan.path && length) ZtgmAppendToFile(g_fan.path, line, length);
}

void fanWriterThread(PVOID context) {
  AdapterContext* adapter = static_cast<AdapterContext*>(context);
  while (!adapter->fanThreadStop) {
    if (adapter->fanLinePending) {
      char line[ZTGM_TRACE_LINE_BYTES];
      const ULONG length = takeLine(line);
      writeLineToFile(line, length);
      InterlockedExchange(&adapter->fanLinePending, 0);
    } else {
      LARGE_INTEGER interval;
      // Negative means relative, in units of 100 ns: 500,000 x 100 ns = 50 ms. A stop request is
      // seen after the current sleep or file write ends.
      interval.QuadPart = -500000;  // 50 ms
      KeDelayExecutionThread(KernelMode, FALSE, &interval);
    }
  }
  PsTerminateSystemThread(STATUS_SUCCESS);
}

BOOLEAN createWriterThread(AdapterContext* adapter) {
  HANDLE handle = nullptr;
  if (!NT_SUCCESS(PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, fanWriterThread, adapter))) {
    return FALSE;
  }
  PVOID thread = nullptr;
  const NTSTATUS status = ObReferenceObjectByHandle(handle, THREAD_ALL_ACCESS, nullptr, KernelMode, &thread, nullptr);
  // The object reference outlives the handle, so ZtgmStopFanLogThread can still wait on the thread
  // and then drops that reference.
  ZwClose(handle);
  if (!NT_SUCCESS(status)) return FALSE;
  adapter->fanLogThread = static_cast<PKTHREAD>(thread);
  return TRUE;
}

void freeFanBuffers() {
  ZtgmFreePoolBlock(g_fan.buffer);
  ZtgmFreePoolBlock(g_fan.path);
  g_fan.buffer = nullptr;
  g_fan.path = nullptr;
}

void writeBanner() {
  TIME_FIELDS now;
  ZtgmGetLocalTimeFields(&now);
  ZtgmFanLogPrint(TRUE, "\n GPU Fan status log start from %04d/%02d/%02d %02d:%02d:%02d:%03d\n", now.Year, now.Month,
                  now.Day, now.Hour, now.Minute, now.Second, now.Milliseconds);
}

}  // namespace

BOOLEAN ZtgmInitFanLog(AdapterContext* adapter) {
  if (g_fan.started) {
    writeBanner();
    return TRUE;
  }
  ULONG value = 0;
  // A missing value ends here with success and no thread. A value of 0 goes on without a path: the
  // thread runs and messages are formatted, but writeLineToFile discards them.
  if (ZtgmRegQueryDword(adapter, ZT_WSTR("LogFanOnOffInfo"), &value) != 0) return TRUE;
  if (value != 0) {
    g_fan.buffer = static_cast<PCHAR>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, ZTGM_TRACE_BUFFER_BYTES, ZTGM_POOL_TAG));
    g_fan.path = static_cast<PWSTR>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, ZTGM_TRACE_PATH_BYTES, ZTGM_POOL_TAG));
    if (!g_fan.buffer || !g_fan.path) {
      freeFanBuffers();
      return FALSE;
    }
    ULONG flags = 0;
    if (ZtgmRegQueryDword(adapter, ZT_WSTR("TracingFlags"), &flags) != 0) flags = 0;
    HANDLE file = nullptr;
    if (!NT_SUCCESS(ZtgmBuildTracingPath(g_fan.path, ZTGM_TRACE_PATH_BYTES, ZT_WSTR("\\GPUFanStatusInfo.txt"))) ||
        !NT_SUCCESS(ZtgmCreateFile(&file, g_fan.path, (flags & ZTGM_TRACE_FLAG_APPEND) ? FALSE : TRUE, FALSE))) {
      freeFanBuffers();
      return FALSE;
    }
    // The file only had to be created; later writes open it again by its path.
    ZtgmCloseFile(file);
  }
  ZtgmInitializeSpinLock(&g_fan.lock);
  g_fan.started = TRUE;
  adapter->fanThreadStop = 0;
  adapter->fanLinePending = 0;
  if (!createWriterThread(adapter)) {
    ZtgmDebugPrint(ZTGM_LEVEL_ERROR, "ZtgmInitFanLog: can not create the fan log thread\n");
  }
  // Must follow the setting of the started flag, or ZtgmFanLogPrint would return at once.
  writeBanner();
  return TRUE;
}

void ZtgmFanLogPrint(BOOLEAN writeNow, PCSTR format, ...) {
  if (!format || !g_fan.started) return;
  KIRQL old;
  KeAcquireSpinLock(&g_fan.lock, &old);
  PSTR end = nullptr;
  SIZE_T remaining = 0;
  va_list args;
  va_start(args, format);
  RtlStringCbVPrintfExA(g_fan.line, sizeof(g_fan.line), &end, &remaining, 0, format, args);
  va_end(args);
  g_fan.remaining = remaining;
  // What does not fit is cut: in the 256-byte line a 254-character text gets CR alone and a
  // 255-character text gets neither.
  RtlStringCbCatA(g_fan.line, sizeof(g_fan.line), "\r\n");
  KeReleaseSpinLock(&g_fan.lock, old);
  if (writeNow && ZtgmIsPassiveLevel()) {
    char line[ZTGM_TRACE_LINE_BYTES];
    const ULONG length = takeLine(line);
    writeLineToFile(line, length);
  }
}

void ZtgmStopFanLogThread(AdapterContext* adapter) {
  if (!adapter || !adapter->fanLogThread) return;
  InterlockedExchange(&adapter->fanThreadStop, 1);
  KeWaitForSingleObject(adapter->fanLogThread, Executive, KernelMode, FALSE, nullptr);
  ObDereferenceObject(adapter->fanLogThread);
  // Cleared so that a second stop returns at the first check instead of waiting on a released
  // object.
  adapter->fanLogThread = nullptr;
}

void ZtgmFreeFanLog(void) {
  freeFanBuffers();
  RtlZeroMemory(g_fan.line, sizeof(g_fan.line));
  g_fan.remaining = 0;
  g_fan.started = FALSE;
}
