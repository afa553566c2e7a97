// The callback block handed to the video-BIOS library and the wrappers of
// its register and BIOS-style calls.
#include "bios_interface.h"

#include "adapter_context.h"
#include "debug_print.h"
#include "ztgm_os.h"

namespace {

AdapterContext* adapterOf(void* context) { return static_cast<AdapterContext*>(context); }

// Register offsets outside the mapped MMIO window are refused: the library
// works on its own copy of the BIOS image and may be handed bad offsets.
volatile UCHAR* mmioAt(void* context, uint32_t offset, uint32_t size) {
  AdapterContext* a = adapterOf(context);
  if (!a || !a->mmioBase || a->mmioLength < size || offset > a->mmioLength - size) return nullptr;
  return a->mmioBase + offset;
}

void cbDebugPrint(uint32_t level, const char* text) {
  // The library's text is printed, never used as a format.
  ZtgmDebuggerPrint(level, "%s", text ? text : "");
}

void cbStall(uint32_t microseconds) { KeStallExecutionProcessor(microseconds); }

uint8_t cbReadMmio8(void* adapter, uint32_t offset) {
  volatile UCHAR* p = mmioAt(adapter, offset, 1);
  return p ? READ_REGISTER_UCHAR(p) : 0xFF;
}

uint16_t cbReadMmio16(void* adapter, uint32_t offset) {
  volatile UCHAR* p = mmioAt(adapter, offset, 2);
  return p ? READ_REGISTER_USHORT(reinterpret_cast<volatile USHORT*>(p)) : 0xFFFF;
}

uint32_t cbReadMmio32(void* adapter, uint32_t offset) {
  volatile UCHAR* p = mmioAt(adapter, offset, 4);
  return p ? READ_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(p)) : 0xFFFFFFFFu;
}

void cbWriteMmio8(void* adapter, uint32_t offset, uint8_t value) {
  if (volatile UCHAR* p = mmioAt(adapter, offset, 1)) WRITE_REGISTER_UCHAR(p, value);
}

void cbWriteMmio16(void* adapter, uint32_t offset, uint16_t value) {
  if (volatile UCHAR* p = mmioAt(adapter, offset, 2)) WRITE_REGISTER_USHORT(reinterpret_cast<volatile USHORT*>(p), value);
}

void cbWriteMmio32(void* adapter, uint32_t offset, uint32_t value) {
  if (volatile UCHAR* p = mmioAt(adapter, offset, 4)) WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(p), value);
}

uint32_t cbReadRegister32(volatile void* address) {
  return address ? READ_REGISTER_ULONG(static_cast<volatile ULONG*>(address)) : 0xFFFFFFFFu;
}

void cbWriteRegister32(volatile void* address, uint32_t value) {
  if (address) WRITE_REGISTER_ULONG(static_cast<volatile ULONG*>(address), value);
}

void cbQuerySystemTime(int64_t* time) {
  if (!time) return;
  LARGE_INTEGER now;
  ZtgmQuerySystemTime(&now);
  *time = now.QuadPart;
}

void* cbAllocPool(uint32_t size) { return ZtgmAllocPool(ZTGM_POOL_NONPAGED, size, ZTGM_POOL_TAG); }

void cbFreePool(void* block) { ZtgmFreePoolBlock(block); }

void* cbMapPhysical(void* adapter, uint32_t offset, uint32_t length) {
  return ZtgmMapPhysicalRange(adapterOf(adapter), offset, length, 0);
}

void cbUnmapPhysical(void* adapter, void* address) {
  if (address) ZtgmUnmapPhysicalRange(adapterOf(adapter), address);
}

void cbAcquireSpinLock(void* lock, uint8_t* oldLevel) {
  KIRQL old = PASSIVE_LEVEL;
  KeAcquireSpinLock(static_cast<PKSPIN_LOCK>(lock), &old);
  if (oldLevel) *oldLevel = old;
}

void cbReleaseSpinLock(void* lock, uint8_t oldLevel) { KeReleaseSpinLock(static_cast<PKSPIN_LOCK>(lock), oldLevel); }

uint8_t cbReadPortUchar(uintptr_t port) { return READ_PORT_UCHAR(reinterpret_cast<PUCHAR>(port)); }

