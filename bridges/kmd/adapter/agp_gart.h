// The driver's side of the chip's GART (one 32-bit entry per 4 KB page of
// system memory that the chip reaches) and of the platform's AGP services:
// table set-up, mapping and unmapping of pages across a linked chain of
// adapters, and sizing of the AGP memory the platform can reserve.
#pragma once

#include <cstddef>
#include <cstdint>

#include <dxgk/dxgkrnl.h>

struct AdapterContext;

// GART entry: bits 4-23 page number, bit 2 valid, bit 3 the map call's
// attribute, bits 24-31 extra attribute bits of an unmap.
constexpr uint32_t kGartEntryValid = 0x4;
constexpr uint32_t kGartEntryAttribute = 0x8;
constexpr uint32_t kGartPageMask = 0xFFFFF;
// Adapter option flag (`featureFlags`, the QT-driver bit): every map write
// is read back, every chip-14 entry is coherent, and chip 14 allocates no
// fence buffer.
constexpr uint32_t kGartForceWriteFlag = 0x40000;
// Adapter flag (`flags`): a map changed the GART since the engine last saw it.
constexpr uint32_t kAdapterFlagGartChanged = 0x4;
// Attempts of a forced write before the entry is left as written.
constexpr uint32_t kGartForceWriteAttempts = 16;

// The platform's AGP interface (service type 1 of the graphics kernel).
typedef PHYSICAL_ADDRESS (*ZtgmAgpReservePhysicalFn)(PVOID context, ULONG pages, ULONG caching, PVOID* reserveContext);
typedef void (*ZtgmAgpReleasePhysicalFn)(PVOID context, PVOID reserveContext);
typedef BOOLEAN (*ZtgmAgpCommitPhysicalFn)(PVOID context, PVOID reserveContext, ULONG pages, ULONG offset);
typedef void (*ZtgmAgpFreePhysicalFn)(PVOID context, PVOID reserveContext, ULONG pages, ULONG offset);
typedef PVOID (*ZtgmAgpReserveVirtualFn)(PVOID context, HANDLE process, PVOID physicalContext, PVOID* reserveContext);
typedef void (*ZtgmAgpReleaseVirtualFn)(PVOID context, PVOID reserveContext);
typedef PVOID (*ZtgmAgpCommitVirtualFn)(PVOID context, PVOID reserveContext, ULONG pages, ULONG offset);
typedef void (*ZtgmAgpFreeVirtualFn)(PVOID context, PVOID reserveContext, ULONG pages, ULONG offset);
typedef BOOLEAN (*ZtgmAgpSetRateFn)(PVOID context, ULONG rate);

struct ZtgmAgpInterface {
  USHORT Size;
  USHORT Version;
  PVOID Context;
  PINTERFACE_REFERENCE InterfaceReference;
  PINTERFACE_DEREFERENCE InterfaceDereference;
  ZtgmAgpReservePhysicalFn ReservePhysical;
  ZtgmAgpReleasePhysicalFn ReleasePhysical;
  ZtgmAgpCommitPhysicalFn CommitPhysical;
  ZtgmAgpFreePhysicalFn FreePhysical;
  ZtgmAgpReserveVirtualFn ReserveVirtual;
  ZtgmAgpReleaseVirtualFn ReleaseVirtual;
  ZtgmAgpCommitVirtualFn CommitVirtual;
  ZtgmAgpFreeVirtualFn FreeVirtual;
  ULONGLONG AllocationLimit;
  ZtgmAgpSetRateFn SetRate;  // version 2 only
};
// Version 1 ends before the set-rate routine.
constexpr USHORT kAgpInterfaceSizeV2 = sizeof(ZtgmAgpInterface);
constexpr USHORT kAgpInterfaceSizeV1 = static_cast<USHORT>(offsetof(ZtgmAgpInterface, SetRate));
// Caching types of the AGP interface.
constexpr ULONG kAgpNonCached = 0;
constexpr ULONG kAgpWriteCombined = 1;
constexpr ULONG kAgpCached = 2;

// The reservations of one AGP memory probe.
struct ZtgmAgpProbe {
  PVOID physicalContext;
  PVOID virtualContext;
  PHYSICAL_ADDRESS physical;
  PVOID virtualAddress;
  ULONG pages;
};

// Per-adapter GART state. The table's location, size and mapping flags and
// the dummy page are set by the aperture set-up before ZtgmInitGartService.
struct AdapterGartState {
  uint32_t entryCount;
  uint32_t agpSizeMb;
  uint32_t maxAgpMemoryMb;
  uint64_t tablePhysical;
  uint32_t tableSize;
  uint32_t extraAreaSize;
  uint8_t mapFlags;
  uint8_t useFrameBufferLocation;   // the table lives in the frame-buffer aperture
  uint32_t frameBufferOffset;       // its offset from the frame-buffer base
  uint32_t* table;                  // mapped table
  uint32_t* inUse;                  // per entry: 1 while mapped
  uint32_t* initialShadow;          // per entry: as written at set-up
  uint32_t* shadow;                 // per entry: as written by the last map or unmap
  uint32_t freeCount;
  uint32_t usedCount;
  uint32_t counters[4];
  uint8_t ready;
  uint64_t dummyPagePhysical;
  PMDL dummyPage;                   // page record of the dummy page (null: none)
  // (the lock around every map and unmap is the adapter's gartLockWord,
  // the word the clock change also takes)
  uint8_t agpInterfaceValid;
  ZtgmAgpInterface agp;
  uint32_t takenFromTop;            // entries the driver's own buffers took, counted down from the last
};

BOOLEAN ZtgmInitGartService(AdapterContext* adapter);
// Unmaps the table and frees the per-entry arrays (stop and failed start).
void ZtgmFreeGartService(AdapterContext* adapter);
BOOLEAN ZtgmGartMapPages(AdapterContext* adapter, PMDL mdl, ULONG pageCount, PULONG firstEntry, ULONG attribute);
BOOLEAN ZtgmGartUnmapPages(AdapterContext* adapter, ULONG pageCount, ULONG firstEntry, ULONGLONG physical,
                           UCHAR extraAttribute);
BOOLEAN ZtgmInitAgpService(AdapterContext* adapter);
void ZtgmGetAGPMemorySize(AdapterContext* adapter);
BOOLEAN ZtgmReleaseAgpProbe(AdapterContext* adapter, ZtgmAgpProbe* probe);
NTSTATUS ZtgmRegQueryDwordCallback(HANDLE deviceHandle, PVOID context, PCWSTR valueName, PVOID data, ULONG length);
