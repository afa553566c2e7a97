// Compile time of whole Direct3D-9 vertex programs of the sizes the
// fixed-function emulation writes (straight-line programs of 8, 32 and 96
// instructions over twelve temporaries and the constant file), through
// scCompileShader with the host callbacks a context gives the compiler,
// without the optimiser's passes (second argument 0) and with the ones the
// back end's compiles run (1). Reported per program (items are programs);
// the counter "words" is the compiled program's length in code words.
//
// BM_CompileGlslScenePrograms compiles the programs the GLSL scenes
// compiled (the "*.tok" files whose name holds "glsl" in the folder
// ZT_SC_TOKEN_DIR names: run the scene suite with it set first), all of them
// per iteration, with each set of the optimiser's passes off (second
// argument 0) and on (1), the other option words as the back end gives
// them; the first argument is the set's row in ztshaderwords' table.
// Reported per program; "words" is the programs' total.
//
// BM_CompileGlslSceneProgramsAs compiles the same programs under each
// whole configuration of ztshaderwords --stages (the argument is its row:
// no passes, the back end's and every tested pass, each with predicated
// branches and with the branches kept).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cil/os/block_pool.h"
#include "cil/os/os_memory.h"
#include "compiler/driver/sc_compile.h"
#include "hw/programs/hw_compile_options.h"
#include "shader_words.h"

namespace {

using namespace zticd;

// r0-r11 written whole from constants, then `length` instructions mixing the
// arithmetic operations over them, then mov oPos, r11.
std::vector<uint32_t> program(uint32_t length, uint32_t seed) {
  static const uint32_t kOps[] = {2, 3, 4, 5, 10, 11, 8, 9};  // add sub mad mul min max dp3 dp4
  static const uint32_t kSources[] = {2, 2, 3, 2, 2, 2, 2, 2};
  std::mt19937 rng(seed);
  std::vector<uint32_t> t = {0xFFFE0200};
  for (uint32_t r = 0; r < 12; ++r) t.insert(t.end(), {0x02000001, 0x800F0000 | r, 0xA0E40000 | (r % 8)});
  for (uint32_t i = 0; i < length; ++i) {
    const uint32_t k = rng() % 8;
    t.push_back(kOps[k] | (kSources[k] + 1) << 24);
    t.push_back(0x80000000 | (1 + rng() % 15) << 16 | (rng() % 12));
    for (uint32_t s = 0; s < kSources[k]; ++s)
      t.push_back((rng() % 3 ? 0x80000000 : 0xA0000000) | (rng() & 0xFF) << 16 | (rng() % 8));
  }
  t.insert(t.end(), {0x02000001, 0xC00F0000, 0x80E4000B, 0x0000FFFF});
  return t;
}

void BM_CompileVertexProgram(benchmark::State& state) {
  OsHeapRequest heap = {0, 0x10000, 64u << 20, nullptr};
  osCreateHeap(&heap);
  ScCompileOptions options{};
  ztwords::useHostCallbacks(&options);
  const uint32_t optionsA = state.range(1) ? kHwCompileOptionsA : 0;
  BlockPool* pool = osBlockPoolCreate();
  options.registerMapPool = pool;
  const std::vector<uint32_t> tokens = program(static_cast<uint32_t>(state.range(0)), 7);
  int64_t failures = 0;
  uint32_t words = 0;
  for (auto _ : state) {
    options.optionsA = optionsA;
    ScCompiledShader result{};
    ScCompileInput input{};
    input.options = &options;
    input.tokens = tokens.data();
    input.tokenCount = static_cast<uint32_t>(tokens.size());
    input.result = &result;
    ScCompileState s{};
    if (scCompileShader(&input, &s) != 0) ++failures;
    words = result.codeBytes / 8;
    benchmark::DoNotOptimize(result.code);
    ztwords::releaseCompile(&s, pool);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["failed"] = static_cast<double>(failures);
  state.counters["words"] = static_cast<double>(words);
  osBlockPoolDestroy(pool);
}
BENCHMARK(BM_CompileVertexProgram)->ArgsProduct({{8, 32, 96}, {0, 1}})->Unit(benchmark::kMicrosecond);

// The GLSL scenes' programs, loaded once; empty (and the benchmark skipped)
// without ZT_SC_TOKEN_DIR.
const std::vector<ztwords::TokenProgram>* glslScenePrograms(benchmark::State& state) {
  static std::vector<ztwords::TokenProgram> programs;
  static bool loaded = false;
  if (!loaded) {
    loaded = true;
    const char* dir = std::getenv("ZT_SC_TOKEN_DIR");
    std::string error;
    if (dir && ztwords::loadPrograms(dir, "glsl", &programs, &error)) ztwords::startCompiles();
  }
  if (programs.empty()) {
    state.SkipWithError("no programs: set ZT_SC_TOKEN_DIR to a folder the scene suite filled");
    return nullptr;
  }
  return &programs;
}

void compileAll(benchmark::State& state, const std::vector<ztwords::TokenProgram>& programs,
                const ztwords::OptionWords& words, const char* label) {
  int64_t failures = 0;
  uint64_t total = 0;
  for (auto _ : state) {
    failures = 0;
    total = 0;
    for (const ztwords::TokenProgram& p : programs) {
      uint32_t n = 0;
      if (ztwords::compileWords(p, words, &n) < 0) ++failures;
      total += n;
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(programs.size()));
  state.SetLabel(label);
  state.counters["programs"] = static_cast<double>(programs.size());
  state.counters["failed"] = static_cast<double>(failures);
  state.counters["words"] = static_cast<double>(total);
}

void BM_CompileGlslScenePrograms(benchmark::State& state) {
  const std::vector<ztwords::TokenProgram>* programs = glslScenePrograms(state);
  if (!programs) return;
  const ztwords::PassSet& set = ztwords::kPassSets[state.range(0)];
  compileAll(state, *programs, state.range(1) ? ztwords::withSet(set) : ztwords::withoutSet(set), set.name);
}
BENCHMARK(BM_CompileGlslScenePrograms)
    ->ArgsProduct({benchmark::CreateDenseRange(0, static_cast<int64_t>(ztwords::kPassSetCount) - 1, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_CompileGlslSceneProgramsAs(benchmark::State& state) {
  const std::vector<ztwords::TokenProgram>* programs = glslScenePrograms(state);
  if (!programs) return;
  const ztwords::WordSet& set = ztwords::kWordSets[state.range(0)];
  compileAll(state, *programs, set.words, set.name);
}
BENCHMARK(BM_CompileGlslSceneProgramsAs)
    ->DenseRange(0, static_cast<int64_t>(ztwords::kWordSetCount) - 1, 1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
