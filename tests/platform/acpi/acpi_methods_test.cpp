// Evaluation of the graphics device's ACPI methods.
#include <gtest/gtest.h>

#include <cstring>

#include "acpi_control.h"

using namespace ztplat;

namespace {

// Checks an ACPI method evaluator by handing it raw request buffers and reading the raw replies.
// makeInput lays out a request, eval passes it to acpiEvaluate with a reply buffer, and Output
// decodes the reply at fixed byte offsets. The method table, the stored settings and the call log
// live behind the acpi* functions and outlast a call, so each test starts with acpiReset. The
// malformed cases begin with a well-formed request and spoil one field.
constexpr NTSTATUS kInvalidParameter = static_cast<NTSTATUS>(0xC000000Du);
constexpr NTSTATUS kNotFound = static_cast<NTSTATUS>(0xC0000034u);
constexpr NTSTATUS kOverflow = static_cast<NTSTATUS>(0x80000005u);

struct Input {
  uint8_t bytes[32] = {};
  uint32_t size = 16;
};

// Packs a 16-byte header followed by 8 bytes per argument. The name needs four characters, and at
// most two arguments fit: a third would be copied past the 32-byte array.
Input makeInput(const char* name, std::vector<uint32_t> args,
                uint32_t signature = ACPI_EVAL_INPUT_BUFFER_PARAMS_SIGNATURE) {
  Input in;
  ACPI_EVAL_INPUT_BUFFER_COMPLEX head{};
  head.Signature = signature;
  head.MethodNameAsUlong = ACPI_METHOD_NAME(name[0], name[1], name[2], name[3]);
  head.Size = 8 * static_cast<ULONG>(args.size());
  head.ArgumentCount = static_cast<ULONG>(args.size());
  std::memcpy(in.bytes, &head, 16);
  for (size_t i = 0; i < args.size(); ++i) {
    ACPI_METHOD_ARGUMENT a{};
    a.Type = ACPI_METHOD_ARGUMENT_INTEGER;
    a.DataLength = 4;
    a.Argument = args[i];
    std::memcpy(in.bytes + 16 + 8 * i, &a, 8);
  }
  // The complex input structure has one argument slot built in, so a call without arguments still
  // passes 24 bytes, with Size and ArgumentCount at 0.
  in.size = args.size() < 2 ? 24 : 32;
  return in;
}

// Reply layout: a 12-byte header, then 8 bytes per result with the integer in the last four.
// Result 0 is therefore at 12 + 4 = 16 and result 1 at 24. The 148 bytes hold 12 + 17 * 8, or 17
// integers.
struct Output {
  uint8_t bytes[148] = {};
  ULONG signature() const { return word(0); }
  ULONG length() const { return word(4); }
  ULONG count() const { return word(8); }
  ULONG value(int i) const { return word(16 + 8 * i); }
  ULONG word(int at) const {
    ULONG v;
    std::memcpy(&v, bytes + at, 4);
    return v;
  }
};

NTSTATUS eval(const Input& in, Output* out, uint32_t uid = DXGK_ACPI_DEVICE_ADAPTER) {
  return acpiEvaluate(uid, in.bytes, in.size, out ? out->bytes : nullptr, out ? 148 : 0);
}

}  // namespace

TEST(AcpiMethods, DefaultMethodsAnswer) {
  acpiReset();
  struct Case {
    const char* name;
    std::vector<uint32_t> args;
    std::vector<uint32_t> results;
  } cases[] = {
      {"ZtDK", {}, {0}},        {"ZtLD", {}, {1}},     {"ZtPR", {}, {1}},
      {"_DOD", {}, {0x80000100u}}, {"_DOS", {0}, {}},   {"ZtAS", {0, 1}, {}},
      {"GMMS", {}, {1}},        {"ZtTM", {0x100}, {90, 100, 105}}, {"ZtTM", {0x200}, {20, 40, 60}},
  };
  for (const Case& c : cases) {
    Output out;
    ASSERT_EQ(eval(makeInput(c.name, c.args), &out), 0) << c.name;
    EXPECT_EQ(out.signature(), ACPI_EVAL_OUTPUT_BUFFER_SIGNATURE) << c.name;
    EXPECT_EQ(out.count(), c.results.size()) << c.name;
    EXPECT_EQ(out.length(), 12 + 8 * c.results.size()) << c.name;
    for (size_t i = 0; i < c.results.size(); ++i) EXPECT_EQ(out.value(static_cast<int>(i)), c.results[i]) << c.name;
  }
  // Both input signatures are understood.
  Output out;
  EXPECT_EQ(eval(makeInput("ZtLD", {}, ACPI_EVAL_INPUT_BUFFER_COMPLEX_SIGNATURE), &out), 0);
  // Must be an ASSERT, because back() on an empty log is undefined.
  ASSERT_FALSE(acpiCallLog().empty());
  EXPECT_EQ(acpiCallLog().back().signature, ACPI_EVAL_INPUT_BUFFER_COMPLEX_SIGNATURE);
  EXPECT_EQ(acpiCallLog().back().method, "ZtLD");
}

