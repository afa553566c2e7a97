// Services of modules not built yet that the array draws call: the choice
// of specialised array routines and the fetch of one array element.
// stub_array_draw_paths.cpp stands in for them: the choice always takes the
// generic routines, and the fetch hands out the opcodes and values a test
// stored in gcArrayDrawStandIn. The record's draw fields are kept by the
// tests' recorder in the back end's draw slots.
#pragma once

#include <cstdint>

#include <GL/gl.h>

namespace zticd {

struct GlContext;

// Chooses the five array routines for the active arrays.
void gcSelectArrayPaths(GlContext* gc);
// Fetches element i of every enabled array: values at the value cursor, one
// opcode per value group, the edge flag at its cursor; 0 or a GL error.
uint32_t vcFetchArrayElement(GlContext* gc, GLint i, float* boundingBox, float* values, uint8_t* edgeFlag,
                             uint32_t* opcodes);

constexpr int kArrayDrawStandInLog = 16;
struct ArrayDrawStandInCall {
  uint32_t mode;
  uint32_t indexCount;
  uint32_t first;
  uint32_t end;
  const void* indices;
  uint32_t indexType;
  uint32_t instanceCount;
};
struct ArrayDrawStandIn {
  int32_t draws;       // array draws the back end was handed
  ArrayDrawStandInCall calls[kArrayDrawStandInLog];  // call k at k % kArrayDrawStandInLog
  uint32_t indexCopy[64];  // the first 32-bit indices of the last indexed draw of GL_UNSIGNED_INT
  uint8_t fallbackNext;    // the next draw sets the fallback flag instead of drawing
  int32_t selections;      // gcSelectArrayPaths calls
  int32_t fetches;         // vcFetchArrayElement calls
  GLint fetched[64];       // the elements asked for, in order (the first 64)
  uint32_t fetchResult;    // returned by every fetch
  uint32_t opcodes[32];    // copied into the caller's list
  float values[128];       // copied to the value cursor
  uint8_t edgeFlag;
};
extern ArrayDrawStandIn gcArrayDrawStandIn;

}  // namespace zticd
