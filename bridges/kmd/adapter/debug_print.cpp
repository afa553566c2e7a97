// The trace provider and kernel-debugger routes of the driver's messages.
#include "debug_print.h"

// {D58C126F-B309-5A74-969E-0000F875A5BC}
const GUID ZtgmWppControlGuid = {0xD58C126Fu, 0xB309, 0x5A74, {0x96, 0x9E, 0x00, 0x00, 0xF8, 0x75, 0xA5, 0xBC}};
// {DA76F930-B160-F59B-24A1-DB14A1EF2AD8}
const GUID ZtgmWppMessageGuid = {0xDA76F930u, 0xB160, 0xF59B, {0x24, 0xA1, 0xDB, 0x14, 0xA1, 0xEF, 0x2A, 0xD8}};

namespace {

// Takes the place of a missing controller, so the control pointer is never null. Its null Deliver
// and zero flags let no message through.
const ZtgmWppController kIdleController = {nullptr, nullptr, 0, 0};

// State shared by the whole provider. Starting and attaching are independent: a controller may be
// attached first, but messages flow only once started is set as well.
struct WppState {
  const ZtgmWppController* volatile control = &kIdleController;
  volatile LONG started = 0;
  LONGLONG frequency = 0;
  LONGLONG timeZero = 0;
};
WppState g_wpp;

// The acquire load pairs with the release stores in attach and stop, so a reader that sees a new
// pointer also sees the fields written before it was attached.
const ZtgmWppController* currentController() {
  return __atomic_load_n(&g_wpp.control, __ATOMIC_ACQUIRE);
}

// The controller's enable level that a message level needs.
UCHAR requiredEnableLevel(ULONG level) { return static_cast<UCHAR>((level < 3 ? level : 3) + 2); }

// Cheap gate that callers pass before they format text or read the clock. The level is not tested
// here but in send().
bool flagEnabled(ULONG flag) {
  const ZtgmWppController* c = currentController();
  return g_wpp.started && c != &kIdleController && c->Deliver && (c->EnableFlags & flag) != 0;
}

// Loads the controller again, since it may have changed after flagEnabled() looked, and makes its
// tests and the call through that one pointer.
void send(ZtgmWppMessage* message) {
  const ZtgmWppController* c = currentController();
  if (c == &kIdleController || !c->Deliver || !(c->EnableFlags & message->Flag)) return;
  // Message levels 0, 1 and 2 need enable levels 2, 3 and 4, and anything higher needs 5. A
  // controller at level 3 therefore gets errors and warnings only.
  if (c->EnableLevel < requiredEnableLevel(message->Level)) return;
  message->MessageGuid = &ZtgmWppMessageGuid;
  message->MessageFlags = ZTGM_WPP_MESSAGE_FLAGS;
  c->Deliver(c->Context, message);
}

ULONG messageOfFlag(ULONG flag) { return flag == ZTGM_WPP_FLAG_TEXT_RAISED ? ZTGM_WPP_MSG_TEXT_RAISED : ZTGM_WPP_MSG_TEXT; }

// Microseconds since time zero, wrapping at 32 bits.
void timeStamp(ZtgmWppMessage* message) {
  LARGE_INTEGER frequency;
  const LONGLONG now = KeQueryPerformanceCounter(&frequency).QuadPart;
  // The fallbacks keep the divisor below from ever being zero.
  const LONGLONG f = g_wpp.frequency ? g_wpp.frequency : (frequency.QuadPart ? frequency.QuadPart : 1);
  const uint64_t elapsed = static_cast<uint64_t>(now - g_wpp.timeZero);
  // At 10,000,000 ticks a second, 12,345,678 elapsed ticks give 1,234,567 microseconds, stored
  // below as 1 second, 234 milliseconds and 567 microseconds. The 32-bit result wraps after about
  // 71.6 minutes.
  const ULONG micro = static_cast<ULONG>(elapsed * 1000000ull / static_cast<uint64_t>(f));
  message->Numbers[0] = micro / 1000000u;
  message->Numbers[1] = (micro / 1000u) % 1000u;
  message->Numbers[2] = micro % 1000u;
  message->NumberCount = 3;
}

void sendTimeStamp(ULONG flag, ULONG number) {
  if (!flagEnabled(flag)) return;
  ZtgmWppMessage message{};
  message.MessageNumber = number;
  message.Flag = flag;
  message.Level = 0;
  timeStamp(&message);
  send(&message);
}

void vDebugger(PCSTR prefix, ULONG level, PCSTR format, va_list args) {
  // The debugger print calls read levels of 32 and above as a bit mask, so a large level is
  // clipped to stay a plain level number.
  const ULONG clipped = level < DPFLTR_TRACE_LEVEL ? level : DPFLTR_TRACE_LEVEL;
  if (prefix) {
    vDbgPrintExWithPrefix(prefix, DPFLTR_IHVVIDEO_ID, clipped, format, args);
  } else {
    vDbgPrintEx(DPFLTR_IHVVIDEO_ID, clipped, format, args);
  }
}

}  // namespace

