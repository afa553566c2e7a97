// Control interface of the kernel stand-in, for tests, the graphics-kernel
// stand-in and the simulator: the pump that runs interrupts, DPCs and timers
// on the virtual clock, pool accounting and failure injection, the IRQL-model
// violation record, captured debug output, and the registration points
// through which device stand-ins (the adapter) join the physical address
// space, the I/O ports, the PCI bus and the interrupt lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ntddk/ntddk.h"

#ifndef ZTPLAT_API
#define ZTPLAT_API __attribute__((visibility("default")))
#endif

namespace ztplat {

// ------------------------------------------------------------------ reset
// Empties the DPC and timer queues, pending interrupts, captured debug output,
// the violation record, the port-80 log and failure injection. Allocated
// memory, handles and registrations stay.
ZTPLAT_API void ntosReset();

// ------------------------------------------------------------------ pump
// Nothing deferred runs on its own: interrupts requested by devices, queued
// DPCs and expired timers run only inside these calls, on the calling thread.
// Both first let running system threads settle (see ntosWaitSystemThreadsIdle).
//
// Runs pending interrupt service routines, then fires timers already due,
// then runs queued DPCs, repeating until nothing is left. Returns the number
// of service routines and DPC routines run.
ZTPLAT_API uint32_t ntosRunDpcs();
// Moves the virtual clock forward by the given time. Timers that fall due on
// the way fire in due-time order (ties in the order they were set), the clock
// standing at each timer's due time while it fires and its DPC runs.
ZTPLAT_API void ntosAdvanceClock(uint32_t milliseconds);
ZTPLAT_API void ntosAdvanceClockTicks(uint64_t ticks100ns);
ZTPLAT_API uint32_t ntosQueuedDpcCount();
ZTPLAT_API uint32_t ntosSetTimerCount();
// Waits (in host time, at most a few seconds) until every system thread is
// blocked in a kernel wait or has ended. Returns false on time-out.
ZTPLAT_API bool ntosWaitSystemThreadsIdle();
ZTPLAT_API uint32_t ntosSystemThreadCount();  // started and not yet ended

// ------------------------------------------------------------------ IRQL model
// A violation: a wait with a time-out above APC_LEVEL, a mutex acquired above
// APC_LEVEL, paged pool or a file/registry call above the level it needs,
// KeLowerIrql to a higher level, a spin lock taken twice by its owner or
// released by another thread, freeing pool with a queued DPC or set timer in
// it, a double free, a tag mismatch on free. In abort mode (the default) the
// message goes to stderr and the process aborts; in record mode it is kept
// and the call fails as documented in ntddk.h.
enum class NtosViolationMode { kAbort, kRecord };
ZTPLAT_API void ntosSetViolationMode(NtosViolationMode mode);
ZTPLAT_API uint32_t ntosViolationCount();
ZTPLAT_API std::vector<std::string> ntosViolations();
ZTPLAT_API void ntosClearViolations();

// ------------------------------------------------------------------ pool
ZTPLAT_API uint64_t ntosPoolBytes(uint32_t tag);   // outstanding bytes with that tag
ZTPLAT_API uint32_t ntosPoolBlocks(uint32_t tag);  // outstanding blocks with that tag
ZTPLAT_API uint64_t ntosPoolTotalBytes();
ZTPLAT_API uint32_t ntosPoolTotalBlocks();
ZTPLAT_API std::vector<uint32_t> ntosPoolTags();   // tags with outstanding blocks
ZTPLAT_API uint64_t ntosPoolAllocationCount();     // successful allocations so far
// Makes the nth pool allocation from now fail (1 = the next one); with a
// non-zero tag only allocations of that tag count. 0 switches it off.
ZTPLAT_API void ntosFailPoolAllocation(uint32_t nth, uint32_t tag = 0);
// The same for contiguous memory and MDL pages.
ZTPLAT_API void ntosFailContiguousAllocation(uint32_t nth);
// Makes the nth MmProbeAndLockPages from now raise STATUS_ACCESS_VIOLATION.
ZTPLAT_API void ntosFailProbeAndLock(uint32_t nth);
// Caching type of the last MmMapIoSpace (0xFFFFFFFF before the first).
ZTPLAT_API uint32_t ntosLastIoSpaceCacheType();
ZTPLAT_API uint64_t ntosContiguousBytes();  // outstanding contiguous memory and MDL pages
ZTPLAT_API uint32_t ntosMappedIoCount();    // MmMapIoSpace mappings not yet unmapped
ZTPLAT_API uint32_t ntosOpenHandleCount();  // kernel handles not yet closed

// ------------------------------------------------------------------ debug output
struct NtosDebugRecord {
  uint32_t component;  // DbgPrint: DPFLTR_DEFAULT_ID
  uint32_t level;      // DbgPrint: DPFLTR_ERROR_LEVEL
  std::string text;    // as formatted (wide text converted to UTF-8)
};
ZTPLAT_API std::string ntosDebugText();  // every captured message, concatenated
ZTPLAT_API std::vector<NtosDebugRecord> ntosDebugRecords();
ZTPLAT_API void ntosClearDebugText();
// Port-80 progress codes written so far (byte writes to port 0x80).
ZTPLAT_API std::vector<uint8_t> ntosPort80Codes();

// ------------------------------------------------------------------ machine
ZTPLAT_API void ntosSetActiveProcessorCount(uint32_t count);  // default 2
struct NtosOsVersion {
  uint32_t major = 6, minor = 1, build = 7601, platformId = 2;
  uint16_t servicePackMajor = 1, servicePackMinor = 0, suiteMask = 0x100;
  uint8_t productType = 1;
};
ZTPLAT_API void ntosSetOsVersion(const NtosOsVersion& version);
// The system time (100 ns since 1601) that corresponds to the virtual clock's
// start value; local time equals system time plus the bias.
ZTPLAT_API void ntosSetSystemTimeAtClockStart(int64_t systemTime);
ZTPLAT_API void ntosSetLocalTimeBias(int64_t ticks100ns);

// ------------------------------------------------------------------ devices
// Physical address space (below 4 GB). A range is backed by host memory; a
// register range also has access handlers, which READ_REGISTER_* and
// WRITE_REGISTER_* run for addresses inside its host memory (offset from the
// range's start).
struct NtosRegisterOps {
  uint32_t (*read)(void* context, uint64_t offset, uint32_t size);
  void (*write)(void* context, uint64_t offset, uint32_t size, uint32_t value);
};
// False when the range overlaps another, is empty or does not fit below 4 GB.
ZTPLAT_API bool ntosRegisterPhysicalRange(uint64_t base, uint64_t size, void* hostMemory,
                                          const NtosRegisterOps* registerOps, void* context);
ZTPLAT_API void ntosUnregisterPhysicalRange(uint64_t base);
// Host address of a physical range that lies in one backed range, or null.
ZTPLAT_API void* ntosPhysicalToHost(uint64_t physical, uint64_t length);
// Reads or writes physical memory as a bus master would (register ranges
// through their handlers, 32 bits at a time). False when a byte is unbacked.
ZTPLAT_API bool ntosPhysicalRead(uint64_t physical, void* buffer, uint64_t length);
ZTPLAT_API bool ntosPhysicalWrite(uint64_t physical, const void* buffer, uint64_t length);

// I/O ports. Reads of unclaimed ports give all ones; writes are dropped
// (port 0x80 is logged, 0xCF8/0xCFC are the PCI configuration mechanism).
struct NtosPortOps {
  uint32_t (*read)(void* context, uint16_t port, uint32_t size);
  void (*write)(void* context, uint16_t port, uint32_t size, uint32_t value);
};
ZTPLAT_API bool ntosRegisterPorts(uint16_t first, uint16_t count, const NtosPortOps* ops, void* context);
ZTPLAT_API void ntosUnregisterPorts(uint16_t first);

// PCI configuration space of one function. The handlers return the number of
// bytes transferred.
struct NtosPciOps {
  uint32_t (*read)(void* context, uint32_t offset, void* buffer, uint32_t length);
  uint32_t (*write)(void* context, uint32_t offset, const void* buffer, uint32_t length);
};
ZTPLAT_API bool ntosPciAttach(uint32_t bus, uint32_t device, uint32_t function, const NtosPciOps* ops, void* context);
ZTPLAT_API void ntosPciDetach(uint32_t bus, uint32_t device, uint32_t function);
// 0 when nothing is attached there.
ZTPLAT_API uint32_t ntosPciRead(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset, void* buffer,
                                uint32_t length);
ZTPLAT_API uint32_t ntosPciWrite(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset, const void* buffer,
                                 uint32_t length);

// Interrupt lines: a device requests an interrupt on its vector; the next
// pump calls the connected service routines once (requests before delivery
// coalesce, as on a latched line).
ZTPLAT_API void ntosRequestInterrupt(uint32_t vector);
ZTPLAT_API bool ntosInterruptPending(uint32_t vector);

// Named device objects for IoGetDeviceObjectPointer ("\Device\..."), and
// physical device objects with their bus number and address.
ZTPLAT_API PDEVICE_OBJECT ntosCreateNamedDevice(const std::string& name, PDRIVER_DISPATCH dispatch, void* extension);
ZTPLAT_API PDEVICE_OBJECT ntosCreatePhysicalDevice(uint32_t busNumber, uint32_t address);
// The driver key name the device answers for DevicePropertyDriverKeyName
// (its key under the Class key of the control set, as "{class guid}\0000"); a
// device without one does not answer that property.
ZTPLAT_API void ntosSetDeviceDriverKeyName(PDEVICE_OBJECT device, const std::string& name);
ZTPLAT_API void ntosDeleteDevice(PDEVICE_OBJECT device);
// Named notification events created by IoCreateNotificationEvent; null when
// none has the name.
ZTPLAT_API PKEVENT ntosFindNamedEvent(const std::string& name);
// The references an object holds (its name's, handles' and those taken with
// ObReferenceObject); -1 for a body the object manager does not know.
ZTPLAT_API long ntosObjectReferences(const void* body);

// ------------------------------------------------------------------ notifications
// Runs the registered process-creation routines.
ZTPLAT_API void ntosNotifyProcess(uint32_t parentId, uint32_t processId, bool create);
// Notifies the "\Callback\PowerState" callback object.
ZTPLAT_API void ntosNotifyPowerState(void* argument1, void* argument2);
// Runs the power-setting callbacks registered for the setting.
ZTPLAT_API void ntosNotifyPowerSetting(const GUID& setting, const void* value, uint32_t length);

}  // namespace ztplat
