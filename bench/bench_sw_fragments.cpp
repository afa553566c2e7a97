// Software fragments per second: filled triangles through the software
// rasteriser's draw slot (flat, smooth with depth test, blended), and
// 1024-pixel spans through the fragment stages alone, on a 1024 x 1024
// window of 32-bit colour with a 24-bit depth buffer in plain memory.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "context/drawable_device.h"
#include "context/gc_neighbours.h"
#include "context/gl_context.h"
#include "swrast/sw_buffers.h"
#include "swrast/sw_context.h"
#include "swrast/sw_validate.h"

namespace {

using namespace zticd;

constexpr int32_t kSide = 1024;

// Builds a context, a drawable and plain-memory surfaces by hand, with no window behind them. The
// static `current` is how the lock callback reaches the surfaces, so only one Scene can be live at
// a time.
struct Scene {
  std::unique_ptr<GlContext> gc = std::make_unique<GlContext>();
  std::unique_ptr<DrawableDevice> device = std::make_unique<DrawableDevice>();
  std::vector<uint8_t> memory[kSurfBufferCount];
  std::vector<float> floats;
  std::vector<uint32_t> clip;
  static inline Scene* current = nullptr;

  static int32_t lock(GlContext*, SurfaceBufferDesc* r, uint32_t, void** address, uint32_t* pitch) {
    // The index is the descriptor's distance from the start of the array, so `r` must point into
    // the current device's surfaceBuffers.
    const int index = static_cast<int>(r - current->device->surfaceBuffers);
    // Only the front-left and depth surfaces are given memory; locking another one fails here.
    if (current->memory[index].empty()) return -1;
    *address = current->memory[index].data();
    *pitch = static_cast<uint32_t>(kSide) * r->bytesPerPixel;
    return 0;
  }
  static void unlock(GlContext*, SurfaceBufferDesc*) {}

  // Zero-fills the surface. At 32 bits that is 1024 * 1024 * 4 = 4,194,304 bytes, in rows of 4096
  // bytes, the pitch that lock reports.
  void surface(int index, uint32_t bits) {
    SurfaceBufferDesc& r = device->surfaceBuffers[index];
    r.width = r.height = kSide;
    r.bitsPerPixel = bits;
    r.bytesPerPixel = bits / 8;
    memory[index].assign(static_cast<size_t>(kSide) * kSide * r.bytesPerPixel, 0);
  }

