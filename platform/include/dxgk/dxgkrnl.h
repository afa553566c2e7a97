/* The graphics kernel interface a display miniport driver sees: the
 * driver-initialisation table it registers through DxgkInitialize, the
 * callback interface it receives at StartDevice, and the records of the
 * adapter-level DDIs. Our own declarations; records keep the field order of
 * the platform's, at x86_64 width. DDI argument records that belong to the
 * execution, display and VidPN code are declared as incomplete structs here
 * and completed by the headers of those areas. */
#ifndef ZT_DXGKRNL_H
#define ZT_DXGKRNL_H

#include "ntddk/ntddk.h"
#include "dxgk/dxgk_acpi.h"

/* Defines both directions of the contract between the graphics kernel and a display miniport. The
   driver fills DRIVER_INITIALIZATION_DATA and passes it to DxgkInitialize; AddDevice then creates
   the per-adapter context that later adapter calls receive, and StartDevice delivers the
   DXGKRNL_INTERFACE callbacks. From there work arrives through the DDI slots, and its results
   return through callbacks such as DxgkCbNotifyInterrupt followed by DxgkCbNotifyDpc. Both tables
   are binary layouts, so the order and number of their fields matter as much as their types, and
   static assertions check their sizes in C++ builds. */
#define DXGKDDI_INTERFACE_VERSION_WIN7 0x2005
#define DXGKDDI_INTERFACE_VERSION DXGKDDI_INTERFACE_VERSION_WIN7

/* Gives the symbols C linkage and default visibility, so they are exported under their plain
   names. Without either, a driver that looks them up by name would not find them. */
#define DXGKRNL_API ZT_EXTERN_C __attribute__((visibility("default")))

/* A 32-bit value, whereas HANDLE is pointer-sized. The two are not interchangeable: this one is
   resolved through callbacks such as DxgkCbGetHandleData, while a HANDLE passed to a DDI stands
   for a driver or kernel object. */
typedef uint32_t D3DKMT_HANDLE;
/* Source and target ids are both plain uint32_t, so the compiler does not notice when they are
   swapped. A source is a surface being scanned out, a target is an output on which it appears. */
typedef uint32_t D3DDDI_VIDEO_PRESENT_SOURCE_ID;
typedef uint32_t D3DDDI_VIDEO_PRESENT_TARGET_ID;

#ifndef ZT_LUID_DEFINED
#define ZT_LUID_DEFINED
/* A 64-bit identifier in two halves, the upper one signed. HighPart 1 and LowPart 2 together stand
   for 0x100000002; compare both halves when matching adapters. */
typedef struct _LUID {
  ULONG LowPart;
  LONG HighPart;
} LUID, *PLUID;
#endif

#ifndef ZT_DEVICE_POWER_STATE_DEFINED
#define ZT_DEVICE_POWER_STATE_DEFINED
/* Zero means unspecified, so D0 (fully on) is 1 and D3 is 4. Code that indexes by state must not
   assume that the number in the name is the enum value. */
typedef enum _DEVICE_POWER_STATE {
  PowerDeviceUnspecified = 0,
  PowerDeviceD0,
  PowerDeviceD1,
  PowerDeviceD2,
  PowerDeviceD3,
  PowerDeviceMaximum
} DEVICE_POWER_STATE, *PDEVICE_POWER_STATE;

/* Accompanies the device state in DxgkDdiSetPowerState and gives the reason for the change. The
   same D3 request can come from sleep or from hibernation. This enum sits under the guard of
   DEVICE_POWER_STATE, so a header that sets that guard has to supply both types. */
typedef enum _POWER_ACTION {
  PowerActionNone = 0,
  PowerActionReserved,
  PowerActionSleep,
  PowerActionHibernate,
  PowerActionShutdown,
  PowerActionShutdownReset,
  PowerActionShutdownOff,
  PowerActionWarmEject
} POWER_ACTION, *PPOWER_ACTION;
#endif

/* ---------------------------------------------------------------- interfaces */

typedef void (*PINTERFACE_REFERENCE)(PVOID context);
/* Balances a call to InterfaceReference. Both receive the Context stored in the same interface
   record, which lets the provider count its users. */
typedef void (*PINTERFACE_DEREFERENCE)(PVOID context);

/* Common head of the interface records. DXGK_I2C_INTERFACE repeats these five fields in the same
   order, so a provider can be handed a PINTERFACE and fill the larger record behind it. Inserting
   a field in one of them breaks that overlap. */
typedef struct _INTERFACE {
  USHORT Size;
  USHORT Version;
  PVOID Context;
  PINTERFACE_REFERENCE InterfaceReference;
  PINTERFACE_DEREFERENCE InterfaceDereference;
} INTERFACE, *PINTERFACE;

/* The provider matches InterfaceType and Version, then has to see that Size covers the record it
   is about to write through Interface. For the I2C interface that is 48 bytes on x86_64: 32 for
   the common head and two 8-byte function pointers. */
typedef struct _QUERY_INTERFACE {
  const GUID* InterfaceType;
  USHORT Size;
  USHORT Version;
  PINTERFACE Interface;
  PVOID InterfaceSpecificData;
} QUERY_INTERFACE, *PQUERY_INTERFACE;

/* The I2C interface through which the graphics kernel talks to a monitor. */
typedef NTSTATUS (*DXGKDDI_I2C_TRANSMIT_DATA_TO_DISPLAY)(HANDLE MiniportDeviceContext,
                                                         D3DDDI_VIDEO_PRESENT_TARGET_ID VidPnTargetId,
                                                         ULONG SevenBitI2CAddress, ULONG DataLength, const VOID* Data);
/* The address excludes the read/write bit. A monitor's EDID sits at 7-bit address 0x50, which
   becomes 0xA0 for a write and 0xA1 for a read on the wire, so a driver whose hardware wants the
   8-bit form shifts it left by one first. */
typedef NTSTATUS (*DXGKDDI_I2C_RECEIVE_DATA_FROM_DISPLAY)(HANDLE MiniportDeviceContext,
                                                          D3DDDI_VIDEO_PRESENT_TARGET_ID VidPnTargetId,
                                                          ULONG SevenBitI2CAddress, ULONG Flags, ULONG DataLength,
                                                          VOID* Data);
typedef struct _DXGK_I2C_INTERFACE {
  USHORT Size;
  USHORT Version;
  PVOID Context;
  PINTERFACE_REFERENCE InterfaceReference;
  PINTERFACE_DEREFERENCE InterfaceDereference;
  DXGKDDI_I2C_TRANSMIT_DATA_TO_DISPLAY DxgkDdiI2CTransmitDataToDisplay;
  DXGKDDI_I2C_RECEIVE_DATA_FROM_DISPLAY DxgkDdiI2CReceiveDataFromDisplay;
} DXGK_I2C_INTERFACE, *PDXGK_I2C_INTERFACE;
#define DXGK_I2C_INTERFACE_VERSION_1 1
/* These codes have the top bits of an error status, so NT_SUCCESS rejects them. They keep apart an
   output without I2C, an address where nothing answers, and a transfer that failed in one
   direction or the other. */
