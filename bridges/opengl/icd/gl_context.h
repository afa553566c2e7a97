// The GL context record. It starts with the service table; the dispatch copies
// and the byte offset of the active one follow. Later modules add their state
// areas behind these fields.
#pragma once

#include <cstddef>
#include <cstdint>

#include <windows.h>

#include "icd/gl_dispatch.h"
#include "icd/icd_services.h"
#include "icd/visual.h"

namespace zticd {

// Indices of the four dispatch copies.
enum GcDispatchCopy : int {
  kDispatchA = 0,        // outside glBegin/glEnd, and after every make-current
  kDispatchB = 1,        // inside glBegin/glEnd; the no-op table in the dummy context
  kDispatchC = 2,        // inside glBegin/glEnd while the vertex cache compares
  kDispatchCompile = 3,  // from glNewList to glEndList
};

struct DrawableDevice;

// Context procedures whose records come with their own modules take a
// generic pointer here; their modules give them their exact types.
using GcProc = void (*)();

// The procedures through which the WGL layer drives a GL context.
struct GcProcTable {
  int32_t (*destroy)(GlContext* gc);                                           // gcDestroy
  int32_t (*loseCurrent)(GlContext* gc, int32_t flush);                        // gcLoseCurrent
  int32_t (*makeCurrent)(GlContext* gc, int32_t threadSlot, void** threadStorage);  // gcMakeCurrent
  int32_t (*shareLists)(GlContext* gc, GlContext* source);                     // gcShareLists
  void (*copyContextState)(GlContext* gc, GlContext* source, uint32_t mask);   // gcCopyContextState
  void (*setDrawables)(GlContext* gc, DrawableDevice* draw, DrawableDevice* read);  // gcSetDrawables
  void (*releaseDrawables)(GlContext* gc);                                     // gcReleaseDrawables
  void (*notify)(GlContext* gc, uint32_t events, int32_t flag);                // gcNotify
  void (*setMultithreadState)(GlContext* gc, int32_t running);                 // gcSetMultithreadState
  void (*handleModeChange)(GlContext* gc);                                     // gcHandleModeChange
  void (*setContextAttributes)(GlContext* gc, const void* attributes);         // gcSetContextAttributes
  uint8_t (*queryAdapterValue)(GlContext* gc, uint32_t value, int32_t set);    // gcQueryAdapterValue
  GcProc bindTexImage;                                                         // gcBindTexImage
  GcProc releaseTexImage;                                                      // gcReleaseTexImage
  GcProc createBufferRegion;                                                   // gcCreateBufferRegion
  GcProc deleteBufferRegion;                                                   // gcDeleteBufferRegion
  GcProc saveBufferRegion;                                                     // gcSaveBufferRegion
  GcProc restoreBufferRegion;                                                  // gcRestoreBufferRegion
  void (*getAdapterInfo)(GlContext* gc, void* out);                            // gcGetAdapterInfo
  void (*getSharingAdapter)(GlContext* gc, void* out);                         // gcGetSharingAdapter
  void (*lookupSharedBuffer)(GlContext* gc, void* out);                        // gcLookupSharedBuffer
  void (*lookupSharedTexture)(GlContext* gc, void* out);                       // gcLookupSharedTexture
  void (*lookupSharedRenderbuffer)(GlContext* gc, void* out);                  // gcLookupSharedRenderbuffer
};
static_assert(sizeof(GcProcTable) == 23 * sizeof(void*));

struct GlContext {
  IcdServiceTable services;  // must stay first
  GcProcTable procs;
  DrawableDevice* readDevice;  // currentDevice of the bound read drawable
  DrawableDevice* drawDevice;  // currentDevice of the bound draw drawable
  Visual visual;
  // Byte offset, from the start of the context, of slot 0 of the active copy.
  uint32_t activeDispatchOffset;
  GlDispatchTable dispatch[4];
  // Thread slot of the last make-current (both words), -1 after lose-current.
  int32_t lastOwnerSlot[2];
};

// The thread's current GL context, as the TEB's OpenGL context slot holds it.
inline GlContext* gcCurrent() { return static_cast<GlContext*>(ztCurrentTeb.glContext); }

inline uint32_t gcDispatchOffset(int copy) {
  return static_cast<uint32_t>(offsetof(GlContext, dispatch) + copy * sizeof(GlDispatchTable) +
                               offsetof(GlDispatchTable, slots));
}

// Creates a GL context from a service-table template and a visual; 0 when
// out of memory. A template whose IcdContext word is 0 gives a dummy context:
// no GL state, only the service table, the procedures and the dispatch copies.
GlContext* gcCreate(const IcdServiceTable* serviceTemplate, const Visual* visual);
// The destroy procedure: frees the context; non-zero when destroyed.
int32_t gcDestroy(GlContext* gc);
// Copy B of the calling thread's current GL context becomes the no-op table,
// and copy B the active copy.
void gcInstallNoopDispatch();

// Makes a copy active: one store of the offset, never a table rewrite.
inline void gcSetActiveDispatch(GlContext* gc, int copy) { gc->activeDispatchOffset = gcDispatchOffset(copy); }

// Slot k of the active copy of a context.
inline GlProc gcActiveEntry(const GlContext* gc, int k) {
  const char* base = reinterpret_cast<const char*>(gc);
  return reinterpret_cast<const GlProc*>(base + gc->activeDispatchOffset)[k];
}

}  // namespace zticd
