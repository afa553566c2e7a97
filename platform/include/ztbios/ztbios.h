// Interface of the video-BIOS library ZtBios as the kernel driver sees it.
//
// The library works on a copy of the adapter's video BIOS image and reaches
// the hardware only through the callback table the driver installs first.
// Every call but CBiosSetCallBackFunctions, CBiosGetExtensionSize and
// CBiosGetProcAddress takes the per-adapter extension (a zeroed block of the
// size CBiosGetExtensionSize answers) as its handle. Results: 0 is success.
//
// Records that begin with a size word carry their own size in bytes. Records
// made only of 32-bit and smaller fields have the fixed sizes asserted below;
// records that hold pointers are in-process records whose size word must be
// at least sizeof(record) on this build. The library refuses a record whose
// size word is too small with CBIOS_STATUS_INVALID_PARAMETER.
#ifndef ZT_ZTBIOS_H
#define ZT_ZTBIOS_H

#include <stdint.h>

#ifdef __cplusplus
#define ZTBIOS_EXTERN extern "C"
#else
#define ZTBIOS_EXTERN extern
#endif
#define ZTBIOS_API ZTBIOS_EXTERN __attribute__((visibility("default")))

typedef uint32_t CBIOS_STATUS;

#define CBIOS_STATUS_SUCCESS 0u
#define CBIOS_STATUS_FAILED 1u           /* generic failure, e.g. device absent */
#define CBIOS_STATUS_NOT_READY 2u        /* callbacks not installed / not initialised */
#define CBIOS_STATUS_NOT_FOUND 3u        /* CBiosGetProcAddress: no such function */
#define CBIOS_STATUS_BUFFER_TOO_SMALL 5u /* I2C read: monitor sends its length first */
#define CBIOS_STATUS_INVALID_PARAMETER 87u
/* POST and strap-check results. */
#define CBIOS_POST_ACCEPTED 16u
#define CBIOS_POST_LINK_WIDTH_WRONG 22u
#define CBIOS_POST_MEMORY_SIZE_REPAIRED 23u

/* Display outputs, as device-set bits (the driver's DeviceType encoding). */
#define CBIOS_DEVICE_CRT 0x1u
#define CBIOS_DEVICE_LCD 0x2u
#define CBIOS_DEVICE_TV 0x4u
#define CBIOS_DEVICE_HDTV 0x8u
#define CBIOS_DEVICE_DVI2 0x10u
#define CBIOS_DEVICE_DVI 0x20u
#define CBIOS_DEVICE_CRT2 0x40u
#define CBIOS_DEVICE_LCD2 0x100u
#define CBIOS_DEVICE_HDMI3 0x200u
#define CBIOS_DEVICE_DVI3 0x400u
#define CBIOS_DEVICE_DVI4 0x800u
#define CBIOS_DEVICE_HDMI1 0x1000u
#define CBIOS_DEVICE_HDMI2 0x2000u
#define CBIOS_DEVICE_HDMI4 0x4000u
#define CBIOS_DEVICE_DP5 0x8000u
#define CBIOS_DEVICE_DP6 0x10000u
#define CBIOS_DEVICE_ALL 0x1FF7Fu

/* The library's device numbers (0x4F92 and 0x4F98 calls take them in CX). */
#define CBIOS_DEVNUM_CRT 0u
#define CBIOS_DEVNUM_DVI 1u
#define CBIOS_DEVNUM_LCD 2u
#define CBIOS_DEVNUM_CRT2 3u
#define CBIOS_DEVNUM_DVI2 4u
#define CBIOS_DEVNUM_TV 5u
#define CBIOS_DEVNUM_HDTV 6u
#define CBIOS_DEVNUM_LCD2 7u
#define CBIOS_DEVNUM_HDMI3 8u
#define CBIOS_DEVNUM_DVI3 9u
#define CBIOS_DEVNUM_DVI4 10u
#define CBIOS_DEVNUM_HDMI1 11u
#define CBIOS_DEVNUM_HDMI2 12u
#define CBIOS_DEVNUM_HDMI4 13u
#define CBIOS_DEVNUM_DP5 14u
#define CBIOS_DEVNUM_DP6 15u

