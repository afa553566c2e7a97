// Stand-ins for the services of stub_array_draw_paths.h.
#include "globjects/stub_array_draw_paths.h"

#include <cstring>

#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"

namespace zticd {

ArrayDrawStandIn gcArrayDrawStandIn = {};

void vcDrawClientArrays(uint32_t mode, GlContext* gc) {
  ArrayDrawStandIn& s = gcArrayDrawStandIn;
  const ClientArrayState& a = gc->clientArrays;
  if (s.fallbackNext) {
    s.fallbackNext = 0;
    gc->clientArrays.draw.fallback = 1;
    return;
  }
  s.calls[s.draws % kArrayDrawStandInLog] = {mode, a.draw.indexCount, a.draw.first, a.draw.end, a.draw.indices,
                                              a.draw.indexType, gc->instanceCount};
  if (a.draw.indexType == GL_UNSIGNED_INT && a.draw.indices && a.draw.indexCount) {
    const uint32_t n = a.draw.indexCount < 64 ? a.draw.indexCount : 64;
    std::memcpy(s.indexCopy, a.draw.indices, n * sizeof(uint32_t));
  }
  ++s.draws;
  gc->instanceCount = 1;  // as the back end's draw leaves it
}

void gcSelectArrayPaths(GlContext* gc) {
  ++gcArrayDrawStandIn.selections;
  gc->clientArrays.chosen = {imDrawArrays, imDrawElements, imArrayElement, imDrawArraysInstancedARB,
                             imDrawElementsInstancedARB};
}

uint32_t vcFetchArrayElement(GlContext*, GLint i, float*, float* values, uint8_t* edgeFlag, uint32_t* opcodes) {
  ArrayDrawStandIn& s = gcArrayDrawStandIn;
  if (s.fetches < 64) s.fetched[s.fetches] = i;
  ++s.fetches;
  if (s.fetchResult) return s.fetchResult;
  std::memcpy(opcodes, s.opcodes, sizeof s.opcodes);
  std::memcpy(values, s.values, sizeof s.values);
  *edgeFlag = s.edgeFlag;
  return 0;
}

}  // namespace zticd
