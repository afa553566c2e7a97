// The command queue's record: creation with its sync table, destruction,
// and the command and payload buffers.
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

void freeBuffer(MtBuffer* buffer) {
  std::free(buffer->base);
  *buffer = MtBuffer{};
}

bool allocBuffer(MtBuffer* buffer, size_t bytes, uint32_t length) {
  buffer->base = static_cast<uint8_t*>(std::malloc(bytes));
  if (!buffer->base) return false;
  buffer->end = buffer->base + length;
  buffer->cursor = buffer->base;
  return true;
}

void pointAtBuffers(MtCommandQueue* queue) {
  queue->producerCursor = &queue->commandA.cursor;
  queue->producerBase = &queue->commandA.base;
  queue->producerEnd = &queue->commandA.end;
  queue->consumerCursor = &queue->commandB.cursor;
  queue->consumerBase = &queue->commandB.base;
  queue->consumerEnd = &queue->commandB.end;
  queue->payloadCursor = &queue->payloadA.cursor;
  queue->payloadBase = &queue->payloadA.base;
  queue->payloadEnd = &queue->payloadA.end;
}

void freeAllBuffers(MtCommandQueue* queue) {
  freeBuffer(&queue->commandA);
  freeBuffer(&queue->commandB);
  freeBuffer(&queue->payloadA);
  freeBuffer(&queue->payloadB);
}

}  // namespace

void icdReleaseNameList(MtNameList* list) {
  if (!list) return;
  if (list->refCount >= 2) {
    --list->refCount;
    return;
  }
  for (MtNameNode* node = list->firstNode; node;) {
    MtNameNode* next = node->next;
    std::free(node);
    node = next;
  }
  std::free(list);
}

void mtqInitSyncOpcodes(MtCommandQueue* queue) {
  for (uint8_t& flag : queue->syncOpcodes) flag = 0;
  for (uint16_t opcode : kSyncOpcodes) queue->syncOpcodes[opcode] = 1;
}

MtCommandQueue* mtqCreate() {
  auto* queue = static_cast<MtCommandQueue*>(std::calloc(1, sizeof(MtCommandQueue)));
  if (!queue) return nullptr;
  for (MtNameList*& list : queue->nameLists) {
    list = static_cast<MtNameList*>(std::calloc(1, sizeof(MtNameList)));
    if (!list) {
      for (MtNameList* made : queue->nameLists) std::free(made);
      std::free(queue);
      return nullptr;
    }
    list->refCount = 1;
  }
  if (!InitializeCriticalSectionAndSpinCount(&queue->workers.lock, 0)) {
    for (MtNameList* made : queue->nameLists) std::free(made);
    std::free(queue);
    return nullptr;
  }
  InitializeConditionVariable(&queue->workers.wake);
  InitializeConditionVariable(&queue->workers.done);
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
  std::free(queue->clientNameTable);
  DeleteCriticalSection(&queue->workers.lock);
  std::free(queue);
}

BOOL mtqAllocBuffers(MtCommandQueue* queue, uint32_t commandLength, uint32_t payloadSize) {
  if (!queue) return FALSE;
  freeAllBuffers(queue);
  const size_t commandBytes = static_cast<size_t>(commandLength) + kMtqCommandSlack;
  bool ok = allocBuffer(&queue->commandA, commandBytes, commandLength) &&
            allocBuffer(&queue->commandB, commandBytes, commandLength);
  if (ok && payloadSize != 0)
    ok = allocBuffer(&queue->payloadA, payloadSize, payloadSize) && allocBuffer(&queue->payloadB, payloadSize, payloadSize);
  if (!ok) {
    freeAllBuffers(queue);
    for (uint8_t*** word : {&queue->producerCursor, &queue->producerBase, &queue->producerEnd, &queue->consumerCursor,
                            &queue->consumerBase, &queue->consumerEnd, &queue->payloadCursor, &queue->payloadBase,
                            &queue->payloadEnd})
      *word = nullptr;
    return FALSE;
  }
  pointAtBuffers(queue);
  return TRUE;
}

}  // namespace zticd
