// A zeroed GL context and transfer descriptor for the pixel-path tests, with
// helpers to run one span stage and to read floats bit for bit.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "context/gl_context.h"
#include "pixel/pixel_transfer.h"

namespace zticd {

inline uint32_t bitsOf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

inline float floatOf(uint32_t b) {
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}

class PixelFixture : public ::testing::Test {
 protected:
  PixelFixture() : gc(std::make_unique<GlContext>()), t(std::make_unique<PixelTransfer>()) {
    // A process builds its shared tables at its first context creation,
    // before any pixel operation; the fixture's context is not created so.
    gcInitProcessTables();
    PixelTransferState& x = gc->pixel.transfer;
    for (float& s : x.scale) s = 1.0f;
    for (int i = 0; i < 4; ++i) x.postConvolutionScale[i] = x.postColorMatrixScale[i] = 1.0f;
    gc->pixel.summary.defaultColor[3] = 1.0f;
  }

  // Runs a stage over a span of the given pixels and components (both
  // sides), into an output of outBytes bytes filled with 0xCD first.
  std::vector<uint8_t> run(PxStageFn stage, const void* in, int32_t pixels, int32_t components, size_t outBytes) {
    t->spanPixels = pixels;
    t->srcComponents = t->targetComponents = components;
    std::vector<uint8_t> out(outBytes, 0xCD);
    stage(gc.get(), t.get(), in, out.data());
    return out;
  }
  std::vector<float> runFloats(PxStageFn stage, const void* in, int32_t pixels, int32_t components,
                               size_t outFloats) {
    const std::vector<uint8_t> bytes = run(stage, in, pixels, components, outFloats * 4);
    std::vector<float> f(outFloats);
    std::memcpy(f.data(), bytes.data(), bytes.size());
    return f;
  }

  std::unique_ptr<GlContext> gc;
  std::unique_ptr<PixelTransfer> t;
};

// Float vectors compared bit for bit (so -0.0 and NaN patterns count).
inline void expectBits(const std::vector<float>& got, const std::vector<float>& want, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_EQ(bitsOf(got[i]), bitsOf(want[i])) << what << " element " << i << ": " << got[i] << " want " << want[i];
}

}  // namespace zticd
