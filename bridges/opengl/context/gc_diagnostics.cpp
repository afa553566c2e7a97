// What the GL layers write to the driver's error log while it is on.
#include "context/gc_diagnostics.h"

#include "context/gl_context.h"

namespace zticd {

bool gcDiagnosticsToLog = false;

namespace {

const char* errorName(uint32_t code) {
  switch (code) {
    case 0x0500: return "GL_INVALID_ENUM";
    case 0x0501: return "GL_INVALID_VALUE";
    case 0x0502: return "GL_INVALID_OPERATION";
    case 0x0503: return "GL_STACK_OVERFLOW";
    case 0x0504: return "GL_STACK_UNDERFLOW";
    case 0x0505: return "GL_OUT_OF_MEMORY";
    case 0x0506: return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case 0x8031: return "GL_TABLE_TOO_LARGE";
    default: return "GL error";
  }
}

}  // namespace

// Every error a call raises is written, also one the latch does not keep
// because an earlier error is still unread.
void gcLogError(GlContext* gc, uint32_t code) {
  if (!gc || !gc->services.warning) return;
  gc->services.warning(gc, "%s (0x%04x) raised%s\n", errorName(code), code,
                       gc->errorLatch ? "; an earlier error is still unread" : "");
}

}  // namespace zticd
