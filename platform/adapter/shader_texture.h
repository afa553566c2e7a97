// The texture unit's reading of a view (shader_texture.cpp): the format, the
// tiling and the place and size of every level, and the cache of such
// readings a draw keeps for its samples. Not part of the control interface.
#pragma once

#include <cstdint>

#include "shader_core.h"
#include "surface_tiles.h"

namespace ztplat {

struct TextureFormatInfo;

struct TextureLevel {
  uint64_t address;
  uint32_t width, height;
  uint32_t depth;       // slices of a volume level, else 1
  uint32_t pitch;       // bytes (linear) or tiles (tiled)
  uint64_t layerBytes;  // bytes from one face or volume slice of the level to the next
  // A tiled level smaller than a tile is packed into the mip tail: its
  // layers sit side by side in slots of slotW x slotH elements, perRow to a
  // tile row, from row rowBase of the tail's tiles at `address`.
  bool packed;
  uint32_t rowBase, slotW, slotH, perRow;
};

struct TextureView {
  const TextureFormatInfo* format;
  const TileShape* tile;        // null: linear
  const TileScatter* scatter;   // the tile's in-tile address bits (tiled views)
  uint32_t type;                // word A bits 27-29
  bool is1d;
  bool border;                  // word D bit 31: levels stored with a one-texel border
  uint32_t layers;              // layers of every level of an array view (word D bits 0-9), else 1
  uint32_t firstLayer;          // the resource's slice the view's layer 0 is (word E bits 25-31, A bits 18-19)
  uint32_t storedLayers;        // layers each level of the resource holds (word D bits 14-20, 10-11)
  uint32_t levels;
  TextureLevel level[16];
};

// One reading per texture slot, valid while the slot's four words are
// those it was read from.
struct ShaderViewCache {
  uint32_t words[16][4] = {};
  bool valid[16] = {};
  TextureView view[16];
};

// A point sample prepared once for the many coordinates of a draw: what
// shaderSample decides before it reads a texel (the view, the level, the
// wrap of each axis), for a plain sample (0x1F00) of a two-dimensional view
// without a border whose filters are both nearest and whose level does not
// depend on the coordinate.
struct ShaderPointSample {
  const TextureView* view;
  const TextureLevel* level;
  const ShaderMemory* memory;
  float width, height;
  int32_t offsetU, offsetV;
  bool clampU, clampV;  // wrap mode 5: the coordinate is first clamped to [0, 1]
  bool wholeTexels;     // not a block format: a texel's colour is a function of its bytes alone
};

// Prepares `out` for sample word `d` of `inv` (reading the view through the
// invocation's cache); false when the sample is not of that kind.
ZTPLAT_API bool shaderPointSampleSetup(const ShaderInstr& d, const ShaderInvocation& inv, ShaderPointSample* out);

// The texel shaderSample gives at (u, v), as floats; false where the texel
// lies outside the level (the wrap or the border colour decides) or its
// memory cannot be read: there the caller takes shaderSample.
ZTPLAT_API bool shaderPointSampleAt(const ShaderPointSample& p, float u, float v, float out[4]);

// The stored bytes of that texel (zero past its size) where the view holds
// whole texels (wholeTexels), false otherwise or where shaderPointSampleAt
// declines; shaderPointSampleDecode gives their colour, the texel
// shaderPointSampleAt gives. Equal bytes have equal colours, so a caller
// may keep the colour of the bytes it saw last.
ZTPLAT_API bool shaderPointSampleBytes(const ShaderPointSample& p, float u, float v, uint8_t raw[16]);
ZTPLAT_API void shaderPointSampleDecode(const ShaderPointSample& p, const uint8_t raw[16], float out[4]);

// Where a prepared point sample's texels lie when its whole level is in
// local memory (a view of whole texels): the level's first byte, its
// tiling (null: linear) and pitch (tiles or bytes), the row of the level's
// first texels (a level packed into the mip tail) and the bytes of a
// texel. Texel (x, y) of the level then starts, with r = y + firstRow, at
// (r / tile height x pitch + x / tile width) x 16 KB plus the tile's
// scatter of x and r, or y x pitch + x x bytes on a linear level.
struct ShaderPointTexels {
  const uint8_t* base;
  const TileShape* tile;
  const TileScatter* scatter;
  uint32_t pitch;
  uint32_t firstRow;
  uint32_t bytes;
};

// Fills `out` for `p`; false (read through shaderPointSampleBytes) when the
// level does not lie whole in local memory or is not of that kind.
ZTPLAT_API bool shaderPointSampleTexels(const ShaderPointSample& p, ShaderPointTexels* out);

// A plain sample (0x1F00, or 0x1F50 without the sampler's compare bit)
// prepared once for a run of coordinates, with either filter: what shaderSample decides before it reads a texel, for a
// two-dimensional view without a border of four 8-bit linear channels
// whose level does not depend on the coordinate (one level, not a mix of
// two), its texels read from local memory.
struct ShaderPlaneSample {
  const TextureLevel* level;
  const uint8_t* host;  // local memory and its size
  uint64_t hostBytes;
  const TileShape* tile;  // null: linear
  const TileScatter* scatter;
  uint32_t firstRow;  // the row of the level's first texels (a level packed into the mip tail)
  uint32_t rowPitch;  // tiles (tiled) or bytes (linear) from one row of tiles or texels to the next
  const float* border;  // the sampler's border colour
  float width, height;
  int32_t offsetU, offsetV;
  uint32_t wrapS, wrapT;
  uint32_t red;  // the stored channel that holds red (0, or 2 for BGRA)
  bool linear;
  // The bytes from the level's address to the end of its last texel (of
  // that texel's tile when tiled; 0 for an empty level): where they lie in
  // local memory no texel needs its own check. And, for a wrap that
  // repeats over a power-of-two size, the mask of the texel index (0: the
  // wrap rule itself).
  uint64_t extent;
  uint32_t repeatMaskS, repeatMaskT;
};

// Prepares `out` for sample word `d` of `inv` (reading the view through the
// invocation's cache); false when the sample is not of that kind.
ZTPLAT_API bool shaderPlaneSampleSetup(const ShaderInstr& d, const ShaderInvocation& inv, ShaderPlaneSample* out);

// The result words shaderSample gives at the coordinate words; false
// where a texel lies outside local memory: there the caller takes
// shaderSample.
ZTPLAT_API bool shaderPlaneSampleAt(const ShaderPlaneSample& p, const uint32_t coord[4], uint32_t out[4]);

// shaderPlaneSampleAt over lanes from .. n - 1 (at most 16) of the
// coordinate rows u and v, each lane's four result words into out[0..3] at
// its place; the first lane whose texels lie outside local memory (n when
// there is none): the lanes from there on are left as they were.
ZTPLAT_API uint32_t shaderPlaneSampleLanes(const ShaderPlaneSample& p, const uint32_t* u, const uint32_t* v,
                                           uint32_t from, uint32_t n, uint32_t* const out[4]);

}  // namespace ztplat
