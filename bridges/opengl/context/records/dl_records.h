// The records of the display lists: the node a save function records, the
// per-context bump arena the nodes come from, a compiled list with its
// threaded code and resources, and the display-list state of a context.
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;
struct HwBuffer;

// Called with the address at which a node's payload landed in a list block.
using DlNodeProc = void (*)(GlContext* gc, void* payload);

// One recorded command: this header, then payloadBytes bytes of payload.
struct DlNode {
  DlNode* next;             // next node in recording order; null at the tail
  DlNodeProc release;       // when the list holding the node is freed
  DlNodeProc loseCurrent;   // whenever a context loses current
  uint32_t payloadBytes;
  uint16_t opcode;          // DlOpcode
  uint32_t batchWord;       // primitive mode of a vertex-batch or continuation node
};

inline uint8_t* dlNodePayload(DlNode* node) { return reinterpret_cast<uint8_t*>(node + 1); }

struct DlArenaBlock {
  uint32_t size;  // data bytes
  uint32_t used;
  uint8_t* data;
  DlArenaBlock* next;
};

struct DlArena {
  GlContext* gc;  // whose allocator serves the arena
  DlArenaBlock* first;
  DlArenaBlock* current;
};

// One owned resource of a list: its node's two procedures and the address
// of the node's payload inside the list's code block.
struct DlResourceEntry {
  DlNodeProc release;
  DlNodeProc loseCurrent;
  void* payload;
};

struct DlResourceTable {
  uint32_t count;
  DlResourceEntry entries[1];  // count entries
};

struct DisplayList {
  uint32_t name;
  uint8_t* code;               // threaded code; null for a list with no commands
  DlResourceTable* resources;  // null without owned resources
  int32_t users;               // calls running it now (on any context of the share group)
  uint8_t deleted;             // left its table while running: freed when the last call returns
};

// Copies element `index` of the enabled client arrays into a batch vertex
// at *out and moves *out past it (the routine chosen for a batch layout).
using DlArrayCopyProc = void (*)(GlContext* gc, uint32_t index, float** out);

// The display-list state of a context besides the list mode (listMode), the
// nesting depth (listCallDepth), the saved dispatch offset and the list
// table (names[kNamesLists]), which the context record keeps with its
// dispatch and name tables.
struct DlContextState {
  uint32_t listName;        // name being compiled; 0 when not compiling
  DlNode* head;             // the chain being recorded
  DlNode* tail;
  DlNode* lastBatch;        // last vertex-batch node of the chain
  DisplayList* executing;   // innermost list being executed
  DlArena* arena;           // created at the first glNewList
  int32_t listBase;         // added to every name of glCallLists
  DlArrayCopyProc arrayCopy;  // for the layout of the last array batch; null: the generic fetch
  // A glBegin was compiled and its glEnd not yet: the calls that run at once
  // while compiling (queries, object names) are refused as inside glBegin/glEnd.
  uint8_t compiledBeginOpen;
};

// The payload of a vertex-batch node: this header, then vertexCount
// vertices of `stride` 32-bit words laid out as offsets/components say.
// Continuation nodes carry vertices only; in a list block they follow the
// batch's payload, so that all segments form one vertex array.
constexpr uint32_t kDlBatchSlots = 32;
struct DlVertexBatch {
  const void* const* primitiveData;  // first vertex of each segment (strip modes of several segments)
  const uint32_t* primitiveCounts;   // vertex count of each segment, likewise
  const uint16_t* indexList;         // built at flattening for the index-converted modes
  // The back end's handles, 0 when built: the two buffer handles are
  // holders whose first word names the buffer the back end keeps for the
  // batch; the draw object's first word is the back end's draw record.
  HwBuffer** indexBuffer;
  const uint8_t* edgeFlags;  // one per vertex, batches of arrays with an edge-flag array
  HwBuffer** vertexBuffer;
  void* drawObject;
  uint32_t indexCount;
  uint64_t signature;  // (signature << 6) | code per stream, in layout order
  uint64_t kinds;      // bit c for every stream code c present
  uint32_t attributeMask;
  uint32_t mode;
  uint32_t streamCount;
  uint32_t vertexCount;     // all segments together
  uint32_t primitiveCount;  // segments
  uint32_t stride;          // words per vertex
  uint32_t reserved[6];
  uint32_t offsets[kDlBatchSlots];
  uint32_t components[kDlBatchSlots];
};
static_assert(sizeof(DlVertexBatch) == 384);
static_assert(sizeof(DlVertexBatch) % 8 == 0);

}  // namespace zticd
