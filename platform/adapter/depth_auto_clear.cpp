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
// are read as they are. A stencil fast clear writes the stencil target and
// 7:4 bit 5 inside the bracket and ends with 0x54001c08: every tile of that
// target is then cleared, read as 7:4 bits 8-15 by draws with 7:4 bit 5 on.
// The expansion pass of a resolve (0x54401001 in a clear mode with 6:0
// naming depth or stencil expansion) makes the cleared tiles of its
// rectangle real.
#include "adapter_engine.h"

namespace ztplat {

namespace {

constexpr uint32_t kDepthBracketOpen = 0x54001c03u;
constexpr uint32_t kDepthBracketClose = 0x54001c04u;
constexpr uint32_t kDepthUnitSync = 0x54001808u;
constexpr uint32_t kStencilClearMark = 0x54001c08u;

uint32_t reg(const AdapterEngine* e, uint32_t group, uint32_t index) { return e->registers[group * 256 + index]; }

// A stencil fast clear: inside the bracket the stencil target (7:7, 7:8)
// with 7:4 bit 5 on, then 0x54001c08, marks every tile of that target as
// cleared.
void noteStencilClear(AdapterEngine* e) {
  const uint32_t control = reg(e, 7, 8);
  if (!(control & 1) || !(reg(e, 7, 4) & 0x20)) return;
  e->stencilClearPending = true;
  e->stencilClearBase = uint64_t{reg(e, 7, 7) & 0x3FFFF} << 14;
  e->stencilClearPitchTiles = (control >> 1) & 0x3F;
  e->stencilTileReal.clear();
}

// The expansion pass of a resolve: the trigger in a clear mode with 6:0
// naming depth (bit 19) or stencil (bit 4) expansion and the pass bits 1-3.
void noteExpansion(AdapterEngine* e, uint32_t word) {
  constexpr uint32_t kExpansionTrigger = 0x54401001u;
  constexpr uint32_t kExpandDepth = 1u << 19, kExpandStencil = 1u << 4, kExpansionPass = 0xEu;
  if (word != kExpansionTrigger) return;
  const uint32_t mode = reg(e, 0, 0);
  const uint32_t pass = reg(e, 6, 0);
  if ((mode != 52 && mode != 53) || (pass & kExpansionPass) != kExpansionPass ||
      !(pass & (kExpandDepth | kExpandStencil)))
    return;
  adapter3dExpandClearedTiles(e);
}

}  // namespace

void adapterDepthAutoClearNoteCommand(AdapterEngine* e, uint32_t word) {
  noteExpansion(e, word);
  if (word == kStencilClearMark && e->depthBracketOpen) {
    noteStencilClear(e);
    return;
  }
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
