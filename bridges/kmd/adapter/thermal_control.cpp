// One thermal sample every 50 ms: the history and its average, the board
// fan, the thermal state machine, and the clock change when the state moves.
#include "adapter_lifecycle.h"
#include "bios_interface.h"
#include "thermal_fan.h"

namespace {

constexpr uint16_t kThermalPlatformVendor = 0x10CF;
constexpr uint32_t kSplitChannelMode = 0x4;
constexpr uint32_t kDangerState = 3;
constexpr uint32_t kAverageSamples = 5;
constexpr ULONG kReasonThermalControl = 1;

constexpr UCHAR kRegTypeTherm = 7;
constexpr UCHAR kRegTherm = 0xDA;

// The duty is inverted: 0 turns the fan on and 0xFF turns it off.
constexpr uint8_t kFanOnDuty = 0;
constexpr uint8_t kFanOffDuty = 0xFF;

bool isThermalPlatform(const AdapterContext* adapter) {
  return adapter->subsystemVendorId == kThermalPlatformVendor ||
         adapter->hostSubsystemVendorId == kThermalPlatformVendor;
}

// Stores the sample in a ring and averages the newest ones. Temperatures here are tenths of a
// degree.
void recordSample(AdapterThermalState& t, uint32_t tenths) {
  t.currentTemperature = tenths;
  // A negative index marks an empty history, so the first sample lands in slot 0; later ones
  // advance and wrap, overwriting the oldest.
  t.historyIndex = t.historyIndex < 0 ? 0 : static_cast<int32_t>((t.historyIndex + 1) % kThermalHistory);
  t.history[t.historyIndex] = tenths;
  if (t.historyCount < kThermalHistory) ++t.historyCount;
  uint32_t sum = 0;
  uint32_t n = 0;
  int32_t at = t.historyIndex;
  // Walks backwards from the newest sample, wrapping at slot 0, over at most five entries and
  // never more than were recorded. After samples of 500 and 510 the average is 505.
  while (n < kAverageSamples && n < t.historyCount) {
    sum += t.history[at];
    ++n;
    at = at == 0 ? static_cast<int32_t>(kThermalHistory - 1) : at - 1;
  }
  t.averageTemperature = n ? sum / n : tenths;
}

// Asks the library's PWM call to switch the fan; true when it did.
bool switchFan(AdapterContext* adapter, uint8_t duty) {
  auto pwm = reinterpret_cast<PFN_CBiosPWMControl>(ZtgmCBiosGetProc("CBiosPWMControl"));
  if (!pwm || !adapter->cbiosExtension) return false;
  CBiosPwmRequest request = {};
  request.Size = 16;
  request.Function = 1;
  request.SubFunction = 1;
  request.Channel = adapter->thermal.fanPwmChannel;
  request.Duty = duty;
  return pwm(adapter->cbiosExtension, &request) == CBIOS_STATUS_SUCCESS;
}

// The format must take seven integers in exactly this order, year to milliseconds. The pending
// flag is raised only after the line has been printed.
void logFan(AdapterContext* adapter, const char* format) {
  TIME_FIELDS now;
  ZtgmGetLocalTimeFields(&now);
  ZtgmFanLogPrint(FALSE, format, now.Year, now.Month, now.Day, now.Hour, now.Minute, now.Second, now.Milliseconds);
  ZtgmAtomicExchange(&adapter->fanLinePending, 1);
}

void updateFan(AdapterContext* adapter) {
  AdapterThermalState& t = adapter->thermal;
  if (!(adapter->displayOptionWord & kSplitChannelMode) || !t.fanControl) return;
  // The limits are whole degrees, the average tenths. The gap between them stops the fan from
  // toggling: with on at 70 and off at 60 it starts at 700, stops below 600 and keeps its state at
  // 650.
  if (t.averageTemperature >= t.fanOnTemperature * 10 && t.fanOff) {
    // fanOff changes only after the switch succeeded, so a failed call is tried again with the
    // next sample.
    if (!switchFan(adapter, kFanOnDuty)) return;
    logFan(adapter, "Turn on GPU Fan: %04d/%02d/%02d %02d:%02d:%02d:%03d\n");
    t.fanOff = 0;
  } else if (t.averageTemperature < t.fanOffTemperature * 10 && !t.fanOff) {
    if (!switchFan(adapter, kFanOffDuty)) return;
    logFan(adapter, "Turn off GPU Fan: %04d/%02d/%02d %02d:%02d:%02d:%03d\n");
    t.fanOff = 1;
  }
}

}  // namespace

