// The kernel driver's OS service layer: small Ztgm* operations over the
// kernel, the HAL and the graphics kernel's callback interface. Feature code
// calls these instead of the platform, so argument order, null handling and
// result conventions are fixed in one place.
//
// Result conventions: NTSTATUS results pass the platform's status through;
// BOOLEAN results are TRUE when the platform call returned STATUS_SUCCESS.
#pragma once

#include <cstdarg>
#include <cstdint>

#include <dxgk/dxgkrnl.h>
#include <ntddk/ntddk.h>

struct AdapterContext;

// ------------------------------------------------------------------ pool
#define ZTGM_POOL_NONPAGED 0u
#define ZTGM_POOL_PAGED 1u
#define ZTGM_POOL_TAG 0x745Au             // 'Z','t',0,0 in memory order
#define ZTGM_NAME_BUFFER_TAG 0x20745Au    // 'Z','t',' ',0
#define ZTGM_NAME_BUFFER_SIZE 536u
#define ZTGM_PAGE_SIZE 4096u

PVOID ZtgmAllocPool(ULONG poolType, SIZE_T size, ULONG tag);
void ZtgmFreePoolBlock(PVOID block);
void ZtgmFreePool(PVOID block);
PVOID ZtgmAllocateNameBuffer(PULONG size);
PVOID ZtgmCopyMemory(PVOID target, const void* source, SIZE_T bytes);
ULONG ZtgmRoundUpToPage(ULONG size);

// ------------------------------------------------------------------ strings
void ZtgmInitUnicodeString(PUNICODE_STRING string, PCWSTR text);
void ZtgmCopyUnicodeString(PUNICODE_STRING target, PCUNICODE_STRING source);
PUNICODE_STRING ZtgmInitCountedString(PUNICODE_STRING string, PWSTR buffer, USHORT maximumBytes);
NTSTATUS ZtgmAppendCountedString(PUNICODE_STRING target, PCUNICODE_STRING source);

// Bounded formatting: sizes are buffer sizes in bytes. Every operation
// terminates the buffer, returns STATUS_BUFFER_OVERFLOW when it truncated and
// STATUS_INVALID_PARAMETER for a zero size or a null buffer.
NTSTATUS ZtgmStringCopyA(PSTR buffer, SIZE_T size, PCSTR text);
NTSTATUS ZtgmStringPrintfA(PSTR buffer, SIZE_T size, PCSTR format, ...) __attribute__((format(printf, 3, 4)));
NTSTATUS ZtgmStringVPrintfA(PSTR buffer, SIZE_T size, PCSTR format, ...) __attribute__((format(printf, 3, 4)));
NTSTATUS ZtgmStringVFormatA(PSTR buffer, SIZE_T size, PCSTR format, va_list args);
NTSTATUS ZtgmStringVPrintfExA(PSTR buffer, SIZE_T size, PSTR* end, SIZE_T* remaining, ULONG flags, PCSTR format,
                              va_list args);
NTSTATUS ZtgmStringPrintfW(PWSTR buffer, SIZE_T size, PCWSTR format, ...);
NTSTATUS ZtgmStringVFormatW(PWSTR buffer, SIZE_T size, PCWSTR format, va_list args);
NTSTATUS ZtgmStringCopyW(PWSTR target, SIZE_T size, PCWSTR source);
NTSTATUS ZtgmStringCatW(PWSTR target, SIZE_T size, PCWSTR source);
// Formats into a local buffer of 256 wide characters and appends it; TRUE
// when the append succeeded without truncation.
BOOLEAN ZtgmStringCatPrintfW(PWSTR target, SIZE_T size, PCWSTR format, ...);

// ------------------------------------------------------------------ time, DPCs, timers, processors
void ZtgmDoNothing(void);
void ZtgmQuerySystemTime(PLARGE_INTEGER time);
void ZtgmQuerySystemTimeFast(PLARGE_INTEGER time);
void ZtgmSystemTimeToLocalTime(PLARGE_INTEGER systemTime, PLARGE_INTEGER localTime);
void ZtgmTimeToTimeFields(PLARGE_INTEGER time, PTIME_FIELDS fields);
// Local date and time of now, for banners and log lines.
void ZtgmGetLocalTimeFields(PTIME_FIELDS fields);
NTSTATUS ZtgmSaveFloatingPointState(PVOID* saveArea);
NTSTATUS ZtgmRestoreFloatingPointState(PVOID saveArea);
PKEVENT ZtgmCreateNotificationEvent(PUNICODE_STRING name, PHANDLE handle);
LONG_PTR ZtgmReferenceObject(PVOID object);
LONG_PTR ZtgmDereferenceObject(PVOID object);
void ZtgmInitializeDpc(PKDPC dpc, PKDEFERRED_ROUTINE routine, PVOID context);
BOOLEAN ZtgmInsertQueueDpc(PKDPC dpc, PVOID argument1, PVOID argument2);
BOOLEAN ZtgmRemoveQueueDpc(PKDPC dpc);
void ZtgmInitializeTimer(PKTIMER timer);
BOOLEAN ZtgmSetTimer(PKTIMER timer, LONGLONG dueTime, PKDPC dpc);
BOOLEAN ZtgmIsPassiveLevel(void);
ULONG ZtgmGetActiveProcessorCount(void);

