// Scalar instructions per second of the adapter's shader core on one core:
// a 64-word program of adds, multiplies, multiply-adds, minimums and moves
// over general registers and constants, run once per invocation as a
// vertex or pixel program would be, with nothing allocated per run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "shader_core.h"

namespace {

using namespace ztplat;

// Scalar-form word of field `field` writing r`d` from r`a` and r`b` (and r`c`).
void word(std::vector<uint32_t>& w, uint32_t field, uint32_t d, uint32_t a, uint32_t b, uint32_t c = 0) {
  uint32_t lo = a | 2u << 8 | b << 10 | 2u << 18 | (field & 1u) << 31;
  uint32_t hi = ((field >> 1) & 0x7F) | d << 7 | 2u << 15 | (field >> 8) << 17;
  if (field <= 0x300) {
    lo = (lo & 0x7FFFFFFFu) | (c & 1) << 31 | 2u << 29;
    hi = (hi & ~0x7Fu) | c >> 1;
  }
  w.push_back(lo);
  w.push_back(hi);
}

void BM_ShaderCoreScalarAlu(benchmark::State& state) {
  std::vector<uint32_t> words;
  const uint32_t fields[] = {0x800, 0x801, 0x000, 0x808, 0x807, 0x132A, 0x800, 0x801};
  for (uint32_t i = 0; i < 64; i++) word(words, fields[i % 8], 16 + (i % 32), i % 16, (i + 5) % 16, (i + 9) % 16);
  words.push_back(0);
  words.push_back(0x003E0048);  // end
  auto program = std::make_unique<ShaderProgram>();
  ShaderFault fault;
  if (!shaderLoadWords(words.data(), 65, kShaderScalar, program.get(), &fault)) {
    state.SkipWithError(fault.text);
    return;
  }
  auto inv = std::make_unique<ShaderInvocation>();
  std::vector<uint32_t> constants(kShaderRegisterWords, 0x3F800000);
  inv->constants = constants.data();
  uint64_t executed = 0;
  uint32_t vertex = 0;
  for (auto _ : state) {
    for (uint32_t r = 0; r < 16; r++) {
      float v = static_cast<float>(vertex + r) * 0.001f;
      std::memcpy(&inv->general[r], &v, 4);
    }
    shaderResetPredicates(inv.get());
    if (!shaderRun(*program, inv.get(), &fault)) {
      state.SkipWithError(fault.text);
      return;
    }
    executed += inv->steps;
    vertex++;
    benchmark::DoNotOptimize(inv->general[47]);
  }
  state.SetItemsProcessed(static_cast<int64_t>(executed));
  state.counters["instructions/s"] = benchmark::Counter(static_cast<double>(executed), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ShaderCoreScalarAlu);

}  // namespace
