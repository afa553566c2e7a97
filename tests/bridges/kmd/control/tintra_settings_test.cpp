// The colour enhancement settings through utility escape 0x3200: the
// capability and level queries, setting one or several effects (kept in
// the registry, put back when a pair is refused) and the current list; the
// values read at start.
#include <registry_store.h>

#include "control_fixture.h"

namespace {

// The escape call itself returns STATUS_SUCCESS even for a refused request, so the outcome shows
// only in the header's code field. A served request leaves 0x40000001 there and a refusal leaves
// all ones.
constexpr uint32_t kDone = 0x40000001u;
constexpr uint32_t kNotImplemented = 0xFFFFFFFFu;

// The 64-bit return type keeps -1, for a value that is absent or not four bytes long, apart from
// every stored dword: 0xFFFFFFFF comes back as 4294967295.
int64_t registryDword(const std::string& key, const char* name) {
  ztplat::RegValue v;
  if (!ztplat::regGetValue(key, name, &v) || v.data.size() != 4) return -1;
  uint32_t value;
  std::memcpy(&value, v.data.data(), 4);
  return value;
}

class Tintra : public ControlTest {
 protected:
  struct Sent {
    uint32_t result;
    uint32_t outputLength;
  };
  // The first word is the sub-function and the rest are its arguments. An inBytes of 0 announces
  // the exact size of the words, and an outBytes of 0 passes no output buffer. Each call replaces
  // both buffers, so a pointer from out() is good only until the next send.
  Sent send(std::vector<uint32_t> words, uint32_t outBytes, uint32_t inBytes = 0) {
    in_ = std::make_unique<LowBuffer>(4096, 0);
    // Larger than the announced outBytes, so that a write past that length still lands in the
    // buffer and untouchedFrom can see it.
    out_ = std::make_unique<LowBuffer>(4096);
    std::memcpy(in_->bytes(), words.data(), words.size() * 4);
    UtilEscape h = header(0x3200, *in_, inBytes ? inBytes : static_cast<uint32_t>(words.size() * 4),
                          outBytes ? out_.get() : nullptr, outBytes);
    EXPECT_EQ(utility(&h), STATUS_SUCCESS);
    // The code field carries 0x3200 in and the result out, so it must be read after the call.
    return {h.code, h.outputLength};
  }
  uint32_t* out() const { return out_->words(); }
  TintraState& state() { return adapter()->control.tintra; }
  std::unique_ptr<LowBuffer> in_, out_;
};

TEST_F(Tintra, CapabilityAndLargestLevels) {
  const uint32_t chip = adapter()->genericChipId;
  const auto caps = send({0}, 4);
  EXPECT_EQ(caps.result, kDone);
  EXPECT_EQ(caps.outputLength, 4u);
  // The two words differ only in 0x20, the number of effect 32.
  EXPECT_EQ(out()[0], chip == 14 ? 0x1E19u : 0x1E39u);
  adapter()->genericChipId = 14;
  send({0}, 4);
  EXPECT_EQ(out()[0], 0x1E19u);
  // The level queries below must run with an id other than 14, whichever id the adapter began
  // with.
  adapter()->genericChipId = chip == 14 ? 13 : chip;

  // Pairs of effect and largest level. An effect without levels (2048) and a number that is no
  // single bit (3) still succeed, with 0.
  const uint32_t levels[][2] = {{1, 2}, {8, 2}, {16, 1}, {32, 31}, {256, 7}, {512, 7}, {2048, 0}, {3, 0}};
  for (const auto& l : levels) {
    const auto s = send({1, l[0]}, 4);
    EXPECT_EQ(s.result, kDone);
    EXPECT_EQ(out()[0], l[1]) << l[0];
    EXPECT_EQ(s.outputLength, 4u);
  }
  send({1, 1024}, 4);
  EXPECT_EQ(out()[0], 0xFFBCFFFFu) << "bytes 255, 255, 188, 255";
  EXPECT_TRUE(out_->untouchedFrom(4));

  // Short outputs: STATUS_BUFFER_TOO_SMALL (result 8), output length 0.
  for (const auto& row : {std::pair<uint32_t, uint32_t>{0, 3}, {1, 3}, {5, 15}}) {
    // Each length is one byte under what the sub-function writes at least: 4 bytes for 0 and 1,
    // and 16 for the list, which is two leading words and one pair.
    const auto s = send({row.first, 1}, row.second);
    EXPECT_EQ(s.result, 0x40000008u) << row.first;
    EXPECT_EQ(s.outputLength, 0u);
    EXPECT_TRUE(out_->untouchedFrom(0));
  }
}

TEST_F(Tintra, SetOneEffectKeepsTheColourBitAndTheRegistry) {
  struct Row {
    uint32_t effect, value;
    uint32_t result;
    uint32_t mode, level, colour;
  };
  // The rows build on each other, so their order matters. A level effect replaces the previous one
  // but keeps the colour bit: 0x420 becomes 0x408 after effect 8. A refused row repeats the words
  // of the row before it. Effect 0 clears the whole mode, yet leaves the colour word and takes 5
  // as the level.
  const Row rows[] = {
      {32, 31, kDone, 32, 31, 0x80808080u},
      {32, 32, kNotImplemented, 32, 31, 0x80808080u},
      {1024, 0x00BC0000u, kDone, 0x420, 31, 0x00BC0000u},
      {1024, 0x00BD0000u, kNotImplemented, 0x420, 31, 0x00BC0000u},
      {8, 2, kDone, 0x408, 2, 0x00BC0000u},
      {16, 2, kNotImplemented, 0x408, 2, 0x00BC0000u},
      {256, 7, kDone, 0x500, 7, 0x00BC0000u},
      {2048, 0, kNotImplemented, 0x500, 7, 0x00BC0000u},
      {0, 5, kDone, 0, 5, 0x00BC0000u},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(send({2, r.effect, r.value}, 0).result, r.result) << r.effect << " " << r.value;
    EXPECT_EQ(state().mode, r.mode) << r.effect;
    EXPECT_EQ(state().level, r.level) << r.effect;
    EXPECT_EQ(state().colour, r.colour) << r.effect;
  }
  EXPECT_EQ(registryDword(key(), "ZTGDW_TintraMode"), 0);
  EXPECT_EQ(registryDword(key(), "ZTGDW_TintraLevel"), 5);
  EXPECT_EQ(registryDword(key(), "ZTGDW_TintraColor"), 0x00BC0000);

  // Sub-function 3 answers the colour only for the colour alone.
  state().mode = 0x400;
  EXPECT_EQ(send({3}, 8).result, kDone);
  EXPECT_EQ(out()[0], 0x400u);
  EXPECT_EQ(out()[1], 0x00BC0000u);
  state().mode = 0x401;
  send({3}, 8);
  // One more bit beside 0x400 turns the second word into the level, still 5 from the last row.
  EXPECT_EQ(out()[1], 5u);
  EXPECT_EQ(send({3}, 4).result, kNotImplemented);
  EXPECT_TRUE(out_->untouchedFrom(0));
}

TEST_F(Tintra, SetSeveralEffectsAppliesAllOrPutsEverythingBack) {
  // Sub-function 4 takes a count and then that many pairs of effect and value; the modes combine,
  // here 1 | 0x400 = 0x401.
  EXPECT_EQ(send({4, 2, 1, 1, 1024, 0x00508080u}, 0).result, kDone);
  EXPECT_EQ(state().mode, 0x401u);
  EXPECT_EQ(state().level, 1u);
  EXPECT_EQ(state().colour, 0x00508080u);
  EXPECT_EQ(registryDword(key(), "ZTGDW_TintraMode"), 0x401);
  EXPECT_EQ(registryDword(key(), "ZTGDW_TintraColor"), 0x00508080);

  // A level above the effect's largest stops the request: the saved words
  // come back, in the adapter and in the registry.
  EXPECT_EQ(send({4, 3, 1, 2, 2048, 9, 16, 2}, 0).result, kNotImplemented);
  // The first two pairs are acceptable and only the third fails (16 allows level 1), so level 2
  // and the median filter must not survive.
  EXPECT_EQ(state().mode, 0x401u);
  EXPECT_EQ(state().level, 1u);
  EXPECT_EQ(state().medianFilter, 0u);
  EXPECT_EQ(registryDword(key(), "ZTGDW_TintraLevel"), 1);
  EXPECT_EQ(registryDword(key(), "ZTGDW_TintraMode"), 0x401);
  EXPECT_EQ(registryDword(key(), "ZTGDW_MedianFilter"), 0);

  // Each accepted level pair writes the level value.
  EXPECT_EQ(send({4, 1, 8, 2}, 0).result, kDone);
  EXPECT_EQ(registryDword(key(), "ZTGDW_TintraLevel"), 2);
  // Sets level and colour again, so the refusals below start from known words.
  EXPECT_EQ(send({4, 2, 1, 1, 1024, 0x00508080u}, 0).result, kDone);

  // Colour third bytes outside 68..188 stop it too.
  for (uint32_t colour : {0x00430000u, 0x00BD0000u}) {
    // The third bytes are 0x43 = 67 and 0xBD = 189, one step outside each end.
    EXPECT_EQ(send({4, 1, 1024, colour}, 0).result, kNotImplemented) << std::hex << colour;
    EXPECT_EQ(state().colour, 0x00508080u);
  }
  // Median filter and the reset to the saved colour.
  EXPECT_EQ(send({4, 2, 2048, 77, 4096, 2}, 0).result, kDone);
  // The median value 77 is stored as 1, and the level 2 comes from the 4096 pair.
  EXPECT_EQ(state().mode, 0x400u) << "the reset keeps only the saved colour bit";
  EXPECT_EQ(state().medianFilter, 1u);
  EXPECT_EQ(state().level, 2u);
  EXPECT_EQ(registryDword(key(), "ZTGDW_MedianFilter"), 1);
  // Effect 0 clears the colour.
  EXPECT_EQ(send({4, 1, 0, 3}, 0).result, kDone);
  // Unlike effect 0 through sub-function 2, which leaves the colour word as it was.
  EXPECT_EQ(state().colour, 0x80808080u);
  EXPECT_EQ(state().mode, 0u);

  // No pairs fails; a count past the input is refused before any pair.
  const TintraState before = state();
  EXPECT_EQ(send({4, 0}, 0).result, kNotImplemented);
  // At 8 bytes a pair this count makes 0x100000000, which is 0 in 32 bits, so a size check in
  // 32-bit arithmetic would let it through.
  EXPECT_EQ(send({4, 0x20000000u, 1, 1}, 0).result, kNotImplemented);
  // The second pair lacks its value. The complete first pair would turn mode 0 into 1 if it were
  // applied before the count is checked.
  EXPECT_EQ(send({4, 2, 1, 1, 8}, 0).result, kNotImplemented);
  EXPECT_EQ(state().mode, before.mode);
  EXPECT_EQ(state().level, before.level);
}

TEST_F(Tintra, CurrentEffectsListAsManyPairsAsFit) {
  state().mode = 0;
  auto s = send({5}, 64);
  EXPECT_EQ(s.result, kDone);
  // Even with no effect set the list holds one pair, for effect 0: mode, count and pair make 16
  // bytes.
  EXPECT_EQ(s.outputLength, 16u);
  EXPECT_EQ(std::vector<uint32_t>(out(), out() + 4), (std::vector<uint32_t>{0, 1, 0, 0}));

  // 0xC09 is 1 | 8 | 0x400 | 0x800, listed from the lowest bit up. Effects 1 and 8 both report the
  // shared level, and 0x400 reports the colour.
  state().mode = 0xC09;
  state().level = 2;
  state().colour = 0x00508080u;
  s = send({5}, 64);
  EXPECT_EQ(s.result, kDone);
  EXPECT_EQ(s.outputLength, 8u + 8 * 4);
  EXPECT_EQ(std::vector<uint32_t>(out(), out() + 9),
            (std::vector<uint32_t>{0xC09, 4, 1, 2, 8, 2, 0x400, 0x00508080u, 0x800}));

  // Three effects need 8 + 3 * 8 = 32 bytes, but 16 hold one pair. The refusal still delivers that
  // pair, with the count and length of what was written.
  state().mode = 0x409;
  g_gpuPrintedErrors.clear();
  s = send({5}, 16);
  EXPECT_EQ(s.result, kNotImplemented);
  EXPECT_EQ(s.outputLength, 16u);
  EXPECT_EQ(out()[1], 1u);
  EXPECT_TRUE(out_->untouchedFrom(16));
  EXPECT_EQ(g_gpuPrintedErrors,
            "ZtTintraGetCurrentEffects_NPH: NOT enough memory to get all modes and levels\n");
}

TEST_F(Tintra, UnlistedSubFunctions) {
  for (uint32_t sub : {6u, 7u, 8u}) EXPECT_EQ(send({sub}, 4).result, kNotImplemented) << sub;
  g_gpuPrinted.clear();
  // An unknown number gets 0x40000000 and a message, whereas 6 to 8 get the plain refusal.
  EXPECT_EQ(send({9}, 4).result, 0x40000000u);
  EXPECT_NE(g_gpuPrinted.find("We currently can't support escape call 0x9 in ZtgEscTintraDispatch\n"),
            std::string::npos);
  // Requests missing their words.
  for (const std::vector<uint32_t>& w : {std::vector<uint32_t>{1}, {2, 1}, {4}}) {
    // Missing are the effect for 1, the value for 2 and the count for 4.
    EXPECT_EQ(send(w, 4).result, kNotImplemented) << w[0];
  }
  EXPECT_TRUE(out_->untouchedFrom(0));
}

// The words are read at start from the registry; absent values keep the
// defaults.
class TintraStart : public Tintra {
 protected:
  // The values must be stored before the adapter starts, because the test only reads the state
  // afterwards. Level and median filter are left out to show their defaults.
  void Configure() override {
    ztplat::regSetDword(key(), "ZTGDW_TintraMode", 0x401);
    ztplat::regSetDword(key(), "ZTGDW_TintraColor", 0x00606060);
    ztplat::regSetDword(key(), "ZTGDW_OverlayHue", 12);
    ztplat::regSetDword(key(), "ZTGDW_DisableTintraFunc", 1);
  }
};

TEST_F(TintraStart, WordsComeFromTheRegistryOrTheirDefaults) {
  const TintraState& t = state();
  EXPECT_EQ(t.mode, 0x401u);
  EXPECT_EQ(t.colour, 0x00606060u);
  EXPECT_EQ(t.level, 0u);
  EXPECT_EQ(t.disable, 1u);
  EXPECT_EQ(t.medianFilter, 0u);
  EXPECT_EQ(t.cinematicMode, 0u);
  EXPECT_EQ(t.nonlinearScaling, 0u);
  const OverlayColourState& o = adapter()->control.overlay;
  EXPECT_EQ(o.hue, 12u);
  EXPECT_EQ(o.brightness, 750u);
  EXPECT_EQ(o.contrast, 10000u);
  EXPECT_EQ(o.saturation, 10000u);
  EXPECT_EQ(o.tonalAdjustment, 0x1EE11Eu);
  // Disabled: the overlay colour and colour enhancement codes are not offered.
  for (uint32_t code : {0x2884u, 0x3200u}) {
    LowBuffer in(16, 0), out(16);
    // Escape 0x0008 takes the code being asked about as its first input word. The header is built
    // directly because send is tied to 0x3200.
    in.words()[0] = code;
    UtilEscape h = header(0x0008, in, 4, &out, 4);
    utility(&h);
    EXPECT_EQ(h.code, 0x40000000u) << std::hex << code;
  }
}

}  // namespace