/* Register types of CBiosReadReg / CBiosWriteReg. */
#define CBIOS_REG_CRTC_IGA1 0u
#define CBIOS_REG_SEQUENCER 1u
#define CBIOS_REG_EXT7 7u
#define CBIOS_REG_EXT8 8u
#define CBIOS_REG_EXT9 9u
#define CBIOS_REG_CRTC_IGA2 10u

/* Clock kinds of the 0x4F14 clock calls and CBiosSetClock. */
#define CBIOS_CLOCK_MCLK 0u
#define CBIOS_CLOCK_ECLK 4u
#define CBIOS_CLOCK_ICLK 5u
#define CBIOS_CLOCK_ALL 6u

/* ------------------------------------------------------------------ */
/* Callback table given to CBiosSetCallBackFunctions.                 */

typedef struct CBiosCallbacks {
  uint32_t Size; /* sizeof(CBiosCallbacks) */
  void (*DebugPrint)(uint32_t level, const char* text);
  void (*StallMicroseconds)(uint32_t microseconds);
  uint8_t (*ReadMmio8)(void* adapter, uint32_t offset);
  uint16_t (*ReadMmio16)(void* adapter, uint32_t offset);
  uint32_t (*ReadMmio32)(void* adapter, uint32_t offset);
  void (*WriteMmio8)(void* adapter, uint32_t offset, uint8_t value);
  void (*WriteMmio16)(void* adapter, uint32_t offset, uint16_t value);
  void (*WriteMmio32)(void* adapter, uint32_t offset, uint32_t value);
  uint32_t (*ReadRegister32)(volatile void* address);
  void (*WriteRegister32)(volatile void* address, uint32_t value);
  void (*QuerySystemTime)(int64_t* time100ns);
  void* (*AllocPool)(uint32_t size);
  void (*FreePool)(void* block);
  void* (*MapPhysical)(void* adapter, uint32_t offset, uint32_t length);
  void (*UnmapPhysical)(void* adapter, void* address);
  void (*FreePool2)(void* block);
  void (*AcquireSpinLock)(void* lock, uint8_t* oldLevel);
  void (*ReleaseSpinLock)(void* lock, uint8_t oldLevel);
  uint8_t (*ReadPortUchar)(uintptr_t port);
  void (*WritePortUchar)(uintptr_t port, uint8_t value);
  int32_t (*RegQueryValue)(void* adapter, const uint16_t* valueName, uint32_t flags, void* outBuffer);
  int32_t (*RegSetValue)(void* adapter, const uint16_t* valueName, const void* data, uint32_t length);
  int32_t (*RegQueryValueEx)(void* adapter, const uint16_t* valueName, uint32_t flags,
                             void* callback, void* context);
} CBiosCallbacks;

/* ------------------------------------------------------------------ */
/* Start-up records.                                                  */

typedef struct CBiosExtensionSizeRequest {
  uint32_t Size; /* 12 */
  uint32_t FamilyDeviceId;
  uint32_t GenericChipId;
} CBiosExtensionSizeRequest;

typedef struct CBiosInitParams {
  uint32_t Size; /* sizeof(CBiosInitParams) */
  void* RomImage;
  uint32_t RomImageSize; /* 0x20000 shadow image, else 0x10000 */
  void* SpinLock;        /* the lock the library takes around register access; may be null */
  void* Adapter;         /* context handed back to the callbacks */
  void* MmioBase;
  void* MmioBase8000;
  uint32_t PrimaryAdapter;
  uint32_t FamilyDeviceId;
  uint32_t PciDeviceId;
  uint32_t BusType;
  uint32_t GenericChipId;
  uint32_t Revision;
  uint32_t FbPhysicalLow;
  uint32_t FbPhysicalHigh;
  uint32_t VideoMemorySize;
  uint32_t Reserved;
  void* BootRegisterSnapshot;
  uint32_t SoftwareModel;
  uint32_t Port80Output;
} CBiosInitParams;

