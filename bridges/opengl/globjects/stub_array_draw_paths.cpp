// Stand-ins for the services of stub_array_draw_paths.h.
#include "globjects/stub_array_draw_paths.h"

#include <cstring>

#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"

namespace zticd {

ArrayDrawStandIn gcArrayDrawStandIn = {};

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