TEST(AcpiMethods, MalformedInputIsRefused) {
  acpiReset();
  Output out;
  Input wrongSignature = makeInput("ZtDK", {}, 0x12345678u);
  EXPECT_EQ(eval(wrongSignature, &out), kInvalidParameter);
  // Holds only while out is still zeroed, so this check has to precede any successful call into
  // it.
  EXPECT_EQ(out.signature(), 0u) << "nothing written for a refused input";

  Input oversized = makeInput("ZtAS", {0, 1});
  oversized.size = 24;  // two arguments claimed, room for one
  EXPECT_EQ(eval(oversized, &out), kInvalidParameter);

  Input badCount = makeInput("ZtAS", {0});
  // Byte 12 is the low byte of ArgumentCount; Size still says 8.
  badCount.bytes[12] = 3;  // three arguments in an 8-byte area
  EXPECT_EQ(eval(badCount, &out), kInvalidParameter);

  Input badType = makeInput("_DOS", {0});
  badType.bytes[16] = 9;  // unknown argument type
  EXPECT_EQ(eval(badType, &out), kInvalidParameter);

  EXPECT_EQ(acpiEvaluate(DXGK_ACPI_DEVICE_ADAPTER, nullptr, 24, out.bytes, 148), kInvalidParameter);
  Input ok = makeInput("ZtDK", {});
  // Eight bytes cover just the signature and the method name.
  EXPECT_EQ(acpiEvaluate(DXGK_ACPI_DEVICE_ADAPTER, ok.bytes, 8, out.bytes, 148), kInvalidParameter) << "short input";
}

TEST(AcpiMethods, OutputSpaceIsChecked) {
  acpiReset();
  Input dod = makeInput("_DOD", {});
  acpiSetIntegers("_DOD", {0x80000100u, 0x80000410u, 0x80020200u});
  uint8_t small[20] = {};
  // Three integers need 12 + 3 * 8 = 36 bytes. Twenty bytes hold the header, so the length can
  // still be reported there; the 8 bytes tried below cannot hold even that, and the status
  // differs.
  EXPECT_EQ(acpiEvaluate(DXGK_ACPI_DEVICE_ADAPTER, dod.bytes, dod.size, small, sizeof(small)), kOverflow);
  ULONG needed;
  std::memcpy(&needed, small + 4, 4);
  EXPECT_EQ(needed, 36u) << "the caller learns the size it needs";
  EXPECT_EQ(acpiEvaluate(DXGK_ACPI_DEVICE_ADAPTER, dod.bytes, dod.size, small, 8),
            static_cast<NTSTATUS>(0xC0000023u));
  // No output wanted (the _DOS form).
  EXPECT_EQ(eval(makeInput("_DOS", {0}), nullptr), 0);
}

TEST(AcpiMethods, ConfiguredAnswersAndSettingsStore) {
  acpiReset();
  Output out;
  // SETV/SDEV store what GETV/GDEV answer.
  EXPECT_EQ(eval(makeInput("SETV", {0x1234}), &out), 0);
  EXPECT_EQ(out.count(), 0u);
  EXPECT_EQ(eval(makeInput("GETV", {}), &out), 0);
  EXPECT_EQ(out.value(0), 0x1234u);
  EXPECT_EQ(eval(makeInput("SDEV", {0x21}), &out), 0);
  EXPECT_EQ(eval(makeInput("GDEV", {}), &out), 0);
  EXPECT_EQ(out.value(0), 0x21u);
  EXPECT_EQ(eval(makeInput("SETV", {}), &out), kInvalidParameter) << "the store needs its value";

  // A child's own entry wins; others fall back to the adapter's.
  acpiSetIntegers("_DGS", {1}, 0x20);
  EXPECT_EQ(eval(makeInput("_DGS", {}), &out, 0x20), 0);
  EXPECT_EQ(out.value(0), 1u);
  EXPECT_EQ(eval(makeInput("_DGS", {}), &out, 0x1), 0);
  EXPECT_EQ(out.value(0), 0u);
  // The log keeps the uid that was asked for, even though the adapter's entry answered.
  EXPECT_EQ(acpiCallLog().back().deviceUid, 0x1u);

  // Failures, absent methods and malformed firmware answers.
  AcpiMethodResult failing;
  failing.status = static_cast<NTSTATUS>(0xC0000001u);
  acpiSetMethod("ZtPR", failing);
  EXPECT_EQ(eval(makeInput("ZtPR", {}), &out), failing.status);
  acpiRemoveMethod("ZtLD");
  EXPECT_EQ(eval(makeInput("ZtLD", {}), &out), kNotFound);
  EXPECT_EQ(eval(makeInput("XXXX", {}), &out), kNotFound);
  AcpiMethodResult two;
  two.integers = {1, 2};
  acpiSetMethod("ZtDK", two);
  // A result count unlike the default single integer is passed on as success: 12 + 2 * 8 = 28
  // bytes.
  EXPECT_EQ(eval(makeInput("ZtDK", {}), &out), 0);
  EXPECT_EQ(out.count(), 2u);
  EXPECT_EQ(out.length(), 28u);
  AcpiMethodResult badSig;
  badSig.integers = {1};
  badSig.outputSignature = 0;
  acpiSetMethod("GETV", badSig);
  // The call succeeds despite the bad signature, so callers must check that field themselves.
  EXPECT_EQ(eval(makeInput("GETV", {}), &out), 0);
  EXPECT_EQ(out.signature(), 0u);
}
