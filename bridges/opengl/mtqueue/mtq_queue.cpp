// The command queue's record: creation with its masks and sync table,
// destruction, the command and payload buffers, and payload space.
#include "mtqueue/mtq_queue.h"

#include <cstdlib>
#include <initializer_list>

namespace zticd {

namespace {

// Opcodes after which the render thread wakes a waiting client: the sync
// packet, the draws that copied client arrays, and the calls whose client
// memory the application may reuse as soon as they return (evaluator maps,
// pixel maps, ReadPixels, the imaging tables and filters, and two vertex-
// shader constants).
constexpr uint16_t kSyncOpcodes[] = {
    2,   4,   5,   6,   7,   8,    // sync; draws with client arrays copied
    229, 230, 231, 232,            // Map1d, Map1f, Map2d, Map2f
    260, 261, 262,                 // PixelMapfv, PixelMapuiv, PixelMapusv
    265,                           // ReadPixels
    348,                           // ColorTable
    355,                           // ColorSubTable
    357, 358,                      // ConvolutionFilter1D, ConvolutionFilter2D
    369,                           // SeparableFilter2D
    711, 712,                      // SetInvariantEXT, SetLocalConstantEXT
};

void freeBuffer(MtBufferSlot* buffer) {
  std::free(buffer->base);
  *buffer = MtBufferSlot{};
}

bool allocBuffer(MtBufferSlot* buffer, size_t bytes, uint32_t length) {
  buffer->base = static_cast<uint8_t*>(std::malloc(bytes));
  if (!buffer->base) return false;
  buffer->limit = buffer->base + length;
  buffer->cursor = buffer->base;
  return true;
}

void pointCells(uint8_t*** cursor, uint8_t*** start, uint8_t*** limit, MtBufferSlot* slot) {
  *cursor = &slot->cursor;
  *start = &slot->base;
  *limit = &slot->limit;
}

void pointAtBuffers(MtCommandQueue* queue) {
  pointCells(&queue->producerCursor, &queue->producerStart, &queue->producerLimit, &queue->commandBuffers[0]);
  pointCells(&queue->consumerEnd, &queue->consumerStart, &queue->consumerLimit, &queue->commandBuffers[1]);
  pointCells(&queue->payloadCursor, &queue->payloadStart, &queue->payloadLimit, &queue->payloadBuffers[0]);
}

void clearCells(MtCommandQueue* queue) {
  for (uint8_t*** word : {&queue->producerCursor, &queue->producerStart, &queue->producerLimit, &queue->consumerEnd,
                          &queue->consumerStart, &queue->consumerLimit, &queue->payloadCursor, &queue->payloadStart,
                          &queue->payloadLimit})
    *word = nullptr;
}

void freeAllBuffers(MtCommandQueue* queue) {
  for (MtBufferSlot& slot : queue->commandBuffers) freeBuffer(&slot);
  for (MtBufferSlot& slot : queue->payloadBuffers) freeBuffer(&slot);
}

void freeNameLists(MtCommandQueue* queue) {
  for (MtNameList*& list : queue->nameLists) {
    std::free(list);
    list = nullptr;
  }
}

}  // namespace

void mtqInitSyncOpcodes(MtCommandQueue* queue) {
  for (uint8_t& flag : queue->syncOpcodes) flag = 0;
  for (uint16_t opcode : kSyncOpcodes) queue->syncOpcodes[opcode] = 1;
}

MtCommandQueue* mtqCreate() {
  auto* queue = static_cast<MtCommandQueue*>(std::calloc(1, sizeof(MtCommandQueue)));
  if (!queue) return nullptr;
  queue->consumerBit = kMtqConsumerBit;
  queue->producerBit = kMtqProducerBit;
  queue->bothBits = kMtqBothBits;
  queue->busyMask = 0xFFFFFFFFu;
  queue->idle = kMtqIdle;
  for (MtNameList*& list : queue->nameLists) {
    list = static_cast<MtNameList*>(std::calloc(1, sizeof(MtNameList)));
    if (!list) {
      freeNameLists(queue);
      std::free(queue);
      return nullptr;
    }
    list->refCount = 1;
  }
  if (!mtqInitClientState(queue)) {
    freeNameLists(queue);
    std::free(queue);
    return nullptr;
  }
  CRITICAL_SECTION* locks[] = {&queue->busyLock, &queue->reportLock, &queue->syncLock};
  for (int i = 0; i < 3; ++i) {
    if (!InitializeCriticalSectionAndSpinCount(locks[i], 0)) {
      for (int k = 0; k < i; ++k) DeleteCriticalSection(locks[k]);
      mtqFreeClientState(queue);
      freeNameLists(queue);
      std::free(queue);
      return nullptr;
    }
  }
  InitializeConditionVariable(&queue->bufferFreeCond);
  InitializeConditionVariable(&queue->reportCond);
  InitializeConditionVariable(&queue->syncCond);
  mtqInitSyncOpcodes(queue);
  return queue;
}

void mtqDestroy(MtCommandQueue* queue) {
  if (!queue) return;
  // A queue freed under running workers would leave them reading freed
  // memory: they end first.
  mtqStopWorkers(queue);
  freeAllBuffers(queue);
  for (MtNameList*& list : queue->nameLists) {
    icdReleaseNameList(list);
    list = nullptr;
  }
  mtqFreeClientState(queue);
  DeleteCriticalSection(&queue->busyLock);
  DeleteCriticalSection(&queue->reportLock);
  DeleteCriticalSection(&queue->syncLock);
  std::free(queue);
}

BOOL mtqAllocBuffers(MtCommandQueue* queue, uint32_t commandLength, uint32_t payloadSize) {
  if (!queue) return FALSE;
  freeAllBuffers(queue);
  const size_t commandBytes = static_cast<size_t>(commandLength) + kMtqCommandSlack;
  bool ok = allocBuffer(&queue->commandBuffers[0], commandBytes, commandLength) &&
            allocBuffer(&queue->commandBuffers[1], commandBytes, commandLength);
  if (ok && payloadSize != 0)
    ok = allocBuffer(&queue->payloadBuffers[0], payloadSize, payloadSize) &&
         allocBuffer(&queue->payloadBuffers[1], payloadSize, payloadSize);
  if (!ok) {
    freeAllBuffers(queue);
    clearCells(queue);
    return FALSE;
  }
  pointAtBuffers(queue);
  return TRUE;
}

MtPayload mtqAllocPayload(MtCommandQueue* queue, size_t size) {
  uint8_t* cursor = *queue->payloadCursor;
  uint8_t* limit = *queue->payloadLimit;
  // Without payload buffers (a released queue) both are 0 and every payload
  // comes from the heap.
  if (cursor && static_cast<size_t>(limit - cursor) > size) {
    *queue->payloadCursor = cursor + ((size + 7) & ~static_cast<size_t>(7));
    return {cursor, 0};
  }
  return {std::malloc(size ? size : 1), 1};
}

}  // namespace zticd