BOOLEAN ZtgmIsThermalSensorReady(AdapterContext* adapter) {
  return adapter->thermal.controlOn && adapter->thermal.sensorReady == kThermalSensorReadyMarker ? TRUE : FALSE;
}

// The sensor is polled: the alert interrupt has nothing left to do.
BOOLEAN ZtgmHandleThermalInterrupt(AdapterContext*) { return TRUE; }

// Saving mode is a step of the interrupt-driven sensor mode; polled, it does
// nothing.
void ZtgmThermal_SetSavingMode(AdapterContext*) {}

// TRUE tells the caller that a state change waits to be applied; ZtgmCheckThermalAlert applies it
// and clears the flag.
BOOLEAN ZtgmThermalPeriodicCheck(AdapterContext* adapter) {
  AdapterThermalState& t = adapter->thermal;
  if (!t.controlOn) return FALSE;
  ZtgmUpdateFanControl(adapter);
  return t.changePending ? TRUE : FALSE;
}

void ZtgmUpdateFanControl(AdapterContext* adapter) {
  AdapterThermalState& t = adapter->thermal;
  // The sample has to be recorded first, because the fan and the state machine both work on the
  // average it updates. The sensor value is multiplied by 10 to get tenths.
  recordSample(t, ZtgmThermal_GetStatus(adapter) * 10);
  updateFan(adapter);
  ZtgmUpdateThermalState(adapter, t.averageTemperature);
  // Outside the thermal platform only the danger state has an effect; anything lower is reset to
  // level 0. The pending flag survives when danger was the state last applied, so that the way
  // back to normal is still carried out.
  if (!isThermalPlatform(adapter) && t.targetState < kDangerState) {
    t.targetState = t.levels[0].state;
    t.currentLevel = t.levels[0].level;
    if (t.reportedState != kDangerState) t.changePending = 0;
  }
}

// Moves between levels only after enough samples have been counted past a level's up or down
// threshold, so one outlier normally changes nothing. It sets just the target and the pending
// flag; clocks are not touched here.
void ZtgmUpdateThermalState(AdapterContext* adapter, uint32_t temperature) {
  AdapterThermalState& t = adapter->thermal;
  if (t.currentLevel >= kThermalLevels) t.currentLevel = 0;
  if (t.currentLevel == 0 && temperature < t.levels[1].threshold) return;
  if (temperature > t.levels[t.currentLevel].threshold) {
    // All higher levels are examined, so a steep rise can skip levels: the last one whose count is
    // exceeded wins.
    for (uint32_t k = t.currentLevel + 1; k < kThermalLevels; ++k) {
      ThermalLevel& l = t.levels[k];
      if (temperature < l.upThreshold) {
        l.counter = 0;
        continue;
      }
      if (l.direction == 0) {
        l.direction = 1;
        l.counter = 0;
      }
      // The count must be exceeded, not reached: with an upCount of 2 the third counted sample
      // switches. A sample below the up threshold in this loop restarts the count.
      if (++l.counter > l.upCount) {
        l.counter = 0;
        t.targetState = l.state;
        t.currentLevel = l.level;
      }
    }
  } else if (t.currentLevel > 0) {
    // Level 0 has nothing below it, so the loop stops at 1, which also keeps k - 1 in range.
    for (uint32_t k = t.currentLevel; k >= 1; --k) {
      ThermalLevel& l = t.levels[k];
      if (temperature < l.downThreshold) {
        // The counter is shared by both directions, so a turn from rising to falling clears it
        // before counting starts.
        if (l.direction == 1) {
          l.direction = 0;
          l.counter = 0;
        }
        ++l.counter;
      } else {
        l.counter = 0;
      }
      if (l.counter > l.downCount) {
        l.counter = 0;
        t.targetState = t.levels[k - 1].state;
        t.currentLevel = t.levels[k - 1].level;
      }
    }
  }
  // The range check must precede the lookup, since the target state is used as an index. Only
  // states marked with act request a change.
  if (t.targetState != t.reportedState && t.targetState < kThermalLevels && t.levels[t.targetState].act) {
    t.changePending = 1;
  }
}