#define STATUS_GRAPHICS_I2C_NOT_SUPPORTED ((NTSTATUS)0xC01E0580L)
#define STATUS_GRAPHICS_I2C_DEVICE_DOES_NOT_EXIST ((NTSTATUS)0xC01E0581L)
#define STATUS_GRAPHICS_I2C_ERROR_TRANSMITTING_DATA ((NTSTATUS)0xC01E0582L)
#define STATUS_GRAPHICS_I2C_ERROR_RECEIVING_DATA ((NTSTATUS)0xC01E0583L)

/* Selects which service table DxgkCbQueryServices fills in. The Interface argument there is the
   common head type, so the caller prepares the record that belongs to the chosen service. */
typedef enum _DXGK_SERVICES {
  DxgkServicesAgp = 0,
  DxgkServicesDebugReport = 1,
  DxgkServicesTimeoutReporting = 2
} DXGK_SERVICES;

/* ---------------------------------------------------------------- start-up records */

typedef enum _DOCKING_STATE {
  DockStateUnsupported = 0,
  DockStateUnDocked = 1,
  DockStateDocked = 2
} DOCKING_STATE;

/* Filled by DxgkCbGetDeviceInformation, typically at start-up. TranslatedResourceList describes
   the memory ranges and interrupts assigned to the device; a range found there supplies the
   TranslatedAddress and Length for DxgkCbMapMemory. */
typedef struct _DXGK_DEVICE_INFO {
  PVOID MiniportDeviceContext;
  PDEVICE_OBJECT PhysicalDeviceObject;
  UNICODE_STRING DeviceRegistryPath;
  PCM_RESOURCE_LIST TranslatedResourceList;
  LARGE_INTEGER SystemMemorySize;
  PHYSICAL_ADDRESS HighestPhysicalAddress;
  PHYSICAL_ADDRESS AgpApertureBase;
  SIZE_T AgpApertureSize;
  DOCKING_STATE DockingState;
} DXGK_DEVICE_INFO, *PDXGK_DEVICE_INFO;

typedef struct _DXGK_START_INFO {
  ULONG RequiredDmaQueueEntry;
  GUID AdapterGuid;
  LUID AdapterLuid;
} DXGK_START_INFO, *PDXGK_START_INFO;

/* ---------------------------------------------------------------- child status */

typedef enum _DXGK_CHILD_STATUS_TYPE {
  /* Picks the union member of DXGK_CHILD_STATUS: StatusConnection goes with HotPlug,
     StatusRotation with Rotation. */
  StatusUninitialized = 0,
  StatusConnection = 1,
  StatusRotation = 2
} DXGK_CHILD_STATUS_TYPE;

/* Travels in both directions: the driver fills one when DxgkDdiQueryChildStatus asks, and sends
   one itself through DxgkCbIndicateChildStatus. Connected and Angle occupy the same byte, so
   reading Connected from a rotation record yields true for a nonzero angle. Look at Type first. */
typedef struct _DXGK_CHILD_STATUS {
  DXGK_CHILD_STATUS_TYPE Type;
  ULONG ChildUid;
  union {
    struct {
      BOOLEAN Connected;
    } HotPlug;
    struct {
      UCHAR Angle;
    } Rotation;
  };
} DXGK_CHILD_STATUS, *PDXGK_CHILD_STATUS;

/* ---------------------------------------------------------------- child devices */

typedef enum _DXGK_CHILD_DEVICE_TYPE {
  /* Picks the member of the union in DXGK_CHILD_CAPABILITIES. Zero means not filled in, which
     makes a zeroed descriptor recognisable as the end of the child array. */
  TypeUninitialized = 0,
  TypeVideoOutput = 1,
  TypeOther = 2
} DXGK_CHILD_DEVICE_TYPE;

/* Decides who notices a monitor change. For an interruptible child the driver reports changes
   through DxgkCbIndicateChildStatus; a polled child is asked through DxgkDdiQueryChildStatus; an
   always-connected one, such as a built-in panel, needs neither. */
typedef enum _DXGK_CHILD_DEVICE_HPD_AWARENESS {
  HpdAwarenessUninitialized = 0,
  HpdAwarenessAlwaysConnected = 1,
  HpdAwarenessNone = 2,
  HpdAwarenessPolled = 3,
  HpdAwarenessInterruptible = 4
} DXGK_CHILD_DEVICE_HPD_AWARENESS;

/* Zero is a real technology here, D3DKMDT_VOT_HD15, so a zeroed capability record claims an analog
   connector. Set the field explicitly for another kind of output. The value 7 has no name in the
   list. */
typedef enum _D3DKMDT_VIDEO_OUTPUT_TECHNOLOGY {
  D3DKMDT_VOT_UNINITIALIZED = -2,
  D3DKMDT_VOT_OTHER = -1,
  D3DKMDT_VOT_HD15 = 0,
  D3DKMDT_VOT_SVIDEO = 1,
  D3DKMDT_VOT_COMPOSITE_VIDEO = 2,
  D3DKMDT_VOT_COMPONENT_VIDEO = 3,
  D3DKMDT_VOT_DVI = 4,
  D3DKMDT_VOT_HDMI = 5,
  D3DKMDT_VOT_LVDS = 6,
  D3DKMDT_VOT_D_JPN = 8,
  D3DKMDT_VOT_SDI = 9,
  D3DKMDT_VOT_DISPLAYPORT_EXTERNAL = 10,
  D3DKMDT_VOT_DISPLAYPORT_EMBEDDED = 11,
  D3DKMDT_VOT_UDI_EXTERNAL = 12,
  D3DKMDT_VOT_UDI_EMBEDDED = 13,
  D3DKMDT_VOT_SDTVDONGLE = 14,
  /* The cast turns the top-bit pattern into the lowest int, -2147483648. In a signed comparison it
     therefore sorts below UNINITIALIZED (-2), so compare for equality instead of testing ranges. */
  D3DKMDT_VOT_INTERNAL = (int)0x80000000
} D3DKMDT_VIDEO_OUTPUT_TECHNOLOGY;

typedef enum _D3DKMDT_MONITOR_ORIENTATION_AWARENESS {
  D3DKMDT_MOA_UNINITIALIZED = 0,
  D3DKMDT_MOA_NONE = 1,
  D3DKMDT_MOA_POLLED = 2,
  D3DKMDT_MOA_INTERRUPTIBLE = 3
} D3DKMDT_MONITOR_ORIENTATION_AWARENESS;

typedef struct _DXGK_VIDEO_OUTPUT_CAPABILITIES {
  D3DKMDT_VIDEO_OUTPUT_TECHNOLOGY InterfaceTechnology;
  D3DKMDT_MONITOR_ORIENTATION_AWARENESS MonitorOrientationAwareness;
  BOOLEAN SupportsSdtvModes;
} DXGK_VIDEO_OUTPUT_CAPABILITIES;

typedef struct _DXGK_OTHER_DEVICE_CAPABILITIES {
  ULONG Reserved;
} DXGK_OTHER_DEVICE_CAPABILITIES;

