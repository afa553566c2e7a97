// Stand-ins for what the draw slots, the vertex streams and the linear
// buffers call in modules not built yet: the drawable's front-buffer record, the
// fixed-function state groups and the bound-context count of the vertex
// cache. Each records its call by
// name in order; the later module replaces its stand-ins by deleting them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "context/records/hw_surface_records.h"
#include "hw/draw/hw_transform_feedback.h"
#include "hw/draw/hw_vertex_capture.h"

namespace zticd {

struct CilResource;
struct GlContext;
struct HwContext;

struct HwDrawNeighbourCall {
  std::string name;
  uint32_t value;  // the call's mode, else 0
};
extern std::vector<HwDrawNeighbourCall> hwDrawNeighbourCalls;

struct HwDrawStubControl {
  bool drawsToFront;        // the context draws to the front buffer
  uint8_t frontWritten;     // the drawable's front-written byte
  bool quiet;               // record no calls (benchmarks)
};
extern HwDrawStubControl hwDrawStubs;
void hwResetDrawStubs();

// Drawables.
bool hwDrawsToFrontBuffer(GlContext* gc);
uint8_t* hwFrontWrittenByte(GlContext* gc);

}  // namespace zticd
