#include "dlist/dl_playback.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "dlist/dl_arena.h"
#include "dlist/dl_lists.h"
#include "dlist/dl_vertex_batches.h"
#include "glcore/name_table.h"
#include "immediate/vc_vertex_cache.h"
#include "immediate/vertex_batch.h"

namespace zticd {

namespace {

inline DlExecuteProc readPointer(const uint8_t* at) {
  DlExecuteProc fn;
  std::memcpy(&fn, at, sizeof fn);
  return fn;
}
inline void writePointer(uint8_t* at, DlExecuteProc fn) { std::memcpy(at, &fn, sizeof fn); }

// Four bytes skipped: put in front of a vertex batch so that its header,
// which holds pointers, lies on an 8-byte boundary of the block.
const uint8_t* exSkipWord(const uint8_t* p) { return p + 4; }
constexpr uint32_t kDlSkipWordBytes = kDlCodePointerBytes + 4;

// Before a list runs from the application: an open immediate batch is drawn,
// a cache comparison ends, and the vertex cache goes off.
void prepareCall(GlContext* gc) {
  VertexBatch& b = gc->batch;
  if (b.DeferredMode == kDeferredImmediateOpen) vcFlushBatch(gc);
  if (b.comparing) vcHandleCacheMiss(gc, 0);
  b.vertexCacheUse[0] = b.vertexCacheUse[1] = 0;
}

}  // namespace

// Through the generic entry type, as the dispatch tables hold their entries.
DlExecuteProc dlTerminator() {
  return reinterpret_cast<DlExecuteProc>(reinterpret_cast<GlProc>(&nopReturnZeroArgBytes4));
}

void dlUpdateVertexCacheUse(GlContext* gc) {
  const uint32_t buffer = gc->fragment.drawBuffers[0];
  const bool usable = buffer != GL_FRONT_LEFT && buffer != GL_FRONT_RIGHT && gc->drawFramebufferName == 0 &&
                      gc->readFramebufferName == 0 && gc->listCallDepth == 0 && gc->listMode == 0;
  const uint8_t use = usable ? gc->batch.vertexCacheAllowed : 0;
  gc->batch.vertexCacheUse[0] = gc->batch.vertexCacheUse[1] = use;
}

// ---- flattening ----

DisplayList* dlAllocListBlock(GlContext* gc, uint32_t codeBytes, uint32_t resourceCount, uint32_t name) {
  NameTable* table = gc->names[kNamesLists];
  DisplayList* list = nullptr;
  {
    DlTableLock hold(table);
    if (DisplayList* old = dlLookupList(table, name)) {
      if (!old->code && !old->resources) {
        list = old;
      } else {
        gcNameTableClearSlot(table, gc, name);
        dlFreeList(gc, old);
      }
    }
  }
  if (!list) list = static_cast<DisplayList*>(gc->services.calloc(gc, 1, sizeof(DisplayList)));
  bool ok = list != nullptr;
  if (ok && resourceCount != 0) {
    const uint64_t bytes = offsetof(DlResourceTable, entries) + uint64_t{resourceCount} * sizeof(DlResourceEntry);
    list->resources =
        bytes <= 0xFFFFFFFFu ? static_cast<DlResourceTable*>(gc->services.calloc(gc, 1, static_cast<uint32_t>(bytes)))
                             : nullptr;
    if (list->resources)
      list->resources->count = resourceCount;
    else
      ok = false;
  }
  if (ok) {
    list->name = name;
    if (codeBytes != 0) {
      list->code = static_cast<uint8_t*>(gc->services.alloc(gc, codeBytes));
      ok = list->code != nullptr;
    }
  }
  if (ok) return list;
  // The name is left without a list: a reused empty record leaves the table.
  if (list) {
    DlTableLock hold(table);
    if (dlLookupList(table, name) == list) gcNameTableClearSlot(table, gc, name);
    dlFreeList(gc, list);
  }
  gcSetContextError(gc, GL_OUT_OF_MEMORY);
  return nullptr;
}

DisplayList* dlFlattenList(GlContext* gc) {
  DlContextState& s = gc->dl;
  uint64_t codeBytes = 0;
  uint32_t resources = 0;
  for (const DlNode* n = s.head; n; n = n->next) {
    if (n->opcode == kDlOpNop) continue;
    codeBytes += uint64_t{n->payloadBytes} + kDlCodePointerBytes;
    if (n->opcode == kDlOpVertexBatch) codeBytes += kDlSkipWordBytes;
    if (n->release && n->opcode != kDlOpContinuation) ++resources;
  }
  if (!s.head) return dlAllocListBlock(gc, 0, 0, s.listName);
  codeBytes += kDlCodePointerBytes;
  DisplayList* list =
      codeBytes <= 0xFFFFFFFFu ? dlAllocListBlock(gc, static_cast<uint32_t>(codeBytes), resources, s.listName) : nullptr;
  if (!list) {
    dlArenaReset(s.arena);
    s.head = s.tail = s.lastBatch = nullptr;
    s.listName = 0;
    gcSetContextError(gc, GL_OUT_OF_MEMORY);
    return nullptr;
  }
  uint8_t* out = list->code;
  uint32_t resource = 0;
  DlVertexBatch* batch = nullptr;
  uint32_t segment = 0;
  uint32_t firstVertex = 0;
  for (DlNode* n = s.head; n; n = n->next) {
    if (n->opcode == kDlOpNop) continue;
    if (n->opcode == kDlOpVertexBatch && (out - list->code) % 8 != 0) {
      writePointer(out, &exSkipWord);
      std::memset(out + kDlCodePointerBytes, 0, 4);
      out += kDlSkipWordBytes;
    }
    if (n->opcode != kDlOpContinuation) {
      writePointer(out, dlExecuteTable[n->opcode]);
      out += kDlCodePointerBytes;
      if (n->release) list->resources->entries[resource++] = DlResourceEntry{n->release, n->loseCurrent, out};
    }
    std::memcpy(out, dlNodePayload(n), n->payloadBytes);
    if (n->opcode == kDlOpVertexBatch) {
      batch = reinterpret_cast<DlVertexBatch*>(out);
      segment = 0;
      const uint32_t count = batch->stride ? (n->payloadBytes - kDlBatchHeaderBytes) / (4 * batch->stride) : 0;
      dlPrepareBatchSegment(gc, batch, segment, count, 0, n->batchWord, out);
      firstVertex = count;
    } else if (n->opcode == kDlOpContinuation && batch) {
      const uint32_t count = batch->stride ? n->payloadBytes / (4 * batch->stride) : 0;
      dlPrepareBatchSegment(gc, batch, ++segment, count, firstVertex, n->batchWord, out);
      firstVertex += count;
    }
    out += n->payloadBytes;
  }
  writePointer(out, dlTerminator());
  return list;
}

// ---- playback ----

void dlExecuteList(GlContext*, const DisplayList* list) {
  const DlExecuteProc stop = dlTerminator();
  const uint8_t* p = list->code;
  for (DlExecuteProc fn = readPointer(p); fn != stop; fn = readPointer(p)) p = fn(p + kDlCodePointerBytes);
}

void dlCallList(GlContext* gc, uint32_t name) {
  if (gc->listCallDepth >= kDlMaxListNesting) return;
  NameTable* table = gc->names[kNamesLists];
  DisplayList* list;
  {
    DlTableLock hold(table);
    list = dlLookupList(table, name);
    if (!list || !list->code) return;
    ++list->users;
  }
  DisplayList* outer = gc->dl.executing;
  gc->dl.executing = list;
  ++gc->listCallDepth;
  dlExecuteList(gc, list);
  --gc->listCallDepth;
  gc->dl.executing = outer;
  DlTableLock hold(table);
  if (--list->users == 0 && list->deleted) dlFreeList(gc, list);
}

bool dlListValue(uint32_t type, const void* lists, uint32_t i, uint32_t* value) {
  const auto* bytes = static_cast<const uint8_t*>(lists);
  switch (type) {
    case GL_BYTE: *value = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(bytes[i]))); return true;
    case GL_UNSIGNED_BYTE: *value = bytes[i]; return true;
    case GL_SHORT: {
      int16_t v;
      std::memcpy(&v, bytes + 2 * uint64_t{i}, 2);
      *value = static_cast<uint32_t>(static_cast<int32_t>(v));
      return true;
    }
    case GL_UNSIGNED_SHORT: {
      uint16_t v;
      std::memcpy(&v, bytes + 2 * uint64_t{i}, 2);
      *value = v;
      return true;
    }
    case GL_INT:
    case GL_UNSIGNED_INT: std::memcpy(value, bytes + 4 * uint64_t{i}, 4); return true;
    case GL_FLOAT: {
      float v;
      std::memcpy(&v, bytes + 4 * uint64_t{i}, 4);
      // Truncated toward zero, low 32 bits. A float of magnitude 2^63 or
      // more has no set bit below 2^40 (nor has a NaN a value): 0.
      const float t = std::trunc(v);
      *value = t > -9.2e18f && t < 9.2e18f ? static_cast<uint32_t>(static_cast<int64_t>(t)) : 0;
      return true;
    }
    case GL_2_BYTES: {
      const uint8_t* e = bytes + 2 * uint64_t{i};
      *value = uint32_t{e[0]} << 8 | e[1];
      return true;
    }
    case GL_3_BYTES: {
      const uint8_t* e = bytes + 3 * uint64_t{i};
      *value = uint32_t{e[0]} << 16 | uint32_t{e[1]} << 8 | e[2];
      return true;
    }
    case GL_4_BYTES: {
      const uint8_t* e = bytes + 4 * uint64_t{i};
      *value = uint32_t{e[0]} << 24 | uint32_t{e[1]} << 16 | uint32_t{e[2]} << 8 | e[3];
      return true;
    }
    default: return false;
  }
}