// ------------------------------------------------------------------ locks and atomics
void ZtgmInitializeSpinLock(PKSPIN_LOCK lock);
LONG ZtgmAtomicExchange(LONG volatile* target, LONG value);
LONG ZtgmAtomicIncrement(LONG volatile* target);
LONG ZtgmAtomicDecrement(LONG volatile* target);
// The GART lock: a 0/1 word taken with a compare-exchange. On a machine with
// one active processor and PowerChangePlan 2 a failed attempt sleeps 50 ms
// (passive level only); otherwise it spins.
void ZtgmAcquireGartLock(AdapterContext* adapter, LONG volatile* lockWord);
void ZtgmReleaseGartLock(LONG volatile* lockWord);

// ------------------------------------------------------------------ memory, MDLs, mappings
PMDL ZtgmAllocatePagesForMdl(LONGLONG lowest, LONGLONG highest, LONGLONG skip, SIZE_T bytes);
void ZtgmFreePagesFromMdl(PMDL mdl);
PVOID ZtgmAllocateContiguousMemory(AdapterContext* adapter, SIZE_T size, LONGLONG lowest, LONGLONG highest,
                                   LONGLONG boundary, ULONG cachingType);
void ZtgmFreeContiguousMemory(AdapterContext* adapter, PVOID address, SIZE_T size, ULONG cachingType);
LONGLONG ZtgmGetPhysicalAddress(PVOID address);
LONGLONG ZtgmGetPhysicalAddressOf(PVOID address);
PVOID ZtgmMapIoSpace(LONGLONG physical, SIZE_T size, ULONG cachingType);
void ZtgmUnmapIoSpace(PVOID address, SIZE_T size);
PVOID ZtgmMapLockedPages(PMDL mdl, PVOID requestedAddress, KPROCESSOR_MODE accessMode, ULONG cachingType);
PVOID ZtgmMapBufferToUserSpace(PVOID buffer, PVOID requestedAddress, ULONG length, PMDL* mdlOut);
void ZtgmUnmapBufferFromUserSpace(PVOID userAddress, PMDL mdl);

// The user-mode buffer request: 20 bytes in, 24 bytes out (six 32-bit words).
// On input: caller tag, kind (0 allocate, 1 map I/O range uncached, 2 map I/O
// range write-combined), size, requested user address, physical address.
// On output: buffer handle, size used, kernel address token, caller tag,
// kind, user address. Addresses do not fit 32 bits on this build, so the
// output words carry handles into the driver's own table of live buffers;
// the pointers stay on the kernel side.
typedef struct ZtgmUserBufferRequest {
  uint32_t Words[6];
} ZtgmUserBufferRequest;
static_assert(sizeof(ZtgmUserBufferRequest) == 24, "six 32-bit words");

#define ZTGM_USER_BUFFER_ALLOCATE 0u
#define ZTGM_USER_BUFFER_MAP_UNCACHED 1u
#define ZTGM_USER_BUFFER_MAP_WRITE_COMBINED 2u
#define ZTGM_USER_BUFFER_MAX 64u

// The record the driver keeps for each live user-mode buffer.
typedef struct ZtgmUserBuffer {
  uint32_t InUse;
  uint32_t CallerTag;
  uint32_t Kind;
  uint32_t Size;       // bytes actually used (kind 0: rounded up to the page)
  PVOID KernelAddress; // system mapping or contiguous block
  PVOID UserAddress;   // view in the calling process
  PMDL Mdl;            // the locked user view
  HANDLE Process;      // the process the view belongs to
  AdapterContext* Adapter;
} ZtgmUserBuffer;

NTSTATUS ZtgmAllocUserModeBuffer(AdapterContext* adapter, ZtgmUserBufferRequest* request);
NTSTATUS ZtgmFreeUserModeBuffer(AdapterContext* adapter, ZtgmUserBufferRequest* request);
// The live record behind a handle of the output words (tests, diagnostics).
const ZtgmUserBuffer* ZtgmFindUserModeBuffer(uint32_t handle);
// Frees every buffer an adapter still holds (stop).
void ZtgmReleaseUserModeBuffers(AdapterContext* adapter);

// ------------------------------------------------------------------ registry (kernel paths)
#define ZTGM_KEY_ATTRIBUTES (OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE)

