// Stand-ins for the neighbours of stub_dlist_neighbours.h.
#include "dlist/stub_dlist_neighbours.h"

#include "dlist/dl_playback.h"

namespace zticd {

DlNeighbourCalls dlNeighbourCalls = {};

namespace {

// A code word holding the terminator: returning its address ends a replay.
const DlExecuteProc kReplayStop = dlTerminator();

}  // namespace

const uint8_t* dlExecuteNotBuilt(const uint8_t*) {
  ++dlNeighbourCalls.notBuilt;
  return reinterpret_cast<const uint8_t*>(&kReplayStop);
}

}  // namespace zticd
