// ztshadergen: compiles the built-in token programs kept as text under
// tools/shadergen/programs with the driver's own shader compiler and writes
// the table of their instruction words that the driver includes, or checks
// that the committed table is what the programs give today.
//
//   ztshadergen --write OUT DIR   write the table of DIR's programs to OUT
//   ztshadergen --check OUT DIR   exit 0 when OUT holds that table
//
// The programs are the files DIR/*.txt, in the order of their names. A
// program file holds `#` comments, a `name NAME` line (the C++ name of
// the table), a `dwords N` line (the size of the block the program fills:
// the words are padded with zeros to it, and a longer program is refused)
// and the program's tokens as hexadecimal words. A line `epilogue gamma R`
// puts the compiler's gamma encoding of the colour output (each colour
// component raised to the power 1/2.2) after the program's code, for a
// pixel program that finds its colour in registers R to R + 3 without a
// sample of its own: the pixel programs of the kernel's present.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cil/os/block_pool.h"
#include "cil/os/os_memory.h"
#include "compiler/sc_compile.h"
#include "compiler/sc_patch_pixel.h"
#include "compiler/sc_patch_records.h"
#include "win32/win32_control.h"

namespace {

using namespace zticd;

struct Program {
  std::string file;  // the file's name without its folder
  std::string name;
  uint32_t dwords = 0;
  std::vector<uint32_t> tokens;
  bool gammaEpilogue = false;
  uint32_t colourRegister = 0;  // first scalar register of the colour
};

bool parseProgram(const std::string& path, Program* p, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = path + ": cannot be read";
    return false;
  }
  const size_t slash = path.find_last_of('/');
  p->file = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string line;
  uint32_t lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string word;
    if (!(words >> word)) continue;
    const std::string where = p->file + ":" + std::to_string(lineNumber) + ": ";
    if (word == "name") {
      if (!(words >> p->name)) return *error = where + "name without a value", false;
      continue;
    }
    if (word == "dwords") {
      if (!(words >> p->dwords) || p->dwords == 0) return *error = where + "bad dword count", false;
      continue;
    }
    if (word == "epilogue") {
      std::string kind;
      if (!(words >> kind >> p->colourRegister) || kind != "gamma" || p->colourRegister % 4 != 0)
        return *error = where + "bad epilogue (epilogue gamma R, R a multiple of 4)", false;
      p->gammaEpilogue = true;
      continue;
    }
    do {
      char* end = nullptr;
      const unsigned long value = std::strtoul(word.c_str(), &end, 16);
      if (word.size() < 3 || word.compare(0, 2, "0x") != 0 || *end != '\0' || value > 0xFFFFFFFFul)
        return *error = where + "not a token: " + word, false;
      p->tokens.push_back(static_cast<uint32_t>(value));
    } while (words >> word);
  }
  if (p->name.empty() || p->dwords == 0 || p->tokens.empty()) {
    *error = p->file + ": needs a name, a dword count and tokens";
    return false;
  }
  return true;
}

uint32_t hostAllocate(uint32_t size, uint32_t, void** out) {
  *out = std::calloc(1, size ? size : 1);
  return *out ? 0 : 1;
}

void hostFree(void* block) { std::free(block); }

uint32_t hostResize(void** table, uint32_t* capacity, uint32_t grow, uint32_t itemSize) {
  void* block = std::calloc(*capacity + grow, itemSize);
  if (!block) return 1;
  if (*table) {
    std::memcpy(block, *table, static_cast<size_t>(*capacity) * itemSize);
    std::free(*table);
  }
  *table = block;
  *capacity += grow;
  return 0;
}

constexpr uint32_t kEndLow = 0x00000000, kEndHigh = 0x003E0048;

