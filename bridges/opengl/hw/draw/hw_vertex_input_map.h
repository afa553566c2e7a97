// The vertex program's inputs mapped to the draw's vertex elements: which
// element each GL attribute feeds (the attribute-to-element map the vertex
// streams read), from the input usages of the compiled program and the
// input table of its state words.
#pragma once

#include <cstdint>

namespace zticd {

struct HwContext;
struct ScCompiledShader;

// The GL attribute an input of usage `usage` and index `index` reads: 0
// position, 1 weight, 2 normal, 3 and 4 the colours, 5 fog, 6 point size, 7
// blend indices, 8-15 texture coordinates; -1 none.
int32_t hwAttributeOfInputUsage(uint32_t usage, uint32_t index);
// Fills the context's attribute-to-element map for the bound vertex
// program: every attribute the program does not read gets -1. Without a
// compiled program every attribute is its own element.
void scMapVertexInputs(HwContext* hw, ScCompiledShader* program);

}  // namespace zticd