void cbWritePortUchar(uintptr_t port, uint8_t value) { WRITE_PORT_UCHAR(reinterpret_cast<PUCHAR>(port), value); }

// The library's settings are DWORDs; the destination has no size, so only a
// four-byte value is ever copied into it.
int32_t cbRegQueryValue(void* adapter, const uint16_t* valueName, uint32_t, void* outBuffer) {
  if (!outBuffer) return 1;
  ULONG value = 0;
  if (ZtgmRegQueryDword(adapterOf(adapter), reinterpret_cast<PCWSTR>(valueName), &value) != 0) return 1;
  RtlCopyMemory(outBuffer, &value, sizeof(value));
  return 0;
}

int32_t cbRegSetValue(void* adapter, const uint16_t* valueName, const void* data, uint32_t length) {
  return ZtgmRegSetValue(adapterOf(adapter), reinterpret_cast<PCWSTR>(valueName), const_cast<void*>(data), length);
}

int32_t cbRegQueryValueEx(void* adapter, const uint16_t* valueName, uint32_t flags, void* callback, void* context) {
  return static_cast<int32_t>(ZtgmRegQueryValue(adapterOf(adapter), reinterpret_cast<PCWSTR>(valueName),
                                                 flags ? TRUE : FALSE,
                                                 reinterpret_cast<ZtgmRegQueryCallback>(callback), context));
}

}  // namespace

void ZtgmFillCBiosCallbacks(CBiosCallbacks* c) {
  RtlZeroMemory(c, sizeof(*c));
  c->Size = sizeof(*c);
  c->DebugPrint = cbDebugPrint;
  c->StallMicroseconds = cbStall;
  c->ReadMmio8 = cbReadMmio8;
  c->ReadMmio16 = cbReadMmio16;
  c->ReadMmio32 = cbReadMmio32;
  c->WriteMmio8 = cbWriteMmio8;
  c->WriteMmio16 = cbWriteMmio16;
  c->WriteMmio32 = cbWriteMmio32;
  c->ReadRegister32 = cbReadRegister32;
  c->WriteRegister32 = cbWriteRegister32;
  c->QuerySystemTime = cbQuerySystemTime;
  c->AllocPool = cbAllocPool;
  c->FreePool = cbFreePool;
  c->MapPhysical = cbMapPhysical;
  c->UnmapPhysical = cbUnmapPhysical;
  c->FreePool2 = cbFreePool;
  c->AcquireSpinLock = cbAcquireSpinLock;
  c->ReleaseSpinLock = cbReleaseSpinLock;
  c->ReadPortUchar = cbReadPortUchar;
  c->WritePortUchar = cbWritePortUchar;
  c->RegQueryValue = cbRegQueryValue;
  c->RegSetValue = cbRegSetValue;
  c->RegQueryValueEx = cbRegQueryValueEx;
}

void* ZtgmCBiosGetProc(const char* name) {
  if (!name) return nullptr;
  void* function = nullptr;
  if (CBiosGetProcAddress(name, &function) != CBIOS_STATUS_SUCCESS) return nullptr;
  return function;
}

UCHAR ZtgmCBiosReadReg(AdapterContext* adapter, UCHAR type, UCHAR index) {
  if (!adapter || !adapter->cbiosExtension) return 0xFF;
  uint8_t value = 0xFF;
  if (CBiosReadReg(adapter->cbiosExtension, type, index, &value) != CBIOS_STATUS_SUCCESS) return 0xFF;
  return value;
}

ULONG ZtgmCBiosWriteReg(AdapterContext* adapter, UCHAR type, UCHAR index, UCHAR value, UCHAR keepMask) {
  if (!adapter || !adapter->cbiosExtension) return CBIOS_STATUS_NOT_READY;
  return CBiosWriteReg(adapter->cbiosExtension, type, index, value, keepMask);
}

ULONG ZtgmCBiosInt10(AdapterContext* adapter, CBiosInt10Regs* regs) {
  if (!adapter || !adapter->cbiosExtension || !regs) return CBIOS_STATUS_NOT_READY;
  return CBiosInt10(adapter->cbiosExtension, regs);
}

BOOLEAN ZtgmCBiosInt10Succeeded(const CBiosInt10Regs* regs) {
  return regs && (regs->Eax & 0xFFFF) == 0x004F ? TRUE : FALSE;
}