// Returns 1 when the target differs from the state last applied, after updating the THERM signal
// and the clock history. It leaves reportedState alone, so until the caller confirms the change
// each further call adds another history entry.
ULONG ZtgmStateLevelChange(AdapterContext* adapter) {
  AdapterThermalState& t = adapter->thermal;
  if (t.targetState == t.reportedState || t.targetState >= kThermalLevels) return 0;
  ZTG_PRINT(0, "ZtgmStateLevelChange: Change GPU operating state! %d ->> %d \n", static_cast<int>(t.reportedState),
            static_cast<int>(t.targetState));
  if (isThermalPlatform(adapter)) {
    // thermAsserted remembers the signal's state, so the register is written only on entering or
    // leaving danger.
    if (t.targetState == kDangerState && !t.thermAsserted) {
      ZtgmCBiosWriteReg(adapter, kRegTypeTherm, kRegTherm, 2, 0xFD);
      ZTG_PRINT(0, "ZtgmSetThermalAlert: THERM %d\n", 1);
      t.thermAsserted = 1;
    } else if (t.targetState != kDangerState && t.thermAsserted) {
      ZtgmCBiosWriteReg(adapter, kRegTypeTherm, kRegTherm, 0, 0xFD);
      ZTG_PRINT(0, "ZtgmSetThermalAlert: THERM %d\n", 0);
      t.thermAsserted = 0;
    }
  }
  t.clockHistoryIndex = static_cast<int32_t>((t.clockHistoryIndex + 1) % static_cast<int32_t>(kThermalClockHistory));
  ThermalClockChange& entry = t.clockHistory[t.clockHistoryIndex];
  entry.clocks = t.clockLevels[t.targetState];
  entry.state = t.targetState;
  LARGE_INTEGER now;
  ZtgmQuerySystemTime(&now);
  entry.time = now.QuadPart;
  if (t.clockHistoryCount < kThermalClockHistory) ++t.clockHistoryCount;
  return 1;
}

void ZtgmCheckThermalAlert(AdapterContext* adapter) {
  AdapterThermalState& t = adapter->thermal;
  if (!t.controlOn) return;
  // The order of the two tests matters: in split-channel mode the signal and history are still
  // updated, and only the clock change is left out.
  if (!ZtgmStateLevelChange(adapter) || (adapter->displayOptionWord & kSplitChannelMode)) return;
  if (!ZtgmSetClockLevel(adapter, &t.clockLevels[t.targetState], &adapter->currentClockLevel, &t.clockLevels[0],
                         kReasonThermalControl, t.thermalMask))
    return;
  // Reached only when the clock change succeeded. After a failure the request stays pending and
  // the reported state stays old, so the next call tries again.
  t.changePending = 0;
  t.reportedState = t.targetState;
  if (t.port80Option) WRITE_PORT_UCHAR(reinterpret_cast<PUCHAR>(static_cast<uintptr_t>(0x80)), static_cast<UCHAR>(t.targetState));
}
