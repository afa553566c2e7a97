// Records of the control interfaces: the utility escape header, the
// escape-to-IOCTL table entry, the adapter words the escape DDI and the
// private IOCTL dispatcher keep, and the entry points of the control code.
#pragma once

#include <cstdint>

#include <dxgk/dxgkrnl.h>

#include "control/grayscale_state.h"
#include "control/tv_state.h"

struct AdapterContext;
struct DeviceContext;
struct _DXGKARG_ESCAPE;

// ---------------------------------------------------------------- utility escapes
constexpr uint32_t kUtilEscapeTag = 0x5554494Cu;  // "UTIL" in memory order
constexpr uint32_t kUtilEscapeBytes = 36;

// The control utility's escape header: nine 32-bit words; the buffer words
// are addresses in the calling process (below 4 GB).
struct UtilEscape {
  uint32_t code;          // in: the utility code; out: the result word
  uint32_t statusBlock;   // replaced by the DDI's own zeroed status block
  uint32_t input;
  uint32_t inputLength;
  uint32_t output;
  uint32_t outputLength;
  uint32_t tag;
  uint32_t view;
  uint32_t flags;
};
static_assert(sizeof(UtilEscape) == 36, "the utility escape header is 36 bytes");

// The status block a utility escape's header names: {status, information}.
struct UtilStatusBlock {
  uint32_t status;
  uint32_t information;
};
static_assert(sizeof(UtilStatusBlock) == 8, "a status block is 8 bytes");

// ---------------------------------------------------------------- escape-to-IOCTL table
constexpr uint32_t kEscapeIoctlEntries = 500;

struct EscapeIoctlEntry {
  uint32_t subCode;
  uint32_t ioctlCode;
  uint32_t minInputLength;   // counted with the leading sub-code word
  uint32_t wholeInput;       // 0: the sub-code word is dropped
  uint32_t kind;             // layout of a TV request (0 to 5)
  uint32_t minOutputLength;
};
static_assert(sizeof(EscapeIoctlEntry) == 24, "an escape-to-IOCTL entry is 24 bytes");
static_assert(sizeof(EscapeIoctlEntry) * kEscapeIoctlEntries == 12000, "the table is 12,000 bytes");

// ---------------------------------------------------------------- private IOCTL statuses
constexpr uint32_t kIoNoError = 0;
constexpr uint32_t kIoInvalidFunction = 1;
constexpr uint32_t kIoInvalidParameter = 87;
constexpr uint32_t kIoInsufficientBuffer = 122;

constexpr uint32_t kControlHandleEntries = 254;  // handles 1 to 254
constexpr uint32_t kFenceSlotWords = 1024;
constexpr uint32_t kDeviceEventEntries = 32;

// A client device's completion event, signalled at each completed DMA fence.
struct DeviceEventEntry {
  void* device;             // the KmdDevice; null: the entry is free
  PKEVENT object;           // referenced while the device holds the entry
  uint64_t handle;          // the handle the client passed
  volatile uint32_t active; // written last on registration, first on release
};

// The overlay colour settings of the video path.
struct OverlayColourState {
  uint32_t brightness;
  uint32_t contrast;
  uint32_t hue;
  uint32_t saturation;
  uint32_t displayDevice;    // DeviceType bits
  uint32_t tonalAdjustment;  // three bytes
};

// The colour enhancement the video path applies: the chosen effects (mode
// bits), the one level they share, the colour word and the other settings
// handed to the video path.
struct TintraState {
  uint32_t disable;
  uint32_t mode;
  uint32_t level;
  uint32_t colour;
  uint32_t medianFilter;
  uint32_t cinematicMode;
  uint32_t nonlinearScaling;
};

// The overlay flip queue the video path fills at submission and the
// vertical-blank DPC empties at an even pace: 24 entries at most, used
// modulo the queue size.
constexpr uint32_t kVideoFlipEntries = 24;
struct VideoFlipEntry {
  uint32_t overlayAddress;  // the overlay address register's value
  uint32_t fence;           // shown only once this DMA fence has completed
  uint32_t second;          // a second register value (not read here)
  uint32_t ready;           // non-zero: may be shown without pacing
};
static_assert(sizeof(VideoFlipEntry) == 16, "a flip queue entry is 16 bytes");

