// The wrappers of the video-BIOS library's register and BIOS-style calls and
// the look-up of its functions fetched by name.
#include "bios_interface.h"

#include "adapter_context.h"
#include "ztgm_os.h"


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