typedef struct CBiosVersion {
  uint32_t Size; /* 12 */
  uint32_t Reserved;
  uint16_t Major;
  uint16_t Minor;
} CBiosVersion;

/* Int10-style register block: AX, BX, CX, DX, SI, DI and a spare word. */
typedef struct CBiosInt10Regs {
  uint32_t Eax, Ebx, Ecx, Edx, Esi, Edi, Spare;
} CBiosInt10Regs;

typedef struct CBiosSyncData {
  uint32_t Size; /* 8 */
  uint32_t Mode;
} CBiosSyncData;

/* CBiosPost request (52 bytes): size, flags (1 = secondary adapter), the
   mapped frame-buffer window and its length, rest reserved. */
typedef struct CBiosPostRequest {
  uint32_t Size; /* 52 */
  uint32_t Flags;
  uint32_t Reserved[11];
} CBiosPostRequest;

/* CBiosSetClock / CBiosGetDefaultClockFromVCP request (40 bytes on the
   32-bit target; in-process here because it holds pointers). */
typedef struct CBiosClockRequest {
  uint32_t Size;
  uint32_t* Result;
  uint32_t ClockId; /* 0 MCLK, 4 ECLK, 5 ICLK, 6 all */
  uint32_t Count;
  uint32_t State;
  uint32_t Reserved;
  uint32_t Flags; /* all: bit 0 raising, 1 MCLK, 2 ECLK, 3 ICLK present */
  uint32_t* Mclk; /* values in units of 100 Hz */
  uint32_t* Iclk;
  uint32_t* Eclk;
} CBiosClockRequest;

/* Mode entry of the adapter and device mode lists (44 bytes). */
typedef struct CBiosModeEntry {
  uint32_t Size; /* 44; the caller writes it into the first entry */
  uint32_t Width;
  uint32_t Height;
  uint32_t Refresh; /* hertz x 100 */
  uint32_t Scan;    /* bit 0 progressive, bit 1 interlaced */
  uint32_t TimingKind;
  uint32_t Devices;
  uint32_t ColorFormats;
  uint32_t Aspect;
  uint32_t Preferred;
  uint32_t ModeFlags;
} CBiosModeEntry;

/* Timing block shared by the output-timing and mode-timing calls. */
typedef struct CBiosTiming {
  uint32_t Size; /* 44 */
  uint16_t HActive;
  uint16_t VActive;
  uint32_t Refresh;    /* hertz x 100 */
  uint32_t PixelClock; /* units of 100 Hz */
  uint16_t Flags;      /* bit 6 negative hsync, bit 7 negative vsync */
  uint16_t HTotal, HDisplay, HBlankStart, HBlankEnd, HSyncStart, HSyncEnd;
  uint16_t VTotal, VDisplay, VBlankStart, VBlankEnd, VSyncStart, VSyncEnd;
  uint16_t Reserved;
} CBiosTiming;

typedef struct CBiosOutputTimingRequest {
  uint32_t Size; /* 56 */
  uint32_t Device;
  CBiosTiming Timing;
  uint32_t Final;
} CBiosOutputTimingRequest;

typedef struct CBiosModeTimingMode {
  uint32_t Size; /* 24 */
  uint32_t Width;
  uint32_t Height;
  uint32_t Refresh; /* hertz x 100 */
  uint32_t Reserved[2];
} CBiosModeTimingMode;

typedef struct CBiosModeTimingRequest {
  uint32_t Size;
  uint32_t Device;
  CBiosModeTimingMode* Mode;
  CBiosTiming* Timing; /* zeroed answer */
} CBiosModeTimingRequest;

typedef struct CBiosVBiosInfo {
  uint32_t Size; /* 44 */
  uint32_t VersionWord;
  uint32_t SupportedDevices;
  uint32_t PackedPixelDevices;
  uint32_t DeviceWord1;
  uint32_t DeviceWord2;
  uint32_t Reserved[5];
} CBiosVBiosInfo;