// Puts the compiler's gamma epilogue (the one final assembly adds for a
// target that does not encode sRGB itself) between the program's code and
// its end word, for a colour output in p.colourRegister .. + 3.
bool addGammaEpilogue(const Program& p, std::vector<uint32_t>* words, std::string* error) {
  const size_t n = words->size();
  if (n < 2 || (*words)[n - 2] != kEndLow || (*words)[n - 1] != kEndHigh) {
    *error = p.file + ": the program does not close with its end word";
    return false;
  }
  const uint32_t code = static_cast<uint32_t>(n / 2 - 1);
  const uint32_t budget = p.dwords / 2 + 32;
  std::vector<uint64_t> area(2 * static_cast<size_t>(budget), 0);
  for (uint32_t i = 0; i < code; ++i)
    area[budget + i] = (*words)[2 * i] | static_cast<uint64_t>((*words)[2 * i + 1]) << 32;
  ScCompileState* state = new ScCompileState{};
  state->version = p.tokens[0];
  state->kind = p.tokens[0] >> 16;
  ScMapEntry colour{};
  for (uint32_t c = 0; c < 4; ++c)
    colour.component[c] = {kScComponentUsed, 0, 10, 0, 0, static_cast<int32_t>(p.colourRegister + c)};
  state->outputMap.entries[0] = &colour;
  state->outputMap.header.presence = 1;
  ScPatchContext& patch = state->patch;
  patch.scratch = area.data();
  patch.budget = budget;
  patch.words = code;
  patch.maxOutputRegister = p.colourRegister + 3;
  patch.trackedIndex = 0xFFFFFFFF;
  const int32_t rc = scEmitGammaEncode(nullptr, state, &patch, 13u << 16);
  const uint32_t total = patch.words;
  delete state;
  if (rc != 0) {
    *error = p.file + ": the gamma epilogue fails (" + std::to_string(rc) + ")";
    return false;
  }
  words->clear();
  for (uint32_t i = 0; i < total; ++i) {
    words->push_back(static_cast<uint32_t>(area[budget + i]));
    words->push_back(static_cast<uint32_t>(area[budget + i] >> 32));
  }
  words->push_back(kEndLow);
  words->push_back(kEndHigh);
  return true;
}

// The program's instruction words as dword pairs (low dword first).
bool compileProgram(const Program& p, BlockPool* pool, std::vector<uint32_t>* words, std::string* error) {
  ScCompileOptions options{};
  options.allocate = hostAllocate;
  options.free = hostFree;
  options.resize = hostResize;
  options.registerMapPool = pool;
  ScCompiledShader result{};
  ScCompileInput input{};
  input.options = &options;
  input.tokens = p.tokens.data();
  input.tokenCount = static_cast<uint32_t>(p.tokens.size());
  input.result = &result;
  ScCompileState* state = new ScCompileState{};
  const int32_t rc = scCompileShader(&input, state);
  bool ok = rc == 0 && result.code != nullptr;
  if (!ok) *error = p.file + ": the compiler fails it (" + std::to_string(rc) + ")";
  if (ok) {
    for (uint32_t i = 0; i < result.codeBytes / 8; ++i) {
      words->push_back(static_cast<uint32_t>(result.code[i]));
      words->push_back(static_cast<uint32_t>(result.code[i] >> 32));
    }
  }
  // The words alone travel: the chip's input set-up delivers a model-4
  // program's input k's component c in register 4k + c, so a program for
  // which the compiler chose another place (it turns an input's lanes to
  // keep two sources of one word out of the same lane) would read the
  // wrong values. (The older models' inputs are not numbered by register.)
  const bool model4 = (p.tokens[0] >> 16) <= 2;
  for (uint32_t k = 0; ok && model4 && k < kScInputMapEntries; ++k) {
    const ScMapEntry* e = state->inputMap.entries[k];
    for (uint32_t c = 0; e && ok && c < 4; ++c) {
      if (!(e->component[c].flags & kScComponentUsed) || e->component[c].link == static_cast<int32_t>(4 * k + c))
        continue;
      *error = p.file + ": input " + std::to_string(k) + " component " + std::to_string(c) +
               " would arrive in register " + std::to_string(e->component[c].link) + ", not " +
               std::to_string(4 * k + c) + " (read it through a temporary)";
      ok = false;
    }
  }
  void* blocks[] = {state->constantBuffers, state->swizzleSlots, state->resourceTable, state->constantGroups,
                    state->texCoordOutputs, state->encode.relocations, result.code, state->inputRecords,
                    state->outputRecords};
  for (void* b : blocks) std::free(b);
  for (ScMapEntry* e : state->inputMap.entries)
    if (e) osBlockPoolFreeBitmap(e, pool->firstPage);
  for (ScMapEntry* e : state->outputMap.entries)
    if (e) osBlockPoolFreeBitmap(e, pool->firstPage);
  delete state;
  if (ok && p.gammaEpilogue) ok = addGammaEpilogue(p, words, error);
  if (ok && words->size() > p.dwords) {
    *error = p.file + ": " + std::to_string(words->size()) + " dwords do not fit in " + std::to_string(p.dwords);
    ok = false;
  }
  return ok;
}

