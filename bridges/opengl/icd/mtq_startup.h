// The multithreading decision at make-current: whether a context keeps its
// command queue, the start of the queue's worker threads, and the client
// table the runtime gets.
#pragma once

#include <cstdint>

namespace zticd {

struct IcdContext;

// The next selection decides afresh (set again when the last context is
// deleted).
extern uint32_t multithreadResetPending;
// Worker threads may keep running for contexts; 0 after a selection without
// a queue or a failed thread start.
extern uint32_t multithreadRunning;
// Windowed contexts keep their queue too (read at start-up by the back end).
extern uint32_t windowMultithreadSetting;

// Runs after every successful make-current, under globalLock: keeps or
// destroys the context's queue, starts its worker threads once, and sets the
// context's clientTable and icdCurrentClientTable.
void icdSelectClientTable(IcdContext* context);

}  // namespace zticd
