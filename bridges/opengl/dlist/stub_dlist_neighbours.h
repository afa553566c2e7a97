// What the display lists call in their own later pieces: the execute
// functions whose payloads come with save functions still to be written.
// Until those land, stub_dlist_neighbours.cpp stands in for them and counts
// its calls in dlNeighbourCalls, which tests read. No stand-in
// claims work it did not do: an execute function that is not built yet ends
// the replay of its list instead of guessing its payload.
#pragma once

#include <cstdint>

#include "context/records/dl_records.h"

namespace zticd {

// The entry of every opcode whose execute function is not built yet.
const uint8_t* dlExecuteNotBuilt(const uint8_t* payload);

struct DlNeighbourCalls {
  int32_t notBuilt;
};
extern DlNeighbourCalls dlNeighbourCalls;

}  // namespace zticd
