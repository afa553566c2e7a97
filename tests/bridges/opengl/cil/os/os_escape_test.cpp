// The escape sender: the D3DKMT_ESCAPE it fills, the record sizes, and the
// rewriting rules towards the alternative library, against a recording
// D3DKMTEscape.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cil/os/os_escape.h"
#include "cil/os/os_kernel.h"

namespace zticd {
namespace {

struct SentEscape {
  D3DKMT_ESCAPE args;
  uint32_t words[10];
};
std::vector<SentEscape> sent;
NTSTATUS nextStatus = 0;
uint32_t vmiAnswer1 = 0, vmiAnswer2 = 0;

NTSTATUS recordEscape(const D3DKMT_ESCAPE* args) {
  SentEscape s = {};
  s.args = *args;
  std::memcpy(s.words, args->pPrivateDriverData, std::min<uint32_t>(args->PrivateDriverDataSize, 40));
  sent.push_back(s);
  if (args->PrivateDriverDataSize == 16 && nextStatus == 0) {
    uint32_t* words = static_cast<uint32_t*>(args->pPrivateDriverData);
    words[1] = vmiAnswer1;
    words[2] = vmiAnswer2;
  }
  return nextStatus;
}

class Escapes : public ::testing::Test {
 protected:
  void SetUp() override {
    sent.clear();
    nextStatus = 0;
    osKernelThunks.D3DKMTEscape = recordEscape;
    record.hAdapter = 0x40000001;
    record.hDevice = 0x40000002;
    context.adapter = &record;
    context.engines[0].kernelContext = 0x40000010;
    context.engines[1].kernelContext = 0x40000020;
  }
  void TearDown() override {
    osKernelThunks = {};
    osVmiFlag = 0;
  }
  AdapterRecordHead record = {};
  CmContext context = {};
};

TEST_F(Escapes, RecordSizesAreTheWireSizes) {
  EXPECT_EQ(sizeof(UmdEscape24), 24u);
  EXPECT_EQ(sizeof(UmdEscape40), 40u);
  EXPECT_EQ(sizeof(UmdEscape520), 520u);
  EXPECT_EQ(sizeof(VmiEscape), 16u);
}

TEST_F(Escapes, SendsOnTheAdapterDeviceAndTheEngineContext) {
  UmdEscape40 escape;
  EXPECT_EQ(osEscape40(&context, 1, 1, 6, 0x1234, &escape), 0);
  ASSERT_EQ(sent.size(), 1u);
  const SentEscape& s = sent[0];
  EXPECT_EQ(s.args.hAdapter, 0x40000001u);
  EXPECT_EQ(s.args.hDevice, 0x40000002u);
  EXPECT_EQ(s.args.hContext, 0x40000020u);
  EXPECT_EQ(s.args.Type, 0);
  EXPECT_EQ(s.args.Flags, 1u);  // hardware access only
  EXPECT_EQ(s.args.PrivateDriverDataSize, 40u);
  const uint32_t expected[10] = {1, 6, 0x1234, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(s.words[i], expected[i]) << "word " << i;
}

TEST_F(Escapes, ZeroesAnswersThatTheKernelLeavesAlone) {
  UmdEscape40 escape;
  std::memset(&escape, 0xCD, sizeof(escape));
  osEscape40(&context, 0, 2, 5, 0, &escape);
  EXPECT_EQ(sent[0].words[0], 2u);
  EXPECT_EQ(sent[0].words[1], 5u);
  for (uint32_t w : escape.answer) EXPECT_EQ(w, 0u);
}

TEST_F(Escapes, PageTableEscapesRefuseArraysAbove4GB) {
  std::vector<uint64_t> directory(16), handles(16);
  if (reinterpret_cast<uintptr_t>(directory.data()) > 0xFFFFFFFFu) {
    EXPECT_EQ(osPageTableEscape(&context, 3, directory.data(), handles.data()), static_cast<NTSTATUS>(0xC000000D));
    EXPECT_TRUE(sent.empty());
  }
  void* low = reinterpret_cast<void*>(uintptr_t{0x10000});
  void* low2 = reinterpret_cast<void*>(uintptr_t{0x20000});
  EXPECT_EQ(osPageTableEscape(&context, 4, low, low2), 0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent.back().args.PrivateDriverDataSize, 24u);
  const uint32_t expected[6] = {1, 4, 0, 0, 0x10000, 0x20000};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(sent.back().words[i], expected[i]) << "word " << i;
}

struct VmiCase {
  uint32_t type, code, argument;
  NTSTATUS kernelStatus;
  std::vector<uint32_t> sentSizes;  // what reaches D3DKMTEscape, in order
  uint32_t sentVmiCode;             // word 0 of the 16-byte form, when sent
  NTSTATUS result;
  uint32_t word4, word5, word6, word7;
};

TEST_F(Escapes, AlternativeLibraryRules) {
  vmiAnswer1 = 0x111;
  vmiAnswer2 = 0x222;
  const VmiCase cases[] = {
      {1, 12, 0, 0, {}, 0, 0, 1, 0, 0, 0},
      {1, 25, 0, 0, {}, 0, 0, 1024, 0, 8, 0},
      {1, 16, 0, 0, {}, 0, 0, 0, 0, 0, 0},
      {1, 20, 0, 0, {}, 0, 0, 0, 0, 0, 0},
      {1, 6, 0x77, 0, {16}, 0x4000000, 0, 0, 0, 0, 0},
      {1, 7, 0x77, 0, {16}, 0x2000000, 0, 0, 0, 0, 0},
      {1, 0x8000000, 0x99, 0, {16}, 0x8000000, 0, 0x111, 0, 0x222, 0},
      {1, 6, 0x77, static_cast<NTSTATUS>(0xC0000001), {16, 40}, 0x4000000, static_cast<NTSTATUS>(0xC0000001), 0, 0,
       0, 0},
      {2, 1, 0, 0, {40}, 0, 0, 0, 0, 0, 0},
  };
  osVmiFlag = 1;
  for (const VmiCase& c : cases) {
    sent.clear();
    nextStatus = c.kernelStatus;
    UmdEscape40 escape;
    EXPECT_EQ(osEscape40(&context, 0, c.type, c.code, c.argument, &escape), c.result) << c.code;
    ASSERT_EQ(sent.size(), c.sentSizes.size()) << c.code;
    for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i].args.PrivateDriverDataSize, c.sentSizes[i]) << c.code;
    if (!sent.empty() && sent[0].args.PrivateDriverDataSize == 16) {
      EXPECT_EQ(sent[0].words[0], c.sentVmiCode) << c.code;
      EXPECT_EQ(sent[0].words[1], c.argument) << c.code;
      EXPECT_EQ(sent[0].words[3], 0u) << c.code;
    }
    if (sent.size() == 2) {
      EXPECT_EQ(sent[1].words[1], c.code) << "the record as built follows a failed short form";
      EXPECT_EQ(sent[1].words[2], c.argument);
    }
    EXPECT_EQ(escape.answer[0], c.word4) << c.code;
    EXPECT_EQ(escape.answer[1], c.word5) << c.code;
    EXPECT_EQ(escape.answer[2], c.word6) << c.code;
    EXPECT_EQ(escape.answer[3], c.word7) << c.code;
  }
}

TEST_F(Escapes, PageTableLayoutReadsWords4And6) {
  osVmiFlag = 1;
  PageTableLayout layout = {};
  EXPECT_EQ(osQueryPageTableLayout(&context, &layout), 0);
  EXPECT_EQ(layout.slots, 1024u);
  EXPECT_EQ(layout.wordBytes, 8u);
  EXPECT_TRUE(sent.empty());
}

}  // namespace
}  // namespace zticd
