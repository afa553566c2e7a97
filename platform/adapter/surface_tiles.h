// Tiled surfaces as the chip addresses them: 16 KB tiles whose in-tile
// address interleaves the bits of x and y by the bits per element. Shared by
// the texture unit and the 3D engine's targets. Not part of the control
// interface.
#pragma once

#include <cstdint>

namespace ztplat {

// In-tile address bits above the byte bits, lowest first: 'x' or 'y' with
// the coordinate bit.
struct TileShape {
  uint8_t bits;
  uint8_t byteBits;
  uint8_t widthLog2, heightLog2;
  const char* order;
};

inline const TileShape* findTile(uint32_t bits) {
  static const TileShape kTiles[] = {
      {8, 0, 7, 7, "x0x1x2y0y1y2x3y3x4y4x5y5x6y6"},
      {16, 1, 7, 6, "x0x1x2y0y1y2x3x4y3x5y4x6y5"},
      {32, 2, 6, 6, "x0x1y0y1x2y2x3y3x4y4x5y5"},
      {64, 3, 6, 5, "x0x1y0y1x2x3y2x4y3x5y4"},
      {128, 4, 5, 5, "x0y0x1y1x2y2x3y3x4y4"},
  };
  for (const TileShape& t : kTiles)
    if (t.bits == bits) return &t;
  return nullptr;
}

// The tile of 64-bit blocks of a block-compressed format: x and y bits
// alternate from the lowest.
inline const TileShape* findBlockTile() {
  static const TileShape kBlockTile = {64, 3, 6, 5, "x0y0x1y1x2x3y2x4y3x5y4"};
  return &kBlockTile;
}

inline uint64_t tiledOffset(const TileShape& t, uint32_t x, uint32_t y, uint32_t pitchTiles) {
  uint32_t tw = 1u << t.widthLog2, th = 1u << t.heightLog2;
  uint64_t offset = (static_cast<uint64_t>(y / th) * pitchTiles + x / tw) * 16384u;
  uint32_t inTile = 0, bit = t.byteBits;
  for (const char* s = t.order; s[0]; s += 2, bit++) {
    uint32_t v = s[0] == 'x' ? x : y;
    inTile |= ((v >> (s[1] - '0')) & 1u) << bit;
  }
  return offset + inTile;
}

// The in-tile address bits of every x and y inside a tile, so that a pixel's
// address is two lookups and an OR.
struct TileScatter {
  uint16_t x[128];
  uint16_t y[128];
};
inline void buildTileScatter(const TileShape& t, TileScatter* s) {
  for (uint32_t i = 0; i < 128; i++) {
    s->x[i] = static_cast<uint16_t>(tiledOffset(t, i & ((1u << t.widthLog2) - 1), 0, 1));
    s->y[i] = static_cast<uint16_t>(tiledOffset(t, 0, i & ((1u << t.heightLog2) - 1), 1));
  }
}

// The scatter of each tile shape, built once: the element tiles of 8 to
// 128 bits and the block tile.
inline const TileScatter* tileScatter(const TileShape* t) {
  struct Tables {
    TileScatter element[5];
    TileScatter block;
  };
  static const Tables kTables = [] {
    Tables tables{};
    for (uint32_t b = 8, i = 0; i < 5; b *= 2, i++)
      if (const TileShape* s = findTile(b)) buildTileScatter(*s, &tables.element[i]);
    buildTileScatter(*findBlockTile(), &tables.block);
    return tables;
  }();
  if (!t) return nullptr;
  if (t == findBlockTile()) return &kTables.block;
  return &kTables.element[t->byteBits];
}

}  // namespace ztplat
