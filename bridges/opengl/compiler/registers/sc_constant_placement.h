// Placement of a model-4 program's constant buffers in the constant file:
// which buffers, or 16-register units of them, get a group of the file and
// at which group, weighted by the loop depth of every read.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// One candidate for a group of the constant file: a whole buffer (or one
// separately bound part of it) or one 16-register unit of a buffer.
struct ScPlacementRecord {
  uint16_t flags;         // kScPlace* bits
  uint16_t pad0;
  float priority;         // weight / size, whole-buffer records
  uint32_t weight;        // sum of the read weights
  uint32_t tieBreak;
  uint16_t repeatCount;   // unit records: registers read more than once
  uint16_t buffer;        // 15 the immediate constant buffer
  uint16_t firstRegister;
  uint16_t lastRegister;
  uint16_t base;          // first constant register (group x 16)
  uint16_t size;          // 16-register groups needed
  struct {
    uint16_t count, firstUse, lastUse;
  } perRegister[16];
  uint32_t pad1;
};
static_assert(sizeof(ScPlacementRecord) == 128);
constexpr uint16_t kScPlaceWhole = 0x1;
constexpr uint16_t kScPlacePlaced = 0x2;
constexpr uint16_t kScPlaceUsed = 0x8;
constexpr uint16_t kScPlaceImmediate = 0x10;
constexpr uint16_t kScPlaceRelative = 0x20;

struct ScPlacementLists {
  ScPlacementRecord* unitList[17];
  ScPlacementRecord* wholeList[17];
  uint32_t unitCount;
  uint32_t wholeCount;
  uint32_t recordCount;
  uint32_t freeGroups;     // starts at 16
  uint32_t neededGroups;
  uint32_t capacity;       // records the table has room for
  ScPlacementRecord* records;
  ScInstr* immediateBuffer;
};
static_assert(sizeof(ScPlacementLists) == 312);

// 0, or 0x8007000E when the table, its growth or the lists cannot be had.
int32_t scPrepareD3D10Program(ScCompileOptions* options, ScCompileState* state);
// Gives the placed records their groups and writes the results into the
// compile state's constant-buffer records and constant groups.
void scPlaceConstantGroups(ScCompileState* state, ScPlacementLists* lists);
// 1 when b ranks above a.
uint32_t scRecordRanksAbove(const ScPlacementRecord* a, const ScPlacementRecord* b);
void scInsertByRank(ScPlacementLists* lists, ScPlacementRecord* record);
void scRankUsedRecords(ScPlacementLists* lists);
// 1 when nothing is left to choose.
uint32_t scPickNextRecord(ScPlacementLists* lists, ScPlacementRecord** out);
// The groups the record needs relative to group 0, and the highest of them.
uint32_t scRecordGroupMask(const ScPlacementRecord* record, uint32_t* highest);

}  // namespace zticd
