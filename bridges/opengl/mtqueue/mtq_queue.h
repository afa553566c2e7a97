// The multithreaded command queue: the queue record with its two command
// and two payload buffers, the hand-over between the application thread
// (producer), the render thread (consumer) and the buffer-manager thread,
// the operations every encoder performs on the queue, and the table of
// opcodes after which the render thread wakes a waiting client.
#pragma once

#include <cstddef>
#include <cstdint>

#include <windows.h>

#include "mtqueue/mtq_shadows.h"

namespace zticd {

struct IcdContext;

// One buffer: base of the allocation, end of its usable length, and cursor
// (the producer's next packet; for the render thread's buffer, the end of
// the packets written into it).
struct MtBufferSlot {
  uint8_t* base;
  uint8_t* limit;
  uint8_t* cursor;
};

constexpr int kMtqSyncOpcodeCount = 819;  // the slots + 9
constexpr int kMtqNameListCount = 3;
// The shared name lists, by index: buffers, display lists, textures.
constexpr int kMtqBufferNames = 0;
constexpr int kMtqListNames = 1;
constexpr int kMtqTextureNames = 2;
constexpr int kMtqClientAttribDepth = 32;
constexpr int kMtqBufferTargets = 10;
constexpr int kMtqDrawBuffers = 8;
// unshadowedClientArrays: the bound vertex-array object was deleted.
constexpr uint32_t kMtqDeletedBoundArrays = 8u;
// Opcode of a GL call: its dispatch slot + 9.
constexpr int kMtqOpcodeSlotBase = 9;
// Bytes a packet may run past a command buffer's limit before the producer
// hands the buffer over.
constexpr uint32_t kMtqCommandSlack = 260;
// Buffer sizes of a queue in use, and of a released one.
constexpr uint32_t kMtqCommandLength = 0x100000;
constexpr uint32_t kMtqPayloadSize = 0x200000;
constexpr uint32_t kMtqIdleCommandLength = 32;
constexpr uint32_t kMtqModeSynchronous = 1;

// Internal opcodes.
constexpr uint16_t kMtqOpNone = 0;
constexpr uint16_t kMtqOpExit = 1;
constexpr uint16_t kMtqOpSync = 2;
constexpr uint16_t kMtqOpSwap = 3;
constexpr uint16_t kMtqOpDrawArraysInPlace = 4;
constexpr uint16_t kMtqOpDrawElementsInPlace = 5;
constexpr uint16_t kMtqOpArrayElementInPlace = 6;
constexpr uint16_t kMtqOpDrawArraysInstancedInPlace = 7;
constexpr uint16_t kMtqOpDrawElementsInstancedInPlace = 8;

// The side bits of the hand-over masks.
constexpr uint32_t kMtqProducerBit = 0x80000000u;
constexpr uint32_t kMtqConsumerBit = 1u;
constexpr uint32_t kMtqBothBits = 0x80000001u;

// Values of the queue's idle word.
constexpr uint32_t kMtqBusy = 0;      // a packet was queued since the last sync
constexpr uint32_t kMtqIdle = 1;      // every queued packet has executed
constexpr uint32_t kMtqFlushed = 2;   // a Finish or Flush was handed over since

struct MtCommandQueue {
  CONDITION_VARIABLE bufferFreeCond;  // woken after every swap
  CONDITION_VARIABLE reportCond;      // wakes the buffer manager after a report
  CONDITION_VARIABLE syncCond;        // woken after a buffer ending with a sync opcode ran
  CRITICAL_SECTION busyLock;          // guards busyMask
  CRITICAL_SECTION reportLock;        // guards reportedMask and exitedMask
  CRITICAL_SECTION syncLock;          // guards syncDoneMask
  uint32_t busyMask;
  uint32_t reportedMask;
  uint32_t syncDoneMask;
  uint32_t exitedMask;
  uint32_t producerBit;
  uint32_t consumerBit;
  uint32_t bothBits;
  uint32_t idle;            // kMtqBusy, kMtqIdle or kMtqFlushed; application thread only
  uint32_t threadsRunning;  // 1 once both worker threads run
  uint32_t mode;            // 1 = synchronous (the application thread executes)
  uint32_t listMode;
  uint32_t listName;
  uint32_t listBase;
  // The render thread's cells name one command buffer, the producer's the
  // other; the payload cells name the payload buffer filled with the
  // producer's command buffer.
  uint8_t** consumerEnd;
  uint8_t** consumerStart;
  uint8_t** consumerLimit;
  uint8_t** producerCursor;
  uint8_t** producerStart;
  uint8_t** producerLimit;
  MtBufferSlot commandBuffers[2];
  uint8_t** payloadCursor;
  uint8_t** payloadStart;
  uint8_t** payloadLimit;
  MtBufferSlot payloadBuffers[2];
  // 1 for each opcode after which the render thread wakes a waiting client.
  uint8_t syncOpcodes[kMtqSyncOpcodeCount];
  // Client-side state (mtq_shadows.h), written by the encoders alone.
  MtVertexArrayTable* vertexArrayTable;
  MtVertexArrayShadow defaultVertexArray;
  MtVertexArrayShadow* currentVertexArray;
  MtVertexArrayShadow clientAttribStack[kMtqClientAttribDepth];
  uint32_t clientAttribMasks[kMtqClientAttribDepth];
  int32_t clientAttribDepth;
  // The unpack state each pushed level with the pixel-store bit saved.
  MtUnpackShadow clientAttribUnpack[kMtqClientAttribDepth];
  // ... and the pixel pack and unpack buffer bindings, which come back too.
  uint32_t clientAttribPixelBuffers[kMtqClientAttribDepth][2];
  MtNameList* nameLists[kMtqNameListCount];  // buffers, display lists, textures
  MtNameRange* queryNames;
  uint32_t bufferBindings[kMtqBufferTargets];
  MtUnpackShadow unpack;
  uint32_t drawFramebuffer;
  uint8_t floatColor;  // the drawable made current has a floating-point colour buffer
  int32_t viewportShadow[4];  // x, y, width, height
  uint8_t lightingEnabled;
  uint8_t ditherEnabled;
  uint8_t fogEnabled;
  uint8_t scissorTestEnabled;
  float clearColor[4];
  uint8_t colorWriteMask[kMtqDrawBuffers][4];
  uint32_t clampFragmentColor;
  int32_t scissorShadow[4];
  // Bits set once arrays the shadows do not describe (a client element
  // array, variant arrays) were given: every array draw then waits.
  uint32_t unshadowedClientArrays;  // kMtqDeletedBoundArrays and the bits of mtq_client_calls.cpp
  uint32_t currentVertexArrayName;  // the bound vertex-array object, 0 for none
  uint8_t insideBegin;              // between a queued glBegin and glEnd
  uint32_t knownMask;  // kMtKnown* bits: the shadows that hold the GL's value
  // GetString answers of GL_VENDOR, GL_RENDERER, GL_VERSION, GL_EXTENSIONS.
  const GLubyte* strings[4];
  // Handles of the worker threads while they run, so that a stop can wait
  // until both have ended.
  HANDLE renderThread;
  HANDLE bufferManagerThread;
};

// Ids of the worker threads (0 while none runs); they get no message hooks.
extern DWORD icdRenderThreadId;
extern DWORD icdBufferManagerThreadId;

// TRUE when the thread is one of the queue's worker threads.
BOOL icdIsQueueWorkerThread(DWORD threadId);

// A new queue with its masks, sync table and name lists set and no buffers;
// 0 when out of memory.
MtCommandQueue* mtqCreate();
// Frees the buffers, releases the name lists and the client-side state,
// deletes the locks and frees the queue. Worker threads still running are
// stopped first, so that none runs on a freed queue.
void mtqDestroy(MtCommandQueue* queue);
// Sets the sync-table bytes (mtqCreate calls it).
void mtqInitSyncOpcodes(MtCommandQueue* queue);
// (Re)allocates both command buffers (length + 260 bytes each) and both
// payload buffers (size bytes each; none for size 0) and puts the cells in
// their first layout: producer on command and payload buffer 0, render
// thread on command buffer 1, every cursor at its base. FALSE when an
// allocation failed: every buffer is then freed and every cell cleared, and
// the queue carries no packet until a later call succeeds. Only while the
// render thread has executed everything queued (idle, or no threads).
BOOL mtqAllocBuffers(MtCommandQueue* queue, uint32_t commandLength, uint32_t payloadSize);

// The queue of the calling thread's current context; 0 without one.
MtCommandQueue* mtqCurrentQueue();

// Hands the producer's buffer over and waits until the buffer manager has
// given it the other one.
void mtqSubmitBuffer(MtCommandQueue* queue);
// Hands the producer's buffer over and waits until the render thread has
// executed it; idle then takes the sync byte of the opcode.
void mtqSubmitAndSync(MtCommandQueue* queue, uint16_t opcode);

// The producer's next packet; a packet of up to 260 bytes fits there.
inline uint8_t* mtqPacketAt(MtCommandQueue* queue) { return *queue->producerCursor; }

// Makes the packet written at `packet` part of the queue: the cursor moves
// past it, the queue is busy, and a buffer filled to its limit is handed
// over.
inline void mtqCommitPacket(MtCommandQueue* queue, uint8_t* packet, uint32_t size) {
  uint8_t* next = packet + size;
  *queue->producerCursor = next;
  queue->idle = kMtqBusy;
  if (next >= *queue->producerLimit) mtqSubmitBuffer(queue);
}

// Data space for a payload: from the producer's payload buffer while it has
// room (mustFree 0), otherwise from the heap (mustFree 1; data 0 when the
// heap has none either, and nothing may then be copied).
struct MtPayload {
  void* data;
  uint32_t mustFree;
};
MtPayload mtqAllocPayload(MtCommandQueue* queue, size_t size);

// Worker-thread procedures; their argument is the IcdContext whose queue
// they serve.
DWORD WINAPI mtqRenderThreadProc(LPVOID context);
DWORD WINAPI mtqBufferManagerThreadProc(LPVOID context);

// How the queue creates its worker threads: CreateThread unless a test
// replaced it (to make a start fail).
using MtqCreateThreadFn = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                                          LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                                          LPDWORD threadId);
extern MtqCreateThreadFn mtqCreateThread;

// Starts the buffer-manager thread (default stack) and the render thread
// (stack 0x200000) of a context's queue and records their ids. Both threads
// are created suspended and run only once both exist: when either cannot be
// created, the one that was ends before it touches the queue, and the
// result is FALSE.
BOOL mtqStartWorkerThreads(IcdContext* context);
// Queues the exit packet behind everything queued and waits until both
// worker threads have ended; returns the new idle word (0).
uint8_t mtqStopRenderThreads(IcdContext* context);
// The same for a queue (mtqDestroy uses it); nothing when none runs.
void mtqStopWorkers(MtCommandQueue* queue);
// Queues the sync packet and waits until the render thread has executed
// everything queued before it; returns 1 (the new idle word). Nothing is
// queued while the threads do not run.
uint8_t mtqFinish(IcdContext* context);
// Drains the calling thread's queue unless it is idle, so that the caller
// may use the GL context on this thread.
void mtqSyncCurrent();

}  // namespace zticd
