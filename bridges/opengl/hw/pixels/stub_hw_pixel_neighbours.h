// Stand-ins for what the pixel operations call in modules not built yet:
// the drawable code's written-since-present mark. Each records its call; the module
// that defines one deletes its stand-in here.
#pragma once

#include <cstdint>

namespace zticd {

struct CilResource;
struct CilViewDesc;
struct GlContext;

struct HwPixelStubControl {
  uint32_t drawableWritten;  // calls of hwMarkDrawableWritten
};
extern HwPixelStubControl hwPixelStubs;
void hwResetPixelStubs();

// Marks the draw drawable as written since its last present.
void hwMarkDrawableWritten(GlContext* gc);

}  // namespace zticd
