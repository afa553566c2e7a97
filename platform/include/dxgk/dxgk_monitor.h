/* The graphics kernel's monitor interface as a display miniport sees it:
 * the monitor source mode set of a target (the modes the kernel learned
 * from the monitor, to which the driver may add), the monitor's descriptor
 * set (its EDID blocks), the additional timings of interface version 2, and
 * DxgkDdiRecommendMonitorModes' arguments. Names, values and field order
 * follow the documented interface. */
#ifndef ZT_DXGK_MONITOR_H
#define ZT_DXGK_MONITOR_H

#include "dxgk/dxgk_vidpn.h"

/* Declares the handles, records and function tables a driver uses to read what is known about a
   monitor and to add modes of its own. A call through DXGK_MONITOR_INTERFACE returns a set handle
   together with the table that works on that handle; the driver then steps through the set with
   first and next calls and gives back the entries it acquired. The mode set itself is released as
   well, through pfnReleaseMonitorSourceModeSet. DXGKARG_RECOMMENDMONITORMODES shortens this path
   by delivering a mode set handle and its table together. */
#define STATUS_GRAPHICS_INVALID_DISPLAY_ADAPTER ((NTSTATUS)0xC01E0002L)
#define STATUS_GRAPHICS_INVALID_MONITOR_SOURCEMODESET ((NTSTATUS)0xC01E0321L)
#define STATUS_GRAPHICS_MONITOR_NOT_CONNECTED ((NTSTATUS)0xC01E0338L)

/* These three handle names are the same C type, const void*, so the compiler accepts a descriptor
   set handle where a mode set handle is expected. Keep a handle next to the table that came with
   it. */
typedef const void* D3DKMDT_HMONITORSOURCEMODESET;
typedef const void* D3DKMDT_HMONITORDESCRIPTORSET;
typedef const void* D3DKMDT_HMONITORFREQUENCYRANGESET;
typedef uint32_t D3DKMDT_MONITOR_SOURCE_MODE_ID;
typedef uint32_t D3DKMDT_MONITOR_DESCRIPTOR_ID;

/* Tells how far DXGK_MONITOR_INTERFACE may be read. With V1 the last two pointers of that table
   are not part of the interface, so test for V2 before calling them. */
typedef enum _DXGK_MONITOR_INTERFACE_VERSION {
  DXGK_MONITOR_INTERFACE_VERSION_UNINITIALIZED = 0,
  DXGK_MONITOR_INTERFACE_VERSION_V1 = 1,
  DXGK_MONITOR_INTERFACE_VERSION_V2 = 2
} DXGK_MONITOR_INTERFACE_VERSION;

/* Shared by modes and descriptors to record where the data came from. A mode the driver adds
   itself carries D3DKMDT_MCO_DRIVER, which keeps it apart from modes derived from the monitor's
   descriptor. */
typedef enum _D3DKMDT_MONITOR_CAPABILITIES_ORIGIN {
  D3DKMDT_MCO_UNINITIALIZED = 0,
  D3DKMDT_MCO_DEFAULTMONITORPROFILE = 1,
  D3DKMDT_MCO_MONITORDESCRIPTOR = 2,
  D3DKMDT_MCO_MONITORDESCRIPTOR_REGISTRYOVERRIDE = 3,
  D3DKMDT_MCO_SPECIFICCAP_REGISTRYOVERRIDE = 4,
  D3DKMDT_MCO_DRIVER = 5
} D3DKMDT_MONITOR_CAPABILITIES_ORIGIN;

/* Acquired entries are reached through a const pointer and are for reading. To add a mode, take a
   writable record from pfnCreateNewModeInfo, fill it and hand it to pfnAddMode. */
typedef struct _D3DKMDT_MONITOR_SOURCE_MODE {
  D3DKMDT_MONITOR_SOURCE_MODE_ID Id;
  D3DKMDT_VIDEO_SIGNAL_INFO VideoSignalInfo;
  D3DKMDT_COLOR_BASIS ColorBasis;
  D3DKMDT_COLOR_COEFF_DYNAMIC_RANGES ColorCoeffDynamicRanges;
  D3DKMDT_MONITOR_CAPABILITIES_ORIGIN Origin;
  D3DKMDT_MODE_PREFERENCE Preference;
} D3DKMDT_MONITOR_SOURCE_MODE;

