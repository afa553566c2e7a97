// Flattening a recorded node chain into a list's threaded code, the replay
// loop, and glCallList/glCallLists as immediate, save and execute functions.
//
// Threaded code: for each node whose opcode is not 0, the execute function's
// pointer, then the node's payload unchanged (a continuation node adds its
// payload only); a terminating pointer ends the block.
#pragma once

#include <cstdint>

#include "context/records/dl_records.h"
#include "dlist/dl_execute.h"

namespace zticd {

// Lists nested deeper than this do not run (GL_MAX_LIST_NESTING).
constexpr uint32_t kDlMaxListNesting = 64;
constexpr uint32_t kDlCodePointerBytes = sizeof(DlExecuteProc);

// The pointer that ends every block: the shared no-op entry, never called.
DlExecuteProc dlTerminator();

// A record for `name` with a code block of codeBytes (none for 0) and a
// resource table of resourceCount entries; an older list of the name is
// freed first. Null with GL_OUT_OF_MEMORY latched.
DisplayList* dlAllocListBlock(GlContext* gc, uint32_t codeBytes, uint32_t resourceCount, uint32_t name);
// The chain being compiled as a new list; null (arena reset, chain empty,
// list name cleared, GL_OUT_OF_MEMORY) when out of memory.
DisplayList* dlFlattenList(GlContext* gc);
// Runs the list's code.
void dlExecuteList(GlContext* gc, const DisplayList* list);
// Runs list `name` one level deeper when the nesting depth allows and the
// list exists with code.
void dlCallList(GlContext* gc, uint32_t name);
// The vertex cache may serve draws again when no list is compiled or
// executed, the draw buffer is not a front buffer and both bound
// framebuffers are the window's.
void dlUpdateVertexCacheUse(GlContext* gc);
// Value i of a glCallLists array of `type`; false for a type it has not.
bool dlListValue(uint32_t type, const void* lists, uint32_t i, uint32_t* value);

const uint8_t* exCallList(const uint8_t* payload);
const uint8_t* exCallLists(const uint8_t* payload);

}  // namespace zticd
