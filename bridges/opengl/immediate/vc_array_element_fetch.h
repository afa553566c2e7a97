// The fetch of one element of the enabled client arrays: each array's
// element converted into the form the attribute entry points take, written
// in a fixed order (position last) as value groups, one attribute opcode per
// group and the edge flag in its own stream. glArrayElement replays the
// groups through the dispatch table in force; the display-list compiler
// copies them into vertex-batch nodes.
#pragma once

#include <cstdint>

#include <GL/gl.h>

namespace zticd {

struct GlContext;

// Attribute opcodes: kVcAttributeOpcode plus the attribute's layout bit
// (vertex_batch_records.h), one numbering with the vertex cache's records.
constexpr uint32_t kVcAttributeOpcode = 0x400;
constexpr uint32_t kVcLastAttributeOpcode = 0x431;
// At most this many opcodes and value slots per element.
constexpr int kVcFetchMaxOpcodes = 29;
constexpr int kVcFetchMaxValues = 107;

// Element `index` of the enabled arrays of the vertex array in force (every
// array but the weight and colour-index ones). Value groups go to *values
// (32-bit slots: floats, or the packed colour's four bytes R, G, B, A in one
// slot), which is advanced past them; the edge flag's byte goes to
// *edgeFlags, advanced by one, and is fetched only when *edgeFlags is not
// null; the opcodes are written from opcodes[0] on, with no terminator. A
// non-null box (min x, max x, min y, max y, min z, max z) is widened by the
// position. Returns 0, GL_INVALID_OPERATION when an enabled array's buffer
// is mapped or its element lies outside the buffer, or GL_OUT_OF_MEMORY when
// the back end gives no address for the buffer's data; groups of earlier
// arrays then stay written. Sets no error and changes no GL state.
uint32_t vcFetchArrayElement(GlContext* context, GLint index, float* box, float** values, uint8_t** edgeFlags,
                             uint32_t* opcodes);

}  // namespace zticd