// The submission path and the vertical-blank DPC may run at once on two
// processors: both move the read index (a full ring drops its oldest frame)
// and a reset clears everything, so both hold `lock` over the queue, its
// indexes and its counters (a zeroed lock is free).
struct VideoFlipPacing {
  VideoFlipEntry queue[kVideoFlipEntries];
  KSPIN_LOCK lock;
  volatile uint32_t readIndex;
  volatile uint32_t writeIndex;
  volatile uint32_t queued;
  volatile uint32_t enabled;     // set by the producer once D entries are queued
  uint32_t overlayIga;           // 0: the overlay is on the first display controller
  uint32_t delay;                // D: the depth built up before pacing starts
  uint32_t fps;                  // F
  uint32_t not24;
  uint32_t refresh;              // R: hundredths of a hertz
  uint32_t size;                 // Q: D + 3 within 6 .. 24
  uint32_t validation;
  uint32_t fixedRate;            // the frame rate is not measured again
  uint32_t vblanks;              // T
  uint32_t shown;                // N
  uint32_t pending;              // P
  uint32_t arrivals;
  uint32_t lastWrite;
  uint32_t measureTicks;         // vertical blanks since the last measurement
};

// The video path's shared state blocks and stream table bookkeeping.
constexpr uint32_t kVideoBlock2Bytes = 72;
constexpr uint32_t kVideoStreamTableBytes = 1920;
// The video capability area the Direct3D drivers read: two blocks, a
// capability word, two lists of 24-byte records and a word array. The
// kernel returns them as bytes; their meaning is the video path's.
constexpr uint32_t kVideoCapabilityRecords = 16;
constexpr uint32_t kVideoCapabilityWords = 8;
struct VideoCapabilityRecord {
  uint32_t id;
  uint32_t value;
  uint64_t values[2];
};
static_assert(sizeof(VideoCapabilityRecord) == 24, "a capability record is 24 bytes");
struct VideoCapabilityArea {
  uint8_t block48[48];
  uint8_t block24[24];
  uint32_t capabilityWord;
  uint32_t listCounts[2];
  VideoCapabilityRecord lists[2][kVideoCapabilityRecords];
  uint32_t wordCount;
  uint32_t words[kVideoCapabilityWords];
};

struct VideoEscapeState {
  uint32_t ownerProcessId;       // 0: no owner yet
  uint32_t block1[4];
  uint8_t block2[kVideoBlock2Bytes];
  uint8_t block3[16];
  uint8_t overlayColourState;
  uint32_t streamCount;
  void* streamOwners[32];        // the device of each registered stream
  VideoCapabilityArea capabilities;
};

// The ramps the two display controllers' look-up tables are loaded with,
// and their second (split) ramps; the LUT mode is the adapter's
// `gammaLutMode`.
constexpr uint32_t kGammaEntries = 256;
struct GammaState {
  uint32_t splitFlags;
  uint32_t igaRamps[2][kGammaEntries];
  uint32_t igaSplitRamps[2][kGammaEntries];
  uint32_t rampsLoaded;
};

// Picture calibration of an analogue monitor, per display controller: the
// four words (horizontal and vertical position, horizontal and vertical
// size; 50 neutral, 0 before the first mode set) and the timings the last
// mode set left, horizontal in character clocks and vertical in lines:
// total, display end, blank start, blank end, sync start, sync end, then
// blanking, sync width, front porch, back porch, end correction, border.
constexpr uint32_t kCrtTimingWords = 12;
struct CrtCalibrationState {
  uint32_t words[2][4];
  int32_t saved[2][2][kCrtTimingWords];  // by controller, then horizontal and vertical
};

