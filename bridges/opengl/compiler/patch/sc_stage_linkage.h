// Stage linkage: the interpolator slots that carry the outputs of the last
// vertex-processing stage (the vertex program, or the geometry program when
// one is bound) to the inputs of the pixel program, written as values into
// the context register block, and the cache of such blocks by linkage key.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chip/cil_state_blocks.h"

namespace zticd {

struct CilDevice;
struct HwShader;
struct OsHashTable;
struct ScCompileOptions;
struct ScCompileState;
struct ScMapEntry;

// The back end's linkage key (the first 48 bytes of the context register
// block's head, and of every cache key).
struct LinkageKey {
  uint32_t variantCrc[3];      // vertex, geometry, pixel
  uint16_t flags;              // kLinkage* bits
  uint8_t colourMode;          // low two bits; 1: colour slots are linear-interpolated
  uint8_t pad0;
  uint16_t registerTypeMask;   // by input register: declared type of programs below model 2
  uint16_t samplerMask;        // by sampler: fetch selector layout
  uint16_t spriteMarkMask;     // by texture-coordinate set: a clear bit marks the point-sprite coordinate
  uint16_t stageMask;          // below ps_1_4: the stage's 4-bit value applies
  uint32_t stageValues;        // below ps_1_4: 4 bits per texture stage
  // The creation serial of each stage's program (vertex, geometry, pixel;
  // 0xFFFFFFFF without one): the compiled program of every shader has
  // variant CRC 0, so the CRCs alone would give two program pairs one entry.
  uint32_t ownerSerial[3];
  uint32_t spare[2];
};
static_assert(sizeof(LinkageKey) == 48);
static_assert(offsetof(LinkageKey, flags) == kCilLinkageKeyFlagsOffset);
static_assert(offsetof(LinkageKey, spriteMarkMask) == kCilLinkageKeyUnitMaskOffset);

constexpr uint16_t kLinkageColourA = 0x1;
constexpr uint16_t kLinkageColourB = 0x2;
constexpr uint16_t kLinkageTwoSided = 0x4;
constexpr uint16_t kLinkageFogCoordinate = 0x8;
constexpr uint16_t kLinkageFogInput = 0x10;
constexpr uint16_t kLinkagePointSprite = 0x20;
constexpr uint16_t kLinkagePoints = 0x40;
constexpr uint16_t kLinkageForceFlat = 0x80;

// One cache entry: the 235 value words of the register packets, then the key.
struct LinkageBlock {
  uint32_t words[kCilContextRegisterDwords];
  LinkageKey key;
};
static_assert(sizeof(LinkageBlock) == 988);

// A stream-output declaration as the linkage reads it: per entry the
// buffer, the previous stage's output entry (-1: a gap of as many
// components as its mask has bits) and the components to send.
struct LinkageStreamOutEntry {
  uint32_t word;               // the back end's own, not read here
  uint32_t buffer;
  int32_t outputEntry;
  uint32_t componentMask;      // bit k: component k
};
static_assert(sizeof(LinkageStreamOutEntry) == 16);
constexpr uint32_t kLinkageStreamOutEntries = 64;
struct LinkageStreamOutDecl {
  uint32_t count;
  uint32_t packed;             // non-zero: a component's group of four in place of its buffer
  LinkageStreamOutEntry entries[kLinkageStreamOutEntries];
};
static_assert(sizeof(LinkageStreamOutDecl) == 8 + 16 * kLinkageStreamOutEntries);

// What one build reads (one per context, filled by the back end).
struct LinkageContext {
  ScCompileOptions* options;
  HwShader* vertex;
  HwShader* geometry;          // null: none bound
  HwShader* pixel;
  const LinkageStreamOutDecl* streamOut;  // null: no stream-output declaration
  LinkageBlock* target;
};

// Fills the target block's values from its template for the programs and
// the key held in it. Needs the vertex and the pixel program; without one
// of them the block keeps its template values. The programs' register maps
// are first reloaded from their current output records, so the call must
// not overlap a compile of those programs.
void scBuildStageLinkage(LinkageContext* context, CilDevice* device);

// The cache: 48-byte keys, 988-byte entries, 64 buckets.
OsHashTable* scCreateLinkageCache();
// The entry of the context's key. On a miss a new entry takes the template
// words (235, from the context register block) and the key and is built
// for the context's programs; *missed tells which. Null when the table
// cannot take the key.
LinkageBlock* scSelectLinkageBlock(OsHashTable* cache, const LinkageKey* key, const uint32_t* templateWords,
                                   LinkageContext* context, CilDevice* device, uint32_t* missed);

// Rebuilds the values of a context register block (the head with the key,
// then the 235 words) for the programs in the context; the template is laid
// out again first, so a rebuild never keeps values of the previous one.
void scRelinkContextBlock(LinkageContext* context, CilDevice* device, uint8_t* contextBlock);

// The linkage of the context register block (the head with the key, then
// the 235 words) through the cache: the head's key takes each stage's
// selected variant CRC (0xFFFFFFFF for a stage without a program or a
// selection) and its program's serial, and the cache entry of that key,
// built on a miss, gives the words. The cache is created on first use in
// *cache; without one the block is rebuilt directly. Returns 1 when the
// block's words changed (the block must be sent again), else 0; *missed
// (optional) tells whether the entry was built.
// A stage's output entry e when its map holds it (null otherwise), and the
// components of a map entry that are present (bit k for component k).
const ScMapEntry* scLinkageOutputEntry(const ScCompileState* state, uint32_t e);
uint8_t scLinkagePresentMask(const ScMapEntry* entry);

uint32_t scLinkStagesThroughCache(OsHashTable** cache, LinkageContext* context, CilDevice* device,
                                  uint8_t* contextBlock, uint32_t* missed);

// Word positions inside the 235 value words.
constexpr uint32_t kLinkRegisterList = 1;      // 0x2928 x8, one byte per slot
constexpr uint32_t kLinkRegisterCount = 10;    // 0x2920, bits 20-25
constexpr uint32_t kLinkGeometryRuns = 13;     // 0x2a58 x8
constexpr uint32_t kLinkGeometryVertices = 22; // 0x2a54, bits 0-10
constexpr uint32_t kLinkGeometryCount = 24;    // 0x2a50, bits 20-25
constexpr uint32_t kLinkStreamOutWords = 27;   // 0x2c38 x32, one word per slot
constexpr uint32_t kLinkSlotWords = 60;        // 0x2cb8 x32
constexpr uint32_t kLinkFace = 93;             // 0x2d38
constexpr uint32_t kLinkGeometryGroups = 95;   // bits 2-7
constexpr uint32_t kLinkCounts98 = 98;         // 0x0e80
constexpr uint32_t kLinkCounts101 = 101;
constexpr uint32_t kLinkConstantSlots = 104;   // 0x0e98
constexpr uint32_t kLinkComponentMasks = 106;  // 0x0eb0 x4
constexpr uint32_t kLinkSpriteSlots = 111;     // 0x1020
constexpr uint32_t kLinkLinearSlots = 113;     // 0x1004
constexpr uint32_t kLinkFlatSlots = 115;       // 0x1008, inverted
constexpr uint32_t kLinkBackColours = 118;     // 0x1028 x2
constexpr uint32_t kLinkSpecials121 = 121;     // 0x100c
constexpr uint32_t kLinkCounts124 = 124;       // 0x1000
constexpr uint32_t kLinkCounts127 = 127;       // 0x2000
constexpr uint32_t kLinkAttributes = 130;      // 0x2004 x32
constexpr uint32_t kLinkCounts163 = 163;       // 0x2400
constexpr uint32_t kLinkCoordinates = 166;     // 0x2404 x16
constexpr uint32_t kLinkFetchCount = 183;      // 0x4448
constexpr uint32_t kLinkFetchWords = 186;      // 0x4408 x16, value then mask
constexpr uint32_t kLinkFetchDefaults = 219;   // 0x4750 x16

}  // namespace zticd

namespace zticd {

struct ScSampleInputRecord;

// 1 when a pixel input record's coordinate fetch neither wraps nor (when it
// was) stays projected: a cube sampler of a model-2 or model-3 program, a
// model-4 input register whose resource has dimension code 6, or below
// model 2 an input register whose bit the key's register mask sets.
bool scLinkageFetchUnwrapped(const ScCompileState* pixel, const ScSampleInputRecord* record,
                             uint16_t registerTypeMask);

// Bits 1-11 of the fetch-count word: 0 when none of the three programs
// samples a resource and the pixel variant's key has neither bit 0x20000
// nor 0x80000; else 0x18 (0x30 on chip class 16).
uint32_t scLinkageSampledResourceField(const LinkageContext* context, uint32_t chipClass);

}  // namespace zticd
