// The driver's side of the video-BIOS library contracts: the look-up of
// functions fetched by name and the register and BIOS-call wrappers. The
// callback block the library reaches the hardware and the OS through belongs
// to the binding (bios_binding.h).
#pragma once

#include <ntddk/ntddk.h>
#include <ztbios/ztbios.h>

struct AdapterContext;

// A function of the library fetched by name, looked up before each use;
// null when the library does not have it (the caller then takes its
// fallback).
void* ZtgmCBiosGetProc(const char* name);

// One register byte through CBiosReadReg; 0xFF when the library is not bound
// or the read fails.
UCHAR ZtgmCBiosReadReg(AdapterContext* adapter, UCHAR type, UCHAR index);
// Writes (old AND keepMask) OR (value AND NOT keepMask) through CBiosWriteReg
// and passes its result through (CBIOS_STATUS_NOT_READY when not bound).
ULONG ZtgmCBiosWriteReg(AdapterContext* adapter, UCHAR type, UCHAR index, UCHAR value, UCHAR keepMask);
// A BIOS-style call; the library's status. The block's first word holds the
// call's own status (0x4F: supported and done).
ULONG ZtgmCBiosInt10(AdapterContext* adapter, CBiosInt10Regs* regs);
// True when a BIOS-style call's own status says it was supported and done.
BOOLEAN ZtgmCBiosInt10Succeeded(const CBiosInt10Regs* regs);