typedef struct CBiosCurrentFormatAttrib {
  uint32_t Size; /* 48 */
  uint8_t CeaVic;     /* byte 4 */
  uint8_t Pad0[11];
  uint32_t PixelClock; /* byte 16, units of 100 Hz */
  uint32_t Aspect;     /* byte 20 */
  uint32_t ColorFlag;  /* sixth word */
  uint32_t Reserved[5];
} CBiosCurrentFormatAttrib;

typedef struct CBiosSimpleRequest8 {
  uint32_t Size; /* 8 */
  uint32_t Value;
} CBiosSimpleRequest8;

typedef struct CBiosDetectPerPort {
  uint32_t Size; /* 12 */
  uint32_t Device;
  uint32_t Result; /* bit 0 first channel, bit 1 second channel */
} CBiosDetectPerPort;

typedef struct CBiosDeviceCombination {
  uint32_t Size; /* 20 */
  uint32_t Function;
  uint32_t Devices;
  uint32_t Answer; /* non-zero: the set can be lit together */
  uint32_t Reserved;
} CBiosDeviceCombination;

typedef struct CBiosEdidRequest {
  uint32_t Size;
  uint32_t Port;
  uint8_t* Buffer;
  uint32_t Length;
  uint32_t Device;
  uint32_t Reserved[2];
} CBiosEdidRequest;

typedef struct CBiosSetEdidRequest {
  uint32_t Size;
  uint32_t Device;
  const uint8_t* Edid; /* null withdraws an installed EDID */
  uint32_t Length;
  uint32_t FlagA;
  uint32_t Channel;
  uint32_t FlagB;
} CBiosSetEdidRequest;

typedef struct CBiosMonitorAttribute {
  uint32_t Size; /* 64 */
  uint32_t Device;
  uint32_t MonitorType;
  uint32_t Attributes; /* bit 0 HDMI sink */
  uint32_t Word4;
  uint32_t Word5;
  uint32_t Word6;
  uint8_t MonitorId[8]; /* words 7 and 8 */
  uint32_t SecondMonitorType;
  uint32_t Reserved[4];
  uint32_t ColorDepth1;
  uint32_t ColorDepth2;
} CBiosMonitorAttribute;

typedef struct CBiosI2CRequest {
  uint32_t Size;
  uint8_t Port;
  uint8_t Address;
  uint8_t Pad[2];
  uint8_t* Data;
  uint32_t Length;
  uint32_t Flags; /* receive: 1 = the monitor sends its length first */
  uint32_t Reserved[5];
} CBiosI2CRequest;

typedef struct CBiosHpdStatus {
  uint32_t Size; /* 28 */
  uint32_t Port;
  uint32_t Devices;
  uint32_t Word3;
  uint32_t HpdType;
  uint32_t Reserved[2];
} CBiosHpdStatus;

typedef struct CBiosEldRequest {
  uint32_t Size;
  uint32_t Device;
  uint8_t* Buffer; /* 132-byte ELD record whose first word is 132 */
} CBiosEldRequest;

typedef struct CBiosTimingSupportQuery {
  uint32_t Size; /* 20 */
  uint32_t Device;
  uint32_t Width;
  uint32_t Height;
  uint32_t Refresh; /* hertz x 100 */
} CBiosTimingSupportQuery;

typedef struct CBiosMiuTimeout {
  uint32_t Size; /* 16 */
  uint32_t Descriptor1;
  uint32_t Descriptor2;
  uint8_t Timeout1; /* byte 12 */
  uint8_t Timeout2; /* byte 13 */
  uint8_t Pad[2];
} CBiosMiuTimeout;

typedef struct CBiosTvPosition {
  uint32_t Size; /* 36 */
  uint32_t XMin, XDefault, XMax, YMin, YDefault, YMax, XOffset, YOffset;
} CBiosTvPosition;

