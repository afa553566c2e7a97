// The GL context record. It starts with the service table; the dispatch copies
// and the byte offset of the active one follow. Later modules add their state
// areas behind these fields.
#pragma once

#include <cstddef>
#include <cstdint>

#include <windows.h>

#include "icd/gl_dispatch.h"
#include "icd/icd_services.h"

namespace zticd {

// Indices of the four dispatch copies.
enum GcDispatchCopy : int {
  kDispatchA = 0,        // outside glBegin/glEnd, and after every make-current
  kDispatchB = 1,        // inside glBegin/glEnd; the no-op table in the dummy context
  kDispatchC = 2,        // inside glBegin/glEnd while the vertex cache compares
  kDispatchCompile = 3,  // from glNewList to glEndList
};

struct GlContext {
  IcdServiceTable services;  // must stay first
  // Byte offset, from the start of the context, of slot 0 of the active copy.
  uint32_t activeDispatchOffset;
  GlDispatchTable dispatch[4];
};

// The thread's current GL context, as the TEB's OpenGL context slot holds it.
inline GlContext* gcCurrent() { return static_cast<GlContext*>(ztCurrentTeb.glContext); }

inline uint32_t gcDispatchOffset(int copy) {
  return static_cast<uint32_t>(offsetof(GlContext, dispatch) + copy * sizeof(GlDispatchTable) +
                               offsetof(GlDispatchTable, slots));
}

// Makes a copy active: one store of the offset, never a table rewrite.
inline void gcSetActiveDispatch(GlContext* gc, int copy) { gc->activeDispatchOffset = gcDispatchOffset(copy); }

// Slot k of the active copy of a context.
inline GlProc gcActiveEntry(const GlContext* gc, int k) {
  const char* base = reinterpret_cast<const char*>(gc);
  return reinterpret_cast<const GlProc*>(base + gc->activeDispatchOffset)[k];
}

}  // namespace zticd
