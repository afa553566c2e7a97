// Stand-ins for what the stage records call in modules not built yet: the
// chip layer's creation of a chip-class-14 stage's constant resource. Each
// records its call and reports that it did nothing.
#pragma once

#include <cstdint>

#include <windows.h>

namespace zticd {

struct CilDevice;
struct CilResource;

extern uint32_t scStageNeighbourCalls;
// The 16 x 16 constant resource of a stage on chip class 14: none yet
// (E_NOTIMPL, *resource untouched).
HRESULT cilCreateStageResource(CilDevice* device, CilResource** resource);

}  // namespace zticd