std::string table(const std::string& folder, const std::vector<Program>& programs,
                  const std::vector<std::vector<uint32_t>>& words) {
  std::ostringstream out;
  out << "// Generated by ztshadergen from " << folder << "; do not edit.\n"
      << "// Regenerate with: ztshadergen --write <this file> " << folder << "\n";
  for (size_t i = 0; i < programs.size(); ++i) {
    const Program& p = programs[i];
    out << "\n// " << p.file << ": " << words[i].size() << " of " << p.dwords << " dwords.\n";
    out << "constexpr uint32_t " << p.name << "[" << p.dwords << "] = {";
    for (size_t w = 0; w < words[i].size(); ++w) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%08X", words[i][w]);
      out << (w % 6 == 0 ? "\n    " : " ") << hex << ",";
    }
    out << "\n};\n";
  }
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[1], "--check") != 0 && std::strcmp(argv[1], "--write") != 0)) {
    std::cerr << "usage: ztshadergen [--check OUT | --write OUT] DIR\n";
    return 2;
  }
  std::vector<std::string> paths;
  std::error_code failed;
  for (const auto& entry : std::filesystem::directory_iterator(argv[3], failed))
    if (entry.path().extension() == ".txt") paths.push_back(entry.path().string());
  if (failed || paths.empty()) {
    std::cerr << "ztshadergen: " << argv[3] << ": no programs\n";
    return 1;
  }
  std::sort(paths.begin(), paths.end());
  ztplat::win32Reset();
  OsHeapRequest request = {0, 0x10000, 16u << 20, nullptr};
  osCreateHeap(&request);
  BlockPool* pool = osBlockPoolCreate();
  std::vector<Program> programs;
  std::vector<std::vector<uint32_t>> words;
  std::string error;
  bool ok = true;
  for (size_t i = 0; ok && i < paths.size(); ++i) {
    programs.emplace_back();
    words.emplace_back();
    ok = parseProgram(paths[i], &programs.back(), &error) &&
         compileProgram(programs.back(), pool, &words.back(), &error);
  }
  osBlockPoolDestroy(pool);
  osDestroyHeap();
  if (!ok) {
    std::cerr << "ztshadergen: " << error << "\n";
    return 1;
  }
  // The folder as the repository names it: its last three components.
  std::filesystem::path folder = std::filesystem::path(argv[3]).lexically_normal();
  if (folder.filename().empty()) folder = folder.parent_path();
  std::string name = folder.filename().string();
  for (int up = 0; up < 2 && folder.has_parent_path() && folder.parent_path() != folder; ++up) {
    folder = folder.parent_path();
    name = folder.filename().string() + "/" + name;
  }
  const std::string text = table(name, programs, words);
  const char* path = argv[2];
  if (std::strcmp(argv[1], "--write") == 0) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) {
      std::cerr << "ztshadergen: " << path << ": cannot be written\n";
      return 1;
    }
    return 0;
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream committed;
  committed << in.rdbuf();
  if (committed.str() != text) {
    std::cerr << "ztshadergen: " << path
              << " is not what the programs give; regenerate it with ztshadergen --write and commit it\n";
    return 1;
  }
  return 0;
}