// The adapter words of the control code (part of the AdapterContext).
struct ControlAdapterState {
  uint32_t lastEscapeCode;         // first word of the last escape
  uint32_t multiFunctionSubCode;   // the sub-code in progress (0: none)
  volatile uint32_t utilityEscapeInProgress;
  uint32_t lockMasks[4];
  uint8_t handleTable[kControlHandleEntries + 1];  // index 1 to 254: 0 free, 1 in use, 2 consumed
  uint32_t activityCounts[2];      // codes 14/15 and 16/17 of the client's escapes
  uint8_t fenceSlotInUse[kFenceSlotWords];
  UtilStatusBlock utilityStatus;
  DeviceEventEntry deviceEvents[kDeviceEventEntries];
  volatile uint32_t deviceEventHighWater;  // highest index in use plus one
  uint32_t utilityOsVersion;       // 0x600 or 0x601 after the handshake; 0: none yet
  OverlayColourState overlay;      // read at start, changed by the overlay colour escape
  TintraState tintra;              // colour enhancement choice, read at start
  uint32_t overlayVideoKinds[2];   // per overlay, stored by the video path
  uint32_t perfStampSize;          // bytes of the last performance stamp (0: none)
  uint8_t perfStamp[4];
  uint32_t hdmiAudioPortId[2];     // low and high half of the HDMI audio port identifier
  uint32_t refreshOverride;        // the utility's refresh-rate override (0: none)
  uint32_t ambrelState;            // 1 while the power policy reports dynamic clocks on
  // Clock saving: the state word (1 while the utility holds the clocks
  // at a saving level) and the pending clock-change request.
  uint32_t powerSaveState;
  uint32_t clockChangeRequest;
  uint32_t pendingChange;          // 8: a monitor switch asks for the VidPN to be evaluated again
  VideoEscapeState video;
  VideoFlipPacing flip;
  GammaState gamma;
  uint32_t appWindowHandle;        // the utility's window, stored for the mobile hot keys
  uint8_t panelRegisters[2];       // type 9 indexes 11 and 15 before they were forced
  uint8_t panelRegistersSaved;     // 1 while the forced values are in place
  GrayscaleState grayscale;
  TvState tv;
  CrtCalibrationState crtCal;
  // The utility's monitor-mode override of each output, by DeviceIndex:
  // on or off, and its 88-byte mode info.
  struct {
    uint32_t on;
    uint8_t modeInfo[88];
  } monitorOverride[16];
  // The custom centring of each output, by DeviceIndex: on, x and y
  // offsets, width and height of the custom mode shown centred.
  uint32_t customCentring[16][5];
  int64_t lastConnectQuery;        // system time of the last connect-status request
  // The utility's last device switch: the devices it asked to light, its
  // SAMM request and its two-path (Bivista) flag, and the mark that the
  // switch came from the utility; the next commit of the display code reads
  // them.
  uint32_t requestedDevices;       // DeviceType bits
  uint8_t sammRequest;
  uint8_t bivistaRequest;
  uint8_t utilitySwitch;
  // The utility's named events beside the adapter's plug-in and plug-out
  // pairs (each referenced while it is kept), and the hot-plug handshake:
  // a plug-in or plug-out notice waiting for the utility, and the adapter
  // that sent the plug-in.
  PKEVENT utilitySlot4Event;
  PKEVENT handshakeEvent;
  PKEVENT chip14Event;
  uint32_t plugInPending;
  uint32_t plugOutPending;
  AdapterContext* notifyingAdapter;
};