/* The member called Type is the union of capabilities, not a discriminator. ChildDeviceType in the
   enclosing DXGK_CHILD_DESCRIPTOR tells which arm is valid, and the connector is reached as
   ChildCapabilities.Type.VideoOutput.InterfaceTechnology. */
typedef struct _DXGK_CHILD_CAPABILITIES {
  union {
    DXGK_VIDEO_OUTPUT_CAPABILITIES VideoOutput;
    DXGK_OTHER_DEVICE_CAPABILITIES OtherDevice;
  } Type;
  DXGK_CHILD_DEVICE_HPD_AWARENESS HpdAwareness;
} DXGK_CHILD_CAPABILITIES;

typedef struct _DXGK_CHILD_DESCRIPTOR {
  DXGK_CHILD_DEVICE_TYPE ChildDeviceType;
  DXGK_CHILD_CAPABILITIES ChildCapabilities;
  ULONG AcpiUid;
  /* Chosen by the driver and unique among the adapter's children. It returns in child status and
     descriptor queries, and for a video output it also serves as the VidPN target id, so it has to
     stay stable while the device runs. */
  ULONG ChildUid;
} DXGK_CHILD_DESCRIPTOR, *PDXGK_CHILD_DESCRIPTOR;

/* Requests one slice of a child's descriptor, not necessarily the whole. Offset 128 with length
   128 asks for the second EDID block; the driver copies at most DescriptorLength bytes to
   DescriptorBuffer and reports a status when the offset lies past the data. */
typedef struct _DXGK_DEVICE_DESCRIPTOR {
  ULONG DescriptorOffset;
  ULONG DescriptorLength;
  PVOID DescriptorBuffer;
} DXGK_DEVICE_DESCRIPTOR, *PDXGK_DEVICE_DESCRIPTOR;

/* ---------------------------------------------------------------- interrupts */

typedef enum _DXGK_INTERRUPT_TYPE {
  DXGK_INTERRUPT_DMA_COMPLETED = 1,
  DXGK_INTERRUPT_DMA_PREEMPTED = 2,
  DXGK_INTERRUPT_CRTC_VSYNC = 3,
  DXGK_INTERRUPT_DMA_FAULTED = 4
} DXGK_INTERRUPT_TYPE;

/* InterruptType selects the union member. Reserved fixes the union at 16 * 4 = 64 bytes, while the
   largest of the named members needs 16, so a new kind of interrupt can be added without moving
   Flags. */
typedef struct _DXGKARGCB_NOTIFY_INTERRUPT_DATA {
  DXGK_INTERRUPT_TYPE InterruptType;
  union {
    struct {
      /* The fence given in DXGKARG_SUBMITCOMMAND for the work that finished. Node and engine must
         name the place where it ran, since fences are tracked there. */
      ULONG SubmissionFenceId;
      ULONG NodeOrdinal;
      ULONG EngineOrdinal;
    } DmaCompleted;
    /* Carries two fences because preemption can leave work unfinished. If 10, 11 and 12 were
       submitted and LastCompletedFenceId is 11, then 12 did not complete and has to be submitted
       again. PreemptionFenceId repeats the one from DXGKARG_PREEMPTCOMMAND. */
    struct {
      ULONG PreemptionFenceId;
      ULONG LastCompletedFenceId;
      ULONG NodeOrdinal;
      ULONG EngineOrdinal;
    } DmaPreempted;
    struct {
      /* Names the submission that caused the fault, while Status says why, so the failure can be
         attributed to one piece of work. */
      ULONG FaultedFenceId;
      NTSTATUS Status;
      ULONG NodeOrdinal;
      ULONG EngineOrdinal;
    } DmaFaulted;
    /* Reports the address being scanned out at this vertical blank. Comparing it with the address
       last set through DxgkDdiSetVidPnSourceAddress shows whether a queued flip has taken effect.
       Note the target id here, whereas the flip was made on a source id. */
    struct {
      D3DDDI_VIDEO_PRESENT_TARGET_ID VidPnTargetId;
      PHYSICAL_ADDRESS PhysicalAddress;
    } CrtcVsync;
    ULONG Reserved[16];
  };
  ULONG Flags;
} DXGKARGCB_NOTIFY_INTERRUPT_DATA;

/* ---------------------------------------------------------------- ACPI events */

typedef enum _DXGK_EVENT_TYPE {
  DxgkUndefinedEvent = 0,
  DxgkAcpiEvent = 1,
  DxgkPowerStateEvent = 2,
  DxgkDockingEvent = 3
} DXGK_EVENT_TYPE;

/* Bits the driver returns through the AcpiFlags argument of DxgkDdiNotifyAcpiEvent to ask for
   follow-up work. They can be combined: 0x1 | 0x2 = 0x3 requests both a new poll of the children
   and a mode change. */
#define DXGK_ACPI_POLL_DISPLAY_CHILDREN 0x00000001
#define DXGK_ACPI_CHANGE_DISPLAY_MODE 0x00000002

/* ---------------------------------------------------------------- video requests */

typedef struct _STATUS_BLOCK {
  union {
    NTSTATUS Status;
    PVOID Pointer;
  };
  ULONG_PTR Information;
} STATUS_BLOCK, *PSTATUS_BLOCK;

/* One device-control request as DxgkDdiDispatchIoRequest receives it. The handler checks both
   lengths before touching the buffers and reports the outcome through StatusBlock, not just
   through its return value. */
typedef struct _VIDEO_REQUEST_PACKET {
  ULONG IoControlCode;
  PSTATUS_BLOCK StatusBlock;
  PVOID InputBuffer;
  ULONG InputBufferLength;
  PVOID OutputBuffer;
  ULONG OutputBufferLength;
} VIDEO_REQUEST_PACKET, *PVIDEO_REQUEST_PACKET;

/* Device-space codes of DxgkCbReadDeviceSpace / DxgkCbWriteDeviceSpace. */
#define DXGK_WHICHSPACE_CONFIG 0x00000000u
#define DXGK_WHICHSPACE_ROM 0x52696350u

/* ---------------------------------------------------------------- callbacks */

struct _DXGKARGCB_GETHANDLEDATA;
/* Naming the struct tags here, outside a parameter list, gives the callback types below and the
   later full definitions the same type. A tag first seen inside a prototype would be local to that
   prototype in C. */
struct _DXGKARGCB_ENUMHANDLECHILDREN;
struct _DXGKARGCB_GETCAPTUREADDRESS;
struct _DXGK_VIDPN_INTERFACE;
struct _DXGK_MONITOR_INTERFACE;
struct _PCI_DEVICE_PRESENCE_PARAMETERS;

typedef NTSTATUS (*DXGKCB_EVAL_ACPI_METHOD)(HANDLE DeviceHandle, ULONG DeviceUid, PVOID AcpiInputBuffer,
                                            ULONG AcpiInputSize, PVOID AcpiOutputBuffer, ULONG AcpiOutputSize);
