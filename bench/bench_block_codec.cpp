// DXT1 and DXT5 encode and decode of a 1024x1024 image, block by block as
// the block-row stages run them, in uncompressed bytes per second. The
// image mixes smooth ramps, noise and hard edges so that every fitter path
// (single colour, line fit, bounded fit) takes part.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "pixel/block_codec.h"

namespace {

using namespace zticd;

// Times the block codec on a synthetic picture. The picture is cut into 4x4 blocks that lie back
// to back in one buffer; the encode benchmarks run over that buffer, and the decode benchmarks
// compress it once and time only the way back. Both count uncompressed bytes, so the two rates of
// a format compare directly.
constexpr int kSize = 1024;
constexpr int kBlocks = (kSize / 4) * (kSize / 4);

std::vector<uint8_t> makeImage() {
  std::vector<uint8_t> rgba(static_cast<size_t>(kSize) * kSize * 4);
  // The fixed seed gives the same noise on every run, which keeps figures comparable.
  std::mt19937 rng(42);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      uint8_t* p = &rgba[(static_cast<size_t>(y) * kSize + x) * 4];
      // Tiles of 64x64 pixels take the four kinds in diagonal bands: pixel (130, 70) lies in tile
      // (2, 1), and 3 % 4 picks the edges. As 64 is a multiple of 4, no block straddles two kinds.
      switch ((x / 64 + y / 64) % 4) {
        case 0:  // ramps
          p[0] = static_cast<uint8_t>(x);
          p[1] = static_cast<uint8_t>(y);
          p[2] = static_cast<uint8_t>(x + y);
          p[3] = static_cast<uint8_t>(255 - x);
          break;
        case 1:  // noise
          for (int c = 0; c < 4; ++c) p[c] = static_cast<uint8_t>(rng());
          break;
        case 2:  // flat
          p[0] = 200, p[1] = 100, p[2] = 50, p[3] = 255;
          break;
        default:  // edges
          // Bit 1 of x ^ y makes a checkerboard of 2x2 squares, so each block holds both 240 and
          // 16; the alpha below splits each block along a diagonal.
          p[0] = p[1] = p[2] = ((x ^ y) & 2) ? 240 : 16;
          p[3] = ((x + y) & 4) ? 255 : 0;
          break;
      }
    }
  return rgba;
}

// The 4x4 block at block (bx, by), packed with `components` bytes a texel.
void gatherBlock(const std::vector<uint8_t>& rgba, int bx, int by, int components, uint8_t* out) {
  for (int k = 0; k < 16; ++k) {
    // k counts texels row by row. For block (2, 1) and k = 6 this is row 5, column 10, so byte (5
    // * 1024 + 10) * 4 = 20520.
    const uint8_t* p = &rgba[(static_cast<size_t>(by * 4 + k / 4) * kSize + bx * 4 + k % 4) * 4];
    for (int c = 0; c < components; ++c) out[k * components + c] = p[c];
  }
}

// Blocks gathered once, outside the timed loop.
std::vector<uint8_t> gatherAll(int components) {
  const std::vector<uint8_t> rgba = makeImage();
  std::vector<uint8_t> blocks(static_cast<size_t>(kBlocks) * 16 * components);
  for (int by = 0; by < kSize / 4; ++by)
    for (int bx = 0; bx < kSize / 4; ++bx)
      gatherBlock(rgba, bx, by, components, &blocks[(static_cast<size_t>(by) * (kSize / 4) + bx) * 16 * components]);
  return blocks;
}

void report(benchmark::State& state, int components) {
  // The cast comes first so that the whole product is 64-bit; with four components an int would
  // overflow at 512 iterations.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize * kSize * components);
}

template <void (*Encode)(const uint8_t*, int32_t, uint8_t*), int Components, int BlockBytes>
void BM_Encode(benchmark::State& state) {
  const std::vector<uint8_t> src = gatherAll(Components);
  std::vector<uint8_t> out(static_cast<size_t>(kBlocks) * BlockBytes);
  for (auto _ : state) {
    for (int b = 0; b < kBlocks; ++b)
      Encode(&src[static_cast<size_t>(b) * 16 * Components], 4, &out[static_cast<size_t>(b) * BlockBytes]);
    // Together the two calls make the compiler treat the output as read, so it can't drop the
    // encoding.
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  report(state, Components);
}

template <void (*Encode)(const uint8_t*, int32_t, uint8_t*), void (*Decode)(const uint8_t*, uint8_t*),
          int Components, int BlockBytes>
void BM_Decode(benchmark::State& state) {
  const std::vector<uint8_t> src = gatherAll(Components);
  std::vector<uint8_t> blocks(static_cast<size_t>(kBlocks) * BlockBytes);
  for (int b = 0; b < kBlocks; ++b)
    Encode(&src[static_cast<size_t>(b) * 16 * Components], 4, &blocks[static_cast<size_t>(b) * BlockBytes]);
  std::vector<uint8_t> out(src.size());
  for (auto _ : state) {
    for (int b = 0; b < kBlocks; ++b)
      Decode(&blocks[static_cast<size_t>(b) * BlockBytes], &out[static_cast<size_t>(b) * 16 * Components]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  report(state, Components);
}

// The two numbers must fit the codec, since they set the buffer steps: a block goes from 48 bytes
// to 8 for DXT1 and from 64 to 16 for DXT5.
void BM_EncodeDxt1(benchmark::State& s) { BM_Encode<dxtEncodeDxt1RgbBlock, 3, 8>(s); }
void BM_EncodeDxt5(benchmark::State& s) { BM_Encode<dxtEncodeDxt5Block, 4, 16>(s); }
void BM_DecodeDxt1(benchmark::State& s) { BM_Decode<dxtEncodeDxt1RgbBlock, dxtDecodeDxt1RgbBlock, 3, 8>(s); }
void BM_DecodeDxt5(benchmark::State& s) { BM_Decode<dxtEncodeDxt5Block, dxtDecodeDxt5Block, 4, 16>(s); }

BENCHMARK(BM_EncodeDxt1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeDxt5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeDxt1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeDxt5)->Unit(benchmark::kMillisecond);

}  // namespace
