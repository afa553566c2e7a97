// The one sender of private escapes.
#include "os_escape.h"

#include <cstring>

#include "os_kernel.h"

namespace zticd {

namespace {

constexpr uint32_t kEscapeFlagHardwareAccess = 1;
constexpr NTSTATUS kStatusInvalidParameter = static_cast<NTSTATUS>(0xC000000Du);
constexpr uint32_t kCodeAddHwContextBuffer = 6;
constexpr uint32_t kCodeRemoveHwContextBuffer = 7;
constexpr uint32_t kCodeEngineCount = 12;
constexpr uint32_t kCodePageTableLayout = 25;
constexpr uint32_t kCodeContextBufferInfo = 0x8000000;

NTSTATUS sendEscape(CmContext* context, uint32_t engine, void* record, uint32_t size) {
  const AdapterRecordHead* owner = context->adapter;
  D3DKMT_ESCAPE args = {};
  args.hAdapter = owner->hAdapter;
  args.hDevice = owner->hDevice;
  args.Type = D3DKMT_ESCAPE_DRIVERPRIVATE;
  args.Flags = kEscapeFlagHardwareAccess;
  args.pPrivateDriverData = record;
  args.PrivateDriverDataSize = size;
  args.hContext = engine < 2 ? context->engines[engine].kernelContext : 0;
  return osKernelThunks.D3DKMTEscape(&args);
}

// The rules while every thunk goes to the alternative library.
NTSTATUS vmiEscape(const EscapeRequest* request) {
  uint32_t* words = static_cast<uint32_t*>(request->record);
  if (request->size < 24 || words[0] != kEscapeGeneral) {
    return sendEscape(request->context, request->engine, request->record, request->size);
  }
  const uint32_t code = words[1];
  const bool answerable = request->size >= sizeof(UmdEscape40);
  if (code == kCodeEngineCount) {
    if (answerable) words[4] = 1;
    return 0;
  }
  if (code == kCodePageTableLayout) {
    if (answerable) {
      words[4] = 1024;
      words[6] = 8;
    }
    return 0;
  }
  if (code != kCodeAddHwContextBuffer && code != kCodeRemoveHwContextBuffer && code != kCodeContextBufferInfo) {
    return 0;
  }
  VmiEscape vmi = {};
  vmi.code = code == kCodeAddHwContextBuffer ? 0x4000000u : code == kCodeRemoveHwContextBuffer ? 0x2000000u : code;
  vmi.value1 = words[2];
  if (sendEscape(request->context, request->engine, &vmi, sizeof(vmi)) == 0) {
    if (code == kCodeContextBufferInfo && answerable) {
      words[4] = vmi.value1;
      words[6] = vmi.value2;
    }
    return 0;
  }
  return sendEscape(request->context, request->engine, request->record, request->size);
}

}  // namespace

NTSTATUS osEscape(const EscapeRequest* request) {
  if (!request->record) return kStatusInvalidParameter;
  if (osVmiFlag) return vmiEscape(request);
  return sendEscape(request->context, request->engine, request->record, request->size);
}

NTSTATUS osEscape40(CmContext* context, uint32_t engine, uint32_t type, uint32_t code, uint32_t argument,
                    UmdEscape40* escape) {
  *escape = {};
  escape->type = type;
  escape->code = code;
  escape->argument = argument;
  EscapeRequest request = {context, engine, 0, escape, sizeof(*escape)};
  return osEscape(&request);
}

NTSTATUS osQueryPageTableLayout(CmContext* context, PageTableLayout* layout) {
  UmdEscape40 escape;
  const NTSTATUS status = osEscape40(context, 0, kEscapeGeneral, kCodePageTableLayout, 0, &escape);
  layout->slots = escape.answer[0];
  layout->wordBytes = escape.answer[2];
  return status;
}

NTSTATUS osPageTableEscape(CmContext* context, uint32_t code, void* directory, void* handles) {
  const uintptr_t directoryAddress = reinterpret_cast<uintptr_t>(directory);
  const uintptr_t handlesAddress = reinterpret_cast<uintptr_t>(handles);
  // The record carries 32-bit addresses: an array above 4 GB cannot be named.
  if (directoryAddress > UINT32_MAX || handlesAddress > UINT32_MAX) return kStatusInvalidParameter;
  UmdEscape24 escape = {};
  escape.type = kEscapeGeneral;
  escape.code = code;
  escape.args[2] = static_cast<uint32_t>(directoryAddress);
  escape.args[3] = static_cast<uint32_t>(handlesAddress);
  EscapeRequest request = {context, 0, 0, &escape, sizeof(escape)};
  return osEscape(&request);
}

}  // namespace zticd
