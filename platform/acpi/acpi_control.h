// ACPI stand-in: the platform firmware's methods of the graphics device,
// evaluated behind DxgkCbEvalAcpiMethod. Tests and the simulator set what
// each method answers; every evaluation is logged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <dxgk/dxgk_acpi.h>

#ifndef ZTPLAT_API
#define ZTPLAT_API __attribute__((visibility("default")))
#endif

namespace ztplat {

// What one method answers.
struct AcpiMethodResult {
  NTSTATUS status = 0;                         // non-zero: the evaluation fails with it
  std::vector<uint32_t> integers;              // integer results, in order
  uint32_t outputSignature = ACPI_EVAL_OUTPUT_BUFFER_SIGNATURE;
  int32_t lengthOverride = -1;                 // >= 0 replaces the reported length
};

struct AcpiCall {
  uint32_t deviceUid = 0;
  std::string method;
  uint32_t signature = 0;
  std::vector<uint32_t> arguments;
  NTSTATUS status = 0;
};

// Default methods of the graphics device: 'ZtDK' 0 (undocked), 'ZtLD' 1 (lid
// open), 'ZtPR' 1 (on AC), 'ZtAS' and '_DOS' (no result), '_DOD' one output
// (0x80000100), '_DGS' 0 on every child, 'GETV'/'GDEV' answering what
// 'SETV'/'SDEV' stored (0 at first), 'GMMS' 1, 'ZtTM' the thresholds
// {90, 100, 105} for argument 0x100 and {20, 40, 60} for 0x200.
// Also clears the call log.
ZTPLAT_API void acpiReset();
// Sets the answer of a method for one device (DXGK_ACPI_DEVICE_ADAPTER, or a
// child uid). A child without its own entry answers as the adapter's entry.
ZTPLAT_API void acpiSetMethod(std::string_view name, const AcpiMethodResult& result,
                              uint32_t deviceUid = DXGK_ACPI_DEVICE_ADAPTER);
ZTPLAT_API void acpiSetIntegers(std::string_view name, std::vector<uint32_t> integers,
                                uint32_t deviceUid = DXGK_ACPI_DEVICE_ADAPTER);
// Removes a method: evaluating it then fails with STATUS_OBJECT_NAME_NOT_FOUND.
ZTPLAT_API void acpiRemoveMethod(std::string_view name, uint32_t deviceUid = DXGK_ACPI_DEVICE_ADAPTER);

ZTPLAT_API std::vector<AcpiCall> acpiCallLog();
ZTPLAT_API void acpiClearCallLog();

// The evaluation itself (what DxgkCbEvalAcpiMethod calls). The input must be
// an ACPI_EVAL_INPUT_BUFFER_COMPLEX with one of the two input signatures and
// an argument area that fits its size; otherwise STATUS_INVALID_PARAMETER.
// The output may be absent (null, size 0) when the caller wants no results;
// an output smaller than its 12-byte header gives STATUS_BUFFER_TOO_SMALL,
// one too small for the results STATUS_BUFFER_OVERFLOW with the header filled
// (Length = the bytes needed).
ZTPLAT_API NTSTATUS acpiEvaluate(uint32_t deviceUid, const void* input, uint32_t inputSize, void* output,
                                 uint32_t outputSize);

}  // namespace ztplat
