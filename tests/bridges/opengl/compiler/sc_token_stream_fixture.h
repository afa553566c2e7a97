// A compile set up for one token stream at a time, for the tests of the
// token-stream parsers: each parse copies the stream into a block of
// exactly its size (so ASan sees any read past it) and runs `Parse` in a
// compile opened for the stream's version token.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "compiler/driver/sc_compile.h"
#include "sc_test_host.h"

namespace zticd {

// A model-4 stream: the version token, its length, the given instructions
// and a closing RET.
inline std::vector<uint32_t> scModel4Stream(uint32_t version, const std::vector<std::vector<uint32_t>>& parts) {
  std::vector<uint32_t> tokens = {version, 0};
  for (const auto& p : parts) tokens.insert(tokens.end(), p.begin(), p.end());
  tokens.push_back(0x0100003E);
  tokens[1] = static_cast<uint32_t>(tokens.size());
  return tokens;
}

template <int32_t (*Parse)(ScCompileOptions*, ScCompileState*, const uint32_t*, uint32_t)>
class ScTokenStreamTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (open) closeTestState(host, &state);
  }
  int32_t parse(const std::vector<uint32_t>& tokens) {
    if (open) closeTestState(host, &state);
    EXPECT_EQ(openTestState(host, &state, tokens[0]), 0);
    open = true;
    stream = tokens;
    return Parse(&host.options, &state, stream.data(), static_cast<uint32_t>(stream.size()));
  }
  std::vector<const ScInstr*> instrs() const {
    std::vector<const ScInstr*> out;
    for (const ScInstr* i = state.firstInstr; i; i = i->next) out.push_back(i);
    return out;
  }
  ScTestHost host;
  ScCompileState state{};
  std::vector<uint32_t> stream;
  bool open = false;
};

inline void expectSelectors(const ScOperand& o, uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
  EXPECT_EQ(o.selector[0], x);
  EXPECT_EQ(o.selector[1], y);
  EXPECT_EQ(o.selector[2], z);
  EXPECT_EQ(o.selector[3], w);
}

}  // namespace zticd