typedef struct CBiosVoltageRequest {
  uint32_t Size;     /* 20 */
  uint32_t Result;   /* 1 when the query answered */
  uint32_t Function; /* 2 set, 5 query */
  uint8_t Info[4];   /* query: kind, step count, third byte, current step */
  uint32_t Step;
} CBiosVoltageRequest;

typedef struct CBiosPwmRequest {
  uint32_t Size; /* 16 */
  uint32_t Function;
  uint32_t SubFunction;
  uint8_t Channel;
  uint8_t Duty; /* 0 fan on, 0xFF fan off */
  uint8_t Pad[2];
} CBiosPwmRequest;

typedef struct CBiosTunnelRequest {
  uint32_t Size; /* the driver passes 0 */
  uint8_t* Buffer;
  uint32_t Length;
} CBiosTunnelRequest;

typedef struct CBiosShadowInfo {
  void* Address;
  uint32_t Length; /* 65536 */
} CBiosShadowInfo;

typedef struct CBiosHotKeyCombinations {
  uint32_t Size;
  uint32_t BufferSize; /* out on the first call: bytes needed */
  uint32_t* Buffer;    /* null on the first call */
} CBiosHotKeyCombinations;

/* The timing a mode set may carry (84 bytes): the test-timing fields, the
   totals, sync starts, widths and polarities, the active sizes, and the
   pixel clock in 10 kHz units. */
typedef struct CBiosModeSetTiming {
  uint32_t Size; /* 84 */
  uint32_t LinkRate, LaneCount, TestPattern, ClockSynAsyn, DynamicRange, ColorFormat, YCbCrCoefficients,
      BitDepthPerComponet, IsInterlaced, HorTotal, VerTotal, HorSyncStart, VerSyncStart, HorSyncWidth, HSyncPolarity,
      VSyncPolarity, VerSyncWidth, HorWidth, VerWidth, PixelClock;
} CBiosModeSetTiming;

/* CBiosSetModeToIGA parameter block (46 dwords): the source, target and
   viewport parts, each led by its size, then the display controller, and
   the timing part (92 bytes with its flag). */
typedef struct CBiosSetModeParams {
  uint32_t Size;    /* 184 */
  uint32_t Version; /* 1 */
  uint32_t SourceSize; /* 20 */
  uint32_t SourceWidth, SourceHeight, SourceColorDepth, SourceMemberFlags;
  uint32_t TargetSize; /* 40 */
  uint32_t TargetWidth, TargetHeight, TargetRefresh, InterlaceFlag, AspectRatioFlag, TvTechnology, TargetReserved[2],
      TargetMemberFlags;
  uint32_t ViewportSize; /* 16 */
  uint32_t ViewportWidth, ViewportHeight, ViewportMemberFlags;
  uint32_t IgaIndex; /* 0 IGA1, 1 IGA2 */
  uint32_t MemberFlags;
  uint32_t TimingSize; /* 92 */
  uint32_t SpecificTimingFlag;
  CBiosModeSetTiming Timing;
} CBiosSetModeParams;

#ifdef __cplusplus
static_assert(sizeof(CBiosExtensionSizeRequest) == 12, "size");
static_assert(sizeof(CBiosVersion) == 12, "size");
static_assert(sizeof(CBiosInt10Regs) == 28, "size");
static_assert(sizeof(CBiosSyncData) == 8, "size");
static_assert(sizeof(CBiosPostRequest) == 52, "size");
static_assert(sizeof(CBiosModeEntry) == 44, "size");
static_assert(sizeof(CBiosTiming) == 44, "size");
static_assert(sizeof(CBiosOutputTimingRequest) == 56, "size");
static_assert(sizeof(CBiosModeTimingMode) == 24, "size");
static_assert(sizeof(CBiosVBiosInfo) == 44, "size");
static_assert(sizeof(CBiosCurrentFormatAttrib) == 48, "size");
static_assert(sizeof(CBiosDetectPerPort) == 12, "size");
static_assert(sizeof(CBiosDeviceCombination) == 20, "size");
static_assert(sizeof(CBiosMonitorAttribute) == 64, "size");
static_assert(sizeof(CBiosHpdStatus) == 28, "size");
static_assert(sizeof(CBiosTimingSupportQuery) == 20, "size");
static_assert(sizeof(CBiosMiuTimeout) == 16, "size");
static_assert(sizeof(CBiosTvPosition) == 36, "size");
static_assert(sizeof(CBiosVoltageRequest) == 20, "size");
static_assert(sizeof(CBiosPwmRequest) == 16, "size");
static_assert(sizeof(CBiosModeSetTiming) == 84, "size");
static_assert(sizeof(CBiosSetModeParams) == 184, "size");
#endif

