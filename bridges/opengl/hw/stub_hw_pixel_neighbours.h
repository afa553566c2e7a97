// Stand-ins for what the pixel operations call in modules not built yet:
// the storage handle of a buffer object (buffer objects on the chip) and the
// drawable's written-since-present mark. Each records its call; the module
// that defines one deletes its stand-in here.
#pragma once

#include <cstdint>

namespace zticd {

struct BufferObject;
struct GlContext;
struct HwBuffer;

struct HwPixelStubControl {
  uint32_t drawableWritten;  // calls of hwMarkDrawableWritten
};
extern HwPixelStubControl hwPixelStubs;
void hwResetPixelStubs();

// The slot holding a buffer object's HwBuffer, or null when it has no
// storage. The stand-in takes the object's back-end word as that slot's
// contents.
HwBuffer** hwBufferObjectStorage(BufferObject* buffer);
// Marks the draw drawable as written since its last present.
void hwMarkDrawableWritten(GlContext* gc);

}  // namespace zticd
