// The escape-to-IOCTL table every adapter fills at start, and the bridge
// that sends a utility escape's multi-function sub-code as its private IOCTL
// with the table's buffer checks.
#include "control_fixture.h"

#include "adapter/bios_services.h"

namespace {

// Compares the adapter's live table with a hand-written copy, then drives ZtgEscStartIO directly
// with hand-built headers. Calling the bridge without the escape DDI lets the tests see its raw
// status instead of a result word. The two halves depend on each other: the lengths and statuses
// expected from the bridge follow from the minimum lengths and whole-input flags in kRows, so a
// changed row can also change a bridge expectation. No bridge request here uses an entry with a
// nonzero kind, so those kinds are checked only as table data.
constexpr NTSTATUS kInvalidParameter = static_cast<NTSTATUS>(0xC000000Du);

// {sub-code, IOCTL, minimum input, whole input, kind, minimum output}
const EscapeIoctlEntry kRows[] = {
    {0, 0x2324D0, 0, 1, 0, 6},
    {1, 0x232400, 0, 1, 0, 4},
    {7, 0x23240C, 0, 1, 0, 4},
    {8, 0x23240C, 0, 0, 0, 4},
    {15, 0x2324F4, 0, 0, 0, 4},
    {16, 0x2324F8, 4, 0, 0, 0},
    {17, 0x23241C, 0, 1, 0, 8},
    {18, 0x232420, 8, 0, 0, 0},
    {21, 0x23242C, 0, 1, 0, 4},
    {22, 0x232430, 4, 0, 0, 0},
    {23, 0x232570, 0, 1, 1, 16},
    {24, 0x232574, 16, 0, 5, 0},
    {29, 0x232410, 0, 1, 0, 18},
    {34, 0x232444, 0, 1, 0, 4},
    {35, 0x232448, 4, 0, 0, 0},
    {38, 0x232574, 16, 0, 5, 0},
    {44, 0x232C98, 0, 0, 0, 0},
    {45, 0x232C9C, 0, 0, 0, 0},
    {60, 0x232414, 0, 1, 0, 8},
    {65, 0x232544, 8, 0, 0, 52},
    {66, 0x232548, 8, 0, 0, 0},
    {67, 0x232668, 16, 1, 0, 256},
    {69, 0x232450, 0, 1, 1, 4},
    {70, 0x232454, 4, 0, 2, 0},
    {71, 0x232458, 0, 0, 1, 4},
    {72, 0x23245C, 0, 1, 1, 4},
    {73, 0x232460, 4, 0, 2, 0},
    {74, 0x232464, 0, 0, 1, 4},
    {75, 0x232480, 0, 1, 1, 4},
    {76, 0x232484, 4, 0, 2, 0},
    {77, 0x232488, 0, 0, 1, 4},
    {78, 0x23248C, 0, 1, 1, 4},
    {79, 0x232490, 4, 0, 2, 0},
    {80, 0x232494, 0, 0, 1, 4},
    {81, 0x232498, 0, 1, 0, 8},
    {82, 0x23249C, 0, 1, 0, 8},
    {83, 0x2324A0, 8, 0, 0, 0},
    {84, 0x2324A4, 0, 1, 0, 8},
    {91, 0x2324C0, 0, 1, 1, 12},
    {92, 0x2324C4, 12, 0, 4, 0},
    {93, 0x2324C8, 0, 1, 1, 12},
    {94, 0x2324CC, 0, 1, 1, 8},
    {95, 0x232408, 0, 1, 0, 8},
    {98, 0x232568, 0, 1, 1, 16},
    {99, 0x23256C, 0, 1, 0, 12},
    {100, 0x23268C, 2, 1, 1, 4},
    {106, 0x232CB0, 8, 1, 0, 16},
    {108, 0x2325A0, 0, 0, 0, 4},
    {117, 0x232614, 4, 0, 2, 0},
    {127, 0x232628, 4, 0, 0, 0},
    {128, 0x232698, 12, 1, 3, 4},
    {129, 0x23269C, 16, 1, 4, 0},
    {130, 0x2326A4, 16, 1, 0, 0},
    {131, 0x232680, 3, 1, 2, 36},
    {132, 0x232684, 2, 1, 1, 4},
    {133, 0x232688, 3, 1, 2, 0},
    {134, 0x232690, 0, 1, 0, 8},
    {135, 0x232694, 12, 1, 0, 0},
    {137, 0x232014, 4, 0, 0, 4},
    {138, 0x23208C, 8, 0, 0, 0},
    {140, 0x23264C, 4, 0, 0, 8},
    {141, 0x232650, 16, 1, 0, 0},
    {142, 0x232654, 28, 1, 0, 4},
    {150, 0x232644, 0, 0, 0, 8},
    {151, 0x232648, 8, 0, 0, 0},
    {158, 0x232C5C, 4, 1, 0, 4},
    {159, 0x232C60, 16, 1, 0, 0},
    {163, 0x232C10, 8, 1, 0, 4},
    {164, 0x232C14, 12, 1, 0, 0},
    {165, 0x232C18, 24, 1, 0, 20},
    {166, 0x232C1C, 28, 1, 0, 0},
    {167, 0x232C20, 8, 1, 0, 4},
    {168, 0x232C24, 12, 1, 0, 4},
    {169, 0x232C28, 24, 1, 0, 4},
    {170, 0x232C2C, 12, 1, 0, 0},
    {171, 0x232C34, 12, 1, 0, 8},
    {172, 0x232C38, 16, 1, 0, 8},
    {173, 0x232C3C, 20, 1, 0, 0},
    {175, 0x232C6C, 12, 1, 0, 4},
    {176, 0x232C70, 12, 1, 0, 4},
    {178, 0x232C40, 20, 1, 0, 0},
    {179, 0x232C44, 20, 1, 0, 0},
    {180, 0x232C48, 12, 1, 0, 4},
    {181, 0x232C4C, 16, 1, 0, 8},
    {182, 0x232C50, 16, 1, 0, 0},
    {183, 0x232C54, 12, 1, 0, 8},
    {184, 0x232C58, 12, 1, 0, 0},
    {186, 0x232C74, 24, 1, 0, 8},
    {187, 0x232C78, 8, 1, 0, 4},
    {188, 0x232C7C, 16, 1, 0, 4},
    {189, 0x232C80, 20, 1, 0, 4},
    {190, 0x232C84, 12, 1, 0, 4},
    {192, 0x232CC0, 44, 1, 0, 60},
    {193, 0x2326A0, 0, 0, 0, 1024},
    {195, 0x232C88, 8, 1, 0, 516},
    {196, 0x232CC4, 16, 1, 0, 260},
    {198, 0x2326A8, 24, 1, 0, 16},
    {199, 0x232CDC, 20, 1, 0, 8},
    {201, 0x232CA8, 268, 1, 0, 0},
    {202, 0x232CD8, 0, 0, 0, 12},
    {203, 0x2326AC, 8, 1, 0, 8},
    {204, 0x2326B0, 12, 1, 0, 8},
    {215, 0x232CE8, 20, 1, 0, 4},
    {224, 0x232CEC, 4, 0, 0, 8},
    {225, 0x232CF0, 12, 0, 0, 0},
    {226, 0x232CF4, 8, 0, 0, 0},
    {227, 0x232D04, 8, 1, 0, 0},
    {228, 0x232D08, 16, 1, 0, 0},
    {229, 0x232D0C, 4, 1, 0, 12},
    {238, 0x232D14, 4, 1, 0, 516},
    {239, 0x232D18, 24, 1, 0, 4},
    {293, 0x232D1C, 16, 1, 0, 1024},
    {320, 0x232CB4, 336, 1, 0, 0},
    {322, 0x232D24, 12, 1, 0, 148},
    {323, 0x232D28, 156, 1, 0, 0},
    {497, 0x232D20, 16, 0, 0, 40},
    {499, 0x232C8C, 8, 1, 0, 20},
};

using EscapeIoctlBridge = ControlTest;

TEST_F(EscapeIoctlBridge, StartedAdapterHoldsEveryRowAndZeroElsewhere) {
  const auto* table = static_cast<const EscapeIoctlEntry*>(adapter()->escapeIoctlTable);
  ASSERT_NE(table, nullptr);
  // The loops below can only compare what kRows lists, so the count pins the list itself against a
  // row lost or repeated during an edit.
  ASSERT_EQ(sizeof(kRows) / sizeof(kRows[0]), 117u);
  // Indexed by sub-code, so each sub-code in kRows must stay below 500; the highest now is 499.
  bool hasRow[500] = {};
  for (const EscapeIoctlEntry& row : kRows) {
    // The table is looked up by sub-code, not by position in kRows: the row for 497 is compared
    // with table[497], whatever its place in the list.
    const EscapeIoctlEntry& e = table[row.subCode];
    hasRow[row.subCode] = true;
    EXPECT_EQ(e.subCode, row.subCode);
    EXPECT_EQ(e.ioctlCode, row.ioctlCode) << "sub-code " << row.subCode;
    EXPECT_EQ(e.minInputLength, row.minInputLength) << "sub-code " << row.subCode;
    EXPECT_EQ(e.wholeInput, row.wholeInput) << "sub-code " << row.subCode;
    EXPECT_EQ(e.kind, row.kind) << "sub-code " << row.subCode;
    EXPECT_EQ(e.minOutputLength, row.minOutputLength) << "sub-code " << row.subCode;
  }
  for (uint32_t i = 0; i < 500; ++i) {
    if (hasRow[i]) continue;
    const EscapeIoctlEntry& e = table[i];
    // An entry without a row still carries its own number, so sub-code 2 reads {2, 0, 0, 0, 0, 0}.
    // Its zero IOCTL code is what the bridge test below sends on for that sub-code.
    EXPECT_EQ(e.subCode, i);
    EXPECT_TRUE(e.ioctlCode == 0 && e.minInputLength == 0 && e.wholeInput == 0 && e.kind == 0 &&
                e.minOutputLength == 0)
        << "sub-code " << i << " has no row";
  }
}

// The bridge checks the lengths as sent (sub-code word included) against
// the entry and drops the sub-code word when the entry says so: what the
// IOCTL sees shows in its answer.
TEST_F(EscapeIoctlBridge, SubCodeWordIsDroppedOrKeptAsTheEntrySays) {
  // One request and its expected outcome. The first input word is the sub-code, and the input
  // length sent is four bytes per word, so leaving out a word is how a row makes its input too
  // short.
  struct Row {
    std::vector<uint32_t> input;
    uint32_t outLength;
    // Two kinds of value meet here: kInvalidParameter means the bridge refused the request itself,
    // while 122 and 1 are the IOCTL's own answers passed back, which shows the request got through
    // the length checks.
    NTSTATUS status;     // the bridge's status (the IOCTL's miniport status)
    uint32_t outWord0;   // 0xA5A5A5A5: not written
    const char* what;
  };
  // Order matters, because all rows run against one adapter and handles taken stay taken: the
  // first {203, 0} gets 1 and the second gets 2. {137} is 4 bytes, which meets its entry's minimum
  // of 4, so it fails only after the sub-code word is gone.
  const Row rows[] = {
      // 137 get a clock, sub-code word dropped: {137} leaves a 0-byte input.
      {{137}, 4, static_cast<NTSTATUS>(122), 0xA5A5A5A5u, "get a clock without its type"},
      // 203 take a handle (whole input): the first free handle is 1.
      {{203, 0}, 8, 0, 1, "take a handle"},
      {{203, 0}, 8, 0, 2, "take a second handle"},
      // Too short for the entry: nothing is sent.
      {{203}, 8, kInvalidParameter, 0xA5A5A5A5u, "input below the minimum of 8"},
      {{203, 0}, 7, kInvalidParameter, 0xA5A5A5A5u, "output below the minimum of 8"},
      {{0}, 5, kInvalidParameter, 0xA5A5A5A5u, "sub-code 0 needs 6 output bytes"},
      // 497 drops the word: 16 bytes sent leave 12 for the query, too few.
      {{497, 0, 0, 0}, 40, static_cast<NTSTATUS>(122), 0xA5A5A5A5u, "packed-pixel query sees 12 bytes"},
      // An unknown sub-code reaches IoMulti with IOCTL code 0.
      {{2}, 0, static_cast<NTSTATUS>(1), 0xA5A5A5A5u, "sub-code without a row"},
      {{500}, 0, kInvalidParameter, 0xA5A5A5A5u, "sub-code beyond the table"},
  };
  for (const Row& row : rows) {
    // Fresh buffers for each row keep an earlier answer from passing for this row's output.
    LowBuffer in(64), out(64);
    std::memcpy(in.words(), row.input.data(), row.input.size() * 4);
    // The header states the row's output length, not the 64 bytes really there, so a short output
    // such as 7 is only claimed and the rest of the buffer can still be checked for stray writes.
    UtilEscape h{0x3000, 0, in.address(), static_cast<uint32_t>(row.input.size() * 4), out.address(), row.outLength,
                 kUtilEscapeTag, 0, 0};
    EXPECT_EQ(ZtgEscStartIO(adapter(), &h), row.status) << row.what;
    EXPECT_EQ(out.words()[0], row.outWord0) << row.what;
    // The longest answer any row gets is the 8 bytes of sub-code 203, so everything after that
    // must keep its fill.
    EXPECT_TRUE(out.untouchedFrom(8)) << row.what;
  }
  // Entries 1 and 2 match the handles returned above. Entry 3 would be taken if either short 203
  // request had gone past the length check.
  EXPECT_EQ(adapter()->control.handleTable[1], 1);
  EXPECT_EQ(adapter()->control.handleTable[2], 1);
  EXPECT_EQ(adapter()->control.handleTable[3], 0) << "refused requests took no handle";
  // The error text is not cleared between rows, so these checks prove that each message appeared
  // at least once, not which row printed it.
  EXPECT_NE(g_gpuPrintedErrors.find("ZtgEscStartIO Input/Output buffer length error.\n"), std::string::npos);
  // This message does not end the request: the same sub-code 2 goes on to the dispatcher, which
  // then complains about code 0.
  EXPECT_NE(g_gpuPrintedErrors.find("ZtgEscStartIO Escape code 2 not inited.\n"), std::string::npos);
  EXPECT_NE(g_gpuPrintedErrors.find("Invalid IOCTL code was: 0x00000000.\n"), std::string::npos)
      << "IOCTL 0 reaches the multi-function dispatcher";
}

// Sub-code 137 with its clock type reaches the clock read; sub-code 16
// (minimum 4, word dropped) passes with its 4-byte input.
TEST_F(EscapeIoctlBridge, ClockTypeFollowsTheDroppedSubCodeWord) {
  LowBuffer in(64), out(64);
  in.words()[0] = 137;
  in.words()[1] = 2;  // engine clock
  // Eight bytes are sent; dropping the first four leaves the clock type as the IOCTL's whole
  // input.
  UtilEscape h{0x3000, 0, in.address(), 8, out.address(), 4, kUtilEscapeTag, 0, 0};
  ASSERT_EQ(ZtgEscStartIO(adapter(), &h), STATUS_SUCCESS);
  ULONG engine = 0;
  // The expected value is read from the adapter rather than fixed. The selector here is 4 while
  // the request's type word is 2, so the two numbers are not interchangeable.
  ASSERT_EQ(ZtgmGetClock(adapter(), 4, &engine), 0u);
  EXPECT_EQ(out.words()[0], engine);

  in.words()[0] = 16;
  // The null output passes because the entry for 16 has a minimum output of 0. The clock type is
  // still in the second word, but the length of 4 keeps it out of the request, leaving 0 bytes
  // after the drop. A refusal by the bridge would give kInvalidParameter instead of 122.
  UtilEscape h16{0x3000, 0, in.address(), 4, 0, 0, kUtilEscapeTag, 0, 0};
  ZtgmStubLogReset();
  // The set-primary request that it becomes then has no device word.
  EXPECT_EQ(ZtgEscStartIO(adapter(), &h16), static_cast<NTSTATUS>(122)) << "IoMulti's answer";
}

}  // namespace
