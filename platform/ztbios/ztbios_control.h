// Control interface of the video-BIOS library stand-in: the virtual board it
// answers from, a call log, and switches that make functions disappear.
// Tests and the simulator set the board before the driver binds the library.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <ztbios/ztbios.h>

#ifndef ZTPLAT_API
#define ZTPLAT_API __attribute__((visibility("default")))
#endif

namespace ztplat {

struct ZtAdapter;

// One display output of the board.
struct BiosOutput {
  uint32_t device = 0;               // one CBIOS_DEVICE_* bit
  bool connected = false;            // a monitor is attached
  std::vector<uint8_t> edid;         // the monitor's EDID (empty: none)
  std::vector<CBiosModeEntry> modes; // the output's mode list
  uint32_t monitorType = 0;          // class reported by the monitor attribute
  uint32_t attributes = 0;           // bit 0 HDMI sink
  uint32_t i2cPort = 0;
  uint32_t hpdPort = 0xFFFFFFFFu;    // none
  uint32_t nativeWidth = 0;
  uint32_t nativeHeight = 0;
  uint32_t splitResult = 0;          // per-port detection: bit 0/1 channel has a monitor
  uint32_t colorDepth[2] = {8, 8};   // monitor attribute: bits per colour of the two channels
  uint32_t attributeWord4 = 0;       // monitor attribute: the fifth word, the HDMI engine (1, 2) of the output
  uint32_t attributeWord5 = 0;       // monitor attribute: the sixth word
  uint32_t secondMonitorType = 0;    // monitor attribute: the second channel's class
  uint32_t powerState = 0;           // 0 on, 1 standby, 2 suspend, 4 off
  uint32_t hdmiSignal = 0;
  CBiosCurrentFormatAttrib format{};  // answered by CBiosGetCurrentFormatAttrib
  std::vector<uint8_t> eld;          // 132-byte ELD record; empty: call fails
};

// The board's TV encoder behind the TV functions (0x4F14 with BX 0xNN07).
// Operation codes in DX: 0 set, 1 current, 2 maximum, 3 restore the default
// and answer it. Picture controls are indexed contrast, saturation, hue,
// brightness.
struct BiosTvEncoder {
  uint32_t configEcx = 0x0104;       // /0x0107 CX: TV signal bits 8-9, standard bits 0-3, HDTV format 0x70
  uint32_t standardsEcx = 0xFFFF;    // /0x0207 CX
  uint32_t control[4] = {50, 50, 50, 50};
  uint32_t controlMax[4] = {100, 100, 100, 100};
  uint32_t controlDefault[4] = {50, 50, 50, 50};
  uint32_t flickerOn = 1, flickerLevel = 3, flickerMax = 7, flickerDefaultOn = 1, flickerDefaultLevel = 4;
  uint32_t sharpnessOn = 0, sharpnessLevel = 2, sharpnessMax = 5, sharpnessDefaultOn = 1, sharpnessDefaultLevel = 3;
  uint32_t contractionStatus = 0, contractionX = 2, contractionY = 2;
  uint32_t contractionMaxX = 5, contractionMaxY = 5;
  uint32_t contractionDefaultStatus = 1, contractionDefaultX = 3, contractionDefaultY = 3;
  uint32_t filters = 0;              // /0x0C07 CX: bit 0 luma filter, bit 1 chroma filter
  uint32_t configSet[3] = {0, 0, 0}; // the last /0x0007 CX, DX, SI
  uint32_t configSets = 0;           // /0x0007 calls answered
  uint32_t failing = 0;              // bit NN: function NN answers AX 0x014F
};

struct BiosBoard {
  uint32_t familyDeviceId = 0x900F;
  uint32_t genericChipId = 13;
  uint32_t extensionSize = 0x1000;   // 0 makes CBiosGetExtensionSize fail
  uint16_t versionMajor = 1;
  uint16_t versionMinor = 3;
  uint32_t versionWord = 0x08010203; // 0x4F14/0 BX: desktop BIOS, type 0
  uint32_t capabilityEdx = 0;        // 0x4F14/0 EDX: bit 2 clock states, bits 8-10 voltage
  uint32_t videoMemory64k = 4096;    // 256 MB
  uint32_t supportedDevices = CBIOS_DEVICE_CRT | CBIOS_DEVICE_DVI | CBIOS_DEVICE_HDMI1;
  uint32_t packedPixelDevices = 0;
  std::vector<BiosOutput> outputs;
  std::vector<CBiosModeEntry> adapterModes;
  std::map<uint32_t, uint32_t> clocks;     // clock kind -> units of 100 Hz
  std::map<uint32_t, uint32_t> clockStates;  // clock kind -> state of the last single-clock
                                             // CBiosSetClock (1 top, 2 lower)
  std::vector<uint32_t> postResults;       // consumed one per CBiosPost; then 0
  std::vector<uint32_t> strapResults;      // consumed one per strap check; then 0
  std::vector<uint32_t> setClockResults;   // consumed one per clock change (CBiosSetClock or
                                           // 0x4F14/5); a non-zero result changes nothing
  uint32_t activeIga1 = CBIOS_DEVICE_CRT;  // 0x4F91 answer
  uint32_t activeIga2 = 0;
  uint32_t iga1Refresh = 60;               // 0x4F82 answers
  uint32_t iga2Refresh = 60;
  uint32_t panelRefreshSupport = 0x3C;     // 0x4F14/0x706 low bytes of BX and CX
  uint32_t alwaysOnDevice = 0;             // CBiosGetAlwaysOnDevice answer
  uint32_t hdmiType = 1;                   // CBiosGetHDMIType type word
  uint32_t hpdType = 0;                    // CBiosHpdQueryDeviceStatus HpdType
  // The chip whose connectors carry the monitors: with one, an output's
  // monitor is what the chip's connector senses and its EDID what the DDC
  // bus answers, and the outputs' `connected` and `edid` only wired the
  // connectors at power-on; without one they answer directly.
  ZtAdapter* chip = nullptr;
  uint8_t voltageInfo[4] = {1, 3, 0, 2};   // kind, step count, third byte, current step
  bool voltageAnswers = true;
  BiosTvEncoder tv;
  CBiosTvPosition tvPosition{36, 0, 8, 16, 0, 8, 16, 8, 8};
  CBiosTvPosition hdtvPosition{36, 0, 8, 16, 0, 8, 16, 8, 8};
  uint8_t miuTimeout1 = 0x0C;
  uint8_t miuTimeout2 = 0x00;
  std::vector<uint32_t> hotKeyCombinations{CBIOS_DEVICE_CRT, CBIOS_DEVICE_DVI,
                                           CBIOS_DEVICE_CRT | CBIOS_DEVICE_DVI};
  std::vector<uint8_t> tunnelInfo;         // copied into the tunnel buffer; empty: call fails
  std::vector<uint8_t> i2cReadData;        // bytes answered by CBiosI2CDataRead
};

// One library call as the stand-in saw it.
struct BiosCall {
  std::string name;
  uint32_t arg0 = 0;  // the call's first scalar argument (device, type, AX ...)
  uint32_t arg1 = 0;
};

// Resets the board to the default (a discrete first chip of the family with
// a CRT and a DVI monitor attached and an unattached HDMI output), clears the
// registers, the call log, the removed functions and the installed callbacks.
ZTPLAT_API void biosResetBoard();
// The board the library answers from; changes take effect at the next call.
ZTPLAT_API BiosBoard& biosBoard();
// Wires the board's outputs as connectors of `chip`, each with the monitor
// the output has, and makes it the board's chip when it has none. From then
// on a change of an output's `connected`, `edid` or `hpdPort` reaches the
// chip's connector at the library's next look at it, as a monitor attached
// or taken away while the chip was off (no edge on the hot-plug line).
ZTPLAT_API void biosWireChip(ZtAdapter* chip);
// The board forgets `chip` when it is its chip (the adapter goes away).
ZTPLAT_API void biosUnwireChip(ZtAdapter* chip);
// The output record of a device bit, or null.
ZTPLAT_API BiosOutput* biosOutput(uint32_t device);

// A removed function is unknown to CBiosGetProcAddress and, when it is an
// imported one, answers CBIOS_STATUS_NOT_FOUND to every call.
ZTPLAT_API void biosRemoveFunction(std::string_view name);
ZTPLAT_API void biosRestoreFunctions();
// Names of every function the library offers by name.
ZTPLAT_API std::vector<std::string> biosFetchableNames();

ZTPLAT_API const std::vector<BiosCall>& biosCallLog();
ZTPLAT_API void biosClearCallLog();
ZTPLAT_API size_t biosCallCount(std::string_view name);

// Register file behind CBiosReadReg / CBiosWriteReg.
ZTPLAT_API uint8_t biosRegister(uint8_t type, uint8_t index);
ZTPLAT_API void biosSetRegister(uint8_t type, uint8_t index, uint8_t value);

// State the library keeps from the driver's calls.
ZTPLAT_API const CBiosCallbacks* biosInstalledCallbacks();
ZTPLAT_API const CBiosInitParams* biosInitParams(const void* extension);
ZTPLAT_API std::vector<uint8_t> biosInstalledEdid(uint32_t device, uint32_t channel);
ZTPLAT_API uint32_t biosLastSyncMode();
ZTPLAT_API bool biosLinebufferSharing(uint32_t iga);
ZTPLAT_API bool biosIgaScreenOn(uint32_t iga);
ZTPLAT_API const CBiosSetModeParams* biosLastSetMode(uint32_t iga);
ZTPLAT_API std::vector<uint8_t> biosLastI2CWrite();
ZTPLAT_API bool biosHpdEnabled();
ZTPLAT_API uint32_t biosPwmDuty();
ZTPLAT_API uint32_t biosVoltageStep();
ZTPLAT_API size_t biosLiveExtensions();
// The 52-byte strap list of the last CBiosPost or strap check (empty when
// the call had none).
ZTPLAT_API std::vector<uint8_t> biosLastStrapList();

// EDID helper for tests and the simulator: a valid 128-byte base block for a
// monitor with the given preferred mode (checksum filled in).
ZTPLAT_API std::vector<uint8_t> biosMakeEdid(uint32_t width, uint32_t height, uint32_t refreshHz,
                                             bool digital);

}  // namespace ztplat