POBJECT_ATTRIBUTES ZtgmInitObjectAttributes(POBJECT_ATTRIBUTES attributes, PUNICODE_STRING name);
BOOLEAN ZtgmOpenKey(PHANDLE key, POBJECT_ATTRIBUTES attributes);
BOOLEAN ZtgmCreateKey(PHANDLE key, POBJECT_ATTRIBUTES attributes);
BOOLEAN ZtgmCloseKey(HANDLE key);
BOOLEAN ZtgmEnumerateKey(HANDLE key, ULONG index, PVOID buffer, ULONG length, PWSTR* name);
// The name of subkey `index` of the key at `path`, zero-terminated in
// `name` (room for `chars` characters); FALSE when the key cannot be opened,
// has no such subkey or the name does not fit.
BOOLEAN ZtgmSubkeyName(const WCHAR* path, ULONG index, WCHAR* name, uint32_t chars);
// Appends `from` to the zero-terminated wide text in `to` (room for `chars`
// characters), cutting what does not fit.
void ZtgmAppendWide(WCHAR* to, uint32_t chars, const char16_t* from);
NTSTATUS ZtgmCheckRegistryKey(ULONG relativeTo, PWSTR path);
NTSTATUS ZtgmCreateRegistryKey(ULONG relativeTo, PWSTR path);
NTSTATUS ZtgmDeleteRegistryValue(ULONG relativeTo, PCWSTR path, PCWSTR valueName);
NTSTATUS ZtgmQueryValueKey(HANDLE key, PUNICODE_STRING valueName, KEY_VALUE_INFORMATION_CLASS infoClass, PVOID buffer,
                           ULONG length, PULONG resultLength);
NTSTATUS ZtgmWriteRegistryValue(ULONG relativeTo, PCWSTR path, PCWSTR valueName, ULONG type, PVOID data, ULONG length);
NTSTATUS ZtgmWriteRegistryDword(PCWSTR path, PCWSTR valueName, PULONG value);
BOOLEAN ZtgmSetRegistryDword(PCWSTR path, PCWSTR valueName, PULONG value);
NTSTATUS ZtgmCopyRegistryValues(HANDLE source, HANDLE target);
NTSTATUS ZtgmCopyRegistryTree(HANDLE source, HANDLE target);
NTSTATUS ZtgmDeleteRegistryTree(HANDLE key);
NTSTATUS ZtgmMoveRegistryKey(PUNICODE_STRING oldName, PUNICODE_STRING newName, HANDLE root);

// ------------------------------------------------------------------ files
NTSTATUS ZtgmCreateFileForWrite(PHANDLE handle, PCWSTR path, BOOLEAN overwrite, BOOLEAN directory);
NTSTATUS ZtgmCreateFile(PHANDLE handle, PCWSTR path, BOOLEAN overwrite, BOOLEAN directory);
NTSTATUS ZtgmOpenFile(PHANDLE handle, PCWSTR path);
NTSTATUS ZtgmOpenFileA(PHANDLE handle, PCSTR path);
NTSTATUS ZtgmOpenFileForRead(AdapterContext* adapter, PCWSTR path, PHANDLE handle, ULONG shareAccess,
                             ACCESS_MASK desiredAccess);
NTSTATUS ZtgmSetFilePosition(HANDLE handle, ULONG offsetLow, LONG offsetHigh);
NTSTATUS ZtgmReadFileEx(HANDLE handle, PVOID buffer, ULONG offset, ULONG length, PULONG bytesRead);
NTSTATUS ZtgmWriteFileEx(HANDLE handle, const void* buffer, ULONG length, PULONG bytesWritten);
NTSTATUS ZtgmWriteFile(HANDLE handle, const void* buffer, ULONG length, PLARGE_INTEGER offset, PULONG bytesWritten);
NTSTATUS ZtgmQueryFileStandardInfo(AdapterContext* adapter, HANDLE handle, PFILE_STANDARD_INFORMATION info);
NTSTATUS ZtgmReadFile(AdapterContext* adapter, HANDLE handle, PVOID buffer, ULONG length);
NTSTATUS ZtgmCloseFileHandle(AdapterContext* adapter, HANDLE handle);
NTSTATUS ZtgmCloseFile(HANDLE handle);

// Whole files in the system directory (ztgm_os_system_files.cpp).
#define ZTGM_SYSTEM_FILE_PATH_CHARS 127u  // longest "\??\" + directory + name
// SystemRoot followed by "\System32\". *length receives its length in
// characters without the NUL; with a buffer (bufferChars characters) the path
// is written with its NUL, or STATUS_BUFFER_OVERFLOW when it does not fit.
NTSTATUS ZtgmGetSystemDirPath(PWSTR buffer, ULONG bufferChars, PULONG length);
// Reads a whole file into a paged pool block (tag ZTGM_POOL_TAG) that the
// caller frees with ZtgmFreePoolBlock. On failure image and length are 0 and
// nothing stays allocated.
NTSTATUS ZtgmReadSystemFile(PCWSTR name, PVOID* image, PULONG length);
// Creates or overwrites a file with length bytes.
NTSTATUS ZtgmWriteSystemFile(const void* image, ULONG length, PCWSTR name);

