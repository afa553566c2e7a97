// ACPI method evaluation and the platform state read through it: dock, lid
// and AC status, the display-output list, the hot-key preferred device and
// the HD-audio method.
#include "acpi_methods.h"

#include <cstring>

#include "adapter_lifecycle.h"

namespace {

// Each query here packs integer arguments into a fixed record, hands it to the graphics kernel's
// evaluation callback and interprets the zeroed output record that comes back. Simple status
// queries share one routine that reduces the answer to 1 or 0 plus a value, while the _DOD/_DOS,
// _DGS and audio paths call the callback wrapper themselves. Results land in the adapter record,
// and the preferred-device query works only after the _DOD/_DOS step has stored its list and while
// children exist.
constexpr uint32_t kMethodDock = ACPI_METHOD_NAME('Z', 't', 'D', 'K');
constexpr uint32_t kMethodLid = ACPI_METHOD_NAME('Z', 't', 'L', 'D');
constexpr uint32_t kMethodAc = ACPI_METHOD_NAME('Z', 't', 'P', 'R');
constexpr uint32_t kMethodAudio = ACPI_METHOD_NAME('Z', 't', 'A', 'S');
constexpr uint32_t kMethodDod = ACPI_METHOD_NAME('_', 'D', 'O', 'D');
constexpr uint32_t kMethodDos = ACPI_METHOD_NAME('_', 'D', 'O', 'S');
constexpr uint32_t kMethodDgs = ACPI_METHOD_NAME('_', 'D', 'G', 'S');
constexpr uint32_t kMethodGetDevice = ACPI_METHOD_NAME('G', 'D', 'E', 'V');
constexpr uint32_t kMethodGetTv = ACPI_METHOD_NAME('G', 'E', 'T', 'V');
constexpr uint32_t kMethodSetDevice = ACPI_METHOD_NAME('S', 'D', 'E', 'V');
constexpr uint32_t kMethodSetTv = ACPI_METHOD_NAME('S', 'E', 'T', 'V');

// Answer of a method with one result: 20 bytes.
constexpr uint32_t kOneResultLength = 20;

constexpr uint32_t kSplitChannelMode = 0x4;  // bit 2 of the display-option word
constexpr uint32_t kHdmi1 = 0x1000;
constexpr uint32_t kHdmiCompanions = 0x1060;
constexpr uint16_t kHdmiCompanionVendor = 0x1B35;
constexpr uint32_t kHdmiCompanionBoard = 0x1100;

// Fills an input record with integer arguments; returns its size.
uint32_t buildInput(const AdapterContext* adapter, ZtgmAcpiInput* input, uint32_t method, uint32_t count,
                    const uint32_t* values) {
  // Clearing the whole record leaves the unused argument slot zero. The record has room for two
  // arguments, so count must not exceed 2; with count 0 the values pointer is never read and may
  // be null.
  std::memset(input, 0, sizeof(*input));
  input->signature = ZtgmAcpiInputSignature(adapter);
  input->methodName = method;
  input->argumentBytes = 8 * count;
  input->argumentCount = count;
  for (uint32_t i = 0; i < count; ++i) {
    input->arguments[i].Type = ACPI_METHOD_ARGUMENT_INTEGER;
    input->arguments[i].DataLength = 4;
    input->arguments[i].Argument = values[i];
  }
  // The size covers the 16-byte header and one 8-byte argument slot even when there are no
  // arguments: counts 0 and 1 give 24, count 2 gives 32.
  return count > 1 ? kAcpiInputBytesTwoArguments : kAcpiInputBytes;
}

// The graphics kernel's evaluation on a device (the adapter or a child).
NTSTATUS evaluate(AdapterContext* adapter, uint32_t deviceUid, ZtgmAcpiInput* input, uint32_t inputBytes,
                  ZtgmAcpiOutput* output) {
  const DXGKRNL_INTERFACE* i = adapter ? adapter->dxgkInterface : nullptr;
  if (!i || !i->DxgkCbEvalAcpiMethod) return STATUS_INVALID_PARAMETER;
  if (output) std::memset(output, 0, sizeof(*output));
  // A null output is passed with length 0, which is how _DOS runs without an answer record.
  return i->DxgkCbEvalAcpiMethod(i->DeviceHandle, deviceUid, input, inputBytes, output,
                                 output ? kAcpiOutputBytes : 0);
}

}  // namespace

uint32_t ZtgmAcpiInputSignature(const AdapterContext* adapter) {
  // The comparison is strict: version 0x600 takes the COMPLEX signature and 0x601 the PARAMS one.
  return adapter->osVersion > 0x600 ? ACPI_EVAL_INPUT_BUFFER_PARAMS_SIGNATURE
                                    : ACPI_EVAL_INPUT_BUFFER_COMPLEX_SIGNATURE;
}