void imCallList(GLuint list) {
  GlContext* gc = gcCurrent();
  if (list == 0) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return;
  }
  prepareCall(gc);
  dlCallList(gc, list);
  dlUpdateVertexCacheUse(gc);
}

void imCallLists(GLsizei n, GLenum type, const void* lists) {
  GlContext* gc = gcCurrent();
  if (n < 0) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return;
  }
  if (n == 0) return;
  prepareCall(gc);
  if (gc->listCallDepth < kDlMaxListNesting) {
    uint32_t value;
    if (!dlListValue(type, lists, 0, &value)) {
      gcSetContextError(gc, GL_INVALID_ENUM);
    } else {
      for (uint32_t i = 0; i < static_cast<uint32_t>(n); ++i) {
        dlListValue(type, lists, i, &value);
        dlCallList(gc, static_cast<uint32_t>(gc->dl.listBase) + value);
      }
    }
  }
  dlUpdateVertexCacheUse(gc);
}

void svCallList(GLuint list) {
  GlContext* gc = gcCurrent();
  if (gc->listMode == GL_COMPILE_AND_EXECUTE) imCallList(list);
  if (list == 0) {
    dlRecordInvalidValue(gc);
    return;
  }
  DlNode* node = dlNodeNew(gc, kDlOpCallList, 4);
  if (!node) return;
  std::memcpy(dlNodePayload(node), &list, 4);
  dlNodeAppend(gc, node);
}