// ---------------------------------------------------------------- entry points
BOOLEAN ZtgmStartIO(AdapterContext* adapter, PVIDEO_REQUEST_PACKET packet, ULONG viewIndex);
void ZtgmInitEscapeIoctlTable(AdapterContext* adapter);
NTSTATUS ZtgEscStartIO(AdapterContext* adapter, const UtilEscape* header);
// The client driver's escapes (24 and 40 bytes) and the 520-byte counter read.
NTSTATUS ZtgmUmdEscape(AdapterContext* adapter, const _DXGKARG_ESCAPE* args);
NTSTATUS ZtgmPerfCounterEscape(AdapterContext* adapter, const _DXGKARG_ESCAPE* args);
// Completion events of client devices (escape codes 10 and 11).
NTSTATUS ZtgmRegisterDeviceEvent(AdapterContext* adapter, void* device, uint64_t handle);
void ZtgmDeactivateDeviceEvent(AdapterContext* adapter, void* device, uint64_t handle);
// The utility escapes: capabilities, handshake, overlay colour, performance
// stamp and the forwarders to the gamma, gray-scale and CRT calibration
// requests; the colour enhancement settings.
NTSTATUS ZtgEscQueryCaps(AdapterContext* adapter, UtilEscape* header);
NTSTATUS ZtgEscSupportFunction(AdapterContext* adapter, UtilEscape* header);
NTSTATUS ZtgEscOverlayColor(AdapterContext* adapter, UtilEscape* header);
NTSTATUS ZtgEscPerfStamp(AdapterContext* adapter, UtilEscape* header);
NTSTATUS ZtgEscGammaDispatch(AdapterContext* adapter, UtilEscape* header);
NTSTATUS ZtgEscGrayScaleDispatch(AdapterContext* adapter, UtilEscape* header);
NTSTATUS ZtgEscCRTCalDispatch(AdapterContext* adapter, UtilEscape* header);
NTSTATUS ZtgEscTintraDispatch(AdapterContext* adapter, UtilEscape* header);
// The 3D-settings escape (its profile sub-commands 71 to 82 work on the
// driver-wide profile database) and the stereo escape.
NTSTATUS ZtgEscConfig3D(AdapterContext* adapter, UtilEscape* header);
NTSTATUS ZtgEscConfig3DProfile(AdapterContext* adapter, UtilEscape* header);
NTSTATUS ZtgEscStereo(AdapterContext* adapter, UtilEscape* header);
NTSTATUS ZtgEscStereoSettings(AdapterContext* adapter, UtilEscape* header);
// The multi-function private IOCTLs: every request the private IOCTL
// dispatcher does not serve itself; the status, *information the bytes
// returned.
uint32_t ZtgmIoMulti(AdapterContext* adapter, PVIDEO_REQUEST_PACKET packet, uint32_t view, ULONG_PTR* information);
// The device-support, connected-id, active-topology and combination
// requests; FALSE for any other code.
BOOLEAN ZtgmIoMultiDeviceRequest(AdapterContext* adapter, PVIDEO_REQUEST_PACKET packet, ULONG_PTR* information,
                                 uint32_t* status);
// The device switch and simultaneous-device requests, and the refresh,
// expansion, power, clock-saving and event requests; FALSE for any other
// code. `view` is the source the request addresses.
BOOLEAN ZtgmIoMultiDisplayControl(AdapterContext* adapter, PVIDEO_REQUEST_PACKET packet, ULONG_PTR* information,
                                  uint32_t* status);
BOOLEAN ZtgmIoMultiPanelPower(AdapterContext* adapter, PVIDEO_REQUEST_PACKET packet, uint32_t view,
                              ULONG_PTR* information, uint32_t* status);
// The output-timing, controller-size, overlay-state and custom-mode
// requests; FALSE for any other code.
BOOLEAN ZtgmIoMultiModes(AdapterContext* adapter, PVIDEO_REQUEST_PACKET packet, uint32_t view,
                         ULONG_PTR* information, uint32_t* status);
// The target modes of the last committed VidPN whose active size is the
// request's (word 3 = 256: words 5 and 6) or the target device's default:
// reply word 0 their count, then with detail level (word 2) 5 or more a
// 20-byte record each {VSync numerator, denominator, width, height, scan
// ordering} while the reply holds it. 0 when the VidPN is not known.
uint32_t ZtgmDumpTargetModeSet(AdapterContext* adapter, const uint32_t* request, void* reply, uint32_t replyBytes,
                               uint32_t* written);
// The HDMI format-count, format-list, current-format and signal requests;
// FALSE for any other code.
BOOLEAN ZtgmIoMultiHdmi(AdapterContext* adapter, PVIDEO_REQUEST_PACKET packet, uint32_t view,
                        ULONG_PTR* information, uint32_t* status);
// The capability flags of an output's monitor (bit 0 an HDMI sink, bits 1-3
// the signal kinds, 0x10 the second audio bit); 0 for no or several devices.
uint32_t ZtgmDeviceCapabilityFlags(AdapterContext* adapter, uint32_t deviceBit);
// Mode look-ups of the HDMI requests: a device's record in the views' last
// mode requests (null when no view shows it), a mode of the adapter's list
// (1 when found) and whether the device's view lists a utility mode.
const uint32_t* ZtgmFindViewDeviceRecord(AdapterContext* adapter, uint32_t deviceBit);
uint32_t ZtgmFindAdapterMode(AdapterContext* adapter, uint32_t width, uint32_t height, uint32_t refresh,
                             uint32_t deviceBit, struct ZtMode* mode);
