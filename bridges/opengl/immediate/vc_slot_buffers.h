// The per-thread-slot batch storage of the vertex path, as far as thread
// release calls it.
#pragma once

#include <cstdint>

namespace zticd {

// Frees the batch storage of a thread slot (thread release). Returns 1.
int32_t vcFreeSlotBuffers(int32_t threadSlot);
// Frees the storage of every slot (process detach, before the heap goes).
void vcFreeAllSlotBuffers();

}  // namespace zticd