/* ------------------------------------------------------------------ */
/* Imported functions.                                                */

ZTBIOS_API CBIOS_STATUS CBiosSetCallBackFunctions(const CBiosCallbacks* callbacks);
ZTBIOS_API CBIOS_STATUS CBiosGetExtensionSize(const CBiosExtensionSizeRequest* request, uint32_t* size);
ZTBIOS_API CBIOS_STATUS CBiosInit(void* extension, const CBiosInitParams* params);
ZTBIOS_API CBIOS_STATUS CBiosGetVersion(void* extension, CBiosVersion* version);
ZTBIOS_API CBIOS_STATUS CBiosGetProcAddress(const char* name, void** function);
ZTBIOS_API CBIOS_STATUS CBiosUnload(void* extension);
ZTBIOS_API CBIOS_STATUS CBiosInt10(void* extension, CBiosInt10Regs* regs);
ZTBIOS_API CBIOS_STATUS CBiosReadReg(void* extension, uint8_t type, uint8_t index, uint8_t* value);
ZTBIOS_API CBIOS_STATUS CBiosWriteReg(void* extension, uint8_t type, uint8_t index, uint8_t value, uint8_t keepMask);
ZTBIOS_API CBIOS_STATUS CBiosPost(void* extension, CBiosPostRequest* request, void* strapList);
ZTBIOS_API CBIOS_STATUS CBiosSyncDataWithVbios(void* extension, const CBiosSyncData* data);
ZTBIOS_API CBIOS_STATUS CBiosSetClock(void* extension, CBiosClockRequest* request, uint32_t flags);
ZTBIOS_API CBIOS_STATUS CBiosGetDefaultClockFromVCP(void* extension, CBiosClockRequest* request);
ZTBIOS_API CBIOS_STATUS CBiosGetAdapterModeListBufferSize(void* extension, uint32_t* size);
ZTBIOS_API CBIOS_STATUS CBiosGetAdapterModeList(void* extension, CBiosModeEntry* buffer, uint32_t* size);
ZTBIOS_API CBIOS_STATUS CBiosGetDeviceModeListBufferSize(void* extension, uint32_t device, uint32_t* size);
ZTBIOS_API CBIOS_STATUS CBiosGetDeviceModeList(void* extension, uint32_t device, CBiosModeEntry* buffer, uint32_t* size);
ZTBIOS_API CBIOS_STATUS CBiosGetDisplayDevicePowerState(void* extension, uint32_t device, uint32_t* state);
ZTBIOS_API CBIOS_STATUS CBiosSetIgaScreenOnOffState(void* extension, uint32_t on, uint32_t iga);
ZTBIOS_API CBIOS_STATUS CBiosGetCurrentFormatAttrib(void* extension, uint32_t device, CBiosCurrentFormatAttrib* attrib);
ZTBIOS_API CBIOS_STATUS CBiosGetHDMIType(void* extension, void* buffer, uint32_t size);
ZTBIOS_API CBIOS_STATUS CBiosD2D3LinebufferSharing(void* extension, uint32_t iga, uint32_t on);
ZTBIOS_API CBIOS_STATUS CBiosMeridal2Meridal3LinebufferSharing(void* extension, uint32_t iga, uint32_t on);
ZTBIOS_API CBIOS_STATUS CBiosI2CDataWrite(void* extension, CBiosI2CRequest* request);
ZTBIOS_API CBIOS_STATUS CBiosI2CDataRead(void* extension, CBiosI2CRequest* request);
ZTBIOS_API CBIOS_STATUS CBiosGetEdid(void* extension, CBiosEdidRequest* request);
ZTBIOS_API CBIOS_STATUS CBiosNonDestructiveDeviceDetect(void* extension, uint32_t devices, uint32_t* connected);
ZTBIOS_API CBIOS_STATUS CBiosHpdQueryDeviceStatus(void* extension, CBiosHpdStatus* status);
ZTBIOS_API uint32_t CBiosIsDisplayTimingSupportedByDevice(void* extension, const CBiosTimingSupportQuery* query);
ZTBIOS_API CBIOS_STATUS CBiosSetModeToIGA(void* extension, const CBiosSetModeParams* params);
ZTBIOS_API CBIOS_STATUS CBiosGetMIUTimeout(void* extension, CBiosMiuTimeout* timeout);
ZTBIOS_API CBIOS_STATUS CBiosGetTVPosition(void* extension, CBiosTvPosition* position);
ZTBIOS_API CBIOS_STATUS CBiosSetTVPosition(void* extension, const CBiosTvPosition* position);
ZTBIOS_API CBIOS_STATUS CBiosGetHDTVPosition(void* extension, CBiosTvPosition* position);
ZTBIOS_API CBIOS_STATUS CBiosSetHDTVPosition(void* extension, const CBiosTvPosition* position);

