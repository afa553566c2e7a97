// The records of a context's vertex batch that the GL context embeds: the
// attribute streams, the recorded-call entries and the sizes of a thread
// slot's batch storage.
#pragma once

#include <cstdint>

namespace zticd {

// Vertex attributes, numbered as the client-array bits.
enum VcAttribute : int {
  kVcAttrPosition = 0,
  kVcAttrWeight = 1,
  kVcAttrNormal = 2,
  kVcAttrColor = 3,
  kVcAttrSecondaryColor = 4,
  kVcAttrFogCoord = 5,
  kVcAttrEdgeFlag = 6,
  kVcAttrColorIndex = 7,
  kVcAttrTexCoord0 = 8,   // 8 + unit, units 0-7
  kVcAttrGeneric0 = 16,   // 16 + index, generic attributes 0-15
  kVcAttributeCount = 32,
};

// Layout bits: one bit per attribute stored with one width.
constexpr int kVcLayoutBitCount = 50;
constexpr int kVcBitPosition2 = 0;
constexpr int kVcBitPosition3 = 1;
constexpr int kVcBitPosition4 = 2;
constexpr int kVcBitColor3 = 3;
constexpr int kVcBitColor4 = 4;
constexpr int kVcBitColorPacked = 5;  // four unsigned bytes R, G, B, A in one word
constexpr int kVcBitNormal = 6;
constexpr int kVcBitTexCoord2 = 7;    // + unit
constexpr int kVcBitTexCoord3 = 15;   // + unit
constexpr int kVcBitTexCoord4 = 23;   // + unit
constexpr int kVcBitEdgeFlag = 31;
constexpr int kVcBitSecondaryColor = 32;
constexpr int kVcBitFogCoord = 33;
constexpr int kVcBitGeneric = 34;     // + index
constexpr int kVcBitWeight = 50;      // the weight's widest bit: no entry point writes it

// One attribute's values in the interleaved vertices of a batch. For the
// edge flag, first is the byte array of the flags and only count is used.
struct AttributeStream {
  uint32_t* first;      // the attribute's words in the batch's first vertex
  uint32_t* last;       // the attribute's words in the last vertex written
  uint32_t offset;      // word offset inside the vertex
  uint32_t count;       // values written so far
  uint32_t components;  // words per value
};

// One recorded call of a batch that the vertex cache may store.
struct VcStreamRecord {
  uint16_t opcode;      // see the opcodes below
  uint16_t offset;      // word offset of the value from the batch's first vertex; glBegin/glEnd: of vertexWrite
  const void* pointer;  // the caller's array, or the call's converted copy; 0 in glBegin, glEnd and end records
  uint32_t extra;       // client-array records only; 0 otherwise
};
static_assert(sizeof(VcStreamRecord) == 2 * sizeof(void*) + 8, "opcode, offset, pointer, word");

// Record opcodes. glBegin of modes 0-9 is 16 + mode; 16 + mode would make the
// adjacency modes 10-13 collide with glEnd (26) and the end of the batch (27),
// so they take 28-31 (18 + mode). Values are 0x400 + layout bit (1024-1073),
// the fused normal-and-vertex call 1074; client-array draws use 256-279.
constexpr uint32_t kVcOpcodeBeginBase = 16;
constexpr uint32_t kVcOpcodeEnd = 26;
constexpr uint32_t kVcOpcodeEndOfBatch = 27;
constexpr uint32_t kVcOpcodeAdjacencyBeginBase = 18;  // + mode, modes 10-13: 28-31
constexpr uint32_t kVcOpcodeAttributeBase = 0x400;
constexpr uint32_t kVcOpcodeFusedNormalVertex = 1074;
constexpr uint32_t kVcOpcodeArrayBeginBase = 0x100;  // + mode
constexpr uint32_t kVcOpcodeArrayEnd = 266;
constexpr uint32_t vcBeginOpcode(uint32_t mode) {
  return mode < 10 ? kVcOpcodeBeginBase + mode : kVcOpcodeAdjacencyBeginBase + mode;
}
// The mode of a glBegin record, -1 for any other record.
constexpr int32_t vcBeginRecordMode(uint32_t opcode) {
  if (opcode >= 16 && opcode <= 25) return static_cast<int32_t>(opcode - 16);
  if (opcode >= 28 && opcode <= 31) return static_cast<int32_t>(opcode - 18);
  return -1;
}
constexpr bool vcIsAttributeOpcode(uint32_t opcode) { return opcode >= kVcOpcodeAttributeBase; }

// Batch limits and a thread slot's storage sizes.
constexpr uint32_t kVcMaxVertices = 8190;
constexpr uint32_t kVcVertexDataBytes = 0xFFF00;
constexpr uint32_t kVcVertexLimitBytes = 0xFFD00;
constexpr uint32_t kVcIndexBytes = 0xBFF4;  // three indices per vertex of the limit
// One flag per vertex: the vertex that passes the limit is stored (with its
// flag) before the flush, so the array holds one more than the limit.
constexpr uint32_t kVcEdgeFlagBytes = kVcMaxVertices + 1;
constexpr uint32_t kVcRecordBytes = 0xEFF10;
constexpr uint32_t kVcMaxRecordOffset = 65400;  // words; record offsets stay within 16 bits
constexpr uint32_t kVcRecordCapacity = kVcRecordBytes / sizeof(VcStreamRecord);
// Records a vertex may still append before the batch is flushed: room for
// the attribute records of the next vertex, the glEnd and the end record.
constexpr uint32_t kVcRecordReserve = 128;
constexpr int kVcThreadSlots = 256;

}  // namespace zticd
