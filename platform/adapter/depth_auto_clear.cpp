// Depth auto-clear as the engine keeps it. The drivers record a whole
// surface's depth clear without touching its pixels: inside the depth unit's
// command-word bracket (0x54001c03 ... 0x54001c04) they write no register,
// and at once fill the surface's companion table, whose first words are a
// pipeline drain: an empty bracket again. Two empty brackets in a row (with
// only 0x54001808 between) mark every tile of the depth target bound at that
// moment as cleared; a single one is a drain or a synchronisation of the
// depth unit and marks nothing. Before drawing the drivers load the clear
// word into 7:5 and turn 7:4 bit 4 on; a draw with that bit set reads a
// cleared tile as the clear word, which the rasteriser makes real before the
// draw touches the tile (draw_raster.cpp). With the bit off the stored pixels
// are read as they are.
#include "adapter_engine.h"

namespace ztplat {

namespace {

constexpr uint32_t kDepthBracketOpen = 0x54001c03u;
constexpr uint32_t kDepthBracketClose = 0x54001c04u;
constexpr uint32_t kDepthUnitSync = 0x54001808u;

uint32_t reg(const AdapterEngine* e, uint32_t group, uint32_t index) { return e->registers[group * 256 + index]; }

}  // namespace

void adapterDepthAutoClearNoteCommand(AdapterEngine* e, uint32_t word) {
  if (word == kDepthBracketOpen) {
    e->depthBracketOpen = true;
    e->depthBracketWrote = false;
    return;
  }
  if (word == kDepthUnitSync && !e->depthBracketOpen) return;
  if (word != kDepthBracketClose || !e->depthBracketOpen) {
    e->depthEmptyBrackets = 0;
    return;
  }
  e->depthBracketOpen = false;
  const uint32_t control = reg(e, 7, 10);
  if (e->depthBracketWrote || !(control & 1)) {
    e->depthEmptyBrackets = 0;
    return;
  }
  if (++e->depthEmptyBrackets < 2) return;
  e->depthEmptyBrackets = 0;
  e->depthClearPending = true;
  e->depthClearBase = uint64_t{reg(e, 7, 11) & 0x3FFFF} << 14;
  e->depthClearPitchTiles = (control >> 1) & 0x7F;
  e->depthTileReal.clear();
}

void adapterDepthAutoClearNoteStore(AdapterEngine* e) {
  if (e->depthBracketOpen)
    e->depthBracketWrote = true;
  else
    e->depthEmptyBrackets = 0;
}

}  // namespace ztplat
