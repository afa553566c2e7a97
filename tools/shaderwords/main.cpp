// ztshaderwords: the total code words of the compiled programs of folders
// of token programs, once for each set of the optimiser's passes with the
// set's passes off and once with them on (the rest of the option words as
// the back end gives them), and with no passes and with the back end's.
//
//   ztshaderwords DIR...
//   ztshaderwords --stages DIR...
//
// With --stages it gives, for each whole configuration of kWordSets (no
// passes, the back end's and every tested pass, each with predicated
// branches and with the branches kept), each folder's programs, code words
// (64-bit) and failed compiles per stage, and their sum; then the same for the programs the
// back end compiles of its own (its adjacency geometry programs).
// A folder holds "*.tok" files (the programs a test run compiled, left by
// ZT_SC_TOKEN_DIR: the scene suite's) or "*.txt" files (ztshadergen's
// built-in programs, compiled as it compiles them). Each program counts
// once per folder. A program that fails to compile adds no words and is
// counted as failed.
#include <cstdio>
#include <string>
#include <vector>

#include "compiler/driver/sc_compile.h"
#include "shader_words.h"

namespace {

struct Total {
  uint64_t words = 0;
  uint32_t failed = 0;
};

Total total(const std::vector<ztwords::TokenProgram>& programs, const ztwords::OptionWords& words) {
  Total t;
  for (const ztwords::TokenProgram& p : programs) {
    uint32_t n = 0;
    if (ztwords::compileWords(p, words, &n) < 0)
      ++t.failed;
    else
      t.words += n;
  }
  return t;
}

void printWords(const char* what, const ztwords::OptionWords& w) {
  // As the compile driver keeps them: it clears the bits it does not know.
  std::printf("%s A 0x%X B 0x%X flags 0x%X (kept A 0x%X B 0x%X)", what, w.a, w.b, w.flags,
              w.a & zticd::kScOptionsAKnown, w.b & zticd::kScOptionsBKnown);
}

void printStages(const char* dir, const ztwords::StageTotals& t) {
  uint32_t programs = 0, failed = 0;
  uint64_t words = 0;
  for (uint32_t s = 0; s < ztwords::kStageCount; ++s) {
    programs += t.programs[s];
    words += t.words[s];
    failed += t.failed[s];
    if (t.programs[s] || t.failed[s])
      std::printf("  %s %s: %u programs, %llu words, %u failed\n", dir, ztwords::kStageNames[s], t.programs[s],
                  static_cast<unsigned long long>(t.words[s]), t.failed[s]);
  }
  std::printf("  %s all: %u programs, %llu words, %u failed\n", dir, programs,
              static_cast<unsigned long long>(words), failed);
}

}  // namespace

int main(int argc, char** argv) {
  const bool stages = argc > 1 && std::string(argv[1]) == "--stages";
  const int first = stages ? 2 : 1;
  if (argc <= first) {
    std::fprintf(stderr, "usage: ztshaderwords [--stages] DIR...\n");
    return 2;
  }
  std::vector<std::vector<ztwords::TokenProgram>> folders;
  for (int i = first; i < argc; ++i) {
    folders.emplace_back();
    std::string error;
    if (!ztwords::loadPrograms(argv[i], "", &folders.back(), &error)) {
      std::fprintf(stderr, "ztshaderwords: %s\n", error.c_str());
      return 1;
    }
    std::printf("folder %s: %zu programs\n", argv[i], folders.back().size());
  }
  ztwords::startCompiles();
  if (stages) {
    for (uint32_t w = 0; w < ztwords::kWordSetCount; ++w) {
      const ztwords::WordSet& set = ztwords::kWordSets[w];
      printWords(set.name, set.words);
      std::printf(", predicated branches %s:\n", set.words.predicateBranches ? "on" : "off");
      for (size_t f = 0; f < folders.size(); ++f) {
        ztwords::StageTotals t;
        for (const ztwords::TokenProgram& p : folders[f]) ztwords::addProgramWords(p, set.words, &t);
        printStages(argv[first + f], t);
      }
      std::vector<ztwords::TokenProgram> own;
      ztwords::backEndPrograms(&own);
      ztwords::StageTotals t;
      for (const ztwords::TokenProgram& p : own) ztwords::addProgramWords(p, set.words, &t);
      printStages("the back end's own programs", t);
    }
    return 0;
  }
  const auto report = [&](const ztwords::OptionWords& off, const ztwords::OptionWords* on) {
    for (size_t f = 0; f < folders.size(); ++f) {
      const Total a = total(folders[f], off);
      std::printf("  %s: %llu words (%u failed)", argv[f + 1], static_cast<unsigned long long>(a.words), a.failed);
      if (on) {
        const Total b = total(folders[f], *on);
        std::printf(" -> %llu words (%u failed), %+lld", static_cast<unsigned long long>(b.words), b.failed,
                    static_cast<long long>(b.words) - static_cast<long long>(a.words));
      }
      std::printf("\n");
    }
  };
  printWords("no passes:", ztwords::OptionWords{});
  std::printf("\n");
  report(ztwords::OptionWords{}, nullptr);
  printWords("the back end's passes:", ztwords::backEndWords());
  std::printf("\n");
  report(ztwords::backEndWords(), nullptr);
  for (uint32_t s = 0; s < ztwords::kPassSetCount; ++s) {
    const ztwords::PassSet& set = ztwords::kPassSets[s];
    const ztwords::OptionWords off = ztwords::withoutSet(set), on = ztwords::withSet(set);
    std::printf("%s:\n", set.name);
    printWords("  off", off);
    std::printf("\n");
    printWords("  on ", on);
    std::printf("\n");
    report(off, &on);
  }
  return 0;
}
