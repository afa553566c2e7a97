/*
 * Hands out list-node memory from a chain of blocks and links finished nodes into the list being
 * recorded. A request passes from dlNodeNew through dlNodeAlloc to dlArenaAlloc, which bumps the
 * current block or chains a new one; dlNodeAppend then joins the node to the chain. Everything
 * works on the context's dl state and its service allocator. Nodes are not freed singly: a reset
 * or destroy takes them all back at once, so no node pointer may be used after it.
 */
#include "dlist/dl_arena.h"

#include <GL/gl.h>

#include "context/gl_context.h"

namespace zticd {

DlArenaBlock* dlArenaNewBlock(GlContext* gc, uint32_t size) {
  auto* block = static_cast<DlArenaBlock*>(gc->services.alloc(gc, sizeof(DlArenaBlock)));
  if (!block) return nullptr;
  *block = DlArenaBlock{size, 0, nullptr, nullptr};
  // The service allocator hands out zeroed memory: a block is cleared once,
  // when it is made.
  block->data = static_cast<uint8_t*>(gc->services.alloc(gc, size));
  if (!block->data) {
    gc->services.free(gc, block);
    return nullptr;
  }
  return block;
}

DlArena* dlArenaCreate(GlContext* gc) {
  auto* arena = static_cast<DlArena*>(gc->services.alloc(gc, sizeof(DlArena)));
  if (!arena) return nullptr;
  DlArenaBlock* block = dlArenaNewBlock(gc, kDlArenaBlockBytes);
  if (!block) {
    gc->services.free(gc, arena);
    return nullptr;
  }
  *arena = DlArena{gc, block, block};
  return arena;
}

void* dlArenaAlloc(DlArena* arena, uint32_t n) {
  // Padding adds 1 to 8 bytes: 5 becomes 8, 8 becomes 16 and 0 becomes 8, so offsets stay
  // multiples of 8. The sum is made in 64 bits because from n = 0xFFFFFFF8 on it no longer fits in
  // 32.
  const uint64_t padded = uint64_t{n} + 8 - (n % 8);
  if (padded > 0xFFFFFFFFu) return nullptr;
  const uint32_t bytes = static_cast<uint32_t>(padded);
  DlArenaBlock* current = arena->current;
  if (current->size - current->used >= bytes) {
    void* p = current->data + current->used;
    current->used += bytes;
    return p;
  }
  // An oversized request gets a block of exactly its padded size. The unused rest of the old block
  // stays idle until a reset, since only the current block is ever tried.
  DlArenaBlock* block = dlArenaNewBlock(arena->gc, bytes > kDlArenaBlockBytes ? bytes : kDlArenaBlockBytes);
  if (!block) return nullptr;
  block->used = bytes;
  current->next = block;
  arena->current = block;
  return block->data;
}

void dlArenaReset(DlArena* arena) {
  GlContext* gc = arena->gc;
  DlArenaBlock* block = arena->first->next;
  while (block) {
    DlArenaBlock* next = block->next;
    gc->services.free(gc, block->data);
    gc->services.free(gc, block);
    block = next;
  }
  arena->first->used = 0;
  arena->first->next = nullptr;
  arena->current = arena->first;
}

void dlArenaDestroy(DlArena* arena) {
  if (!arena) return;
  GlContext* gc = arena->gc;
  dlArenaReset(arena);
  gc->services.free(gc, arena->first->data);
  gc->services.free(gc, arena->first);
  gc->services.free(gc, arena);
}

DlNode* dlNodeAlloc(GlContext* gc, uint32_t payloadBytes) {
  // The payload limit keeps header plus payload from wrapping to a small size. A context without
  // an arena ends in the same out-of-memory error.
  void* p = gc->dl.arena && payloadBytes <= 0xFFFFFFFFu - sizeof(DlNode)
                ? dlArenaAlloc(gc->dl.arena, static_cast<uint32_t>(sizeof(DlNode)) + payloadBytes)
                : nullptr;
  if (!p) {
    gcSetContextError(gc, GL_OUT_OF_MEMORY);
    return nullptr;
  }
  auto* node = static_cast<DlNode*>(p);
  // Memory reused after a reset still holds old data, so the header fields are written here one by
  // one.
  node->next = nullptr;
  node->release = nullptr;
  node->loseCurrent = nullptr;
  node->payloadBytes = payloadBytes;
  node->batchWord = 0;
  return node;
}

DlNode* dlNodeNew(GlContext* gc, uint16_t opcode, uint32_t payloadBytes) {
  DlNode* node = dlNodeAlloc(gc, payloadBytes);
  if (node) node->opcode = opcode;
  return node;
}

void dlNodeAppend(GlContext* gc, DlNode* node) {
  DlContextState& s = gc->dl;
  if (s.tail)
    s.tail->next = node;
  else
    s.head = node;
  s.tail = node;
  // lastBatch is the batch a later draw may still extend. No-ops and continuations leave it open;
  // another command closes it, because merging across that command would change the order of
  // execution.
  if (node->opcode == kDlOpVertexBatch)
    s.lastBatch = node;
  else if (node->opcode != kDlOpNop && node->opcode != kDlOpContinuation)
    s.lastBatch = nullptr;
}

namespace {

void recordErrorNode(GlContext* gc, uint16_t opcode) {
  if (DlNode* node = dlNodeNew(gc, opcode, 0)) dlNodeAppend(gc, node);
}

}  // namespace

void dlRecordInvalidValue(GlContext* gc) { recordErrorNode(gc, kDlOpInvalidValue); }
void dlRecordInvalidEnum(GlContext* gc) { recordErrorNode(gc, kDlOpInvalidEnum); }
void dlRecordInvalidOperation(GlContext* gc) { recordErrorNode(gc, kDlOpInvalidOperation); }
void dlRecordTableTooLarge(GlContext* gc) { recordErrorNode(gc, kDlOpTableTooLarge); }

void dlRecordError(GlContext* gc, uint32_t code) {
  switch (code) {
    case GL_INVALID_VALUE: dlRecordInvalidValue(gc); break;
    case GL_INVALID_ENUM: dlRecordInvalidEnum(gc); break;
    case GL_INVALID_OPERATION: dlRecordInvalidOperation(gc); break;
    case GL_TABLE_TOO_LARGE: dlRecordTableTooLarge(gc); break;
    default: break;
  }
}

}  // namespace zticd
