// The multithreaded command queue, as far as the WGL layer reaches it: the
// queue record with its command and payload buffers, the table of opcodes
// after which the render thread wakes a waiting client, its creation and
// destruction, and the life of its two worker threads (start, drain, stop).
// Encoding calls into packets and decoding them on the render thread come
// with the queue's own code; until then the render thread only answers
// drain and exit requests.
#pragma once

#include <cstdint>

#include <windows.h>

namespace zticd {

struct IcdContext;

// One buffer: base, end mark and write cursor.
struct MtBuffer {
  uint8_t* base;
  uint8_t* end;
  uint8_t* cursor;
};

// A node of a client-side name list: the list's nodes are chained through
// their first word and allocated with malloc; the queue code that fills the
// list defines what follows the link.
struct MtNameNode {
  MtNameNode* next;
};

// A client-side name list that contexts sharing lists share: its first node
// and how many queues hold it.
struct MtNameList {
  MtNameNode* firstNode;
  int32_t refCount;
};

// Drops one holder of a shared name list: the last holder (count below 2)
// frees the list's nodes and the list, any other decrements the count.
void icdReleaseNameList(MtNameList* list);

constexpr int kMtqSyncOpcodeCount = 818;
constexpr int kMtqNameListCount = 3;
// Opcode of a GL call: its dispatch slot + 9.
constexpr int kMtqOpcodeSlotBase = 9;
// Bytes a packet may run past a command buffer's end mark before the
// producer hands the buffer over.
constexpr uint32_t kMtqCommandSlack = 260;
// Buffer sizes of a queue in use, and of an idle one.
constexpr uint32_t kMtqCommandLength = 0x100000;
constexpr uint32_t kMtqPayloadSize = 0x200000;
constexpr uint32_t kMtqIdleCommandLength = 32;
constexpr uint32_t kMtqModeSynchronous = 1;

// Control block of the worker threads; only the queue's own functions
// touch it.
struct MtWorkerControl {
  CRITICAL_SECTION lock;
  CONDITION_VARIABLE wake;  // the workers wait here for requests
  CONDITION_VARIABLE done;  // clients wait here for the render thread
  uint32_t exitRequested;
  uint32_t drainRequested;  // serial of the last drain a client asked for
  uint32_t drainCompleted;  // serial of the last drain the render thread did
  HANDLE renderThread;
  HANDLE bufferManagerThread;
};

struct MtCommandQueue {
  uint32_t threadsRunning;  // 1 once both worker threads are started
  uint32_t mode;            // 1 = synchronous (the application thread executes)
  MtBuffer commandA;
  MtBuffer commandB;
  // Producer side writes command buffer A, the consumer reads B.
  uint8_t** producerCursor;
  uint8_t** producerBase;
  uint8_t** producerEnd;
  uint8_t** consumerCursor;
  uint8_t** consumerBase;
  uint8_t** consumerEnd;
  MtBuffer payloadA;
  MtBuffer payloadB;
  uint8_t** payloadCursor;
  uint8_t** payloadBase;
  uint8_t** payloadEnd;
  // 1 for each opcode after which the render thread wakes a waiting client.
  uint8_t syncOpcodes[kMtqSyncOpcodeCount];
  // Client-side shadows of state the application thread answers itself.
  uint8_t floatColor;
  int32_t viewportShadow[4];  // x, y, width, height
  int32_t scissorShadow[4];
  MtNameList* nameLists[kMtqNameListCount];
  void* clientNameTable;
  MtWorkerControl workers;
};

// Ids of the worker threads (0 while none runs); they get no message hooks.
extern DWORD icdRenderThreadId;
extern DWORD icdBufferManagerThreadId;

// TRUE when the thread is one of the queue's worker threads.
BOOL icdIsQueueWorkerThread(DWORD threadId);

// A new queue with its sync table filled and no buffers; 0 when out of memory.
MtCommandQueue* mtqCreate();
// Frees the buffers, releases the name lists and the client name table,
// deletes the locks and frees the queue. Worker threads still running are
// stopped first, so that none runs on a freed queue.
void mtqDestroy(MtCommandQueue* queue);
// Sets the sync-table bytes (mtqCreate calls it).
void mtqInitSyncOpcodes(MtCommandQueue* queue);
// (Re)allocates both command buffers (length + 260 bytes each) and both
// payload buffers (size bytes each; none for size 0) and points the producer
// and consumer words at them. FALSE when an allocation failed: every buffer
// is then freed and every pointer cleared, and the queue must not be used
// until a later call succeeds.
BOOL mtqAllocBuffers(MtCommandQueue* queue, uint32_t commandLength, uint32_t payloadSize);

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
// created, the one that was is made to end before it touches the queue, and
// the result is FALSE.
BOOL mtqStartWorkerThreads(IcdContext* context);
// Queues the exit request and waits until both worker threads have ended.
void mtqStopRenderThreads(IcdContext* context);
// The same for a queue (mtqDestroy uses it); nothing when none runs.
void mtqStopWorkers(MtCommandQueue* queue);
// Waits until the render thread has executed everything queued before.
void mtqFinish(IcdContext* context);

}  // namespace zticd
