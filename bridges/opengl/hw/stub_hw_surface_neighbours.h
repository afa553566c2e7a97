// Stand-ins for what the clears, the present and the buffer regions call in
// the drawable code not built yet: the drawable's accumulation surface.
// Each records its call by name; the later module deletes its stand-ins.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zticd {

struct CilViewDesc;
struct GlContext;

extern std::vector<std::string> hwSurfaceNeighbourCalls;

struct HwSurfaceStubControl {
  CilViewDesc* accumulation;  // what hwPrepareAccumulationSurface answers
};
extern HwSurfaceStubControl hwSurfaceStubs;
void hwResetSurfaceStubs();

// The draw drawable's accumulation surface, made when it has none; null
// when the drawable has no accumulation buffer.
CilViewDesc* hwPrepareAccumulationSurface(GlContext* gc);

}  // namespace zticd