typedef enum _D3DKMDT_MONITOR_DESCRIPTOR_TYPE {
  D3DKMDT_MDT_UNINITIALIZED = 0,
  D3DKMDT_MDT_VESA_EDID_V1_BASEBLOCK = 1,
  D3DKMDT_MDT_VESA_EDID_V1_BLOCKMAP = 2,
  D3DKMDT_MDT_OTHER = 255
} D3DKMDT_MONITOR_DESCRIPTOR_TYPE;

typedef struct _D3DKMDT_MONITOR_DESCRIPTOR {
  D3DKMDT_MONITOR_DESCRIPTOR_ID Id;
  D3DKMDT_MONITOR_DESCRIPTOR_TYPE Type;
  /* Byte length of the block at pData. An EDID base block is 128 bytes, so check this before
     reading further. */
  SIZE_T DataSize;
  PVOID pData;
  D3DKMDT_MONITOR_CAPABILITIES_ORIGIN Origin;
} D3DKMDT_MONITOR_DESCRIPTOR;

/* The first and next calls report an empty set or its end with informational statuses that
   NT_SUCCESS accepts. A loop must therefore compare the status itself, or it goes on with no entry
   in hand. */
typedef struct _DXGK_MONITORSOURCEMODESET_INTERFACE {
  NTSTATUS (*pfnGetNumModes)(D3DKMDT_HMONITORSOURCEMODESET hSet, SIZE_T* pNumModes);
  NTSTATUS (*pfnAcquirePreferredModeInfo)(D3DKMDT_HMONITORSOURCEMODESET hSet,
                                          const D3DKMDT_MONITOR_SOURCE_MODE** ppPreferred);
  NTSTATUS (*pfnAcquireFirstModeInfo)(D3DKMDT_HMONITORSOURCEMODESET hSet, const D3DKMDT_MONITOR_SOURCE_MODE** ppFirst);
  /* Takes the current entry to find the one after it, so acquire the next entry first and release
     the current one afterwards. */
  NTSTATUS (*pfnAcquireNextModeInfo)(D3DKMDT_HMONITORSOURCEMODESET hSet, const D3DKMDT_MONITOR_SOURCE_MODE* pMode,
                                     const D3DKMDT_MONITOR_SOURCE_MODE** ppNext);
  NTSTATUS (*pfnCreateNewModeInfo)(D3DKMDT_HMONITORSOURCEMODESET hSet, D3DKMDT_MONITOR_SOURCE_MODE** ppNew);
  /* A record that was added belongs to the set. If the call fails the driver still holds the
     record and returns it with pfnReleaseModeInfo. */
  NTSTATUS (*pfnAddMode)(D3DKMDT_HMONITORSOURCEMODESET hSet, const D3DKMDT_MONITOR_SOURCE_MODE* pMode);
  NTSTATUS (*pfnReleaseModeInfo)(D3DKMDT_HMONITORSOURCEMODESET hSet, const D3DKMDT_MONITOR_SOURCE_MODE* pMode);
} DXGK_MONITORSOURCEMODESET_INTERFACE;

/* Has no create or add call, unlike the mode set's table: descriptors can be walked and released
   but not extended. */
typedef struct _DXGK_MONITORDESCRIPTORSET_INTERFACE {
  NTSTATUS (*pfnGetNumDescriptors)(D3DKMDT_HMONITORDESCRIPTORSET hSet, SIZE_T* pNumDescriptors);
  NTSTATUS (*pfnAcquireFirstDescriptorInfo)(D3DKMDT_HMONITORDESCRIPTORSET hSet,
                                            const D3DKMDT_MONITOR_DESCRIPTOR** ppFirst);
  NTSTATUS (*pfnAcquireNextDescriptorInfo)(D3DKMDT_HMONITORDESCRIPTORSET hSet, const D3DKMDT_MONITOR_DESCRIPTOR* pIn,
                                           const D3DKMDT_MONITOR_DESCRIPTOR** ppNext);
  NTSTATUS (*pfnReleaseDescriptorInfo)(D3DKMDT_HMONITORDESCRIPTORSET hSet, const D3DKMDT_MONITOR_DESCRIPTOR* pInfo);
} DXGK_MONITORDESCRIPTORSET_INTERFACE;

