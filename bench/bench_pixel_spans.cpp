// Span conversion through a stage chain of the pixel path, in source bytes
// per second next to a memcpy of the same bytes: RGBA8 to BGRA8 (and back),
// RGB float to RGBA8 and RGBA8 to RGB float. Each chain runs as the span
// drivers run it: the first stage reads the source, later stages alternate
// between the descriptor's two span buffers, the last writes the target.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cstring>
#include <memory>
#include <vector>

#include "context/gl_context.h"
#include "pixel/pixel_pipeline.h"
#include "pixel/pixel_transfer.h"
#include "pixel/span_stages.h"

namespace {

using namespace zticd;

struct Chain {
  std::unique_ptr<GlContext> gc = std::make_unique<GlContext>();
  std::unique_ptr<PixelTransfer> t = std::make_unique<PixelTransfer>();
  std::vector<uint8_t> src, dst;

  Chain(int32_t pixels, int32_t srcComponents, int32_t targetComponents, size_t srcBytes, size_t dstBytes,
        std::initializer_list<PxStageFn> stages)
      : src(srcBytes), dst(dstBytes) {
    t->spanPixels = t->width = pixels;
    t->srcComponents = srcComponents;
    t->targetComponents = targetComponents;
    for (PxStageFn s : stages) pxAppendStage(t.get(), s);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 7);
  }

  void runSpan() {
    const void* in = src.data();
    const int32_t last = t->stageCount - 1;
    for (int32_t i = 0; i <= last; ++i) {
      void* out = i == last ? static_cast<void*>(dst.data()) : (i & 1 ? t->spanBufferB : t->spanBufferA);
      t->stages[i](gc.get(), t.get(), in, out);
      in = out;
    }
  }
};

void report(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

// The same chain serves both directions: red and blue trade places.
void BM_Rgba8ToBgra8(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  Chain c(n, 4, 4, 4u * n, 4u * n, {pxUnpackUbyte, pxSwapRedBlue, pxPackUbyte});
  for (auto _ : state) {
    c.runSpan();
    benchmark::DoNotOptimize(c.dst.data());
  }
  report(state, c.src.size());
}

void BM_RgbFloatToRgba8(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  Chain c(n, 3, 4, 12u * n, 4u * n, {pxExpandRgb, pxClampUnit, pxPackUbyte});
  float* f = reinterpret_cast<float*>(c.src.data());
  for (int32_t i = 0; i < 3 * n; ++i) f[i] = static_cast<float>(i % 300) / 256.0f;
  for (auto _ : state) {
    c.runSpan();
    benchmark::DoNotOptimize(c.dst.data());
  }
  report(state, c.src.size());
}

void BM_Rgba8ToRgbFloat(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  Chain c(n, 4, 3, 4u * n, 12u * n, {pxUnpackUbyte, pxSelectRgb});
  for (auto _ : state) {
    c.runSpan();
    benchmark::DoNotOptimize(c.dst.data());
  }
  report(state, c.src.size());
}

// The texture fast path's one byte-wise stage for the same conversion.
void BM_Rgba8ToBgra8FastPath(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  Chain c(n, 4, 4, 4u * n, 4u * n, {pxBytesBgraFromRgba8});
  for (auto _ : state) {
    c.runSpan();
    benchmark::DoNotOptimize(c.dst.data());
  }
  report(state, c.src.size());
}

// A memcpy of the source bytes of each chain above (4 bytes a pixel for the
// 8-bit chains, 12 for RGB float).
void BM_MemcpyRgba8(benchmark::State& state) {
  const size_t bytes = 4u * static_cast<size_t>(state.range(0));
  std::vector<uint8_t> src(bytes, 1), dst(bytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), bytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  report(state, bytes);
}

void BM_MemcpyRgbFloat(benchmark::State& state) {
  const size_t bytes = 12u * static_cast<size_t>(state.range(0));
  std::vector<uint8_t> src(bytes, 1), dst(bytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), bytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  report(state, bytes);
}

// Span widths: a short row, a typical row, and the most a span buffer holds.
#define SPANS ->Arg(256)->Arg(2048)->Arg(8192)
BENCHMARK(BM_Rgba8ToBgra8) SPANS;
BENCHMARK(BM_Rgba8ToBgra8FastPath) SPANS;
BENCHMARK(BM_MemcpyRgba8) SPANS;
BENCHMARK(BM_RgbFloatToRgba8) SPANS;
BENCHMARK(BM_Rgba8ToRgbFloat) SPANS;
BENCHMARK(BM_MemcpyRgbFloat) SPANS;

}  // namespace
