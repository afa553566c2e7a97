// Commands GL gained after version 1.2 in display lists: the execute
// functions of the opcodes their save functions first record, and the mark
// that tells an integer generic attribute in node 207 from a float one.
#pragma once

#include <cstdint>

namespace zticd {

// Node 207 holds a generic attribute: index and four floats, or, for the
// integer commands, the index with these two top bits set and four 32-bit
// integers, which the replay hands to glVertexAttribI4iv. An index that
// already uses those bits is out of range either way and is kept as given.
constexpr uint32_t kDlIntegerAttribMark = 0xC0000000u;
inline uint32_t dlIntegerAttribIndex(uint32_t index) {
  return (index & kDlIntegerAttribMark) ? index : index | kDlIntegerAttribMark;
}
inline bool dlIsIntegerAttrib(uint32_t word) { return (word & kDlIntegerAttribMark) == kDlIntegerAttribMark; }

const uint8_t* exPointParameterfv(const uint8_t* payload);  // 175
const uint8_t* exPointParameteriv(const uint8_t* payload);  // 176
const uint8_t* exDrawBuffers(const uint8_t* payload);       // 183
const uint8_t* exTexParameterIiv(const uint8_t* payload);   // 230
const uint8_t* exTexParameterIuiv(const uint8_t* payload);  // 231

}  // namespace zticd