/* ------------------------------------------------------------------ */
/* Functions fetched by name through CBiosGetProcAddress.             */

typedef CBIOS_STATUS (*PFN_CBiosGetTunnelToVBIOS)(void* extension, CBiosTunnelRequest* request);
typedef CBIOS_STATUS (*PFN_CBiosCheckAndRestoreStrapReg)(void* extension, void* strapList);
typedef CBIOS_STATUS (*PFN_CBiosUpdateShadowInfo)(void* extension, const CBiosShadowInfo* info);
typedef CBIOS_STATUS (*PFN_CBiosVoltageFunction)(void* extension, CBiosVoltageRequest* request);
typedef CBIOS_STATUS (*PFN_CBiosPWMControl)(void* extension, CBiosPwmRequest* request);
typedef CBIOS_STATUS (*PFN_CBiosGetVBiosInfo)(void* extension, CBiosVBiosInfo* info);
typedef CBIOS_STATUS (*PFN_CBiosResetHWBlock)(void* extension, const CBiosSimpleRequest8* request);
typedef CBIOS_STATUS (*PFN_CBiosGetDetectResultPerPort)(void* extension, CBiosDetectPerPort* request);
typedef CBIOS_STATUS (*PFN_CBiosGetOutputTiming)(void* extension, CBiosOutputTimingRequest* request);
typedef CBIOS_STATUS (*PFN_CBiosSetOutputTiming)(void* extension, const CBiosOutputTimingRequest* request);
typedef CBIOS_STATUS (*PFN_CBiosSetEdid)(void* extension, const CBiosSetEdidRequest* request);
typedef CBIOS_STATUS (*PFN_CBiosGetModeTiming)(void* extension, CBiosModeTimingRequest* request);
typedef CBIOS_STATUS (*PFN_CBiosQueryConnectedMonitorAttribute)(void* extension, CBiosMonitorAttribute* attribute);
typedef CBIOS_STATUS (*PFN_CBiosCheckDeviceCombination)(void* extension, CBiosDeviceCombination* request);
typedef CBIOS_STATUS (*PFN_CBiosGetAlwaysOnDevice)(void* extension, CBiosSimpleRequest8* request);
typedef CBIOS_STATUS (*PFN_CBiosHpdEnableDisable)(void* extension, const CBiosSimpleRequest8* request);
typedef CBIOS_STATUS (*PFN_CBiosGetDeviceELD)(void* extension, CBiosEldRequest* request);
typedef CBIOS_STATUS (*PFN_CBiosGetHotKeySwitchDeviceCombinations)(void* extension, CBiosHotKeyCombinations* request);

#endif /* ZT_ZTBIOS_H */
