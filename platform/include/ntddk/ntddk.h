/* The kernel and HAL subset that libntos.so implements: pool, strings,
 * dispatcher objects (events, mutexes, timers, threads), DPCs, spin locks,
 * IRQL, interlocked operations, registry and files, MDLs and physical memory,
 * port and register access, the PCI bus, interrupts, callbacks and a small
 * I/O manager. Declarations are our own; only what the kernel-side code calls
 * is here. Records keep the field order of the kernel's, at x86_64 width.
 *
 * Differences from the real kernel that callers must know:
 *  - Waits, DPCs and timers follow the process-wide virtual clock; DPCs,
 *    timers and interrupt service routines run only when the pump runs
 *    (see platform/ntos/ntos_control.h).
 *  - Where the kernel raises an exception (MmProbeAndLockPages,
 *    MmMapLockedPagesSpecifyCache for user mode), a C++ exception of type
 *    NtosRaisedStatus is thrown; callers catch it where the kernel's callers
 *    would use an exception handler.
 *  - Wide strings are 16-bit (WCHAR = uint16_t); use u"..." literals through
 *    the ZT_WSTR macro. */
#ifndef ZT_NTDDK_H
#define ZT_NTDDK_H

#include <stdarg.h>
#include <string.h>

#include "win/types.h"

#define NTKERNELAPI ZT_EXTERN_C __attribute__((visibility("default")))
#define NTAPI
#define NTHALAPI NTKERNELAPI
#define NTSYSAPI NTKERNELAPI
#define IN
#define OUT
#define OPTIONAL

#ifdef __cplusplus
#define ZT_WSTR(s) (reinterpret_cast<const WCHAR*>(u"" s))
#else
#define ZT_WSTR(s) ((const WCHAR*)(u"" s))
#endif

/* ---------------------------------------------------------------- basics */
typedef char CCHAR;
typedef int16_t CSHORT;
typedef ULONG CLONG;
typedef UCHAR KIRQL, *PKIRQL;
typedef ULONG_PTR KSPIN_LOCK, *PKSPIN_LOCK;
typedef LONG KPRIORITY;
typedef ULONG_PTR KAFFINITY, *PKAFFINITY;
typedef CCHAR KPROCESSOR_MODE;
typedef LARGE_INTEGER PHYSICAL_ADDRESS, *PPHYSICAL_ADDRESS;
typedef ULONG_PTR PFN_NUMBER, *PPFN_NUMBER;
typedef WCHAR* PWCH;
typedef WCHAR* PWSTR;
typedef const WCHAR* PCWSTR;
typedef CHAR* PCHAR;
typedef CHAR* PSTR;
typedef const CHAR* PCSTR;
typedef UCHAR* PUCHAR;
typedef USHORT* PUSHORT;
typedef BOOLEAN* PBOOLEAN;
typedef LONGLONG* PLONGLONG;
typedef ULONGLONG* PULONGLONG;
typedef SIZE_T* PSIZE_T;
typedef LONG volatile* PLONG_VOLATILE;

typedef union _ULARGE_INTEGER {
  struct {
    ULONG LowPart;
    ULONG HighPart;
  } u;
  ULONGLONG QuadPart;
} ULARGE_INTEGER, *PULARGE_INTEGER;

#ifndef GUID_DEFINED
#define GUID_DEFINED
typedef struct _GUID {
  ULONG Data1;
  USHORT Data2;
  USHORT Data3;
  UCHAR Data4[8];
} GUID;
#endif
typedef const GUID* LPCGUID;

typedef struct _LIST_ENTRY {
  struct _LIST_ENTRY* Flink;
  struct _LIST_ENTRY* Blink;
} LIST_ENTRY, *PLIST_ENTRY;

#define NT_SUCCESS(s) (((NTSTATUS)(s)) >= 0)

/* ---------------------------------------------------------------- status */
#define STATUS_SUCCESS ((NTSTATUS)0x00000000L)
#define STATUS_WAIT_0 ((NTSTATUS)0x00000000L)
#define STATUS_ABANDONED ((NTSTATUS)0x00000080L)
#define STATUS_USER_APC ((NTSTATUS)0x000000C0L)
#define STATUS_ALERTED ((NTSTATUS)0x00000101L)
#define STATUS_TIMEOUT ((NTSTATUS)0x00000102L)
#define STATUS_PENDING ((NTSTATUS)0x00000103L)
#define STATUS_OBJECT_NAME_EXISTS ((NTSTATUS)0x40000000L)
#define STATUS_BUFFER_OVERFLOW ((NTSTATUS)0x80000005L)
#define STATUS_NO_MORE_FILES ((NTSTATUS)0x80000006L)
#define STATUS_NO_MORE_ENTRIES ((NTSTATUS)0x8000001AL)
#define STATUS_UNSUCCESSFUL ((NTSTATUS)0xC0000001L)
#define STATUS_NOT_IMPLEMENTED ((NTSTATUS)0xC0000002L)
#define STATUS_INVALID_INFO_CLASS ((NTSTATUS)0xC0000003L)
#define STATUS_INFO_LENGTH_MISMATCH ((NTSTATUS)0xC0000004L)
#define STATUS_ACCESS_VIOLATION ((NTSTATUS)0xC0000005L)
#define STATUS_DATATYPE_MISALIGNMENT ((NTSTATUS)0x80000002L)
#define STATUS_INVALID_HANDLE ((NTSTATUS)0xC0000008L)
#define STATUS_INVALID_PARAMETER ((NTSTATUS)0xC000000DL)
#define STATUS_NO_SUCH_DEVICE ((NTSTATUS)0xC000000EL)
#define STATUS_NO_SUCH_FILE ((NTSTATUS)0xC000000FL)
#define STATUS_INVALID_DEVICE_REQUEST ((NTSTATUS)0xC0000010L)
#define STATUS_END_OF_FILE ((NTSTATUS)0xC0000011L)
#define STATUS_NO_MEMORY ((NTSTATUS)0xC0000017L)
#define STATUS_CONFLICTING_ADDRESSES ((NTSTATUS)0xC0000018L)
#define STATUS_ILLEGAL_INSTRUCTION ((NTSTATUS)0xC000001DL)
#define STATUS_PRIVILEGED_INSTRUCTION ((NTSTATUS)0xC0000096L)
#define STATUS_GRAPHICS_INSUFFICIENT_DMA_BUFFER ((NTSTATUS)0xC01E0001L)
#define STATUS_GRAPHICS_DRIVER_MISMATCH ((NTSTATUS)0xC01E0009L)
#define STATUS_ACCESS_DENIED ((NTSTATUS)0xC0000022L)
#define STATUS_BUFFER_TOO_SMALL ((NTSTATUS)0xC0000023L)
#define STATUS_OBJECT_TYPE_MISMATCH ((NTSTATUS)0xC0000024L)
#define STATUS_OBJECT_NAME_INVALID ((NTSTATUS)0xC0000033L)
#define STATUS_OBJECT_NAME_NOT_FOUND ((NTSTATUS)0xC0000034L)
#define STATUS_OBJECT_NAME_COLLISION ((NTSTATUS)0xC0000035L)
#define STATUS_OBJECT_PATH_NOT_FOUND ((NTSTATUS)0xC000003AL)
#define STATUS_SHARING_VIOLATION ((NTSTATUS)0xC0000043L)
#define STATUS_MUTANT_NOT_OWNED ((NTSTATUS)0xC0000046L)
#define STATUS_INSUFFICIENT_RESOURCES ((NTSTATUS)0xC000009AL)
#define STATUS_FILE_IS_A_DIRECTORY ((NTSTATUS)0xC00000BAL)
#define STATUS_NOT_SUPPORTED ((NTSTATUS)0xC00000BBL)
#define STATUS_DIRECTORY_NOT_EMPTY ((NTSTATUS)0xC0000101L)
#define STATUS_NOT_A_DIRECTORY ((NTSTATUS)0xC0000103L)
#define STATUS_CANCELLED ((NTSTATUS)0xC0000120L)
#define STATUS_CANNOT_DELETE ((NTSTATUS)0xC0000121L)
#define STATUS_KEY_DELETED ((NTSTATUS)0xC000017CL)
#define STATUS_INVALID_DEVICE_STATE ((NTSTATUS)0xC0000184L)

