// The WGL extension string: one per process, built at the first context
// creation from the enabled WGL extensions.
#include <atomic>
#include <cstring>

#include "context/gl_context.h"
#include "icd/icd_context.h"
#include "icd/icd_log.h"
#include "context/icd_services.h"
#include "icd/wgl_extension_table.h"
#include "icd/wgl_registry.h"

namespace zticd {

namespace {

// Adapter-information bits: the adapter offers no pbuffers, no render texture.
constexpr uint32_t kAdapterNoPbuffers = 0x100;
constexpr uint32_t kAdapterNoRenderTexture = 0x200;

// Set once under the global lock by the first context creation; read by the
// string functions without a lock.
std::atomic<char*> wglExtensionString{nullptr};

// What the string becomes when its memory cannot be had: empty, and never
// freed.
char emptyWglExtensionString[1] = {'\0'};

}  // namespace

void icdBuildWglExtensionString(IcdContext* context) {
  if (wglExtensionString.load(std::memory_order_acquire)) return;

  // The back end answers with its adapter-information word (the buffer has
  // room for the two words some back ends write).
  uint32_t adapterInfo[2] = {0, 0};
  GlContext* gc = context ? context->glContext : nullptr;
  if (gc && gc->procs.getAdapterInfo) gc->procs.getAdapterInfo(gc, adapterInfo);
  if (adapterInfo[0] & kAdapterNoPbuffers) icdWglExtensionTable[kWglExt_ARB_pbuffer].enabled = 0;
  if (adapterInfo[0] & kAdapterNoRenderTexture) icdWglExtensionTable[kWglExt_ARB_render_texture].enabled = 0;

  size_t length = 0;
  for (const WglExtensionRecord* ext = icdWglExtensionTable; ext->id < kWglExtensionCount; ++ext) {
    if (ext->enabled) length += strlen(ext->name);
  }
  // Zero-filled, so the terminator is already in place.
  char* text = static_cast<char*>(icdAlloc(nullptr, static_cast<uint32_t>(length + 1)));
  if (text) {
    char* end = text;
    for (const WglExtensionRecord* ext = icdWglExtensionTable; ext->id < kWglExtensionCount; ++ext) {
      if (!ext->enabled) continue;
      size_t n = strlen(ext->name);
      memcpy(end, ext->name, n);
      end += n;
    }
  } else {
    icdError("Out of memory: the WGL extension string is left empty\n");
    text = emptyWglExtensionString;
  }

  // From now on the functions of disabled extensions are not given out.
  for (WglProcRecord* proc = icdWglProcTable; proc->extensionId < kWglExtensionCount; ++proc) {
    if (!icdWglExtensionTable[proc->extensionId].enabled) proc->function = nullptr;
  }

  wglExtensionString.store(text, std::memory_order_release);
}

const char* icdWglExtensionString() { return wglExtensionString.load(std::memory_order_acquire); }

const char* wglGetExtensionsStringARB(HDC) { return icdWglExtensionString(); }

const char* wglGetExtensionsStringEXT() { return icdWglExtensionString(); }

void icdFreeWglExtensionString() {
  char* text = wglExtensionString.exchange(nullptr, std::memory_order_acq_rel);
  if (text && text != emptyWglExtensionString) icdFree(nullptr, text);
}

}  // namespace zticd