/* A detailed timing of the display-identification format (20 bytes). */
typedef struct _DISPLAYID_DETAILED_TIMING_TYPE_I {
  /* The widths add up to 24+3+1+1+2+1 = 32 bits. With the eight 16-bit units that follow, the
     record is 4 + 16 = 20 bytes, so changing a width here shifts the rest of the timing. */
  struct {
    ULONG PixelClock : 24; /* 10 kHz units */
    ULONG AspectRatio : 3;
    ULONG Reserved : 1;
    ULONG ScanningType : 1; /* 1 interlaced */
    ULONG StereoMode : 2;
    ULONG PreferredTiming : 1;
  };
  USHORT HorizontalActivePixels;
  USHORT HorizontalBlankPixels;
  struct {
    USHORT HorizontalFrontPorch : 15;
    USHORT HorizontalSyncPolarity : 1;
  };
  USHORT HorizontalSyncWidth;
  USHORT VerticalActiveLines;
  USHORT VerticalBlankLines;
  struct {
    USHORT VerticalFrontPorch : 15;
    USHORT VerticalSyncPolarity : 1;
  };
  USHORT VerticalSyncWidth;
} DISPLAYID_DETAILED_TIMING_TYPE_I;

typedef struct _DXGK_TARGETMODE_DETAIL_TIMING {
  D3DKMDT_VIDEO_SIGNAL_STANDARD VideoStandard;
  UINT TimingId;
  DISPLAYID_DETAILED_TIMING_TYPE_I DetailTiming;
} DXGK_TARGETMODE_DETAIL_TIMING;

/* Mode sets have an acquire and release pair here, while the descriptor set has no release of its
   own; there the single entries go back through the descriptor table. */
typedef struct _DXGK_MONITOR_INTERFACE {
  DXGK_MONITOR_INTERFACE_VERSION Version;
  NTSTATUS (*pfnAcquireMonitorSourceModeSet)(HANDLE hAdapter, D3DDDI_VIDEO_PRESENT_TARGET_ID VideoPresentTargetId,
                                             D3DKMDT_HMONITORSOURCEMODESET* phMonitorSourceModeSet,
                                             const DXGK_MONITORSOURCEMODESET_INTERFACE** ppMonitorSourceModeSetInterface);
  NTSTATUS (*pfnReleaseMonitorSourceModeSet)(HANDLE hAdapter, D3DKMDT_HMONITORSOURCEMODESET hMonitorSourceModeSet);
  NTSTATUS (*pfnGetMonitorFrequencyRangeSet)(HANDLE hAdapter, D3DDDI_VIDEO_PRESENT_TARGET_ID VideoPresentTargetId,
                                             D3DKMDT_HMONITORFREQUENCYRANGESET* phMonitorFrequencyRangeSet,
                                             const void** ppMonitorFrequencyRangeSetInterface);
  NTSTATUS (*pfnGetMonitorDescriptorSet)(HANDLE hAdapter, D3DDDI_VIDEO_PRESENT_TARGET_ID VideoPresentTargetId,
                                         D3DKMDT_HMONITORDESCRIPTORSET* phMonitorDescriptorSet,
                                         const DXGK_MONITORDESCRIPTORSET_INTERFACE** ppMonitorDescriptorSetInterface);
  /* Version 2 only. */
  NTSTATUS (*pfnGetAdditionalMonitorModeSet)(HANDLE hAdapter, D3DDDI_VIDEO_PRESENT_TARGET_ID VideoPresentTargetId,
                                             UINT* pNumberModes, DXGK_TARGETMODE_DETAIL_TIMING** ppAdditionalModesSet);
  /* Takes back the whole array that pfnGetAdditionalMonitorModeSet returned, so keep the original
     pointer and walk the array with an index up to the returned count. */
  NTSTATUS (*pfnReleaseAdditionalMonitorModeSet)(HANDLE hAdapter, D3DDDI_VIDEO_PRESENT_TARGET_ID VideoPresentTargetId,
                                                 DXGK_TARGETMODE_DETAIL_TIMING* pAdditionalModesSet);
} DXGK_MONITOR_INTERFACE;

typedef struct _DXGKARG_RECOMMENDMONITORMODES {
  D3DDDI_VIDEO_PRESENT_TARGET_ID VideoPresentTargetId;
  D3DKMDT_HMONITORSOURCEMODESET hMonitorSourceModeSet;
  const DXGK_MONITORSOURCEMODESET_INTERFACE* pMonitorSourceModeSetInterface;
} DXGKARG_RECOMMENDMONITORMODES;

#endif