/* ---------------------------------------------------------------- IRQL */
#define PASSIVE_LEVEL 0
#define LOW_LEVEL 0
#define APC_LEVEL 1
#define DISPATCH_LEVEL 2
#define PROFILE_LEVEL 27
#define CLOCK_LEVEL 28
#define IPI_LEVEL 29
#define POWER_LEVEL 30
#define HIGH_LEVEL 31

#define KernelMode ((KPROCESSOR_MODE)0)
#define UserMode ((KPROCESSOR_MODE)1)

NTKERNELAPI KIRQL KeGetCurrentIrql(void);
NTKERNELAPI void KeRaiseIrql(KIRQL newIrql, PKIRQL oldIrql);
NTKERNELAPI void KeLowerIrql(KIRQL newIrql);
NTKERNELAPI KIRQL KeRaiseIrqlToDpcLevel(void);

/* ---------------------------------------------------------------- strings */
typedef struct _UNICODE_STRING {
  USHORT Length;        /* bytes, without a terminator */
  USHORT MaximumLength; /* bytes */
  PWSTR Buffer;
} UNICODE_STRING, *PUNICODE_STRING;
typedef const UNICODE_STRING* PCUNICODE_STRING;

typedef struct _STRING {
  USHORT Length;
  USHORT MaximumLength;
  PCHAR Buffer;
} STRING, ANSI_STRING, *PSTRING, *PANSI_STRING;
typedef const STRING* PCANSI_STRING;

NTKERNELAPI void RtlInitUnicodeString(PUNICODE_STRING dest, PCWSTR source);
NTKERNELAPI void RtlInitAnsiString(PANSI_STRING dest, PCSTR source);
NTKERNELAPI void RtlCopyUnicodeString(PUNICODE_STRING dest, PCUNICODE_STRING source);
NTKERNELAPI NTSTATUS RtlAppendUnicodeStringToString(PUNICODE_STRING dest, PCUNICODE_STRING source);
NTKERNELAPI NTSTATUS RtlAppendUnicodeToString(PUNICODE_STRING dest, PCWSTR source);
NTKERNELAPI NTSTATUS RtlAnsiStringToUnicodeString(PUNICODE_STRING dest, PCANSI_STRING source, BOOLEAN allocate);
NTKERNELAPI NTSTATUS RtlUnicodeStringToAnsiString(PANSI_STRING dest, PCUNICODE_STRING source, BOOLEAN allocate);
NTKERNELAPI void RtlFreeUnicodeString(PUNICODE_STRING s);
NTKERNELAPI void RtlFreeAnsiString(PANSI_STRING s);
NTKERNELAPI LONG RtlCompareUnicodeString(PCUNICODE_STRING a, PCUNICODE_STRING b, BOOLEAN caseInsensitive);
NTKERNELAPI BOOLEAN RtlEqualUnicodeString(PCUNICODE_STRING a, PCUNICODE_STRING b, BOOLEAN caseInsensitive);
NTKERNELAPI SIZE_T RtlCompareMemory(const void* a, const void* b, SIZE_T length);

#define RtlCopyMemory(d, s, n) memcpy((d), (s), (n))
#define RtlMoveMemory(d, s, n) memmove((d), (s), (n))
#define RtlFillMemory(d, n, v) memset((d), (v), (n))
#define RtlZeroMemory(d, n) memset((d), 0, (n))
#define RtlEqualMemory(a, b, n) (memcmp((a), (b), (n)) == 0)

/* ---------------------------------------------------------------- pool */
typedef enum _POOL_TYPE {
  NonPagedPool = 0,
  PagedPool = 1,
  NonPagedPoolMustSucceed = 2,
  DontUseThisType = 3,
  NonPagedPoolCacheAligned = 4,
  PagedPoolCacheAligned = 5,
  NonPagedPoolNx = 512
} POOL_TYPE;

/* A pool tag from its four characters in memory order. */
#define ZT_POOL_TAG(a, b, c, d) ((ULONG)(UCHAR)(a) | ((ULONG)(UCHAR)(b) << 8) | ((ULONG)(UCHAR)(c) << 16) | ((ULONG)(UCHAR)(d) << 24))

/* Paged pool needs IRQL <= APC_LEVEL, non-paged pool <= DISPATCH_LEVEL.
 * Types other than the non-paged, paged, cache-aligned and Nx ones fail with
 * a null result. */
NTKERNELAPI PVOID ExAllocatePoolWithTag(POOL_TYPE type, SIZE_T bytes, ULONG tag);
NTKERNELAPI void ExFreePoolWithTag(PVOID block, ULONG tag);
NTKERNELAPI void ExFreePool(PVOID block);

