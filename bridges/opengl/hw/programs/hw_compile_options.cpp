// The shader compiler's request options of a hardware context.
#include "hw/programs/hw_compile_options.h"

#include <cstring>

#include "cil/os/os_memory.h"
#include "hw/device/hw_context.h"
#include "hw/device/hw_driver.h"

namespace zticd {

namespace {

// The compiler's free callback answers nothing; the OS service's word is
// only a status of its own.
void freeCompileBlock(void* block) { osFreeMem(block); }

// Register limits of the Direct3D-9 shader models the back end compiles.
constexpr uint32_t kVertexFloatConstants = 256;
constexpr uint32_t kPixelFloatConstants = 224;
constexpr uint32_t kBoolConstants = 16;
constexpr uint32_t kIntConstants = 16;
constexpr uint32_t kGeometryFloatConstants = 256;

}  // namespace

void hwInitCompileOptions(HwContext* hw) {
  ScCompileOptions* o = &hw->compileOptionsBlock;
  std::memset(o, 0, sizeof(*o));
  o->hostKind = kHwCompileHostKind;
  o->chipType = kHwCompileChipType;
  o->optionsA = kHwCompileOptionsA;
  o->optionsB = kHwCompileOptionsB;
  o->pixelFloatConstants = kPixelFloatConstants;
  o->pixelBoolConstants = kBoolConstants;
  o->pixelIntConstants = kIntConstants;
  o->vertexFloatConstants = kVertexFloatConstants;
  o->vertexBoolConstants = kBoolConstants;
  o->vertexIntConstants = kIntConstants;
  o->geometryFloatConstants = kGeometryFloatConstants;
  o->allocate = osAllocMem;
  o->free = freeCompileBlock;
  o->resize = osGrowArray;
  o->registerMapPool = hwBlockPool;
  hw->compileOptions = o;
}

}  // namespace zticd