uint32_t ZtgmCheckUtilityMode(AdapterContext* adapter, const struct DeviceContext* context, const void* utilityMode);
// The utility's result word for a handler's status (the final bit not set).
uint32_t ZtgmUtilityResultWord(NTSTATUS status);
// Frees the profile database at driver unload.
void ZtgmFreeProfileDatabase(void);
// The multi-function escape (utility code 0x3000), and the power policy
// word it reports, marked unset on pointer activity.
NTSTATUS ZtgEscMultiFunction(AdapterContext* adapter, UtilEscape* header);
void ZtgmClearPowerPolicyFlags(AdapterContext* adapter);
// The device-property, thermal and adapter-identity IOCTLs: the miniport
// status, with the information field's bytes in `information`.
// DDC/CI channels of the display outputs: result codes 0 success, 1 bad
// handle, 2 busy, 3 address not allowed, 4 transfer failed, 5 the monitor
// sends its length first, 6 identifier not accepted, 7 device not active,
// 0xFFFFFFFF a TV or HDTV output.
uint32_t DDCCII2COpen(AdapterContext* adapter, uint32_t deviceType, uint32_t channel, const uint32_t id[4]);
uint32_t DDCCII2CClose(AdapterContext* adapter, uint32_t deviceType, uint32_t channel);
uint32_t DDCCII2CTransmit(AdapterContext* adapter, uint32_t deviceType, uint32_t channel, uint32_t address,
                          uint32_t length, uint8_t* data);
uint32_t DDCCII2CReceive(AdapterContext* adapter, uint32_t deviceType, uint32_t channel, uint32_t address,
                         uint32_t receiveFlag, uint32_t length, uint8_t* data);
// True when an active output can take a refresh-rate override.
BOOLEAN ZtgmHasOverrideCapableDevice(AdapterContext* adapter);
// The 32-byte video escapes of the video path; the release of a device's
// video streams when it is destroyed; the flip pacing set-up.
NTSTATUS ZtgmVideoEscape(AdapterContext* adapter, const _DXGKARG_ESCAPE* args);
void ZtgmReleaseVideoStreams(AdapterContext* adapter, void* device);
void ZtgmSetupVideoFlipPacing(AdapterContext* adapter, const uint32_t words[4]);
// Gamma ramps: the controllers' ramps for a view's colour depth, a
// device's ramps (stored, previewed, saved), a controller request saved
// under its value names, a device ramp folded into its controller's ramp,
// the split table of the split-LUT modes and the default curve.
uint32_t ZtgmLoadGammaFromRegistry(AdapterContext* adapter, uint32_t view);
void ZtgmStoreDeviceGammaRamp(AdapterContext* adapter, DeviceContext* context, const uint32_t* source, bool is16Bpp,
                              bool save, bool preview);
void ZtgmSaveIgaGammaRamps(AdapterContext* adapter, uint32_t iga, uint32_t depth, const uint32_t* request);
uint32_t ZtgmApplyDeviceGammaRamp(AdapterContext* adapter, DeviceContext* context, bool is16Bpp);
const uint32_t* ZtgmBuildSplitLut(AdapterContext* adapter, const uint32_t* ramp, const uint32_t* split, uint32_t* out);
void ZtgmFillIdentityGammaRamps(AdapterContext* adapter, uint32_t* rampA, uint32_t* rampB);
void ZtgmDefaultGammaCurve(uint32_t* ramp);
// The controllers' look-up tables: a view's IGA, the DAC helpers, loading
// an IGA's ramp with its LUT mode (options 0x1000), gamma correction on and
// off, the table saved, restored and refreshed, and the default curve
// loaded.
uint32_t ZtgmViewIga(AdapterContext* adapter, uint32_t view);
void ZtgmWaitDacReady(AdapterContext* adapter);
void ZtgmSelectDacPage(AdapterContext* adapter, UCHAR value, UCHAR* oldLowNibble);
void ZtgmReadDac10(AdapterContext* adapter, uint32_t* entry);
void ZtgmWriteDac10(AdapterContext* adapter, uint32_t entry);
uint32_t ZtgmProgramIgaGammaFamily2(AdapterContext* adapter, uint32_t view, uint32_t iga, uint32_t options,
                                    uint32_t mode);