typedef NTSTATUS (*DXGKCB_GET_DEVICE_INFORMATION)(HANDLE DeviceHandle, PDXGK_DEVICE_INFO DeviceInfo);
typedef NTSTATUS (*DXGKCB_INDICATE_CHILD_STATUS)(HANDLE DeviceHandle, PDXGK_CHILD_STATUS ChildStatus);
/* Takes a translated address from the device's resource list and returns the mapping through
   VirtualAddress. Undo it with DxgkCbUnmapMemory, using that same pointer. CacheType matters for
   registers, where cached access could delay or merge writes. */
typedef NTSTATUS (*DXGKCB_MAP_MEMORY)(HANDLE DeviceHandle, PHYSICAL_ADDRESS TranslatedAddress, ULONG Length,
                                      BOOLEAN InIoSpace, BOOLEAN MapToUserMode, MEMORY_CACHING_TYPE CacheType,
                                      PVOID* VirtualAddress);
/* Called from the interrupt routine to have DxgkDdiDpcRoutine run later. FALSE means that a DPC
   was already queued, which is not a failure: one DPC run may have to handle several interrupts. */
typedef BOOLEAN (*DXGKCB_QUEUE_DPC)(HANDLE DeviceHandle);
typedef NTSTATUS (*DXGKCB_QUERY_SERVICES)(HANDLE DeviceHandle, DXGK_SERVICES ServicesType, PINTERFACE Interface);
/* BytesRead may be smaller than Length, so check it as well as the status before using the buffer. */
typedef NTSTATUS (*DXGKCB_READ_DEVICE_SPACE)(HANDLE DeviceHandle, ULONG DataType, PVOID Buffer, ULONG Offset,
                                             ULONG Length, PULONG BytesRead);
/* Runs SynchronizeRoutine so that it cannot overlap the interrupt routine for the given message,
   which is how code outside the interrupt path touches state shared with it. There are two
   results: the status says whether the routine was run, ReturnValue holds what it returned. */
typedef NTSTATUS (*DXGKCB_SYNCHRONIZE_EXECUTION)(HANDLE DeviceHandle, PKSYNCHRONIZE_ROUTINE SynchronizeRoutine,
                                                 PVOID Context, ULONG MessageNumber, PBOOLEAN ReturnValue);
typedef NTSTATUS (*DXGKCB_UNMAP_MEMORY)(HANDLE DeviceHandle, PVOID VirtualAddress);
typedef NTSTATUS (*DXGKCB_WRITE_DEVICE_SPACE)(HANDLE DeviceHandle, ULONG DataType, PVOID Buffer, ULONG Offset,
                                              ULONG Length, PULONG BytesWritten);
typedef NTSTATUS (*DXGKCB_IS_DEVICE_PRESENT)(HANDLE DeviceHandle, struct _PCI_DEVICE_PRESENCE_PARAMETERS* Parameters,
                                             PBOOLEAN DevicePresent);
/* Turns a 32-bit handle into the driver's private data for that object. The pointer is untyped, so
   the caller must know which kind of object the handle names before casting it. */
typedef PVOID (*DXGKCB_GETHANDLEDATA)(const struct _DXGKARGCB_GETHANDLEDATA* Args);
typedef D3DKMT_HANDLE (*DXGKCB_GETHANDLEPARENT)(D3DKMT_HANDLE hAllocation);
typedef D3DKMT_HANDLE (*DXGKCB_ENUMHANDLECHILDREN)(const struct _DXGKARGCB_ENUMHANDLECHILDREN* Args);
/* Called at interrupt level, one record per event. The expected order is this call, then
   DxgkCbQueueDpc, then DxgkCbNotifyDpc from the DPC routine; leaving out the last step holds up
   the kernel's processing of the reported events. */
typedef void (*DXGKCB_NOTIFY_INTERRUPT)(HANDLE hAdapter, const DXGKARGCB_NOTIFY_INTERRUPT_DATA* Data);
typedef void (*DXGKCB_NOTIFY_DPC)(HANDLE hAdapter);
/* The caller asks for a version and gets a pointer to a const table owned by the kernel, so there
   is nothing to fill in or free here. */
typedef NTSTATUS (*DXGKCB_QUERYVIDPNINTERFACE)(const void* hVidPn, ULONG Version,
                                               const struct _DXGK_VIDPN_INTERFACE** VidPnInterface);
typedef NTSTATUS (*DXGKCB_QUERYMONITORINTERFACE)(HANDLE hAdapter, ULONG Version,
                                                 const struct _DXGK_MONITOR_INTERFACE** MonitorInterface);
typedef NTSTATUS (*DXGKCB_GETCAPTUREADDRESS)(struct _DXGKARGCB_GETCAPTUREADDRESS* Args);
typedef void (*DXGKCB_LOG_ETW_EVENT)(const GUID* EventGuid, UCHAR Type, USHORT EventBufferSize, PVOID EventBuffer);
typedef NTSTATUS (*DXGKCB_EXCLUDE_ADAPTER_ACCESS)(HANDLE hAdapter, ULONG Attributes,
                                                  void (*ProtectedCallback)(PVOID Context, NTSTATUS Status),
                                                  PVOID ProtectedCallbackContext);

/* The callback interface handed to StartDevice: 3 header words and 21
 * callbacks (24 words on the 32-bit target). */
typedef struct _DXGKRNL_INTERFACE {
  /* On x86_64 the complete table is 184 bytes. Size and Version share the first 8 bytes, and the
     pointers begin at offset 8. */
  ULONG Size;
  ULONG Version;
  /* The value the driver passes back as the first argument of callbacks that take DeviceHandle or
     hAdapter. It is the kernel's handle, distinct from the driver's own context pointer. */
  HANDLE DeviceHandle;
  DXGKCB_EVAL_ACPI_METHOD DxgkCbEvalAcpiMethod;
  DXGKCB_GET_DEVICE_INFORMATION DxgkCbGetDeviceInformation;
  DXGKCB_INDICATE_CHILD_STATUS DxgkCbIndicateChildStatus;
  DXGKCB_MAP_MEMORY DxgkCbMapMemory;
  DXGKCB_QUEUE_DPC DxgkCbQueueDpc;
  DXGKCB_QUERY_SERVICES DxgkCbQueryServices;
  DXGKCB_READ_DEVICE_SPACE DxgkCbReadDeviceSpace;
  DXGKCB_SYNCHRONIZE_EXECUTION DxgkCbSynchronizeExecution;
  DXGKCB_UNMAP_MEMORY DxgkCbUnmapMemory;
  DXGKCB_WRITE_DEVICE_SPACE DxgkCbWriteDeviceSpace;
  DXGKCB_IS_DEVICE_PRESENT DxgkCbIsDevicePresent;
  DXGKCB_GETHANDLEDATA DxgkCbGetHandleData;
  DXGKCB_GETHANDLEPARENT DxgkCbGetHandleParent;
  DXGKCB_ENUMHANDLECHILDREN DxgkCbEnumHandleChildren;
  DXGKCB_NOTIFY_INTERRUPT DxgkCbNotifyInterrupt;
  DXGKCB_NOTIFY_DPC DxgkCbNotifyDpc;
  DXGKCB_QUERYVIDPNINTERFACE DxgkCbQueryVidPnInterface;
  DXGKCB_QUERYMONITORINTERFACE DxgkCbQueryMonitorInterface;
  DXGKCB_GETCAPTUREADDRESS DxgkCbGetCaptureAddress;
  DXGKCB_LOG_ETW_EVENT DxgkCbLogEtwEvent;
  DXGKCB_EXCLUDE_ADAPTER_ACCESS DxgkCbExcludeAdapterAccess;
} DXGKRNL_INTERFACE, *PDXGKRNL_INTERFACE;

