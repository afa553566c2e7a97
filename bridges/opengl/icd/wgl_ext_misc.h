// WGL_ARB_make_current_read and the compute-sharing interface that
// wglInitializeInterfaceForCL fills.
#pragma once

#include <cstdint>

#include <windows.h>

namespace zticd {

struct AdapterInfo;
struct AdapterRecord;
struct GlContext;

// What the compute runtime hands to the sharing functions: the GL side's
// context and DC, the GL context found for them, then words that only the
// back end reads and writes.
struct ClShareRequest {
  HGLRC context;
  HDC hdc;
  GlContext* glContext;  // out
  // Out, from the back end's sharing query: the context's adapter.
  AdapterRecord* adapterRecord;
  AdapterInfo* adapterInfo;
};

// A compute runtime's lookup of a GL object it shares, in pointer-width
// words. Buffers: word 0 the name; out: word 1 the object's back-end word,
// word 2 its storage. Textures: words 0-2 name, target, level; out: words
// 3-6 the level's internal format, width, height and depth, word 7 the
// texture's storage. Renderbuffers: word 0 the name; out: words 1-3 width,
// height and internal format, word 4 the storage.
struct ClSharedObjectRequest {
  uintptr_t words[8];
};

struct ClSharingInterface {
  uint32_t callerWord;  // the caller's own; never touched
  int32_t (*getSharingAdapter)(ClShareRequest* request);
  int32_t (*lookupSharedBuffer)(GlContext* gc, ClSharedObjectRequest* request);
  int32_t (*lookupSharedTexture)(GlContext* gc, ClSharedObjectRequest* request);
  int32_t (*lookupSharedRenderbuffer)(GlContext* gc, ClSharedObjectRequest* request);
};

// 0 when a context of the request's DC and HGLRC was found and asked, 7 when
// there is none.
int32_t icdClGetSharingAdapter(ClShareRequest* request);
int32_t icdClLookupSharedBuffer(GlContext* gc, ClSharedObjectRequest* request);
int32_t icdClLookupSharedTexture(GlContext* gc, ClSharedObjectRequest* request);
int32_t icdClLookupSharedRenderbuffer(GlContext* gc, ClSharedObjectRequest* request);

}  // namespace zticd
