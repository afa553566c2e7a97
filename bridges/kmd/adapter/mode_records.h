// The mode record every mode list of the driver holds (`ZtMode`, fifteen
// dwords, stored whole), the counted list of them (`ZtModeList`), and the
// mode-flag and scan bits the list code interprets.
#pragma once

#include <cstdint>

struct ZtMode {
  uint32_t width;
  uint32_t height;
  uint32_t refresh;         // hertz x 100 as the lists compare it
  uint32_t libraryRefresh;  // hertz x 100 as the video-BIOS library reported it
  uint32_t scan;            // kScan* bits
  uint32_t timingKind;      // the library's; 1 for modes the driver makes
  uint32_t devices;         // DeviceType bits
  uint32_t colorFormats;    // kColor* bits
  uint32_t bytesPerPixel;
  uint32_t aspect;          // 0x1 4:3, 0x2 16:9
  uint32_t preferred;
  uint32_t modeFlags;       // kModeFlag*
  uint32_t rotation;        // 1-4, 0 in lists
  uint32_t customWidth;
  uint32_t customHeight;
};
static_assert(sizeof(ZtMode) == 60, "a mode record is 15 dwords");

struct ZtModeList {
  uint32_t count;
  ZtMode* modes;  // non-paged pool, ZTGM_POOL_TAG
};

constexpr uint32_t kScanProgressive = 0x1, kScanInterlaced = 0x2;

constexpr uint32_t kModeFlagCea = 0x1, kModeFlagCeaHidden = 0x2, kModeFlagEstablished = 0x4,
                   kModeFlagStandard = 0x8, kModeFlagDetailed = 0x10, kModeFlagSpecificTiming = 0x8000000,
                   kModeFlagCustom = 0x10000000;
// Section sets callers pass to the EDID-section test.
constexpr uint32_t kEdidSectionDetailed = 0x10, kEdidSectionEstablishedOrStandard = 0xC, kEdidSectionAny = 0x1C;

constexpr uint32_t kColorA8R8G8B8 = 0x1, kColorR5G6B5 = 0x2, kColorP8 = 0x4, kColorA8B8G8R8 = 0x8,
                   kColorA2R10G10B10 = 0x10, kColorA2B10G10R10 = 0x20, kColorA16B16G16R16F = 0x40,
                   kColorX8R8G8B8 = 0x80, kColorAll = 0xFF;

// A test timing the control utility hands an output (22 dwords).
struct SpecificTiming {
  uint32_t Size;  // 88
  uint32_t LinkRate, LaneCount, TestPattern, ClockSynAsyn, DynamicRange, ColorFormat, YCbCrCoefficients,
      BitDepthPerComponet, RefreshDenominator, RefreshRate, IsInterlaced, HorTotal, VerTotal, HorSyncStart,
      VerSyncStart, HorSyncWidth, HSyncPolarity, VSyncPolarity, VerSyncWidth, HorWidth, VerWidth;
};
static_assert(sizeof(SpecificTiming) == 88, "22 dwords");
struct SpecificTimingRecord {
  uint32_t valid;
  SpecificTiming timing;
};
static_assert(sizeof(SpecificTimingRecord) == 92, "valid flag and the block");

// The timings a synthesised EDID holds, per output: 16 established, 8
// standard and 4 detailed items.
struct EdidTimingItem {
  uint16_t height;
  uint16_t width;
  uint16_t refresh;  // hertz x 100
  uint16_t reserved;
  uint32_t inUse;
};
static_assert(sizeof(EdidTimingItem) == 12, "item");
struct EdidTimingTable {
  uint32_t lead;  // first byte 1 once the generic EDID filled it
  EdidTimingItem established[16];
  EdidTimingItem standard[8];
  EdidTimingItem detailed[4];
};
static_assert(sizeof(EdidTimingTable) == 340, "table");

// How a device places and shrinks the picture: the window measured in the
// base size, its start, position and size, the steps that move it and how
// many of them are used and left (31 dwords, recomputed before each mode set).
struct ShrinkState {
  uint32_t baseWidth, baseHeight;
  uint32_t reserved2, reserved3;
  uint32_t hPositionSteps, hRangeSteps;
  uint32_t reserved6;
  uint32_t vPositionSteps, vRangeSteps;
  uint32_t hRange, vRange;
  float hStep, vStep;
  uint32_t hStart, hPosition, hSize;
  uint32_t vStart, vPosition, vSize;
  uint32_t reserved19[6];
  uint32_t hStepsLeft, vStepsLeft;
  uint32_t reserved27[4];
};
static_assert(sizeof(ShrinkState) == 124, "31 dwords");

// The scaling words of a device that the mode setter writes, then the
// shrink state.
struct DeviceScaling {
  uint32_t needsScaling;
  uint32_t shrinking;
  uint32_t shrinkExact;
  uint32_t shrinkTargetWidth, shrinkTargetHeight;
  ShrinkState shrink;
};

// A custom mode of an output (eight dwords): the output, the output format
// it belongs to, 0 for the format's default entry or the user's size number,
// the custom desktop size, bytes per pixel, refresh (hertz x 100) and the
// size of the mode whose timing shows it (sizes are width << 16 | height).
struct CustomMode {
  uint32_t device;
  uint32_t format;
  uint32_t index;
  uint32_t reserved;
  uint32_t size;
  uint32_t bytesPerPixel;
  uint32_t refresh;
  uint32_t timingSize;
};
static_assert(sizeof(CustomMode) == 32, "eight dwords");

struct CustomModeTable {
  uint32_t count;
  CustomMode* entries;  // 200 entries, paged pool; null until the first load or add
};