/* ---------------------------------------------------------------- interlocked */
static inline LONG InterlockedIncrement(LONG volatile* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
static inline LONG InterlockedDecrement(LONG volatile* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
static inline LONG InterlockedExchange(LONG volatile* p, LONG v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
static inline LONG InterlockedExchangeAdd(LONG volatile* p, LONG v) { return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST); }
static inline LONG InterlockedOr(LONG volatile* p, LONG v) { return __atomic_fetch_or(p, v, __ATOMIC_SEQ_CST); }
static inline LONG InterlockedAnd(LONG volatile* p, LONG v) { return __atomic_fetch_and(p, v, __ATOMIC_SEQ_CST); }
static inline LONG InterlockedCompareExchange(LONG volatile* p, LONG exchange, LONG comparand) {
  __atomic_compare_exchange_n(p, &comparand, exchange, 0, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
static inline LONGLONG InterlockedExchange64(LONGLONG volatile* p, LONGLONG v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
static inline LONGLONG InterlockedCompareExchange64(LONGLONG volatile* p, LONGLONG exchange, LONGLONG comparand) {
  __atomic_compare_exchange_n(p, &comparand, exchange, 0, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
static inline PVOID InterlockedExchangePointer(PVOID volatile* p, PVOID v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
static inline PVOID InterlockedCompareExchangePointer(PVOID volatile* p, PVOID exchange, PVOID comparand) {
  __atomic_compare_exchange_n(p, &comparand, exchange, 0, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}

/* ---------------------------------------------------------------- spin locks */
/* The lock word holds 0 when free. Acquiring a lock that the calling thread
 * already holds, or releasing one it does not hold, is an IRQL-model
 * violation (it would hang or corrupt a real machine). */
NTKERNELAPI void KeInitializeSpinLock(PKSPIN_LOCK lock);
NTKERNELAPI void KeAcquireSpinLock(PKSPIN_LOCK lock, PKIRQL oldIrql);
NTKERNELAPI KIRQL KeAcquireSpinLockRaiseToDpc(PKSPIN_LOCK lock);
NTKERNELAPI void KeReleaseSpinLock(PKSPIN_LOCK lock, KIRQL newIrql);
NTKERNELAPI void KeAcquireSpinLockAtDpcLevel(PKSPIN_LOCK lock);
NTKERNELAPI void KeReleaseSpinLockFromDpcLevel(PKSPIN_LOCK lock);

/* ---------------------------------------------------------------- dispatcher objects */
typedef struct _DISPATCHER_HEADER {
  UCHAR Type;       /* one of the ZT_OBJECT_* codes below */
  UCHAR Absolute;
  UCHAR Size;
  UCHAR Inserted;   /* timers: set while in the timer queue */
  LONG SignalState; /* events and timers: 1 signalled; mutexes: 1 free, <= 0 owned */
  LIST_ENTRY WaitListHead;
} DISPATCHER_HEADER;

#define ZT_OBJECT_NOTIFICATION_EVENT 0
#define ZT_OBJECT_SYNCHRONIZATION_EVENT 1
#define ZT_OBJECT_MUTANT 2
#define ZT_OBJECT_THREAD 6
#define ZT_OBJECT_NOTIFICATION_TIMER 8
#define ZT_OBJECT_SYNCHRONIZATION_TIMER 9

typedef enum _EVENT_TYPE { NotificationEvent = 0, SynchronizationEvent = 1 } EVENT_TYPE;
typedef enum _TIMER_TYPE { NotificationTimer = 0, SynchronizationTimer = 1 } TIMER_TYPE;
typedef enum _KWAIT_REASON { Executive = 0, FreePage, PageIn, PoolAllocation, DelayExecution, Suspended, UserRequest } KWAIT_REASON;
typedef enum _MODE { KernelModeEnum = 0, UserModeEnum = 1, MaximumMode } MODE;

typedef struct _KEVENT {
  DISPATCHER_HEADER Header;
} KEVENT, *PKEVENT, *PRKEVENT;

typedef struct _KTHREAD* PKTHREAD;
typedef struct _KTHREAD* PETHREAD;

typedef struct _KMUTANT {
  DISPATCHER_HEADER Header;
  LIST_ENTRY MutantListEntry;
  PKTHREAD OwnerThread;
  BOOLEAN Abandoned;
  UCHAR ApcDisable;
} KMUTANT, *PKMUTANT, KMUTEX, *PKMUTEX, *PRKMUTEX;

struct _KDPC;
typedef void (*PKDEFERRED_ROUTINE)(struct _KDPC* dpc, PVOID deferredContext, PVOID systemArgument1, PVOID systemArgument2);

typedef struct _KDPC {
  UCHAR Type;
  UCHAR Importance;
  USHORT Number;
  LIST_ENTRY DpcListEntry;
  PKDEFERRED_ROUTINE DeferredRoutine;
  PVOID DeferredContext;
  PVOID SystemArgument1;
  PVOID SystemArgument2;
  PVOID DpcData; /* non-null while the DPC is queued */
} KDPC, *PKDPC, *PRKDPC;

typedef struct _KTIMER {
  DISPATCHER_HEADER Header;
  ULARGE_INTEGER DueTime; /* interrupt time (100 ns) at which it fires */
  LIST_ENTRY TimerListEntry;
  PKDPC Dpc;
  ULONG Processor;
  LONG Period; /* milliseconds; 0 = one-shot */
} KTIMER, *PKTIMER, *PRKTIMER;

typedef enum _KDPC_IMPORTANCE { LowImportance, MediumImportance, HighImportance } KDPC_IMPORTANCE;

NTKERNELAPI void KeInitializeEvent(PRKEVENT event, EVENT_TYPE type, BOOLEAN state);
NTKERNELAPI LONG KeSetEvent(PRKEVENT event, KPRIORITY increment, BOOLEAN wait);
NTKERNELAPI LONG KeResetEvent(PRKEVENT event);
NTKERNELAPI void KeClearEvent(PRKEVENT event);
NTKERNELAPI LONG KeReadStateEvent(PRKEVENT event);

/* Kernel mutexes are recursive: the owner may wait on it again, and must
 * release it as often as it acquired it. */
NTKERNELAPI void KeInitializeMutex(PRKMUTEX mutex, ULONG level);
NTKERNELAPI LONG KeReleaseMutex(PRKMUTEX mutex, BOOLEAN wait);
NTKERNELAPI LONG KeReadStateMutex(PRKMUTEX mutex);

/* Waits on an event, mutex, timer or thread object. A null timeout waits
 * without limit; a negative one is relative (100 ns units), a positive one an
 * absolute system time. Waiting with a non-zero timeout above APC_LEVEL is an
 * IRQL-model violation and returns STATUS_UNSUCCESSFUL without waiting.
 * Result: STATUS_SUCCESS or STATUS_TIMEOUT. */
NTKERNELAPI NTSTATUS KeWaitForSingleObject(PVOID object, KWAIT_REASON reason, KPROCESSOR_MODE mode, BOOLEAN alertable,
                                           PLARGE_INTEGER timeout);
NTKERNELAPI NTSTATUS KeDelayExecutionThread(KPROCESSOR_MODE mode, BOOLEAN alertable, PLARGE_INTEGER interval);
/* Busy-waits: the virtual clock moves on by the given time. */
NTKERNELAPI void KeStallExecutionProcessor(ULONG microseconds);

NTKERNELAPI void KeInitializeDpc(PRKDPC dpc, PKDEFERRED_ROUTINE routine, PVOID deferredContext);
NTKERNELAPI void KeSetImportanceDpc(PRKDPC dpc, KDPC_IMPORTANCE importance);
NTKERNELAPI BOOLEAN KeInsertQueueDpc(PRKDPC dpc, PVOID systemArgument1, PVOID systemArgument2);
NTKERNELAPI BOOLEAN KeRemoveQueueDpc(PRKDPC dpc);
NTKERNELAPI void KeFlushQueuedDpcs(void);

NTKERNELAPI void KeInitializeTimer(PKTIMER timer);
NTKERNELAPI void KeInitializeTimerEx(PKTIMER timer, TIMER_TYPE type);
NTKERNELAPI BOOLEAN KeSetTimer(PKTIMER timer, LARGE_INTEGER dueTime, PKDPC dpc);
NTKERNELAPI BOOLEAN KeSetTimerEx(PKTIMER timer, LARGE_INTEGER dueTime, LONG periodMs, PKDPC dpc);
NTKERNELAPI BOOLEAN KeCancelTimer(PKTIMER timer);
NTKERNELAPI BOOLEAN KeReadStateTimer(PKTIMER timer);

/* ---------------------------------------------------------------- time */
typedef struct _TIME_FIELDS {
  CSHORT Year;
  CSHORT Month;
  CSHORT Day;
  CSHORT Hour;
  CSHORT Minute;
  CSHORT Second;
  CSHORT Milliseconds;
  CSHORT Weekday; /* 0 = Sunday */
} TIME_FIELDS, *PTIME_FIELDS;

/* System time: 100 ns units since 1601-01-01 (UTC), following the virtual
 * clock. Interrupt time: the virtual clock itself. */
NTKERNELAPI void KeQuerySystemTime(PLARGE_INTEGER time);
NTKERNELAPI ULONGLONG KeQueryInterruptTime(void);
NTKERNELAPI void KeQueryTickCount(PLARGE_INTEGER ticks);
NTKERNELAPI ULONG KeQueryTimeIncrement(void);
NTKERNELAPI LARGE_INTEGER KeQueryPerformanceCounter(PLARGE_INTEGER frequency);
NTKERNELAPI void ExSystemTimeToLocalTime(PLARGE_INTEGER systemTime, PLARGE_INTEGER localTime);
NTKERNELAPI void RtlTimeToTimeFields(PLARGE_INTEGER time, PTIME_FIELDS fields);
NTKERNELAPI BOOLEAN RtlTimeFieldsToTime(PTIME_FIELDS fields, PLARGE_INTEGER time);

/* ---------------------------------------------------------------- processors, FPU, version */
NTKERNELAPI ULONG KeQueryActiveProcessorCount(PKAFFINITY activeProcessors);
NTKERNELAPI ULONG KeGetCurrentProcessorNumber(void);

typedef struct _KFLOATING_SAVE {
  ULONG Dummy;
} KFLOATING_SAVE, *PKFLOATING_SAVE;
NTKERNELAPI NTSTATUS KeSaveFloatingPointState(PKFLOATING_SAVE save);
NTKERNELAPI NTSTATUS KeRestoreFloatingPointState(PKFLOATING_SAVE save);

typedef struct _RTL_OSVERSIONINFOW {
  ULONG dwOSVersionInfoSize;
  ULONG dwMajorVersion;
  ULONG dwMinorVersion;
  ULONG dwBuildNumber;
  ULONG dwPlatformId;
  WCHAR szCSDVersion[128];
} RTL_OSVERSIONINFOW, *PRTL_OSVERSIONINFOW;

typedef struct _RTL_OSVERSIONINFOEXW {
  ULONG dwOSVersionInfoSize;
  ULONG dwMajorVersion;
  ULONG dwMinorVersion;
  ULONG dwBuildNumber;
  ULONG dwPlatformId;
  WCHAR szCSDVersion[128];
  USHORT wServicePackMajor;
  USHORT wServicePackMinor;
  USHORT wSuiteMask;
  UCHAR wProductType;
  UCHAR wReserved;
} RTL_OSVERSIONINFOEXW, *PRTL_OSVERSIONINFOEXW;

/* Fills the basic or the extended record, chosen by dwOSVersionInfoSize;
 * STATUS_INVALID_PARAMETER for any other size. */
NTKERNELAPI NTSTATUS RtlGetVersion(PRTL_OSVERSIONINFOW info);

/* ---------------------------------------------------------------- objects and handles */
#define OBJ_INHERIT 0x00000002L
#define OBJ_PERMANENT 0x00000010L
#define OBJ_EXCLUSIVE 0x00000020L
#define OBJ_CASE_INSENSITIVE 0x00000040L
#define OBJ_OPENIF 0x00000080L
#define OBJ_KERNEL_HANDLE 0x00000200L

typedef struct _OBJECT_ATTRIBUTES {
  ULONG Length;
  HANDLE RootDirectory;
  PUNICODE_STRING ObjectName;
  ULONG Attributes;
  PVOID SecurityDescriptor;
  PVOID SecurityQualityOfService;
} OBJECT_ATTRIBUTES, *POBJECT_ATTRIBUTES;

#define InitializeObjectAttributes(p, n, a, r, s) \
  do {                                            \
    (p)->Length = sizeof(OBJECT_ATTRIBUTES);      \
    (p)->RootDirectory = (r);                     \
    (p)->Attributes = (a);                        \
    (p)->ObjectName = (n);                        \
    (p)->SecurityDescriptor = (s);                \
    (p)->SecurityQualityOfService = NULL;         \
  } while (0)

#define DELETE 0x00010000u
#define READ_CONTROL 0x00020000u
#define SYNCHRONIZE 0x00100000u
#ifndef GENERIC_READ
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#endif
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u
#define THREAD_ALL_ACCESS 0x001FFFFFu

typedef struct _OBJECT_TYPE* POBJECT_TYPE;
NTKERNELAPI POBJECT_TYPE* PsThreadType;
NTKERNELAPI POBJECT_TYPE* ExEventObjectType;

/* Handles name kernel objects (keys, files, threads, events). */
NTKERNELAPI NTSTATUS ZwClose(HANDLE handle);
NTKERNELAPI NTSTATUS ObReferenceObjectByHandle(HANDLE handle, ACCESS_MASK access, POBJECT_TYPE type, KPROCESSOR_MODE mode,
                                               PVOID* object, PVOID handleInformation);
/* Objects handed out by handle or by the I/O manager carry a reference count;
 * the other dispatcher objects live in caller-owned memory and ignore these. */
NTKERNELAPI LONG_PTR ObfReferenceObject(PVOID object);
NTKERNELAPI LONG_PTR ObfDereferenceObject(PVOID object);
#define ObReferenceObject(o) ObfReferenceObject(o)
#define ObDereferenceObject(o) ObfDereferenceObject(o)

/* ---------------------------------------------------------------- threads and processes */
typedef void (*PKSTART_ROUTINE)(PVOID startContext);
typedef struct _CLIENT_ID {
  HANDLE UniqueProcess;
  HANDLE UniqueThread;
} CLIENT_ID, *PCLIENT_ID;

NTKERNELAPI NTSTATUS PsCreateSystemThread(PHANDLE threadHandle, ULONG desiredAccess, POBJECT_ATTRIBUTES attributes,
                                          HANDLE processHandle, PCLIENT_ID clientId, PKSTART_ROUTINE startRoutine,
                                          PVOID startContext);
/* Ends the calling system thread (it does not return). */
NTKERNELAPI NTSTATUS PsTerminateSystemThread(NTSTATUS exitStatus) __attribute__((noreturn));
NTKERNELAPI PKTHREAD KeGetCurrentThread(void);
#define PsGetCurrentThread() KeGetCurrentThread()
NTKERNELAPI HANDLE PsGetCurrentProcessId(void);
NTKERNELAPI HANDLE PsGetCurrentThreadId(void);

typedef void (*PCREATE_PROCESS_NOTIFY_ROUTINE)(HANDLE parentId, HANDLE processId, BOOLEAN create);
NTKERNELAPI NTSTATUS PsSetCreateProcessNotifyRoutine(PCREATE_PROCESS_NOTIFY_ROUTINE routine, BOOLEAN remove);

/* ---------------------------------------------------------------- callbacks and power */
typedef struct _CALLBACK_OBJECT* PCALLBACK_OBJECT;
typedef void (*PCALLBACK_FUNCTION)(PVOID callbackContext, PVOID argument1, PVOID argument2);
NTKERNELAPI NTSTATUS ExCreateCallback(PCALLBACK_OBJECT* callbackObject, POBJECT_ATTRIBUTES attributes, BOOLEAN create,
                                      BOOLEAN allowMultipleCallbacks);
NTKERNELAPI PVOID ExRegisterCallback(PCALLBACK_OBJECT callbackObject, PCALLBACK_FUNCTION function, PVOID context);
NTKERNELAPI void ExUnregisterCallback(PVOID registration);
NTKERNELAPI void ExNotifyCallback(PVOID callbackObject, PVOID argument1, PVOID argument2);
/* The power-state callback's first argument for an AC/DC change. */
#define PO_CB_AC_STATUS ((PVOID)(ULONG_PTR)1)

typedef struct _DEVICE_OBJECT DEVICE_OBJECT, *PDEVICE_OBJECT;
typedef NTSTATUS (*PPOWER_SETTING_CALLBACK)(LPCGUID settingGuid, PVOID value, ULONG valueLength, PVOID context);
NTKERNELAPI NTSTATUS PoRegisterPowerSettingCallback(PDEVICE_OBJECT deviceObject, LPCGUID settingGuid,
                                                    PPOWER_SETTING_CALLBACK callback, PVOID context, PVOID* handle);
NTKERNELAPI NTSTATUS PoUnregisterPowerSettingCallback(PVOID handle);

/* ---------------------------------------------------------------- registry */
#ifndef KEY_QUERY_VALUE
#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_ALL_ACCESS 0xF003Fu
#endif
#ifndef REG_NONE
#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u
#define REG_OPTION_NON_VOLATILE 0u
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u
#endif
#define REG_OPTION_VOLATILE 1u

typedef enum _KEY_INFORMATION_CLASS { KeyBasicInformation = 0, KeyNodeInformation = 1, KeyFullInformation = 2 } KEY_INFORMATION_CLASS;
typedef enum _KEY_VALUE_INFORMATION_CLASS {
  KeyValueBasicInformation = 0,
  KeyValueFullInformation = 1,
  KeyValuePartialInformation = 2
} KEY_VALUE_INFORMATION_CLASS;

typedef struct _KEY_BASIC_INFORMATION {
  LARGE_INTEGER LastWriteTime;
  ULONG TitleIndex;
  ULONG NameLength; /* bytes */
  WCHAR Name[1];
} KEY_BASIC_INFORMATION, *PKEY_BASIC_INFORMATION;

typedef struct _KEY_NODE_INFORMATION {
  LARGE_INTEGER LastWriteTime;
  ULONG TitleIndex;
  ULONG ClassOffset;
  ULONG ClassLength;
  ULONG NameLength;
  WCHAR Name[1];
} KEY_NODE_INFORMATION, *PKEY_NODE_INFORMATION;

typedef struct _KEY_FULL_INFORMATION {
  LARGE_INTEGER LastWriteTime;
  ULONG TitleIndex;
  ULONG ClassOffset;
  ULONG ClassLength;
  ULONG SubKeys;
  ULONG MaxNameLen;
  ULONG MaxClassLen;
  ULONG Values;
  ULONG MaxValueNameLen;
  ULONG MaxValueDataLen;
  WCHAR Class[1];
} KEY_FULL_INFORMATION, *PKEY_FULL_INFORMATION;

typedef struct _KEY_VALUE_BASIC_INFORMATION {
  ULONG TitleIndex;
  ULONG Type;
  ULONG NameLength;
  WCHAR Name[1];
} KEY_VALUE_BASIC_INFORMATION, *PKEY_VALUE_BASIC_INFORMATION;

typedef struct _KEY_VALUE_FULL_INFORMATION {
  ULONG TitleIndex;
  ULONG Type;
  ULONG DataOffset;
  ULONG DataLength;
  ULONG NameLength;
  WCHAR Name[1];
} KEY_VALUE_FULL_INFORMATION, *PKEY_VALUE_FULL_INFORMATION;

typedef struct _KEY_VALUE_PARTIAL_INFORMATION {
  ULONG TitleIndex;
  ULONG Type;
  ULONG DataLength;
  UCHAR Data[1];
} KEY_VALUE_PARTIAL_INFORMATION, *PKEY_VALUE_PARTIAL_INFORMATION;

/* Key objects are named "\Registry\Machine\..." (or relative to an open key
 * through RootDirectory). String values travel as UTF-16 here. */
NTKERNELAPI NTSTATUS ZwOpenKey(PHANDLE keyHandle, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes);
NTKERNELAPI NTSTATUS ZwCreateKey(PHANDLE keyHandle, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes, ULONG titleIndex,
                                 PUNICODE_STRING keyClass, ULONG createOptions, PULONG disposition);
NTKERNELAPI NTSTATUS ZwDeleteKey(HANDLE keyHandle);
NTKERNELAPI NTSTATUS ZwFlushKey(HANDLE keyHandle);
NTKERNELAPI NTSTATUS ZwEnumerateKey(HANDLE keyHandle, ULONG index, KEY_INFORMATION_CLASS infoClass, PVOID info, ULONG length,
                                    PULONG resultLength);
NTKERNELAPI NTSTATUS ZwQueryKey(HANDLE keyHandle, KEY_INFORMATION_CLASS infoClass, PVOID info, ULONG length,
                                PULONG resultLength);
NTKERNELAPI NTSTATUS ZwEnumerateValueKey(HANDLE keyHandle, ULONG index, KEY_VALUE_INFORMATION_CLASS infoClass, PVOID info,
                                         ULONG length, PULONG resultLength);
NTKERNELAPI NTSTATUS ZwQueryValueKey(HANDLE keyHandle, PUNICODE_STRING valueName, KEY_VALUE_INFORMATION_CLASS infoClass,
                                     PVOID info, ULONG length, PULONG resultLength);
NTKERNELAPI NTSTATUS ZwSetValueKey(HANDLE keyHandle, PUNICODE_STRING valueName, ULONG titleIndex, ULONG type, PVOID data,
                                   ULONG dataSize);
NTKERNELAPI NTSTATUS ZwDeleteValueKey(HANDLE keyHandle, PUNICODE_STRING valueName);

#define RTL_REGISTRY_ABSOLUTE 0
#define RTL_REGISTRY_SERVICES 1
#define RTL_REGISTRY_CONTROL 2
#define RTL_REGISTRY_WINDOWS_NT 3
#define RTL_REGISTRY_DEVICEMAP 4
#define RTL_REGISTRY_USER 5
#define RTL_REGISTRY_MAXIMUM 6
#define RTL_REGISTRY_HANDLE 0x40000000
#define RTL_REGISTRY_OPTIONAL 0x80000000

#define RTL_QUERY_REGISTRY_SUBKEY 0x00000001
#define RTL_QUERY_REGISTRY_TOPKEY 0x00000002
#define RTL_QUERY_REGISTRY_REQUIRED 0x00000004
#define RTL_QUERY_REGISTRY_NOVALUE 0x00000008
#define RTL_QUERY_REGISTRY_NOEXPAND 0x00000010
#define RTL_QUERY_REGISTRY_DIRECT 0x00000020
#define RTL_QUERY_REGISTRY_DELETE 0x00000040
#define RTL_QUERY_REGISTRY_TYPECHECK 0x00000100
#define RTL_QUERY_REGISTRY_TYPECHECK_SHIFT 24

typedef NTSTATUS (*PRTL_QUERY_REGISTRY_ROUTINE)(PWSTR valueName, ULONG valueType, PVOID valueData, ULONG valueLength,
                                                PVOID context, PVOID entryContext);

typedef struct _RTL_QUERY_REGISTRY_TABLE {
  PRTL_QUERY_REGISTRY_ROUTINE QueryRoutine;
  ULONG Flags;
  PWSTR Name;
  PVOID EntryContext;
  ULONG DefaultType;
  PVOID DefaultData;
  ULONG DefaultLength;
} RTL_QUERY_REGISTRY_TABLE, *PRTL_QUERY_REGISTRY_TABLE;

NTKERNELAPI NTSTATUS RtlQueryRegistryValues(ULONG relativeTo, PCWSTR path, PRTL_QUERY_REGISTRY_TABLE queryTable, PVOID context,
                                            PVOID environment);
NTKERNELAPI NTSTATUS RtlWriteRegistryValue(ULONG relativeTo, PCWSTR path, PCWSTR valueName, ULONG valueType, PVOID valueData,
                                           ULONG valueLength);
NTKERNELAPI NTSTATUS RtlDeleteRegistryValue(ULONG relativeTo, PCWSTR path, PCWSTR valueName);
NTKERNELAPI NTSTATUS RtlCheckRegistryKey(ULONG relativeTo, PWSTR path);
NTKERNELAPI NTSTATUS RtlCreateRegistryKey(ULONG relativeTo, PWSTR path);

/* ---------------------------------------------------------------- files */
typedef struct _IO_STATUS_BLOCK {
  union {
    NTSTATUS Status;
    PVOID Pointer;
  };
  ULONG_PTR Information;
} IO_STATUS_BLOCK, *PIO_STATUS_BLOCK;

typedef void (*PIO_APC_ROUTINE)(PVOID apcContext, PIO_STATUS_BLOCK ioStatusBlock, ULONG reserved);

#define FILE_READ_DATA 0x0001u
#define FILE_LIST_DIRECTORY 0x0001u
#define FILE_WRITE_DATA 0x0002u
#define FILE_ADD_FILE 0x0002u
#define FILE_APPEND_DATA 0x0004u
#define FILE_READ_EA 0x0008u
#define FILE_WRITE_EA 0x0010u
#define FILE_TRAVERSE 0x0020u
#define FILE_READ_ATTRIBUTES 0x0080u
#define FILE_WRITE_ATTRIBUTES 0x0100u
#define FILE_GENERIC_READ 0x120089u
#define FILE_GENERIC_WRITE 0x120116u
#define FILE_ALL_ACCESS 0x1F01FFu

#ifndef FILE_SHARE_READ
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u
#endif
#ifndef FILE_ATTRIBUTE_NORMAL
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#endif
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u

#define FILE_SUPERSEDE 0
#define FILE_OPEN 1
#define FILE_CREATE 2
#define FILE_OPEN_IF 3
#define FILE_OVERWRITE 4
#define FILE_OVERWRITE_IF 5

#define FILE_DIRECTORY_FILE 0x00000001
#define FILE_WRITE_THROUGH 0x00000002
#define FILE_SEQUENTIAL_ONLY 0x00000004
#define FILE_SYNCHRONOUS_IO_ALERT 0x00000010
#define FILE_SYNCHRONOUS_IO_NONALERT 0x00000020
#define FILE_NON_DIRECTORY_FILE 0x00000040
#define FILE_OPEN_REPARSE_POINT 0x00200000

/* IO_STATUS_BLOCK.Information after a create */
#define FILE_SUPERSEDED 0
#define FILE_OPENED 1
#define FILE_CREATED 2
#define FILE_OVERWRITTEN 3
#define FILE_EXISTS 4
#define FILE_DOES_NOT_EXIST 5

/* Byte-offset markers of ZwWriteFile (low part; high part -1) */
#define FILE_WRITE_TO_END_OF_FILE 0xffffffffu
#define FILE_USE_FILE_POINTER_POSITION 0xfffffffeu

typedef enum _FILE_INFORMATION_CLASS {
  FileBasicInformation = 4,
  FileStandardInformation = 5,
  FilePositionInformation = 14,
  FileEndOfFileInformation = 20
} FILE_INFORMATION_CLASS;

typedef struct _FILE_STANDARD_INFORMATION {
  LARGE_INTEGER AllocationSize;
  LARGE_INTEGER EndOfFile;
  ULONG NumberOfLinks;
  BOOLEAN DeletePending;
  BOOLEAN Directory;
} FILE_STANDARD_INFORMATION, *PFILE_STANDARD_INFORMATION;

typedef struct _FILE_POSITION_INFORMATION {
  LARGE_INTEGER CurrentByteOffset;
} FILE_POSITION_INFORMATION, *PFILE_POSITION_INFORMATION;

typedef struct _FILE_END_OF_FILE_INFORMATION {
  LARGE_INTEGER EndOfFile;
} FILE_END_OF_FILE_INFORMATION, *PFILE_END_OF_FILE_INFORMATION;

/* File objects are named "\??\C:\...", "\DosDevices\C:\..." or
 * "\SystemRoot\..." and live in the file sandbox. Every file handle does
 * synchronous I/O with its own current position. */
NTKERNELAPI NTSTATUS ZwCreateFile(PHANDLE fileHandle, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes,
                                  PIO_STATUS_BLOCK ioStatus, PLARGE_INTEGER allocationSize, ULONG fileAttributes,
                                  ULONG shareAccess, ULONG createDisposition, ULONG createOptions, PVOID eaBuffer,
                                  ULONG eaLength);
NTKERNELAPI NTSTATUS ZwOpenFile(PHANDLE fileHandle, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes,
                                PIO_STATUS_BLOCK ioStatus, ULONG shareAccess, ULONG openOptions);
NTKERNELAPI NTSTATUS ZwReadFile(HANDLE fileHandle, HANDLE event, PIO_APC_ROUTINE apcRoutine, PVOID apcContext,
                                PIO_STATUS_BLOCK ioStatus, PVOID buffer, ULONG length, PLARGE_INTEGER byteOffset, PULONG key);
NTKERNELAPI NTSTATUS ZwWriteFile(HANDLE fileHandle, HANDLE event, PIO_APC_ROUTINE apcRoutine, PVOID apcContext,
                                 PIO_STATUS_BLOCK ioStatus, PVOID buffer, ULONG length, PLARGE_INTEGER byteOffset, PULONG key);
NTKERNELAPI NTSTATUS ZwQueryInformationFile(HANDLE fileHandle, PIO_STATUS_BLOCK ioStatus, PVOID info, ULONG length,
                                            FILE_INFORMATION_CLASS infoClass);
NTKERNELAPI NTSTATUS ZwSetInformationFile(HANDLE fileHandle, PIO_STATUS_BLOCK ioStatus, PVOID info, ULONG length,
                                          FILE_INFORMATION_CLASS infoClass);

/* ---------------------------------------------------------------- memory, MDLs, I/O space */
#define PAGE_SIZE 0x1000u
#define PAGE_SHIFT 12
#define BYTE_OFFSET(va) ((ULONG)((ULONG_PTR)(va) & (PAGE_SIZE - 1)))
#define PAGE_ALIGN(va) ((PVOID)((ULONG_PTR)(va) & ~(ULONG_PTR)(PAGE_SIZE - 1)))
#define ROUND_TO_PAGES(n) (((ULONG_PTR)(n) + PAGE_SIZE - 1) & ~(ULONG_PTR)(PAGE_SIZE - 1))
#define BYTES_TO_PAGES(n) (((ULONG_PTR)(n) >> PAGE_SHIFT) + ((((ULONG_PTR)(n)) & (PAGE_SIZE - 1)) != 0))
#define ADDRESS_AND_SIZE_TO_SPAN_PAGES(va, size) \
  ((ULONG)((((ULONG_PTR)(size)) >> PAGE_SHIFT) + ((BYTE_OFFSET(va) + (((ULONG_PTR)(size)) & (PAGE_SIZE - 1)) + PAGE_SIZE - 1) >> PAGE_SHIFT)))

typedef enum _MEMORY_CACHING_TYPE {
  MmNonCached = 0,
  MmCached = 1,
  MmWriteCombined = 2,
  MmHardwareCoherentCached = 3,
  MmNonCachedUnordered = 4,
  MmUSWCCached = 5,
  MmMaximumCacheType = 6
} MEMORY_CACHING_TYPE;

typedef enum _LOCK_OPERATION { IoReadAccess = 0, IoWriteAccess = 1, IoModifyAccess = 2 } LOCK_OPERATION;
typedef enum _MM_PAGE_PRIORITY { LowPagePriority = 0, NormalPagePriority = 16, HighPagePriority = 32 } MM_PAGE_PRIORITY;

#define MDL_MAPPED_TO_SYSTEM_VA 0x0001
#define MDL_PAGES_LOCKED 0x0002
#define MDL_SOURCE_IS_NONPAGED_POOL 0x0004
#define MDL_ALLOCATED_FIXED_SIZE 0x0008
#define MDL_PARTIAL 0x0010
#define MDL_PAGES_ALLOCATED 0x0100 /* pages of MmAllocatePagesForMdl */
#define MDL_USER_MAPPED 0x0200     /* mapped into the calling process */
#define MDL_IO_SPACE 0x0800

typedef struct _MDL {
  struct _MDL* Next;
  CSHORT Size; /* bytes of the MDL with its page-number array */
  CSHORT MdlFlags;
  PVOID Process;
  PVOID MappedSystemVa;
  PVOID StartVa; /* page-aligned */
  ULONG ByteCount;
  ULONG ByteOffset;
  /* followed by the page-number array */
} MDL, *PMDL;

#define MmGetMdlPfnArray(mdl) ((PPFN_NUMBER)((mdl) + 1))
#define MmGetMdlVirtualAddress(mdl) ((PVOID)((PCHAR)((mdl)->StartVa) + (mdl)->ByteOffset))
#define MmGetMdlByteCount(mdl) ((mdl)->ByteCount)
#define MmGetMdlByteOffset(mdl) ((mdl)->ByteOffset)

#ifdef __cplusplus
/* What the stand-in throws where the kernel raises an exception. */
struct NtosRaisedStatus {
  NTSTATUS status;
};
#endif

typedef struct _IRP IRP, *PIRP;

NTKERNELAPI PMDL IoAllocateMdl(PVOID virtualAddress, ULONG length, BOOLEAN secondaryBuffer, BOOLEAN chargeQuota, PIRP irp);
NTKERNELAPI void IoFreeMdl(PMDL mdl);
NTKERNELAPI void MmBuildMdlForNonPagedPool(PMDL mdl);
/* Throws NtosRaisedStatus{STATUS_ACCESS_VIOLATION} for a null or empty
 * buffer, as the kernel raises for an invalid one. */
NTKERNELAPI void MmProbeAndLockPages(PMDL mdl, KPROCESSOR_MODE accessMode, LOCK_OPERATION operation);
NTKERNELAPI void MmUnlockPages(PMDL mdl);
/* The highest user address plus one of the 32-bit kernel's user space. */
#define MmUserProbeAddress ((ULONG_PTR)0x7FFF0000u)
/* Check that a user range lies in user space: a length of 0 passes; an
 * address not aligned to `alignment` raises STATUS_DATATYPE_MISALIGNMENT; a
 * null, wrapping or too high range raises STATUS_ACCESS_VIOLATION (thrown as
 * NtosRaisedStatus). ProbeForWrite checks the same range for writing. */
NTKERNELAPI void ProbeForRead(const volatile void* address, SIZE_T length, ULONG alignment);
NTKERNELAPI void ProbeForWrite(volatile void* address, SIZE_T length, ULONG alignment);
/* Kernel and user mappings are ordinary host addresses (the stand-in runs
 * kernel and user mode in one process). A user-mode request that cannot be
 * met throws NtosRaisedStatus; a kernel-mode one returns null. */
NTKERNELAPI PVOID MmMapLockedPagesSpecifyCache(PMDL mdl, KPROCESSOR_MODE accessMode, MEMORY_CACHING_TYPE cacheType,
                                               PVOID requestedAddress, ULONG bugCheckOnFailure, ULONG priority);
NTKERNELAPI void MmUnmapLockedPages(PVOID baseAddress, PMDL mdl);
static inline PVOID MmGetSystemAddressForMdlSafe(PMDL mdl, ULONG priority) {
  if (mdl->MdlFlags & (MDL_MAPPED_TO_SYSTEM_VA | MDL_SOURCE_IS_NONPAGED_POOL)) return mdl->MappedSystemVa;
  return MmMapLockedPagesSpecifyCache(mdl, KernelMode, MmCached, NULL, 0, priority);
}
NTKERNELAPI PMDL MmAllocatePagesForMdl(PHYSICAL_ADDRESS lowAddress, PHYSICAL_ADDRESS highAddress,
                                       PHYSICAL_ADDRESS skipBytes, SIZE_T totalBytes);
/* Frees the pages only; the MDL itself is then freed with ExFreePool. */
NTKERNELAPI void MmFreePagesFromMdl(PMDL mdl);

NTKERNELAPI PVOID MmAllocateContiguousMemory(SIZE_T bytes, PHYSICAL_ADDRESS highestAcceptable);
NTKERNELAPI PVOID MmAllocateContiguousMemorySpecifyCache(SIZE_T bytes, PHYSICAL_ADDRESS lowestAcceptable,
                                                         PHYSICAL_ADDRESS highestAcceptable,
                                                         PHYSICAL_ADDRESS boundaryMultiple, MEMORY_CACHING_TYPE cacheType);
NTKERNELAPI void MmFreeContiguousMemory(PVOID base);
NTKERNELAPI void MmFreeContiguousMemorySpecifyCache(PVOID base, SIZE_T bytes, MEMORY_CACHING_TYPE cacheType);
/* Every host address has a physical address below 4 GB: contiguous memory,
 * MDL pages and device ranges have theirs; any other page gets one on first
 * use. */
NTKERNELAPI PHYSICAL_ADDRESS MmGetPhysicalAddress(PVOID address);
/* Maps a registered physical range (device memory, registers, contiguous
 * memory); null for an address that nothing backs. */
NTKERNELAPI PVOID MmMapIoSpace(PHYSICAL_ADDRESS physicalAddress, SIZE_T bytes, MEMORY_CACHING_TYPE cacheType);
NTKERNELAPI void MmUnmapIoSpace(PVOID baseAddress, SIZE_T bytes);

/* ---------------------------------------------------------------- port and register access */
/* Ports are 16-bit I/O addresses passed as pointers. Register accesses on a
 * mapped device register range run the device's access handlers; on other
 * memory they are plain volatile accesses. */
NTHALAPI UCHAR READ_PORT_UCHAR(PUCHAR port);
NTHALAPI USHORT READ_PORT_USHORT(PUSHORT port);
NTHALAPI ULONG READ_PORT_ULONG(PULONG port);
NTHALAPI void WRITE_PORT_UCHAR(PUCHAR port, UCHAR value);
NTHALAPI void WRITE_PORT_USHORT(PUSHORT port, USHORT value);
NTHALAPI void WRITE_PORT_ULONG(PULONG port, ULONG value);
NTHALAPI UCHAR READ_REGISTER_UCHAR(volatile UCHAR* reg);
NTHALAPI USHORT READ_REGISTER_USHORT(volatile USHORT* reg);
NTHALAPI ULONG READ_REGISTER_ULONG(volatile ULONG* reg);
NTHALAPI void WRITE_REGISTER_UCHAR(volatile UCHAR* reg, UCHAR value);
NTHALAPI void WRITE_REGISTER_USHORT(volatile USHORT* reg, USHORT value);
NTHALAPI void WRITE_REGISTER_ULONG(volatile ULONG* reg, ULONG value);
NTHALAPI void READ_REGISTER_BUFFER_UCHAR(volatile UCHAR* reg, PUCHAR buffer, ULONG count);
NTHALAPI void READ_REGISTER_BUFFER_USHORT(volatile USHORT* reg, PUSHORT buffer, ULONG count);
NTHALAPI void READ_REGISTER_BUFFER_ULONG(volatile ULONG* reg, PULONG buffer, ULONG count);
NTHALAPI void WRITE_REGISTER_BUFFER_UCHAR(volatile UCHAR* reg, PUCHAR buffer, ULONG count);
NTHALAPI void WRITE_REGISTER_BUFFER_USHORT(volatile USHORT* reg, PUSHORT buffer, ULONG count);
NTHALAPI void WRITE_REGISTER_BUFFER_ULONG(volatile ULONG* reg, PULONG buffer, ULONG count);

/* ---------------------------------------------------------------- PCI bus */
typedef enum _BUS_DATA_TYPE { Cmos = 0, PCIConfiguration = 4 } BUS_DATA_TYPE;

typedef struct _PCI_SLOT_NUMBER {
  union {
    struct {
      ULONG DeviceNumber : 5;
      ULONG FunctionNumber : 3;
      ULONG Reserved : 24;
    } bits;
    ULONG AsULONG;
  } u;
} PCI_SLOT_NUMBER, *PPCI_SLOT_NUMBER;

/* Result: bytes transferred; 0 when the bus does not exist; for a read of an
 * empty slot, 2 (the vendor id reads 0xFFFF). */
NTHALAPI ULONG HalGetBusDataByOffset(BUS_DATA_TYPE type, ULONG busNumber, ULONG slotNumber, PVOID buffer, ULONG offset,
                                     ULONG length);
NTHALAPI ULONG HalSetBusDataByOffset(BUS_DATA_TYPE type, ULONG busNumber, ULONG slotNumber, PVOID buffer, ULONG offset,
                                     ULONG length);

/* Translated resources of a device (memory ranges, ports, interrupt). */
#define CmResourceTypeNull 0
#define CmResourceTypePort 1
#define CmResourceTypeInterrupt 2
#define CmResourceTypeMemory 3
#define CM_RESOURCE_MEMORY_READ_WRITE 0x0000
#define CM_RESOURCE_MEMORY_PREFETCHABLE 0x0004
#define CM_RESOURCE_MEMORY_BAR 0x0080
#define CM_RESOURCE_PORT_IO 0x0001
#define CmResourceShareDeviceExclusive 1
#define CmResourceShareShared 3

#pragma pack(push, 4)
typedef struct _CM_PARTIAL_RESOURCE_DESCRIPTOR {
  UCHAR Type;
  UCHAR ShareDisposition;
  USHORT Flags;
  union {
    struct {
      PHYSICAL_ADDRESS Start;
      ULONG Length;
    } Generic, Port, Memory;
    struct {
      ULONG Level;
      ULONG Vector;
      KAFFINITY Affinity;
    } Interrupt;
  } u;
} CM_PARTIAL_RESOURCE_DESCRIPTOR, *PCM_PARTIAL_RESOURCE_DESCRIPTOR;

typedef struct _CM_PARTIAL_RESOURCE_LIST {
  USHORT Version;
  USHORT Revision;
  ULONG Count;
  CM_PARTIAL_RESOURCE_DESCRIPTOR PartialDescriptors[1];
} CM_PARTIAL_RESOURCE_LIST, *PCM_PARTIAL_RESOURCE_LIST;

typedef struct _CM_FULL_RESOURCE_DESCRIPTOR {
  ULONG InterfaceType; /* 5 = PCI */
  ULONG BusNumber;
  CM_PARTIAL_RESOURCE_LIST PartialResourceList;
} CM_FULL_RESOURCE_DESCRIPTOR, *PCM_FULL_RESOURCE_DESCRIPTOR;

typedef struct _CM_RESOURCE_LIST {
  ULONG Count;
  CM_FULL_RESOURCE_DESCRIPTOR List[1];
} CM_RESOURCE_LIST, *PCM_RESOURCE_LIST;
#pragma pack(pop)

/* ---------------------------------------------------------------- interrupts */
typedef struct _KINTERRUPT* PKINTERRUPT;
typedef BOOLEAN (*PKSERVICE_ROUTINE)(PKINTERRUPT interrupt, PVOID serviceContext);
typedef BOOLEAN (*PKSYNCHRONIZE_ROUTINE)(PVOID synchronizeContext);
typedef enum _KINTERRUPT_MODE { LevelSensitive = 0, Latched = 1 } KINTERRUPT_MODE;

/* Connects a service routine to an interrupt vector (the adapter's line).
 * The routine runs at the given IRQL, under the interrupt's spin lock, when
 * the pump delivers an interrupt that the device requested. */
NTKERNELAPI NTSTATUS IoConnectInterrupt(PKINTERRUPT* interruptObject, PKSERVICE_ROUTINE serviceRoutine, PVOID serviceContext,
                                        PKSPIN_LOCK spinLock, ULONG vector, KIRQL irql, KIRQL synchronizeIrql,
                                        KINTERRUPT_MODE mode, BOOLEAN shareVector, KAFFINITY processorEnableMask,
                                        BOOLEAN floatingSave);
NTKERNELAPI void IoDisconnectInterrupt(PKINTERRUPT interruptObject);
/* Runs the routine at the interrupt's IRQL under its spin lock, serialised
 * with the service routine. */
NTKERNELAPI BOOLEAN KeSynchronizeExecution(PKINTERRUPT interrupt, PKSYNCHRONIZE_ROUTINE routine, PVOID context);

/* ---------------------------------------------------------------- I/O manager (minimal) */
typedef NTSTATUS (*PDRIVER_DISPATCH)(PDEVICE_OBJECT deviceObject, PIRP irp);

#define IRP_MJ_CREATE 0x00
#define IRP_MJ_CLOSE 0x02
#define IRP_MJ_DEVICE_CONTROL 0x0e
#define IRP_MJ_INTERNAL_DEVICE_CONTROL 0x0f
#define IRP_MJ_MAXIMUM_FUNCTION 0x1b

typedef struct _DRIVER_OBJECT {
  CSHORT Type;
  CSHORT Size;
  PDEVICE_OBJECT DeviceObject;
  ULONG Flags;
  PVOID DriverStart;
  ULONG DriverSize;
  PVOID DriverSection;
  PVOID DriverExtension;
  UNICODE_STRING DriverName;
  PUNICODE_STRING HardwareDatabase;
  PVOID FastIoDispatch;
  PVOID DriverInit;
  PVOID DriverStartIo;
  void (*DriverUnload)(struct _DRIVER_OBJECT* driverObject);
  PDRIVER_DISPATCH MajorFunction[IRP_MJ_MAXIMUM_FUNCTION + 1];
} DRIVER_OBJECT, *PDRIVER_OBJECT;

struct _DEVICE_OBJECT {
  CSHORT Type;
  USHORT Size;
  LONG ReferenceCount;
  PDRIVER_OBJECT DriverObject;
  PVOID DeviceExtension;
  ULONG DeviceType;
  ULONG Flags;
};

typedef struct _FILE_OBJECT {
  CSHORT Type;
  CSHORT Size;
  PDEVICE_OBJECT DeviceObject;
} FILE_OBJECT, *PFILE_OBJECT;

typedef struct _IO_STACK_LOCATION {
  UCHAR MajorFunction;
  UCHAR MinorFunction;
  UCHAR Flags;
  UCHAR Control;
  union {
    struct {
      ULONG OutputBufferLength;
      ULONG InputBufferLength;
      ULONG IoControlCode;
      PVOID Type3InputBuffer;
    } DeviceIoControl;
  } Parameters;
  PDEVICE_OBJECT DeviceObject;
  PFILE_OBJECT FileObject;
} IO_STACK_LOCATION, *PIO_STACK_LOCATION;

typedef void (*PDRIVER_CANCEL)(PDEVICE_OBJECT deviceObject, PIRP irp);

/* One stack location: the stand-in sends each request to one device. */
struct _IRP {
  CSHORT Type;
  USHORT Size;
  PMDL MdlAddress;
  ULONG Flags;
  union {
    PVOID SystemBuffer;
  } AssociatedIrp;
  IO_STATUS_BLOCK IoStatus;
  KPROCESSOR_MODE RequestorMode;
  BOOLEAN PendingReturned;
  BOOLEAN Cancel;
  KIRQL CancelIrql;
  PDRIVER_CANCEL CancelRoutine;
  PIO_STATUS_BLOCK UserIosb;
  PKEVENT UserEvent;
  PVOID UserBuffer;
  IO_STACK_LOCATION Stack;
};

#define IoGetCurrentIrpStackLocation(irp) (&(irp)->Stack)
#define IoGetNextIrpStackLocation(irp) (&(irp)->Stack)
#define IoMarkIrpPending(irp) ((irp)->PendingReturned = TRUE)
#define IO_NO_INCREMENT 0

#define METHOD_BUFFERED 0
#define FILE_ANY_ACCESS 0
#define FILE_DEVICE_VIDEO 0x00000023
#define CTL_CODE(type, function, method, access) (((type) << 16) | ((access) << 14) | ((function) << 2) | (method))

typedef enum _DEVICE_REGISTRY_PROPERTY {
  DevicePropertyDriverKeyName = 10,
  DevicePropertyBusNumber = 14,
  DevicePropertyAddress = 16
} DEVICE_REGISTRY_PROPERTY;

/* Finds a named device object (created by ntosCreateNamedDevice);
 * STATUS_OBJECT_NAME_NOT_FOUND when none has the name. The file object is
 * referenced and must be dereferenced by the caller. */
NTKERNELAPI NTSTATUS IoGetDeviceObjectPointer(PUNICODE_STRING objectName, ACCESS_MASK access, PFILE_OBJECT* fileObject,
                                              PDEVICE_OBJECT* deviceObject);
NTKERNELAPI PIRP IoBuildDeviceIoControlRequest(ULONG ioControlCode, PDEVICE_OBJECT deviceObject, PVOID inputBuffer,
                                               ULONG inputBufferLength, PVOID outputBuffer, ULONG outputBufferLength,
                                               BOOLEAN internalDeviceIoControl, PKEVENT event, PIO_STATUS_BLOCK ioStatus);
NTKERNELAPI NTSTATUS IofCallDriver(PDEVICE_OBJECT deviceObject, PIRP irp);
#define IoCallDriver(d, i) IofCallDriver((d), (i))
/* Copies the status to the caller's block, signals its event and frees the
 * request. */
NTKERNELAPI void IofCompleteRequest(PIRP irp, CCHAR priorityBoost);
#define IoCompleteRequest(i, b) IofCompleteRequest((i), (b))
/* Cancellation: the owner of a pending request sets a cancel routine;
 * IoCancelIrp marks the request cancelled and, when a routine is set, takes
 * the cancel spin lock, clears the routine and calls it (the routine releases
 * the lock with IoReleaseCancelSpinLock(irp->CancelIrql) and completes the
 * request). FALSE when no routine was set: the owner keeps the request. */
static inline PDRIVER_CANCEL IoSetCancelRoutine(PIRP irp, PDRIVER_CANCEL routine) {
  return (PDRIVER_CANCEL)InterlockedExchangePointer((PVOID volatile*)&irp->CancelRoutine, (PVOID)routine);
}
NTKERNELAPI BOOLEAN IoCancelIrp(PIRP irp);
NTKERNELAPI void IoAcquireCancelSpinLock(PKIRQL irql);
NTKERNELAPI void IoReleaseCancelSpinLock(KIRQL irql);
NTKERNELAPI NTSTATUS IoGetDeviceProperty(PDEVICE_OBJECT deviceObject, DEVICE_REGISTRY_PROPERTY property, ULONG bufferLength,
                                         PVOID propertyBuffer, PULONG resultLength);
/* Creates (or opens) the named notification event "\BaseNamedObjects\..."
 * and returns it with a handle. */
NTKERNELAPI PKEVENT IoCreateNotificationEvent(PUNICODE_STRING eventName, PHANDLE eventHandle);

/* ---------------------------------------------------------------- debug output */
#define DPFLTR_ERROR_LEVEL 0
#define DPFLTR_WARNING_LEVEL 1
#define DPFLTR_TRACE_LEVEL 2
#define DPFLTR_INFO_LEVEL 3
#define DPFLTR_IHVVIDEO_ID 78
#define DPFLTR_DEFAULT_ID 101

/* Formats like the kernel's printf: %ws/%S wide text, %Z an ANSI_STRING*,
 * %wZ a UNICODE_STRING*, %I64x and the usual conversions. Text goes to the
 * capture buffer of ntos_control.h. */
NTKERNELAPI ULONG DbgPrint(PCSTR format, ...);
NTKERNELAPI ULONG DbgPrintEx(ULONG componentId, ULONG level, PCSTR format, ...);
NTKERNELAPI ULONG vDbgPrintEx(ULONG componentId, ULONG level, PCSTR format, va_list args);
NTKERNELAPI ULONG vDbgPrintExWithPrefix(PCSTR prefix, ULONG componentId, ULONG level, PCSTR format, va_list args);

#include "ntddk/ntstrsafe.h"

#endif
