// The internal thermal sensor and the board fan: the support decision, the
// sensor set-up, one 50 ms sample with its history, the four thermal levels
// with hysteresis in temperature and time, clock throttling on a change of
// state, the PWM fan and the control interface's threshold requests.
// Temperatures are in tenths of a degree Celsius unless a name says degrees.
#pragma once

#include <cstdint>

#include <dxgk/dxgkrnl.h>

#include "clock_level.h"

struct AdapterContext;

constexpr uint32_t kThermalLevels = 4;
constexpr uint32_t kThermalHistory = 360;
constexpr uint32_t kThermalClockHistory = 20;
constexpr uint32_t kThermalSensorReadyMarker = 0x54534E52;  // 'RNST'
constexpr uint32_t kThermalModePolled = 2;

// One thermal level (Normal, Warning, Overheat, Danger).
struct ThermalLevel {
  uint32_t threshold;      // tenths
  uint32_t upThreshold;    // a sample at or above it counts toward entering
  uint32_t downThreshold;  // a sample below it counts toward leaving
  uint32_t upCount;        // more than this many samples enter
  uint32_t downCount;      // more than this many samples leave
  uint32_t counter;
  uint32_t direction;      // 1 while counting upward
  uint32_t act;
  uint32_t state;
  uint32_t level;
  uint8_t boundaryShadow;  // last value of the level's range-boundary register
};

// One entry of the thermal clock-change history (read by the timeout report).
struct ThermalClockChange {
  ClockLevel clocks;
  uint32_t state;
  int64_t time;
};

struct AdapterThermalState {
  uint32_t controlOn;
  uint32_t sensorReady;        // kThermalSensorReadyMarker once set up
  uint32_t sensorMode;         // kThermalModePolled
  uint32_t currentLevel;
  uint32_t targetState;
  uint32_t reportedState;
  uint32_t changePending;
  uint32_t alertFlags;
  uint8_t startTemperature;    // degrees
  uint32_t currentTemperature;
  uint32_t averageTemperature;
  uint32_t history[kThermalHistory];
  int32_t historyIndex;        // newest sample, -1 when empty
  uint32_t historyCount;
  uint32_t thermAsserted;
  uint32_t fanOnTemperature;   // degrees
  uint32_t fanOffTemperature;  // degrees
  uint32_t fanOff;             // 1: the fan was switched off
  uint32_t fanControl;         // the video BIOS reports PWM fan control (set by the BIOS code)
  uint8_t fanPwmChannel;
  uint32_t port80Option;
  ThermalLevel levels[kThermalLevels];
  ClockLevel clockLevels[kThermalLevels];
  uint32_t thermalMask;
  ThermalClockChange clockHistory[kThermalClockHistory];
  int32_t clockHistoryIndex;
  uint32_t clockHistoryCount;
  // Control interface (degrees unless noted).
  uint32_t threshold1;
  uint32_t thresholdNormal;
  uint32_t thresholdWarning;
  uint32_t thresholdOverheat;
  uint32_t savingClockSwitch;
  uint32_t savingEngineClocks[3];
  uint32_t pollingTime;
  uint32_t savingLevel;
  uint32_t peakTemperature;
  uint32_t peakClass;
  uint32_t controlHistory[kThermalHistory];
  uint32_t controlHistoryIndex;
  uint32_t controlHistoryCount;
};

// Control-interface items of ZtgmSetThermalThreshold / ZtgmGetThermalThreshold.
constexpr ULONG kThermalItemThreshold1 = 1;
constexpr ULONG kThermalItemNormal = 2;
constexpr ULONG kThermalItemWarning = 4;
constexpr ULONG kThermalItemOverheat = 8;
constexpr ULONG kThermalItemClearHistory = 0x80;
constexpr ULONG kThermalItemTemperature = 0x400;
constexpr ULONG kThermalItemSavingSwitch = 0x20000;
constexpr ULONG kThermalItemHistoryLength = 0x80000;
constexpr ULONG kThermalItemPollingTime = 0x100000;
constexpr ULONG kThermalItemPeak = 0x200000;

BOOLEAN ZtgmInitialInternalThermalSensor(AdapterContext* adapter);
void ZtgmResetThermalSensor(AdapterContext* adapter);
ULONG ZtgmInitThermalSensorControl(AdapterContext* adapter);
void ZtgmInitThermalLevels(AdapterContext* adapter, uint32_t hysteresis);
void ZtgmBuildThermalClockLevels(AdapterContext* adapter);
BOOLEAN ZtgmThermalPeriodicCheck(AdapterContext* adapter);
void ZtgmCheckThermalAlert(AdapterContext* adapter);
ULONG ZtgmStateLevelChange(AdapterContext* adapter);
void ZtgmUpdateFanControl(AdapterContext* adapter);
void ZtgmUpdateThermalState(AdapterContext* adapter, uint32_t temperature);
BOOLEAN ZtgmHandleThermalInterrupt(AdapterContext* adapter);
BOOLEAN ZtgmIsThermalSensorReady(AdapterContext* adapter);
ULONG ZtgmSetThermalThreshold(AdapterContext* adapter, ULONG which, ULONG value);
ULONG ZtgmGetThermalThreshold(AdapterContext* adapter, ULONG which);
ULONG ZtgmThermal_GetStatus(AdapterContext* adapter);
void ZtgmThermal_SetSavingMode(AdapterContext* adapter);
void ZtgmTSensorSetWarningTemp(AdapterContext* adapter, ULONG degrees);
void ZtgmTSensorSetOverheatTemp(AdapterContext* adapter, ULONG degrees);
void ZtgmTSensorSetRangeBoundaryRegister(AdapterContext* adapter, ULONG level, UCHAR reg, ULONG degrees, ULONG enable);
// Sensor code <-> degrees.
uint32_t ZtgmThermalCodeToDegrees(uint8_t raw);
uint8_t ZtgmThermalDegreesToCode(uint32_t degrees);

// Clock-level services the thermal code uses (the clock-level code owns them).
ULONG ZtgmSetClockLevel(AdapterContext* adapter, const ClockLevel* request, const ClockLevel* current,
                        const ClockLevel* top, ULONG reason, ULONG mask);
