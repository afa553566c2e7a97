// The escape DDI through the graphics kernel: records are told apart by
// size, a utility escape answers STATUS_SUCCESS with its outcome in the
// result word, the header and its buffers are checked before any handler
// runs, and a bad buffer ends the escape with STATUS_INVALID_PARAMETER.
#include "control_fixture.h"

namespace {

constexpr NTSTATUS kInvalidParameter = static_cast<NTSTATUS>(0xC000000Du);

using EscapeDdi = ControlTest;

bool anyUtilityHandlerRan() {
  for (uint32_t i = 0; i < ZtgmStubLogCount(); ++i) {
    const std::string name = ZtgmStubLogEntry(i);
    if (name.rfind("ZtgEsc", 0) == 0) return true;
  }
  return false;
}

// Sizes other than 24, 40, 32, 36 with the tag and 520 on family 2 do
// nothing and succeed; the first word is kept as the last escape code.
TEST_F(EscapeDdi, RecordsOfOtherSizesOrWithoutTheTagDoNothing) {
  struct Row {
    uint32_t size;
    uint32_t tag;
  };
  const Row rows[] = {{36, 0x4C495455u}, {36, 0}, {8, 0}, {28, 0}, {44, 0}, {516, 0}};
  for (const Row& row : rows) {
    uint32_t record[130] = {0x3110, 0, 0, 4, 0, 0, row.tag};
    uint32_t copy[130];
    std::memcpy(copy, record, sizeof(record));
    ZtgmStubLogReset();
    EXPECT_EQ(ztplat::dxgkEscape(hAdapter_, hDevice_, 0, 0, record, row.size), STATUS_SUCCESS) << row.size;
    EXPECT_EQ(std::memcmp(record, copy, sizeof(record)), 0) << "nothing written, size " << row.size;
    EXPECT_FALSE(anyUtilityHandlerRan());
    EXPECT_EQ(adapter()->control.lastEscapeCode, 0x3110u);
  }
  // 520 bytes off family 2 are not a counter read either.
  if (adapter()->chipFamily != 2) {
    std::vector<uint8_t> counters(520, 0x5A);
    counters[0] = 1;
    EXPECT_EQ(ztplat::dxgkEscape(hAdapter_, hDevice_, 0, 0, counters.data(), 520), STATUS_SUCCESS);
    EXPECT_EQ(counters[8], 0x5A);
  }
  // A 32-byte record is a video escape: code 1 is none of them, code 8
  // with a 12-byte input is the video path's mismatch.
  uint32_t video[8] = {1};
  EXPECT_EQ(ztplat::dxgkEscape(hAdapter_, hDevice_, 0, 0, video, 32), kInvalidParameter);
  uint32_t block[8] = {8, 0, 0, 12};
  EXPECT_EQ(ztplat::dxgkEscape(hAdapter_, hDevice_, 0, 0, block, 32), static_cast<NTSTATUS>(0xC01E0009u));
}

// Headers refused before any handler: result word 0x40000000, status
// STATUS_SUCCESS. A null output with length 0 is accepted.
TEST_F(EscapeDdi, MalformedUtilityHeadersGetTheBareResultWord) {
  LowBuffer in(64, 0), out(64);
  struct Row {
    uint32_t input;
    uint32_t inputLength;
    uint32_t output;
    uint32_t outputLength;
    bool handled;
  };
  const Row rows[] = {
      {0, 4, out.address(), 4, false},            // no input
      {in.address(), 0, out.address(), 4, false}, // empty input
      {in.address(), 4, 0, 4, false},             // no output for 4 bytes
      {in.address(), 4, 0, 0, true},              // no output, none wanted
  };
  for (const Row& row : rows) {
    // Sub-command 0 of the 3D settings wants a 16-byte reply: without an
    // output the handler answers STATUS_BUFFER_TOO_SMALL (result 8).
    UtilEscape h{0x303D, 0x1234, row.input, row.inputLength, row.output, row.outputLength, kUtilEscapeTag, 0, 0};
    EXPECT_EQ(utility(&h), STATUS_SUCCESS);
    EXPECT_EQ(h.code, row.handled ? 0x40000008u : 0x40000000u);
    // A refused header reaches no handler: its status-block word is kept.
    EXPECT_EQ(h.statusBlock, row.handled ? 0u : 0x1234u) << row.inputLength;
    EXPECT_EQ(adapter()->control.utilityEscapeInProgress, 0u);
  }
  EXPECT_TRUE(out.untouchedFrom(0));
}

// Every handler status and the result word it gives, the final bit set.
TEST_F(EscapeDdi, HandlerStatusBecomesTheResultWord) {
  struct Row {
    uint32_t status;
    uint32_t result;
  };
  const Row rows[] = {
      {0x00000000u, 0x40000001u}, {0xC0000002u, 0xFFFFFFFFu}, {0xC0000023u, 0x40000008u},
      {0xC01E0320u, 0x40000101u}, {0xC01E0314u, 0x40000201u}, {0x80000000u, 0xC0000000u},
      {0xC01E0303u, 0x40000801u}, {0xC00002CEu, 0x40001001u}, {0xC0000001u, 0x40000000u},
      {0xC000002Du, 0x40000000u}, {0x00000103u, 0x40000000u},
  };
  for (const Row& row : rows)
    EXPECT_EQ(ZtgmUtilityResultWord(static_cast<NTSTATUS>(row.status)) | 0x40000000u, row.result) << std::hex << row.status;
  // Through the escape: the 3D settings' sub-command 0 answers success with
  // 16 bytes, too small with 8, and an unknown sub-command is refused.
  LowBuffer in(64, 0), out(64);
  struct Sent {
    uint32_t subCommand;
    uint32_t outputLength;
    uint32_t result;
  };
  const Sent sent[] = {{0, 16, 0x40000001u}, {0, 8, 0x40000008u}, {99, 16, 0x40000000u}};
  for (const Sent& c : sent) {
    in.words()[0] = c.subCommand;
    UtilEscape h = header(0x303D, in, 4, &out, c.outputLength);
    EXPECT_EQ(utility(&h), STATUS_SUCCESS);
    EXPECT_EQ(h.code, c.result) << c.subCommand << " " << c.outputLength;
  }
  in.words()[0] = 0;
  // Unlisted codes and the reserved one.
  struct CodeRow {
    uint32_t code;
    uint32_t result;
  };
  const CodeRow codes[] = {{0x1234, 0x40000000u}, {0x3110, 0x40000000u}, {0x0007, 0x40000000u}};
  for (const CodeRow& c : codes) {
    UtilEscape h = header(c.code, in, 4, &out, 8);
    EXPECT_EQ(utility(&h), STATUS_SUCCESS);
    EXPECT_EQ(h.code, c.result) << std::hex << c.code;
  }
  // The HDMI dispatcher's false (sub-command 0) is the invalid-parameter
  // result 0, its true (sub-command 2) result 1.
  UtilEscape hdmi = header(0x4004, in, 4, &out, 8);
  utility(&hdmi);
  EXPECT_EQ(hdmi.code, 0x40000000u);
  in.words()[0] = 2;
  hdmi = header(0x4004, in, 4, &out, 8);
  utility(&hdmi);
  EXPECT_EQ(hdmi.code, 0x40000001u);
  in.words()[0] = 0;
}

// Sub-codes 107 and 207 carry the escape's hardware-access flag in word 8,
// and STATUS_NOT_COMMITTED asks the utility to resend with it.
TEST_F(EscapeDdi, HardwareAccessSubCodes) {
  adapter()->PowerChangePlan = 2;
  adapter()->hotPlugStatus = 0;
  struct Row {
    uint32_t subCode;
    uint32_t flags;
    uint32_t word8;
    uint32_t result;
  };
  const Row rows[] = {{207, 0, 0, 0x44000001u},
                      {207, 1, 1, 0x40000001u},
                      {107, 1, 1, 0x40000001u},
                      {5, 1, 0x77, 0x40000000u},
                      {206, 1, 0x77, 0x40000000u}};
  for (const Row& row : rows) {
    LowBuffer in(64, 0), out(64);
    in.words()[0] = row.subCode;
    UtilEscape h = header(0x3000, in, 8, &out, 8);
    h.flags = 0x77;
    EXPECT_EQ(utility(&h, row.flags), STATUS_SUCCESS);
    EXPECT_EQ(h.code, row.result) << row.subCode;
    EXPECT_EQ(h.flags, row.word8) << row.subCode;
  }
  // An input of one word is enough to name the sub-code.
  LowBuffer in(64, 0), out(64);
  in.words()[0] = 207;
  UtilEscape h = header(0x3000, in, 4, &out, 8);
  h.flags = 0x77;
  EXPECT_EQ(utility(&h, 1), STATUS_SUCCESS);
  EXPECT_EQ(h.flags, 1u);
}

// The view index is set to 0 when it names no video present source; the
// caller's status-block word is replaced.
TEST_F(EscapeDdi, ViewIndexBeyondTheSourcesBecomesZero) {
  const uint32_t sources = adapter()->sourceCount;
  ASSERT_GE(sources, 1u);
  LowBuffer in(64, 0), out(64);
  const uint32_t views[] = {0, sources - 1, sources, 5, 0xFFFFFFFFu};
  for (uint32_t view : views) {
    UtilEscape h = header(0x5000, in, 4, &out, 4);
    h.view = view;
    utility(&h);
    EXPECT_EQ(h.view, view <= sources - 1 ? view : 0u) << view;
    EXPECT_EQ(h.statusBlock, 0u) << "the caller's status block is not used";
  }
}

// Buffers outside the caller's user space (null, wrapping, past
// 0x7FFF0000) end the escape: STATUS_INVALID_PARAMETER, the error message,
// no handler and no result word.
TEST_F(EscapeDdi, BuffersOutsideUserSpaceEndTheEscape) {
  LowBuffer in(64, 0), out(64);
  struct Row {
    uint32_t input;
    uint32_t inputLength;
    uint32_t output;
    uint32_t outputLength;
  };
  const Row rows[] = {
      {0x7FFEFFF0u, 0x20, out.address(), 4},   // input reaches past the limit
      {0xFFFFFFF0u, 0x20, out.address(), 4},   // input in kernel space
      {in.address(), 4, 0x7FFFFFFCu, 8},       // output past the limit
      {in.address(), 4, 0xFFFFFF00u, 0x200},   // output wraps
      {in.address(), 0xFFFFFFFFu, out.address(), 4},  // oversized count
  };
  for (const Row& row : rows) {
    UtilEscape h{0x303D, 0x1234, row.input, row.inputLength, row.output, row.outputLength, kUtilEscapeTag, 0, 0};
    ZtgmStubLogReset();
    g_gpuPrintedErrors.clear();
    EXPECT_EQ(utility(&h), kInvalidParameter) << std::hex << row.input << " " << row.output;
    EXPECT_EQ(h.code, 0x303Du) << "no result word";
    EXPECT_FALSE(anyUtilityHandlerRan());
    EXPECT_EQ(adapter()->control.utilityEscapeInProgress, 0u);
    EXPECT_NE(g_gpuPrintedErrors.find("ZtgEscape() error.\n"), std::string::npos);
  }
  EXPECT_TRUE(out.untouchedFrom(0));
}

// Each utility code still answered by a stand-in reaches it, and only it;
// unlisted codes reach none. (The built handlers are checked by what they
// leave, in utility_escapes_test.)
TEST_F(EscapeDdi, EachUtilityCodeReachesItsHandler) {
  struct Row {
    uint32_t code;
    const char* handler;
  };
  const Row rows[] = {
      {0x3110, nullptr},          {0x3101, nullptr},
      {0x303E, nullptr},
  };
  LowBuffer in(64, 0), out(64);
  for (const Row& row : rows) {
    ZtgmStubLogReset();
    UtilEscape h = header(row.code, in, 4, &out, 4);
    EXPECT_EQ(utility(&h), STATUS_SUCCESS);
    uint32_t handlers = 0;
    for (uint32_t i = 0; i < ZtgmStubLogCount(); ++i) handlers += std::string(ZtgmStubLogEntry(i)).rfind("ZtgEsc", 0) == 0;
    if (row.handler) {
      EXPECT_TRUE(stubCalled(row.handler)) << std::hex << row.code;
      EXPECT_EQ(handlers, 1u) << std::hex << row.code;
    } else {
      EXPECT_EQ(handlers, 0u) << std::hex << row.code;
      EXPECT_EQ(h.code, 0x40000000u) << std::hex << row.code;
    }
  }
}

}  // namespace
