// Process-wide state of the video-BIOS library stand-in, shared by its
// source files. Every entry point takes the state lock for its whole body,
// except while it calls back into the driver.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ztbios_control.h"

namespace ztplat::bios {

struct Extension {
  CBiosInitParams params{};
  void* internalBlock = nullptr;  // taken from the driver's pool callback
};

struct State {
  std::recursive_mutex lock;
  BiosBoard board;
  std::map<uint16_t, uint8_t> registers;  // (type << 8) | index
  std::set<std::string> removed;
  std::vector<BiosCall> log;
  bool callbacksSet = false;
  CBiosCallbacks callbacks{};
  std::map<const void*, Extension> extensions;
  std::map<uint64_t, std::vector<uint8_t>> installedEdid;  // (device << 8) | channel
  uint32_t lastSyncMode = 0xFFFFFFFFu;
  bool linebufferSharing[3] = {false, false, false};
  bool screenOn[3] = {true, true, true};
  bool setModeValid[3] = {false, false, false};
  CBiosSetModeParams lastSetMode[3]{};
  std::vector<uint8_t> lastI2CWrite;
  bool hpdEnabled = false;
  uint32_t pwmDuty = 0xFFFFFFFFu;
  uint32_t voltageStep = 0;
  std::vector<uint8_t> lastStrapList;  // the 52 bytes of the last POST or strap check
  uint32_t panelRefresh = 60;
  // The chip biosWireChip wired, and each output as it was last wired to
  // that chip's connector.
  ZtAdapter* wiredChip = nullptr;
  std::vector<BiosOutput> wired;
};

State& state();
void resetBoardLocked(State& s);
// Appends to the call log; true when the function was removed by a test.
bool enter(State& s, const char* name, uint32_t arg0 = 0, uint32_t arg1 = 0);
Extension* findExtension(State& s, const void* extension);
BiosOutput* outputOf(State& s, uint32_t device);
// Whether the output's monitor is there, and its EDID (empty: none), from
// the chip's connector when the board has a chip, else from the output.
bool monitorSensed(State& s, const BiosOutput& o);
std::vector<uint8_t> monitorEdid(State& s, const BiosOutput& o);
uint32_t deviceFromNumber(uint32_t number);
uint32_t numberFromDevice(uint32_t device);
void computeTiming(uint32_t width, uint32_t height, uint32_t refresh100, CBiosTiming* t);
CBIOS_STATUS int10(State& s, Extension& ext, CBiosInt10Regs* regs);
// Writes a display controller's CRTC register (types 0 and 10) into the chip.
void forwardCrtcWrite(State& s, const Extension& ext, uint8_t type, uint8_t index, uint8_t value);

}  // namespace ztplat::bios
