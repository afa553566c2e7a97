// Reserving and committing room in the command buffers: the flush rule, the
// choice of the engine, and opening a fresh buffer through the back end.
#include <cstring>

#include "cm_context.h"

namespace zticd {

namespace {

constexpr HRESULT kInvalidArg = static_cast<HRESULT>(0x80070057u);

uint32_t lowestEngine(uint32_t mask) {
  for (uint32_t i = 0; i < 2; ++i)
    if (mask & (1u << i)) return i;
  return 0;
}

bool engineShort(const CmEngine& e, const CmSpaceRequest* request) {
  return e.room < request->dwords || e.allocationRoom < request->allocationEntries ||
         e.patchRoom < request->patchEntries;
}

// Even a freshly submitted buffer could not hold the request.
bool neverFits(const CmEngine& e, const CmSpaceRequest* request) {
  return e.bufferSize < kCmHeldDwords || request->dwords > e.bufferSize - kCmHeldDwords ||
         request->allocationEntries + 1 + kCmHeldAllocations > e.allocationListSize ||
         request->patchEntries + kCmHeldPatches > e.patchListSize;
}

// The flush rule: a changed engine mask, or an engine short of room,
// submits every engine before the new reservation.
void submitWhenShort(CmContext* context, const CmSpaceRequest* request) {
  bool submit = false;
  if (context->engineMask != context->activeEngineMask) {
    for (uint32_t i = 0; i < context->engineCount; ++i)
      if (context->activeEngineMask & (1u << i)) submit = true;
  }
  for (uint32_t i = 0; i < context->engineCount && !submit; ++i) {
    if ((context->engineMask & (1u << i)) && engineShort(context->engines[i], request)) submit = true;
  }
  if (submit) cmSubmitBuffer(context);
}

// A request no buffer holds: nothing to write at, nothing to commit.
void refuse(CmContext* context, const CmSpaceRequest* request) {
  if (request->position) *request->position = nullptr;
  context->engines[context->currentEngine].lastRequest = 0;
}

CmEngine* selectEngine(CmContext* context, bool broadcast) {
  const uint32_t current = lowestEngine(context->engineMask);
  context->currentEngine = current;
  context->activeEngineMask = context->engineMask;
  CmEngine& e = context->engines[current];
  if (broadcast) {
    e.broadcastCount = 0;
    for (uint32_t i = current + 1; i < context->engineCount; ++i) {
      if (context->engineMask & (1u << i)) e.broadcastEngines[e.broadcastCount++] = i;
    }
  }
  return &e;
}

}  // namespace

// The back end's opening packets go in first; what they wrote comes off the
// room.
void cmOpenBuffer(CmContext* context, CmEngine* e) {
  if (e->bufferOpened) return;
  CmBufferEvent event = {kCmBufferOpened, e->room, e->cursor, 0};
  // Without a buffer hook nothing is written: the room on entry is not what
  // a hook wrote.
  if (context->bufferCallback) {
    context->bufferCallback(context, &event);
  } else {
    event.dwords = 0;
  }
  const uint32_t written = event.event == kCmBufferOpened && event.dwords <= e->room ? event.dwords : 0;
  e->room -= written;
  e->cursor += written;
  e->bufferOpened = 1;
}

HRESULT cmReserveSpace(CmContext* context, const CmSpaceRequest* request) {
  if (neverFits(context->engines[lowestEngine(context->engineMask)], request)) {
    refuse(context, request);
    return kInvalidArg;
  }
  submitWhenShort(context, request);
  CmEngine* e = selectEngine(context, true);
  cmOpenBuffer(context, e);
  e->patchBase = reinterpret_cast<uint8_t*>(e->bufferBase);
  e->lastRequest = request->dwords;
  e->allocationMark = e->allocationCount;
  e->patchMark = e->patchCount;
  *request->position = e->cursor;
  e->stamp = static_cast<uint32_t>(e->cursor - e->bufferBase);
  return 0;
}

HRESULT cmReserveDrawSpace(CmContext* context, const CmSpaceRequest* request) {
  if (neverFits(context->engines[lowestEngine(context->engineMask)], request) ||
      request->dwords > kCmStagingBytes / 4) {
    refuse(context, request);
    return kInvalidArg;
  }
  submitWhenShort(context, request);
  CmEngine* e = selectEngine(context, false);
  cmOpenBuffer(context, e);
  e->lastRequest = request->dwords;
  *request->position = reinterpret_cast<uint32_t*>(e->staging);
  e->patchMark = e->patchCount;
  e->allocationMark = e->allocationCount;
  // A location in the staging buffer yields the offset at which the packet
  // will lie once copied to the cursor.
  e->patchBase = e->staging - (e->cursor - e->bufferBase) * 4;
  e->stamp = static_cast<uint32_t>((e->staging - e->patchBase) / 4);
  e->stagingInUse = 1;
  return 0;
}

HRESULT cmCommitSpace(CmContext* context, const CmSpaceRequest* request) {
  CmEngine& e = context->engines[context->currentEngine];
  const uint32_t n = request->dwords;
  if (n > e.lastRequest || n > e.room) {
    // Written past what was reserved: the command is not taken, and its
    // patches, which name dwords that will be overwritten, go with it.
    e.patchRoom += e.patchCount - e.patchMark;
    e.patchCount = e.patchMark;
    e.lastRequest = 0;
    e.patchBase = reinterpret_cast<uint8_t*>(e.bufferBase);
    return kInvalidArg;
  }
  // What is left of the reservation bounds the next commit.
  e.lastRequest -= n;
  e.room -= n;
  e.stamp += n;
  e.cursor += n;
  e.allocationMark = e.allocationCount;
  e.patchMark = e.patchCount;
  e.patchBase = reinterpret_cast<uint8_t*>(e.bufferBase);
  return 0;
}

CmEngine* cmMarkSplitPoint(CmContext* context) {
  CmEngine* e = &context->engines[context->currentEngine];
  e->splitOffset = static_cast<uint32_t>(e->cursor - e->bufferBase) * 4;
  return e;
}

}  // namespace zticd