#ifdef __cplusplus
/* The 22 pointers are DeviceHandle and the 21 callbacks, while the two ULONGs make up the 8 bytes:
   8 + 22 * 8 = 184 here, and 8 + 22 * 4 = 96 with 4-byte pointers. Adding or dropping a callback
   stops a C++ build at this point; swapping two does not, so check the order by eye. */
static_assert(sizeof(DXGKRNL_INTERFACE) == 8 + 22 * sizeof(void*), "3 header words and 21 callbacks");
#endif

/* ---------------------------------------------------------------- DDIs */

/* Argument records of the DDIs that the execution, display, VidPN and
 * control code implement; completed by their own headers. */
struct _DXGK_CHILD_DESCRIPTOR;
struct _DXGK_DEVICE_DESCRIPTOR;
struct _DXGKARG_QUERYADAPTERINFO;
struct _DXGKARG_CREATEDEVICE;
struct _DXGKARG_CREATEALLOCATION;
struct _DXGKARG_DESTROYALLOCATION;
struct _DXGKARG_DESCRIBEALLOCATION;
struct _DXGKARG_GETSTANDARDALLOCATIONDRIVERDATA;
struct _DXGKARG_ACQUIRESWIZZLINGRANGE;
struct _DXGKARG_RELEASESWIZZLINGRANGE;
struct _DXGKARG_PATCH;
struct _DXGKARG_SUBMITCOMMAND;
struct _DXGKARG_PREEMPTCOMMAND;
struct _DXGKARG_BUILDPAGINGBUFFER;
struct _DXGKARG_SETPALETTE;
struct _DXGKARG_SETPOINTERPOSITION;
struct _DXGKARG_SETPOINTERSHAPE;
struct _DXGKARG_ESCAPE;
struct _DXGKARG_COLLECTDBGINFO;
struct _DXGKARG_QUERYCURRENTFENCE;
struct _DXGKARG_ISSUPPORTEDVIDPN;
struct _DXGKARG_RECOMMENDFUNCTIONALVIDPN;
struct _DXGKARG_ENUMVIDPNCOFUNCMODALITY;
struct _DXGKARG_SETVIDPNSOURCEADDRESS;
struct _DXGKARG_SETVIDPNSOURCEVISIBILITY;
struct _DXGKARG_COMMITVIDPN;
struct _DXGKARG_UPDATEACTIVEVIDPNPRESENTPATH;
struct _DXGKARG_RECOMMENDMONITORMODES;
struct _DXGKARG_RECOMMENDVIDPNTOPOLOGY;
struct _DXGKARG_GETSCANLINE;
struct _DXGKARG_STOPCAPTURE;
struct _DXGKARG_CREATEOVERLAY;
struct _DXGKARG_OPENALLOCATION;
struct _DXGKARG_CLOSEALLOCATION;
struct _DXGKARG_RENDER;
struct _DXGKARG_PRESENT;
struct _DXGKARG_UPDATEOVERLAY;
struct _DXGKARG_FLIPOVERLAY;
struct _DXGKARG_CREATECONTEXT;
struct _DXGKARG_LINKDEVICE;
struct _DXGKARG_SETDISPLAYPRIVATEDRIVERFORMAT;
struct _DXGKARG_QUERYVIDPNHWCAPABILITY;
struct _DXGKARGCB_CONTROLETWLOGGING;
struct _DXGKARG_GENERIC;

/* Creates the driver's per-adapter context and returns it through MiniportDeviceContext. That
   pointer comes back as the first argument of the adapter-level DDIs, where it is called either
   MiniportDeviceContext or hAdapter. */
typedef NTSTATUS (*PDXGKDDI_ADD_DEVICE)(const PDEVICE_OBJECT PhysicalDeviceObject, PVOID* MiniportDeviceContext);
/* DxgkInterface is the one place the callbacks are handed over, so the driver keeps a copy for
   later. The two counts are outputs; the number of children determines how large an array
   DxgkDdiQueryChildRelations is given afterwards. */
typedef NTSTATUS (*PDXGKDDI_START_DEVICE)(const PVOID MiniportDeviceContext, PDXGK_START_INFO DxgkStartInfo,
                                          PDXGKRNL_INTERFACE DxgkInterface, PULONG NumberOfVideoPresentSources,
                                          PULONG NumberOfChildren);
typedef NTSTATUS (*PDXGKDDI_STOP_DEVICE)(const PVOID MiniportDeviceContext);
/* Releases what AddDevice created, as StopDevice undoes StartDevice. The context must therefore
   survive a stop, because the device may be started again with it. */
typedef NTSTATUS (*PDXGKDDI_REMOVE_DEVICE)(const PVOID MiniportDeviceContext);
typedef NTSTATUS (*PDXGKDDI_DISPATCH_IO_REQUEST)(const PVOID MiniportDeviceContext, ULONG VidPnSourceId,
                                                 PVIDEO_REQUEST_PACKET VideoRequestPacket);
/* TRUE claims the interrupt. On a shared line the routine must return FALSE when its own device
   did not raise it, so that other handlers get their turn. */
typedef BOOLEAN (*PDXGKDDI_INTERRUPT_ROUTINE)(const PVOID MiniportDeviceContext, ULONG MessageNumber);
typedef void (*PDXGKDDI_DPC_ROUTINE)(const PVOID MiniportDeviceContext);
/* ChildRelationsSize is in bytes and includes a zeroed entry at the end that the driver leaves
   alone. A descriptor is 28 bytes, so three children come with 4 * 28 = 112 bytes. */
typedef NTSTATUS (*PDXGKDDI_QUERY_CHILD_RELATIONS)(const PVOID MiniportDeviceContext,
                                                   struct _DXGK_CHILD_DESCRIPTOR* ChildRelations,
                                                   ULONG ChildRelationsSize);
/* When NonDestructiveOnly is TRUE the driver must not use a detection method that would disturb
   the picture on a connected display. */
typedef NTSTATUS (*PDXGKDDI_QUERY_CHILD_STATUS)(const PVOID MiniportDeviceContext, PDXGK_CHILD_STATUS ChildStatus,
                                                BOOLEAN NonDestructiveOnly);
typedef NTSTATUS (*PDXGKDDI_QUERY_DEVICE_DESCRIPTOR)(const PVOID MiniportDeviceContext, ULONG ChildUid,
                                                     struct _DXGK_DEVICE_DESCRIPTOR* DeviceDescriptor);
/* DeviceUid names either the adapter itself or one of its children by ChildUid, so the driver has
   to tell these apart before changing hardware state. */