void ZtgmWppStart(void) {
  LARGE_INTEGER frequency;
  const LONGLONG now = KeQueryPerformanceCounter(&frequency).QuadPart;
  g_wpp.frequency = frequency.QuadPart ? frequency.QuadPart : 1;
  g_wpp.timeZero = now;
  // Set last, and with a full barrier, so that whoever sees the provider started also sees its
  // frequency and time zero.
  InterlockedExchange(&g_wpp.started, 1);
}

// Drops the controller too, so after another start nothing is delivered until one is attached
// again.
void ZtgmWppStop(void) {
  InterlockedExchange(&g_wpp.started, 0);
  __atomic_store_n(&g_wpp.control, &kIdleController, __ATOMIC_RELEASE);
}

BOOLEAN ZtgmWppStarted(void) { return g_wpp.started ? TRUE : FALSE; }

void ZtgmWppAttachController(const ZtgmWppController* controller) {
  __atomic_store_n(&g_wpp.control, controller ? controller : &kIdleController, __ATOMIC_RELEASE);
}

// Consumes args. The message and its text live on this stack frame, so a Deliver function must
// copy whatever it keeps beyond the call.
void ZtgmVDebugPrint(ULONG level, ULONG flag, PCSTR format, va_list args) {
  if (!flagEnabled(flag)) return;
  char text[ZTGM_WPP_TEXT_BYTES];
  RtlZeroMemory(text, sizeof(text));
  ZtgmWppMessage message{};
  message.MessageNumber = messageOfFlag(flag);
  message.Flag = flag;
  message.Level = level;
  if (format) {
    // Longer output is cut to 511 characters plus the terminator.
    RtlStringCbVPrintfA(text, sizeof(text), format, args);
    message.Text = text;
  } else {
    message.Text = "NULL";
  }
  message.TextBytes = static_cast<ULONG>(strlen(message.Text) + 1);
  send(&message);
}

void ZtgmDebugPrint(ULONG level, PCSTR format, ...) {
  va_list args;
  va_start(args, format);
  ZtgmVDebugPrint(level, ZTGM_WPP_FLAG_TEXT, format, args);
  va_end(args);
}

void ZtgmDebugPrintHotPlug(ULONG level, PCSTR format, ...) {
  va_list args;
  va_start(args, format);
  ZtgmVDebugPrint(level, ZTGM_WPP_FLAG_TEXT_RAISED, format, args);
  va_end(args);
}

// The debugger gets the text even when the provider is stopped or its flag is off.
void ZtgmKmdDebugPrint(ULONG level, PCSTR format, ...) {
  if (!format) return;
  va_list args;
  va_start(args, format);
  vDebugger("RaVIRizuDU: ", level, format, args);
  va_end(args);
  const ULONG clipped = level < DPFLTR_TRACE_LEVEL ? level : DPFLTR_TRACE_LEVEL;
  // The first print used up args, so the list has to be started afresh for the second.
  va_start(args, format);
  ZtgmVDebugPrint(clipped, ZTGM_WPP_FLAG_TEXT, format, args);
  va_end(args);
}

void ZtgmDebuggerPrint(ULONG level, PCSTR format, ...) {
  if (!format) return;
  va_list args;
  va_start(args, format);
  vDebugger(nullptr, level, format, args);
  va_end(args);
}

void ZtgmTraceInterruptTime(ULONG adapterValue, ULONG controller) {
  if (!flagEnabled(ZTGM_WPP_FLAG_INTERRUPT)) return;
  ZtgmWppMessage message{};
  message.MessageNumber = ZTGM_WPP_MSG_INTERRUPT;
  message.Flag = ZTGM_WPP_FLAG_INTERRUPT;
  // Has to precede the lines below, because it sets NumberCount to 3, which is then raised to 5
  // for the two extra values.
  timeStamp(&message);
  message.Numbers[3] = controller;
  message.Numbers[4] = adapterValue;
  message.NumberCount = 5;
  send(&message);
}

void ZtgmTraceDpcTime(void) { sendTimeStamp(ZTGM_WPP_FLAG_DPC, ZTGM_WPP_MSG_DPC); }

void ZtgmTraceFlipTime(BOOLEAN begin) {
  sendTimeStamp(ZTGM_WPP_FLAG_FLIP, begin ? ZTGM_WPP_MSG_FLIP_BEGIN : ZTGM_WPP_MSG_FLIP_END);
}