void svCallLists(GLsizei n, GLenum type, const void* lists) {
  GlContext* gc = gcCurrent();
  if (gc->listMode == GL_COMPILE_AND_EXECUTE) imCallLists(n, type, lists);
  if (n < 0) {
    dlRecordInvalidValue(gc);
    return;
  }
  if (type < GL_BYTE || type > GL_4_BYTES) {
    dlRecordInvalidEnum(gc);
    return;
  }
  const uint64_t bytes = 4 + 4 * uint64_t(n);
  DlNode* node = bytes < 0x80000000u ? dlNodeNew(gc, kDlOpCallLists, static_cast<uint32_t>(bytes)) : nullptr;
  if (!node) {
    gcSetContextError(gc, GL_OUT_OF_MEMORY);
    return;
  }
  uint8_t* p = dlNodePayload(node);
  std::memcpy(p, &n, 4);
  for (uint32_t i = 0; i < static_cast<uint32_t>(n); ++i) {
    uint32_t value;
    dlListValue(type, lists, i, &value);
    std::memcpy(p + 4 + 4 * uint64_t{i}, &value, 4);
  }
  dlNodeAppend(gc, node);
}

const uint8_t* exCallList(const uint8_t* p) {
  uint32_t name;
  std::memcpy(&name, p, 4);
  dlCallList(gcCurrent(), name);
  return p + 4;
}

const uint8_t* exCallLists(const uint8_t* p) {
  GlContext* gc = gcCurrent();
  uint32_t n;
  std::memcpy(&n, p, 4);
  const uint32_t base = static_cast<uint32_t>(gc->dl.listBase);
  for (uint32_t i = 0; i < n && gc->listCallDepth < kDlMaxListNesting; ++i) {
    uint32_t value;
    std::memcpy(&value, p + 4 + 4 * uint64_t{i}, 4);
    dlCallList(gc, base + value);
  }
  return p + 4 + 4 * uint64_t{n};
}

}  // namespace zticd