typedef NTSTATUS (*PDXGKDDI_SET_POWER_STATE)(const PVOID MiniportDeviceContext, ULONG DeviceUid,
                                             DEVICE_POWER_STATE DevicePowerState, POWER_ACTION ActionType);
typedef NTSTATUS (*PDXGKDDI_NOTIFY_ACPI_EVENT)(const PVOID MiniportDeviceContext, DXGK_EVENT_TYPE EventType,
                                               ULONG Event, PVOID Argument, PULONG AcpiFlags);
/* Returns nothing and may run while the system is crashing, so it cannot wait, allocate or touch
   pageable memory. It brings the display to a basic state that other code can take over. */
typedef void (*PDXGKDDI_RESET_DEVICE)(const PVOID MiniportDeviceContext);
typedef void (*PDXGKDDI_UNLOAD)(void);
typedef NTSTATUS (*PDXGKDDI_QUERY_INTERFACE)(const PVOID MiniportDeviceContext, PQUERY_INTERFACE QueryInterface);
typedef void (*PDXGKDDI_CONTROL_ETW_LOGGING)(BOOLEAN Enable, ULONG Flags, UCHAR Level);
typedef NTSTATUS (*PDXGKDDI_QUERYADAPTERINFO)(const HANDLE hAdapter, const struct _DXGKARG_QUERYADAPTERINFO* Args);
typedef NTSTATUS (*PDXGKDDI_CREATEDEVICE)(const HANDLE hAdapter, struct _DXGKARG_CREATEDEVICE* Args);
typedef NTSTATUS (*PDXGKDDI_CREATEALLOCATION)(const HANDLE hAdapter, struct _DXGKARG_CREATEALLOCATION* Args);
typedef NTSTATUS (*PDXGKDDI_DESTROYALLOCATION)(const HANDLE hAdapter, const struct _DXGKARG_DESTROYALLOCATION* Args);
typedef NTSTATUS (*PDXGKDDI_DESCRIBEALLOCATION)(const HANDLE hAdapter, struct _DXGKARG_DESCRIBEALLOCATION* Args);
typedef NTSTATUS (*PDXGKDDI_GETSTANDARDALLOCATIONDRIVERDATA)(const HANDLE hAdapter,
                                                             struct _DXGKARG_GETSTANDARDALLOCATIONDRIVERDATA* Args);
typedef NTSTATUS (*PDXGKDDI_ACQUIRESWIZZLINGRANGE)(const HANDLE hAdapter, struct _DXGKARG_ACQUIRESWIZZLINGRANGE* Args);
typedef NTSTATUS (*PDXGKDDI_RELEASESWIZZLINGRANGE)(const HANDLE hAdapter,
                                                   const struct _DXGKARG_RELEASESWIZZLINGRANGE* Args);
/* Runs before DxgkDdiSubmitCommand for the same buffer and writes the allocations' current
   physical addresses into it. Both records carry the submission range and fence, so the two calls
   can be matched. */
typedef NTSTATUS (*PDXGKDDI_PATCH)(const HANDLE hAdapter, const struct _DXGKARG_PATCH* Args);
typedef NTSTATUS (*PDXGKDDI_SUBMITCOMMAND)(const HANDLE hAdapter, const struct _DXGKARG_SUBMITCOMMAND* Args);
/* Success here means that the request was accepted. Completion is reported later as a
   DXGK_INTERRUPT_DMA_PREEMPTED notification with the same preemption fence. */
typedef NTSTATUS (*PDXGKDDI_PREEMPTCOMMAND)(const HANDLE hAdapter, const struct _DXGKARG_PREEMPTCOMMAND* Args);
typedef NTSTATUS (*PDXGKDDI_BUILDPAGINGBUFFER)(const HANDLE hAdapter, struct _DXGKARG_BUILDPAGINGBUFFER* Args);
typedef NTSTATUS (*PDXGKDDI_SETPALETTE)(const HANDLE hAdapter, const struct _DXGKARG_SETPALETTE* Args);
typedef NTSTATUS (*PDXGKDDI_SETPOINTERPOSITION)(const HANDLE hAdapter, const struct _DXGKARG_SETPOINTERPOSITION* Args);
typedef NTSTATUS (*PDXGKDDI_SETPOINTERSHAPE)(const HANDLE hAdapter, const struct _DXGKARG_SETPOINTERSHAPE* Args);
/* First half of timeout recovery: the driver stops the hardware and drops outstanding work.
   DxgkDdiRestartFromTimeout follows once the kernel has cleaned up its side, and submissions
   resume after that. */
typedef NTSTATUS (*PDXGKDDI_RESETFROMTIMEOUT)(const HANDLE hAdapter);
typedef NTSTATUS (*PDXGKDDI_RESTARTFROMTIMEOUT)(const HANDLE hAdapter);
typedef NTSTATUS (*PDXGKDDI_ESCAPE)(const HANDLE hAdapter, const struct _DXGKARG_ESCAPE* Args);
typedef NTSTATUS (*PDXGKDDI_COLLECTDBGINFO)(const HANDLE hAdapter, const struct _DXGKARG_COLLECTDBGINFO* Args);
typedef NTSTATUS (*PDXGKDDI_QUERYCURRENTFENCE)(const HANDLE hAdapter, struct _DXGKARG_QUERYCURRENTFENCE* Args);
typedef NTSTATUS (*PDXGKDDI_ISSUPPORTEDVIDPN)(const HANDLE hAdapter, struct _DXGKARG_ISSUPPORTEDVIDPN* Args);
typedef NTSTATUS (*PDXGKDDI_RECOMMENDFUNCTIONALVIDPN)(const HANDLE hAdapter,
                                                     const struct _DXGKARG_RECOMMENDFUNCTIONALVIDPN* Args);
typedef NTSTATUS (*PDXGKDDI_ENUMVIDPNCOFUNCMODALITY)(const HANDLE hAdapter,
                                                    const struct _DXGKARG_ENUMVIDPNCOFUNCMODALITY* Args);
typedef NTSTATUS (*PDXGKDDI_SETVIDPNSOURCEADDRESS)(const HANDLE hAdapter,
                                                   const struct _DXGKARG_SETVIDPNSOURCEADDRESS* Args);
typedef NTSTATUS (*PDXGKDDI_SETVIDPNSOURCEVISIBILITY)(const HANDLE hAdapter,
                                                      const struct _DXGKARG_SETVIDPNSOURCEVISIBILITY* Args);
typedef NTSTATUS (*PDXGKDDI_COMMITVIDPN)(const HANDLE hAdapter, const struct _DXGKARG_COMMITVIDPN* Args);
typedef NTSTATUS (*PDXGKDDI_UPDATEACTIVEVIDPNPRESENTPATH)(const HANDLE hAdapter,
                                                          const struct _DXGKARG_UPDATEACTIVEVIDPNPRESENTPATH* Args);
typedef NTSTATUS (*PDXGKDDI_RECOMMENDMONITORMODES)(const HANDLE hAdapter,
                                                   const struct _DXGKARG_RECOMMENDMONITORMODES* Args);