ULONG ZtgmQueryACPIMethodStatus(AdapterContext* adapter, ULONG methodName, PULONG value, ULONG argumentCount,
                                PULONG arguments) {
  // More than one argument is refused because the evaluation below passes the fixed 24-byte size,
  // which has room for a single argument.
  if (!adapter || argumentCount > 1 || (argumentCount == 1 && !arguments)) return 0;
  ZtgmAcpiInput input;
  ZtgmAcpiOutput output;
  buildInput(adapter, &input, methodName, argumentCount, arguments);
  if (!NT_SUCCESS(evaluate(adapter, DXGK_ACPI_DEVICE_ADAPTER, &input, kAcpiInputBytes, &output))) return 0;

  const bool signed_ = output.signature == ACPI_EVAL_OUTPUT_BUFFER_SIGNATURE;
  // How an answer is judged depends on the method. These two need the output signature and exactly
  // one result, and the length is not looked at. On every path that returns 0, *value stays
  // untouched, so callers preset it.
  if (methodName == kMethodGetDevice || methodName == kMethodGetTv) {
    if (!signed_ || output.count != 1) return 0;
    if (value) *value = output.results[0].Argument;
    return 1;
  }
  // The set methods succeed with an empty answer, so a count of 0 is required and no value is
  // stored.
  if (methodName == kMethodSetDevice || methodName == kMethodSetTv) return signed_ && output.count == 0 ? 1 : 0;
  // Other methods are checked by size instead of signature: a 12-byte header plus one 8-byte
  // result makes 20.
  if (output.count == 1 && output.length == kOneResultLength) {
    if (value) *value = output.results[0].Argument;
    return 1;
  }
  ZTG_PRINT(0, "ZtgmQueryACPIMethodStatus: output length = %d, count = %d\n", static_cast<int>(output.length),
            static_cast<int>(output.count));
  return 0;
}

ULONG ZtgmUpdateACPIStatus(AdapterContext* adapter) {
  ZTG_PRINT(0, "ZtgmUpdateACPIStatus start/resume case ACPI status as following:.\n");
  struct StatusMethod {
    uint32_t method;
    uint32_t maskBit;
    const char* message;
  };
  const StatusMethod methods[] = {{kMethodDock, kAcpiStatusDock, "ZtgNotifyAcpiEvent: docking status = %01x \n"},
                                  {kMethodLid, kAcpiStatusLid, "ZtgNotifyAcpiEvent: Lid power status = %01x \n"},
                                  {kMethodAc, kAcpiStatusAc, "ZtgNotifyAcpiEvent: AC Power status = %01x \n"}};
  for (const StatusMethod& m : methods) {
    ULONG status = 0;
    if (!ZtgmQueryACPIMethodStatus(adapter, m.method, &status, 0, nullptr)) {
      // A method that does not answer loses its mask bit, but the dock or lid value from an
      // earlier refresh stays. Readers need the bit to tell whether the last refresh got an
      // answer.
      adapter->acpi.statusMask &= ~m.maskBit;
      continue;
    }
    if (m.method == kMethodDock) adapter->acpi.dockingStatus = status;
    if (m.method == kMethodLid) adapter->lidState = status;
    // AC status has no field of its own here; only its mask bit and the log line record it.
    adapter->acpi.statusMask |= m.maskBit;
    ZTG_PRINT(0, m.message, static_cast<unsigned>(status));
  }
  return 0;
}

BOOLEAN ZtgmQueryDockingStatus(AdapterContext* adapter, PULONG docked) {
  ULONG status = 0;
  const ULONG answered = ZtgmQueryACPIMethodStatus(adapter, kMethodDock, &status, 0, nullptr);
  // The value is reduced to 0 or 1, so a status of 2 reports 1. No answer stores 0 and returns
  // FALSE, which separates "undocked" from "unknown". The adapter's stored docking status is not
  // updated.
  if (docked) *docked = answered && status ? 1 : 0;
  return answered ? TRUE : FALSE;
}

NTSTATUS ZtgmEvaluateDodDos(AdapterContext* adapter) {
  // A copy kept by an earlier start goes before the pointer is cleared.
  ZtgmFreeAcpiOutputList(adapter);
  ZtgmAcpiInput input;
  ZtgmAcpiOutput dod;
  buildInput(adapter, &input, kMethodDod, 0, nullptr);
  NTSTATUS status = evaluate(adapter, DXGK_ACPI_DEVICE_ADAPTER, &input, kAcpiInputBytes, &dod);
  if (!NT_SUCCESS(status)) return status;
  const uint32_t zero = 0;
  // An argument of 0 tells the firmware not to switch outputs by itself but to leave that to the
  // operating system.
  buildInput(adapter, &input, kMethodDos, 1, &zero);
  status = evaluate(adapter, DXGK_ACPI_DEVICE_ADAPTER, &input, kAcpiInputBytes, nullptr);
  if (!NT_SUCCESS(status)) return status;

  // The platform's count never reaches past the results the record holds.
  auto* copy = static_cast<ZtgmAcpiOutput*>(ZtgmAllocPool(ZTGM_POOL_PAGED, sizeof(ZtgmAcpiOutput), ZTGM_POOL_TAG));
  // Nothing is published until both methods have succeeded and the copy exists, so any earlier
  // return leaves the list null and its count 0.
  if (!copy) return STATUS_INSUFFICIENT_RESOURCES;
  std::memcpy(copy, &dod, sizeof(dod));
  // The record holds (148 - 12) / 8 = 17 results, so a reported count of 20 is kept as 17. The
  // count inside the copied record is not clamped; walk the list with acpiOutputCount.
  adapter->acpiOutputCount = dod.count < kAcpiOutputMaxResults ? dod.count : kAcpiOutputMaxResults;
  adapter->acpiOutputList = copy;
  adapter->acpi.displaySwitching = 1;
  return STATUS_SUCCESS;
}