uint32_t ZtgmProgramIgaGammaFamily5(AdapterContext* adapter, uint32_t view, uint32_t iga, uint32_t options,
                                    uint32_t mode);
uint32_t ZtgmEnableGammaFamily2(AdapterContext* adapter, uint32_t view);
uint32_t ZtgmEnableGammaFamily5(AdapterContext* adapter, uint32_t view);
uint32_t ZtgmDisableGammaFamily2(AdapterContext* adapter, uint32_t view);
uint32_t ZtgmDisableGammaFamily5(AdapterContext* adapter, uint32_t view);
BOOLEAN ZtgmbEnableGamma(AdapterContext* adapter, uint32_t view);
BOOLEAN ZtgmbDisableGamma(AdapterContext* adapter, uint32_t view);
void ZtgmSaveGammaLut(AdapterContext* adapter, uint32_t iga, uint32_t* buffer);
void ZtgmRestoreGammaLut(AdapterContext* adapter, uint32_t iga, const uint32_t* buffer);
void ZtgmProgramGammaLut(AdapterContext* adapter);
uint32_t ZtgmResetGammaLut(AdapterContext* adapter, uint32_t view);
// The gamma request (statuses 0, 87 and 122) and its capability words.
// The gray-scale monitor request (sub-function in word 0, device in the
// utility's bits in word 1); a miniport status.
uint32_t ZtgmGrayscaleIoctl(AdapterContext* adapter, uint32_t view, void* input, uint32_t inputLength, void* output,
                            uint32_t outputLength);
// The gray-scale record of an output's two channels (a free one is taken
// with `create`; null when none is left) and a channel's table of a depth
// code (1, 2, 4, 8 or 16; null for any other).
GrayscaleOutput* ZtgmGrayscaleOutputOf(AdapterContext* adapter, uint32_t device, BOOLEAN create);
uint32_t* ZtgmGrayscaleTable(GrayscaleChannel* channel, uint32_t code);
uint32_t ZtgmProcessGammaIoctl(AdapterContext* adapter, uint32_t view, void* input, uint32_t inputLength,
                               void* output, uint32_t outputLength);
uint32_t ZtgmGammaSubFunction(AdapterContext* adapter, uint32_t view, uint32_t iga, const void* input,
                              uint32_t inputLength, void* output, uint32_t outputLength);
void ZtgmGetGammaCaps(AdapterContext* adapter, uint32_t* out);
uint32_t ZtgmDeviceAudioThermalIoctl(AdapterContext* adapter, PVIDEO_REQUEST_PACKET packet, uint32_t view,
                                     uint32_t* information);
// Picture calibration of an analogue monitor: the request (input words 0
// sub-function, 2 controller, 3 and 4 arguments; the answer words go to
// `output`, *answerWords says how many) -> 0 failed, 1 done, 2 not
// applicable; the mode set's reset of a controller's words and saved
// timings, and the re-application of its stored calibration for the mode
// shown; the pixel-clock change of a controller.
uint32_t ZtgmCrtCalIoctl(AdapterContext* adapter, const uint32_t* input, uint32_t inputLength, uint32_t* output,
                         uint32_t outputLength, uint32_t* answerWords);
void ZtgmCrtCalResetTimings(AdapterContext* adapter, uint32_t iga);
void ZtgmCrtCalRestore(AdapterContext* adapter, uint32_t width, uint32_t height, uint32_t refresh, uint32_t iga);
void AdjustCRTTimingRegs(AdapterContext* adapter, uint32_t iga, uint32_t pixelClock);
// The CRT-class outputs' calibration after a mode set of `device`.
void ZtgmCrtCalAfterModeSet(AdapterContext* adapter, uint32_t device);
// One CRTC register through the legacy index and data ports.
UCHAR ZtgmReadCrtcIndexed(AdapterContext* adapter, UCHAR index);
void ZtgmWriteCrtcIndexed(AdapterContext* adapter, UCHAR index, UCHAR value);