typedef NTSTATUS (*PDXGKDDI_RECOMMENDVIDPNTOPOLOGY)(const HANDLE hAdapter,
                                                    const struct _DXGKARG_RECOMMENDVIDPNTOPOLOGY* Args);
typedef NTSTATUS (*PDXGKDDI_GETSCANLINE)(const HANDLE hAdapter, struct _DXGKARG_GETSCANLINE* Args);
typedef NTSTATUS (*PDXGKDDI_STOPCAPTURE)(const HANDLE hAdapter, const struct _DXGKARG_STOPCAPTURE* Args);
typedef NTSTATUS (*PDXGKDDI_CONTROLINTERRUPT)(const HANDLE hAdapter, ULONG InterruptType, BOOLEAN Enable);
typedef NTSTATUS (*PDXGKDDI_CREATEOVERLAY)(const HANDLE hAdapter, struct _DXGKARG_CREATEOVERLAY* Args);
/* From here on the first argument is often a device, context or overlay handle that the driver
   returned at creation. These share the type HANDLE with hAdapter, so the compiler does not catch
   a handler that casts it to the wrong object. */
typedef NTSTATUS (*PDXGKDDI_DESTROYDEVICE)(const HANDLE hDevice);
typedef NTSTATUS (*PDXGKDDI_OPENALLOCATIONINFO)(const HANDLE hDevice, const struct _DXGKARG_OPENALLOCATION* Args);
typedef NTSTATUS (*PDXGKDDI_CLOSEALLOCATION)(const HANDLE hDevice, const struct _DXGKARG_CLOSEALLOCATION* Args);
typedef NTSTATUS (*PDXGKDDI_RENDER)(const HANDLE hContext, struct _DXGKARG_RENDER* Args);
typedef NTSTATUS (*PDXGKDDI_PRESENT)(const HANDLE hContext, struct _DXGKARG_PRESENT* Args);
typedef NTSTATUS (*PDXGKDDI_UPDATEOVERLAY)(const HANDLE hOverlay, const struct _DXGKARG_UPDATEOVERLAY* Args);
typedef NTSTATUS (*PDXGKDDI_FLIPOVERLAY)(const HANDLE hOverlay, const struct _DXGKARG_FLIPOVERLAY* Args);
typedef NTSTATUS (*PDXGKDDI_DESTROYOVERLAY)(const HANDLE hOverlay);
typedef NTSTATUS (*PDXGKDDI_CREATECONTEXT)(const HANDLE hDevice, struct _DXGKARG_CREATECONTEXT* Args);
typedef NTSTATUS (*PDXGKDDI_DESTROYCONTEXT)(const HANDLE hContext);
typedef NTSTATUS (*PDXGKDDI_LINK_DEVICE)(const PDEVICE_OBJECT PhysicalDeviceObject, const PVOID MiniportDeviceContext,
                                         struct _DXGKARG_LINKDEVICE* LinkedDevice);
typedef NTSTATUS (*PDXGKDDI_SETDISPLAYPRIVATEDRIVERFORMAT)(const HANDLE hAdapter,
                                                           struct _DXGKARG_SETDISPLAYPRIVATEDRIVERFORMAT* Args);
typedef NTSTATUS (*PDXGKDDI_GENERIC)(const HANDLE hAdapter, struct _DXGKARG_GENERIC* Args);
/* Uses the same argument record as DxgkDdiRender, but pCommand holds DXGK_RENDERKM_COMMAND records
   instead of a user-mode driver's own format. One handler cannot parse both without knowing which
   slot called it. */
typedef NTSTATUS (*PDXGKDDI_RENDERKM)(const HANDLE hContext, struct _DXGKARG_RENDER* Args);
typedef NTSTATUS (*PDXGKDDI_QUERYVIDPNHWCAPABILITY)(const HANDLE hAdapter,
                                                    struct _DXGKARG_QUERYVIDPNHWCAPABILITY* Args);

/* The driver-initialisation table at interface version 0x2005: the version
 * word and 70 function slots (71 words on the 32-bit target). */