// ------------------------------------------------------------------ graphics-kernel callbacks and bus access
// Callback of ZtgmRegQueryValue: returns 0 to accept the value.
typedef NTSTATUS (*ZtgmRegQueryCallback)(HANDLE deviceHandle, PVOID context, PCWSTR valueName, PVOID data,
                                         ULONG length);
ULONG ZtgmRegQueryValue(AdapterContext* adapter, PCWSTR valueName, BOOLEAN isFileName, ZtgmRegQueryCallback callback,
                        PVOID context);
// The driver's usual callback: accepts exactly four bytes into the ULONG the
// context points to and refuses any other length.
NTSTATUS ZtgmRegCopyDwordCallback(HANDLE deviceHandle, PVOID context, PCWSTR valueName, PVOID data, ULONG length);
// Typed reads: 0 when the value exists with the expected type and fits.
// A DWORD is REG_DWORD, or REG_BINARY of exactly four bytes (the form
// ZtgmRegSetValue writes back). The destination is left alone otherwise.
ULONG ZtgmRegQueryDword(AdapterContext* adapter, PCWSTR valueName, PULONG value);
ULONG ZtgmRegQueryBuffer(AdapterContext* adapter, PCWSTR valueName, ULONG expectedType, PVOID buffer, ULONG size,
                         PULONG length);
NTSTATUS ZtgmRegSetValue(AdapterContext* adapter, PCWSTR valueName, PVOID data, ULONG length);

#define ZTGM_MAP_IO_SPACE 0x01u
#define ZTGM_MAP_USER_MODE 0x02u
#define ZTGM_MAP_WRITE_COMBINED 0x08u
#define ZTGM_MAP_CACHED 0x80u

NTSTATUS ZtgmMapMemory(AdapterContext* adapter, LONGLONG physical, PULONG length, PUCHAR flags, PVOID* virtualAddress);
PVOID ZtgmMapPhysicalRange(AdapterContext* adapter, LONGLONG physical, ULONG length, UCHAR flags);
NTSTATUS ZtgmUnmapMemory(AdapterContext* adapter, PVOID virtualAddress);
NTSTATUS ZtgmUnmapPhysicalRange(AdapterContext* adapter, PVOID virtualAddress);
NTSTATUS ZtgmIndicateChildStatus(AdapterContext* adapter, PDXGK_CHILD_STATUS status);
NTSTATUS ZtgmQueryServices(AdapterContext* adapter, DXGK_SERVICES type, PINTERFACE interfaceRecord);
BOOLEAN ZtgmQueueDpc(AdapterContext* adapter, ULONG ignored1, ULONG ignored2);

#define ZTGM_BUS_DATA_CONFIG 0u
#define ZTGM_BUS_DATA_PCI 4u
#define ZTGM_BUS_DATA_BRIDGE 0x80000000u

ULONG ZtgmGetBusData(AdapterContext* adapter, ULONG type, ULONG slot, PVOID buffer, ULONG offset, ULONG length);
ULONG ZtgmSetBusData(AdapterContext* adapter, ULONG type, ULONG slot, PVOID buffer, ULONG offset, ULONG length);
BOOLEAN ZtgmGetRomImage(AdapterContext* adapter, PVOID buffer, ULONG length);

// Access range record (16 bytes).
typedef struct ZtgmAccessRange {
  LONGLONG RangeStart;
  ULONG RangeLength;
  UCHAR RangeInIoSpace;
  UCHAR RangeVisible;
  UCHAR RangeShareable;
  UCHAR RangePassive;
} ZtgmAccessRange;
static_assert(sizeof(ZtgmAccessRange) == 16, "access range record");

NTSTATUS ZtgmGetAccessRanges(AdapterContext* adapter, ULONG requestedCount, PVOID requestedList, ULONG wanted,
                             ZtgmAccessRange* ranges, PVOID vendorId, PVOID deviceId, PULONG slot);
NTSTATUS ZtgmVerifyLegacyRomWindow(AdapterContext* adapter, ULONG ignored1, ULONG ignored2);

// Power-state callback: byte 0 battery (1) or AC (0), byte 1 changed.
typedef struct ZtgmPowerSourceState {
  UCHAR OnBattery;
  UCHAR Changed;
} ZtgmPowerSourceState;
BOOLEAN ZtgmRegisterPowerStateCallback(PVOID* registration, ZtgmPowerSourceState* context);
void ZtgmUnregisterPowerStateCallback(PVOID registration);
void ZtgmReportOsVersion(AdapterContext* adapter);