  explicit Scene(bool smooth, bool depth, bool blend) {
    current = this;
    gc->services.alloc = [](GlContext*, uint32_t bytes) { return std::calloc(1, bytes); };
    gc->services.calloc = [](GlContext*, uint32_t count, uint32_t size) { return std::calloc(count, size); };
    gc->services.free = [](GlContext*, void* block) { std::free(block); };
    device->services.alloc = [](uint32_t bytes) { return std::calloc(1, bytes); };
    device->services.calloc = [](uint32_t count, uint32_t size) { return std::calloc(count, size); };
    device->services.free = [](void* block) { std::free(block); };
    device->kind = kDrawableWindow;
    device->lastWidth = device->lastHeight = kSide;
    Visual& v = device->visual;
    v.rgbaMode = 1, v.colorBits = 32, v.redMask = 0xFF0000, v.greenMask = 0xFF00, v.blueMask = 0xFF;
    v.alphaMask = 0xFF000000, v.alphaBits = 8;
    v.haveDepth = 1, v.depthBits = 24;
    surface(kSurfFrontLeft, 32);
    surface(kSurfDepth, 32);
    gc->hw.lockSurfaceForSoftware = lock;
    gc->hw.unlockSurfaceForSoftware = unlock;
    gc->renderMode = GL_RENDER;
    gc->drawBuffer = gc->readBuffer = GL_FRONT;
    // With GL_ALWAYS every fragment passes the depth test, so redrawing the same triangles keeps
    // writing colour and depth in each iteration.
    gc->depthFunc = GL_ALWAYS;
    gc->depthWriteMask = 1;
    for (int i = 0; i < 4; ++i) gc->fragment.colorMasks[0][i] = 1;
    gc->fragment.alphaFunc = GL_ALWAYS;
    gc->fragment.blendEquationRgb = gc->fragment.blendEquationAlpha = GL_FUNC_ADD;
    gc->fragment.blendSrcRgb = gc->fragment.blendSrcAlpha = GL_SRC_ALPHA;
    gc->fragment.blendDstRgb = gc->fragment.blendDstAlpha = GL_ONE_MINUS_SRC_ALPHA;
    gc->shadeModel = smooth ? GL_SMOOTH : GL_FLAT;
    gc->frontFace = GL_CCW;
    gc->polygonFrontMode = gc->polygonBackMode = GL_FILL;
    gc->enables.depthTest = depth;
    gc->enables.blend[0] = blend;
    gc->viewport = {0, 0, kSide, kSide};
    swCreateWorkArea(gc.get());
    swInstallHooks(gc.get());
    gc->drawDevice = gc->readDevice = device.get();
    gcUpdateScissorRect(gc.get());
    gc->swHooks.makeCurrent(gc.get());
    gc->swHooks.attachDrawable(gc.get());
    // Marks every bit of words 1, 2, 4 and 7 and sets the matching bits in word 0 (2 + 4 + 16 +
    // 128 = 0x96), so it has to come before swValidateState.
    for (int w : {1, 2, 4, 7}) {
      gc->dirty.sw.words[w] = 0xFFFFFFFF;
      gc->dirty.sw.words[0] |= 1u << w;
    }
    swValidateState(gc.get());
    // Two triangles covering the window: one fragment per pixel.
    const float s = static_cast<float>(kSide);
    // The triangles share the diagonal from (1024, 0) to (0, 1024), and the shared corners carry
    // equal depths, 0.5 and 0.9.
    const float p[6][3] = {{0, 0, 0.1f}, {s, 0, 0.5f}, {0, s, 0.9f}, {s, 0, 0.5f}, {s, s, 0.2f}, {0, s, 0.9f}};
    for (int k = 0; k < 6; ++k) {
      // Each vertex is eight floats, or 32 bytes: position first, colour from byte 16. draw()
      // states this layout again as stride and offset, so the two must change together.
      floats.insert(floats.end(), {p[k][0], p[k][1], p[k][2], 1.0f});
      floats.insert(floats.end(), {0.2f * k, 0.5f, 1.0f - 0.1f * k, 0.5f});
    }
    clip.assign(6, 0);
  }
  ~Scene() {
    // The teardown calls take the device and the context, so they run here; the unique_ptr members
    // are destroyed only after this body.
    swFreeBufferObjects(device.get());
    swReleaseDrawable(device.get());
    swDestroyContext(gc.get());
    swFreeWorkArea(gc.get());
    current = nullptr;
  }
  void draw() {
    SwVertexInput& in = gc->swInput;
    in.layoutFlags = 0x44;
    std::memset(in.present, 0, sizeof in.present);
    in.present[1] = 1;
    in.offsets[1] = 16;
    in.stride = 32;
    in.vertices = reinterpret_cast<uint8_t*>(floats.data());
    in.clipCodes = clip.data();
    in.count = 6;
    in.clipAnd = in.clipOr = 0;
    in.ready = 1;
    gc->swHooks.prepareDraw(gc.get(), GL_TRIANGLES);
    gc->swHooks.drawEncoder(gc.get());
  }
};

void report(benchmark::State& state, int64_t fragments) {
  // kIsRate divides the total by the measured time, which turns it into fragments per second.
  state.counters["fragments"] =
      benchmark::Counter(static_cast<double>(fragments) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

void BM_SoftwareTriangles(benchmark::State& state) {
  // Set up outside the loop, so building the scene is not timed.
  Scene scene(state.range(0) != 0, state.range(1) != 0, state.range(2) != 0);
  for (auto _ : state) {
    scene.draw();
    benchmark::DoNotOptimize(scene.memory[kSurfFrontLeft].data());
  }
  report(state, static_cast<int64_t>(kSide) * kSide);
}
BENCHMARK(BM_SoftwareTriangles)
    ->ArgNames({"smooth", "depth", "blend"})
    ->Args({0, 0, 0})
    ->Args({1, 1, 0})
    ->Args({1, 1, 1});

// One 1024-pixel span per call straight into the stage list.
void BM_SoftwareSpans(benchmark::State& state) {
  Scene scene(true, false, state.range(0) != 0);
  GlContext* gc = scene.gc.get();
  SwContext* sw = gc->swContext;
  // The lock is taken once around the whole loop, so its cost stays out of the per-span time.
  swLockBuffer(GL_RGBA, gc, false);
  int32_t y = 0;
  for (auto _ : state) {
    sw->spanX = 0, sw->spanY = y, sw->spanLength = 1024;
    // Each channel climbs from 100 to about 151 across the span (100 + 1023 * 0.05).
    for (int i = 0; i < 4; ++i) sw->spanColor[0][i] = 100.0f, sw->colorDx[0][i] = 0.05f;
    sw->spanColorBuffer = sw->drawBuffer;
    sw->spanRunner(gc);
    // Moves on one row and wraps from 1023 to 0; the mask works because kSide is a power of two.
    y = (y + 1) & (kSide - 1);
  }
  swUnlockBuffer(GL_RGBA, gc, false);
  report(state, 1024);
}
BENCHMARK(BM_SoftwareSpans)->ArgName("blend")->Arg(0)->Arg(1);

}  // namespace