typedef struct _DRIVER_INITIALIZATION_DATA {
  /* Padded to pointer size on x86_64, which puts slot n at byte 8 * n: DxgkDdiPatch, slot 25, lies
     at offset 200. The kernel finds functions by this position, so new members must not be
     inserted between existing ones. */
  ULONG Version;
  PDXGKDDI_ADD_DEVICE DxgkDdiAddDevice;                                    /* 1 */
  PDXGKDDI_START_DEVICE DxgkDdiStartDevice;                                /* 2 */
  PDXGKDDI_STOP_DEVICE DxgkDdiStopDevice;                                  /* 3 */
  PDXGKDDI_REMOVE_DEVICE DxgkDdiRemoveDevice;                              /* 4 */
  PDXGKDDI_DISPATCH_IO_REQUEST DxgkDdiDispatchIoRequest;                   /* 5 */
  PDXGKDDI_INTERRUPT_ROUTINE DxgkDdiInterruptRoutine;                      /* 6 */
  PDXGKDDI_DPC_ROUTINE DxgkDdiDpcRoutine;                                  /* 7 */
  PDXGKDDI_QUERY_CHILD_RELATIONS DxgkDdiQueryChildRelations;               /* 8 */
  PDXGKDDI_QUERY_CHILD_STATUS DxgkDdiQueryChildStatus;                     /* 9 */
  PDXGKDDI_QUERY_DEVICE_DESCRIPTOR DxgkDdiQueryDeviceDescriptor;           /* 10 */
  PDXGKDDI_SET_POWER_STATE DxgkDdiSetPowerState;                           /* 11 */
  PDXGKDDI_NOTIFY_ACPI_EVENT DxgkDdiNotifyAcpiEvent;                       /* 12 */
  PDXGKDDI_RESET_DEVICE DxgkDdiResetDevice;                                /* 13 */
  PDXGKDDI_UNLOAD DxgkDdiUnload;                                           /* 14 */
  PDXGKDDI_QUERY_INTERFACE DxgkDdiQueryInterface;                          /* 15 */
  PDXGKDDI_CONTROL_ETW_LOGGING DxgkDdiControlEtwLogging;                   /* 16 */
  PDXGKDDI_QUERYADAPTERINFO DxgkDdiQueryAdapterInfo;                       /* 17 */
  PDXGKDDI_CREATEDEVICE DxgkDdiCreateDevice;                               /* 18 */
  PDXGKDDI_CREATEALLOCATION DxgkDdiCreateAllocation;                       /* 19 */
  PDXGKDDI_DESTROYALLOCATION DxgkDdiDestroyAllocation;                     /* 20 */
  PDXGKDDI_DESCRIBEALLOCATION DxgkDdiDescribeAllocation;                   /* 21 */
  PDXGKDDI_GETSTANDARDALLOCATIONDRIVERDATA DxgkDdiGetStandardAllocationDriverData; /* 22 */
  PDXGKDDI_ACQUIRESWIZZLINGRANGE DxgkDdiAcquireSwizzlingRange;             /* 23 */
  PDXGKDDI_RELEASESWIZZLINGRANGE DxgkDdiReleaseSwizzlingRange;             /* 24 */
  PDXGKDDI_PATCH DxgkDdiPatch;                                             /* 25 */
  PDXGKDDI_SUBMITCOMMAND DxgkDdiSubmitCommand;                             /* 26 */
  PDXGKDDI_PREEMPTCOMMAND DxgkDdiPreemptCommand;                           /* 27 */
  PDXGKDDI_BUILDPAGINGBUFFER DxgkDdiBuildPagingBuffer;                     /* 28 */
  PDXGKDDI_SETPALETTE DxgkDdiSetPalette;                                   /* 29 */
  PDXGKDDI_SETPOINTERPOSITION DxgkDdiSetPointerPosition;                   /* 30 */
  PDXGKDDI_SETPOINTERSHAPE DxgkDdiSetPointerShape;                         /* 31 */
  PDXGKDDI_RESETFROMTIMEOUT DxgkDdiResetFromTimeout;                       /* 32 */
  PDXGKDDI_RESTARTFROMTIMEOUT DxgkDdiRestartFromTimeout;                   /* 33 */
  PDXGKDDI_ESCAPE DxgkDdiEscape;                                           /* 34 */
  PDXGKDDI_COLLECTDBGINFO DxgkDdiCollectDbgInfo;                           /* 35 */
  PDXGKDDI_QUERYCURRENTFENCE DxgkDdiQueryCurrentFence;                     /* 36 */
  PDXGKDDI_ISSUPPORTEDVIDPN DxgkDdiIsSupportedVidPn;                       /* 37 */
  PDXGKDDI_RECOMMENDFUNCTIONALVIDPN DxgkDdiRecommendFunctionalVidPn;       /* 38 */
  PDXGKDDI_ENUMVIDPNCOFUNCMODALITY DxgkDdiEnumVidPnCofuncModality;         /* 39 */
  PDXGKDDI_SETVIDPNSOURCEADDRESS DxgkDdiSetVidPnSourceAddress;             /* 40 */
  PDXGKDDI_SETVIDPNSOURCEVISIBILITY DxgkDdiSetVidPnSourceVisibility;       /* 41 */
  PDXGKDDI_COMMITVIDPN DxgkDdiCommitVidPn;                                 /* 42 */
  PDXGKDDI_UPDATEACTIVEVIDPNPRESENTPATH DxgkDdiUpdateActiveVidPnPresentPath; /* 43 */
  PDXGKDDI_RECOMMENDMONITORMODES DxgkDdiRecommendMonitorModes;             /* 44 */
  PDXGKDDI_RECOMMENDVIDPNTOPOLOGY DxgkDdiRecommendVidPnTopology;           /* 45 */
  PDXGKDDI_GETSCANLINE DxgkDdiGetScanLine;                                 /* 46 */
  PDXGKDDI_STOPCAPTURE DxgkDdiStopCapture;                                 /* 47 */
  PDXGKDDI_CONTROLINTERRUPT DxgkDdiControlInterrupt;                       /* 48 */
  PDXGKDDI_CREATEOVERLAY DxgkDdiCreateOverlay;                             /* 49 */
  PDXGKDDI_DESTROYDEVICE DxgkDdiDestroyDevice;                             /* 50 */
  PDXGKDDI_OPENALLOCATIONINFO DxgkDdiOpenAllocation;                       /* 51 */
  PDXGKDDI_CLOSEALLOCATION DxgkDdiCloseAllocation;                         /* 52 */
  PDXGKDDI_RENDER DxgkDdiRender;                                           /* 53 */
  PDXGKDDI_PRESENT DxgkDdiPresent;                                         /* 54 */
  PDXGKDDI_UPDATEOVERLAY DxgkDdiUpdateOverlay;                             /* 55 */
  PDXGKDDI_FLIPOVERLAY DxgkDdiFlipOverlay;                                 /* 56 */
  PDXGKDDI_DESTROYOVERLAY DxgkDdiDestroyOverlay;                           /* 57 */
  PDXGKDDI_CREATECONTEXT DxgkDdiCreateContext;                             /* 58 */
  PDXGKDDI_DESTROYCONTEXT DxgkDdiDestroyContext;                           /* 59 */
  PDXGKDDI_LINK_DEVICE DxgkDdiLinkDevice;                                  /* 60 */
  PDXGKDDI_SETDISPLAYPRIVATEDRIVERFORMAT DxgkDdiSetDisplayPrivateDriverFormat; /* 61 */
  /* Slots 62 to 67 share one generic signature, so the compiler cannot tell whether a function has
     been assigned to the wrong one of them. */
  PDXGKDDI_GENERIC DxgkDdiDescribePageTable;                               /* 62 */
  PDXGKDDI_GENERIC DxgkDdiUpdatePageTable;                                 /* 63 */
  PDXGKDDI_GENERIC DxgkDdiUpdatePageDirectory;                             /* 64 */
  PDXGKDDI_GENERIC DxgkDdiMovePageDirectory;                               /* 65 */
  PDXGKDDI_GENERIC DxgkDdiSubmitRender;                                    /* 66 */
  PDXGKDDI_GENERIC DxgkDdiCreateAllocation2;                               /* 67 */
  PDXGKDDI_RENDERKM DxgkDdiRenderKm;                                       /* 68 */
  /* Holds position 69. Without it DxgkDdiQueryVidPnHWCapability would move from slot 70 to 69. */
  PVOID Reserved;                                                          /* 69 */
  PDXGKDDI_QUERYVIDPNHWCAPABILITY DxgkDdiQueryVidPnHWCapability;           /* 70 */
} DRIVER_INITIALIZATION_DATA, *PDRIVER_INITIALIZATION_DATA;

/* Kept by hand alongside the table above; the assertion below fails in a C++ build if one changes
   without the other. */
#define DXGK_DDI_SLOT_COUNT 70

#ifdef __cplusplus
/* With 8-byte pointers this is 8 * 71 = 568 bytes, and with 4-byte pointers 4 * 71 = 284. It
   checks the total size, not the order of the slots. */
static_assert(sizeof(DRIVER_INITIALIZATION_DATA) == sizeof(void*) * (1 + DXGK_DDI_SLOT_COUNT),
              "version word (padded) and 70 slots");
#endif

/* The display library's own copy of the graphics kernel's callback
 * interface. A driver that the multi-adapter bridge registered (so that the
 * library's registration never ran for it) copies the interface into it when
 * an adapter starts. Cleared when the driver is unloaded. */
DXGKRNL_API DXGKRNL_INTERFACE DlDxgkrnlInterface;

/* The display library's registration, exported by the graphics kernel. */
DXGKRNL_API NTSTATUS DxgkInitialize(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath,
                                    PDRIVER_INITIALIZATION_DATA DriverInitializationData);

/* The miniport's entry point, looked up by name in the loaded driver. */
typedef NTSTATUS (*PDRIVER_ENTRY)(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath);

#endif /* ZT_DXGKRNL_H */