void ZtgmFreeAcpiOutputList(AdapterContext* adapter) {
  if (!adapter) return;
  ZtgmFreePool(adapter->acpiOutputList);
  // Clearing the pointer and count keeps a second call from freeing the same block again.
  adapter->acpiOutputList = nullptr;
  adapter->acpiOutputCount = 0;
}

NTSTATUS ZtGetPreferDevice(AdapterContext* adapter, PULONG devices) {
  if (!adapter || !devices) return STATUS_NOT_SUPPORTED;
  *devices = 0;
  if (!adapter->acpiOutputList || !adapter->childCount) return STATUS_NOT_SUPPORTED;
  const uint32_t available = adapter->supportedDeviceMask;
  const uint32_t connected = adapter->connectedDevices;
  uint32_t preferred = 0;
  // The 64-bit counter lets the loop end when bit 31 is available: after 0x80000000 it becomes
  // 0x100000000, whereas a 32-bit counter would wrap to 0 and never pass the mask.
  for (uint64_t bit = 1; bit <= available; bit <<= 1) {
    if (!(available & bit)) continue;
    ZtgmAcpiInput input;
    ZtgmAcpiOutput output;
    buildInput(adapter, &input, kMethodDgs, 0, nullptr);
    // The device bit itself serves as the child's id. A child whose evaluation fails is skipped
    // and the others are still asked.
    if (!NT_SUCCESS(evaluate(adapter, static_cast<uint32_t>(bit), &input, kAcpiInputBytes, &output))) continue;
    // Bit 0 of the _DGS result means the output is wanted active. As the output record starts
    // zeroed, an empty answer counts as not wanted.
    if (output.results[0].Argument & 1) preferred |= ZtgmTranslateDviDeviceBit(adapter, static_cast<ULONG>(bit));
  }
  // This runs before the mask with the connected set, so a wanted 0x1000 brings in its companions
  // even when it is itself unconnected. With 0x1000 wanted and 0x1020 connected, the result is
  // 0x1020.
  if ((adapter->subsystemVendorId == kHdmiCompanionVendor || adapter->acpi.boardIdWord == kHdmiCompanionBoard) &&
      (preferred & kHdmi1)) {
    preferred |= kHdmiCompanions & connected;
  }
  preferred &= connected;
  ZTG_PRINT(0, "ZtGetPreferDevice: The prefer device of hotkey is %08x\n", preferred);
  *devices = preferred;
  return preferred ? STATUS_SUCCESS : STATUS_NOT_SUPPORTED;
}

BOOLEAN ZtgmHasOutputTechnology(AdapterContext* adapter, ULONG deviceType) {
  if (!adapter) return FALSE;
  // In split-channel mode the caller's value is a target bit, so it is mapped to its device before
  // the index lookup.
  if (adapter->displayOptionWord & kSplitChannelMode) deviceType = ZtgmTargetBitToDeviceChannel(adapter, deviceType, nullptr);
  return ZtgmDeviceBitToAcpiIndex(deviceType) ? TRUE : FALSE;
}

NTSTATUS ZtgmEvalAcpiAudioMethod(AdapterContext* adapter, ULONG flags) {
  // The first word selects the request and the second carries its flag bit in place, not shifted:
  // flags 3 sends {0, 1} and then {1, 2}.
  const uint32_t requests[2][2] = {{0, flags & 1}, {1, flags & 2}};
  NTSTATUS status = STATUS_SUCCESS;
  for (const auto& arguments : requests) {
    ZtgmAcpiInput input;
    ZtgmAcpiOutput output;
    const uint32_t bytes = buildInput(adapter, &input, kMethodAudio, 2, arguments);
    status = evaluate(adapter, DXGK_ACPI_DEVICE_ADAPTER, &input, bytes, &output);
    if (!NT_SUCCESS(status)) break;
  }
  // The driver's own audio setting is applied even when a request failed; the returned status
  // still reports that failure.
  ZtgmSetHdAudioEnable(adapter, flags);
  return status;
}
