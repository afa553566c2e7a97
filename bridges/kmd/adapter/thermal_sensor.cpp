// The internal thermal sensor: the support decision, the sensor and level
// set-up at start and after sleep, the thermal clock levels, the sensor's
// range-boundary registers and the control interface's threshold requests.
#include <cstring>

#include "acpi_methods.h"
#include "adapter_lifecycle.h"
#include "bios_interface.h"
#include "power_management.h"
#include "thermal_fan.h"

namespace {

constexpr uint32_t kFamilySensor = 0x900F;
constexpr uint32_t kFamilyIntegrated = 0x6122;
constexpr uint32_t kFamilyOther = 0x110F;
constexpr uint16_t kThermalPlatformVendor = 0x10CF;
constexpr uint16_t kHighDangerVendor = 0x1B35;
constexpr uint32_t kSplitChannelMode = 0x4;

constexpr UCHAR kRegTypeBoundary = 9;
constexpr UCHAR kRegTypeSensor = 0x0E;
constexpr UCHAR kRegSensorSwitch = 0xFB;
constexpr UCHAR kRegBoundary[kThermalLevels] = {0xCD, 0xCE, 0xD0, 0xD1};

constexpr uint32_t kDefaultThresholds[kThermalLevels] = {42, 85, 95, 105};
constexpr uint32_t kHighDangerThresholds[kThermalLevels] = {42, 85, 95, 110};
constexpr uint32_t kThresholdMin = 40;
constexpr uint32_t kThresholdMax = 120;

// Built-in thermal clock levels: ECLK, ICLK, MCLK, lanes, voltage.
constexpr ClockLevel kBuiltInClocks[kThermalLevels] = {
    {525, 702, 500, 16, 1}, {400, 535, 500, 16, 1}, {263, 351, 500, 16, 0}, {263, 351, 250, 1, 0}};

// Power table of the video BIOS (the tunnel information).
constexpr uint32_t kPowerTableFlagsOffset = 4;
constexpr uint32_t kPowerTableThermalValid = 0x4;
constexpr uint32_t kPowerTableThermalNormal = 52;
constexpr uint32_t kPowerTableThermalThrottle = 60;
constexpr uint32_t kLinkStatusOffset = 0x8052;

constexpr uint32_t kAcpiThermalOutputBytes = 60;
constexpr uint32_t kMethodThermal = ACPI_METHOD_NAME('Z', 't', 'T', 'M');

// Clock-policy timer: first tick after 50 ms, then every 50 ms.
constexpr LONGLONG kClockTimerDue = 500000;
constexpr LONG kClockTimerPeriodMs = 50;

// VGA window: sequencer at +4/+5, CRT controller at +0x14/+0x15.
constexpr uint32_t kSeqIndex = 4;
constexpr uint32_t kCrtcIndex = 0x14;

bool isThermalPlatform(const AdapterContext* adapter) {
  return adapter->subsystemVendorId == kThermalPlatformVendor ||
         adapter->hostSubsystemVendorId == kThermalPlatformVendor;
}

bool readDword(AdapterContext* adapter, PCWSTR name, ULONG* value) { return ZtgmRegQueryDword(adapter, name, value) == 0; }

const uint32_t* defaultThresholds(const AdapterContext* adapter) {
  return adapter->subsystemVendorId == kHighDangerVendor ? kHighDangerThresholds : kDefaultThresholds;
}

// Warning, overheat and danger thresholds in degrees: each in range and not
// decreasing.
bool validThresholds(const uint32_t* t) {
  for (uint32_t i = 0; i < 3; ++i) {
    if (t[i] < kThresholdMin || t[i] > kThresholdMax) return false;
  }
  return t[0] <= t[1] && t[1] <= t[2];
}

bool inThresholdRange(ULONG degrees) { return degrees >= kThresholdMin && degrees <= kThresholdMax; }

// The platform's thermal method with one integer argument; the integers it
// answers (at most `capacity`), or 0 when it failed.
uint32_t evalThermalMethod(AdapterContext* adapter, uint32_t argument, uint32_t* values, uint32_t capacity) {
  const DXGKRNL_INTERFACE* i = adapter->dxgkInterface;
  if (!i || !i->DxgkCbEvalAcpiMethod) return 0;
  ZtgmAcpiInput input;
  std::memset(&input, 0, sizeof(input));
  input.signature = ZtgmAcpiInputSignature(adapter);
  input.methodName = kMethodThermal;
  input.argumentBytes = 8;
  input.argumentCount = 1;
  input.arguments[0].Type = ACPI_METHOD_ARGUMENT_INTEGER;
  input.arguments[0].DataLength = 4;
  input.arguments[0].Argument = argument;
  ZtgmAcpiOutput output;
  std::memset(&output, 0, sizeof(output));
  if (!NT_SUCCESS(i->DxgkCbEvalAcpiMethod(i->DeviceHandle, DXGK_ACPI_DEVICE_ADAPTER, &input, kAcpiInputBytes, &output,
                                          kAcpiThermalOutputBytes)))
    return 0;
  const uint32_t fit = (kAcpiThermalOutputBytes - kAcpiOutputHeaderBytes) / sizeof(ACPI_METHOD_ARGUMENT);
  uint32_t n = 0;
  for (uint32_t k = 0; k < output.count && k < fit && n < capacity; ++k) {
    if (output.results[k].Type != ACPI_METHOD_ARGUMENT_INTEGER) return 0;
    values[n++] = output.results[k].Argument;
  }
  return n;
}

void writeBoundary(AdapterContext* adapter, uint32_t level, uint8_t value) {
  adapter->thermal.levels[level].boundaryShadow = value;
  ZtgmCBiosWriteReg(adapter, kRegTypeBoundary, kRegBoundary[level], value, 0);
}

// Sets a pair of boundary registers: the upper one to the temperature with
// its alert enabled, the lower one four codes below it.
void setBoundaryPair(AdapterContext* adapter, uint32_t upper, ULONG degrees) {
  const uint8_t code = ZtgmThermalDegreesToCode(degrees);
  writeBoundary(adapter, upper, static_cast<uint8_t>(code | 0x40));
  writeBoundary(adapter, upper - 1, static_cast<uint8_t>(((code - 4) & 0x3F) | 0x40));
}

void startClockTimer(AdapterContext* adapter) {
  if (adapter->clockTimerStarted || adapter->osVersion < 0x600) return;
  if (!adapter->clockPolicyTimer || !adapter->clockPolicyDpc) {
    ZTG_PRINT(0, "KeSetTimerEx for Kernel timer fails.\n");
    return;
  }
  LARGE_INTEGER due;
  due.QuadPart = kClockTimerDue;
  KeSetTimerEx(adapter->clockPolicyTimer, due, kClockTimerPeriodMs, adapter->clockPolicyDpc);
  adapter->clockTimerStarted = 1;
}

}  // namespace

// ---------------------------------------------------------------- sensor
uint32_t ZtgmThermalCodeToDegrees(uint8_t raw) { return ((raw & 0x3Fu) + 1) * 5 / 4 + 40; }

uint8_t ZtgmThermalDegreesToCode(uint32_t degrees) {
  if (degrees < 42) return 0;
  const uint32_t code = (4 * degrees - 160) / 5 - 1;
  return static_cast<uint8_t>(code > 0x3F ? 0x3F : code);
}

ULONG ZtgmThermal_GetStatus(AdapterContext* adapter) {
  AdapterThermalState& t = adapter->thermal;
  ULONG degrees = 0;
  volatile UCHAR* window = adapter->vgaRegWindow;
  if ((adapter->familyDeviceId == kFamilySensor || adapter->familyDeviceId == kFamilyIntegrated) && window) {
    WRITE_REGISTER_UCHAR(window + kSeqIndex, 0x2A);
    const UCHAR saved = READ_REGISTER_UCHAR(window + kSeqIndex + 1);
    WRITE_REGISTER_UCHAR(window + kSeqIndex + 1, 0x16);
    WRITE_REGISTER_UCHAR(window + kCrtcIndex, 0xCF);
    WRITE_REGISTER_UCHAR(window + kCrtcIndex + 1, 0xFF);
    const UCHAR raw = READ_REGISTER_UCHAR(window + kCrtcIndex + 1);
    WRITE_REGISTER_UCHAR(window + kSeqIndex, 0x2A);
    WRITE_REGISTER_UCHAR(window + kSeqIndex + 1, saved);
    degrees = ZtgmThermalCodeToDegrees(raw);
    ZTG_PRINT(1, "ZtgmThermal_GetStatus: Temp in Celius: %d.\n", static_cast<int>(degrees));
  }
  if (degrees > t.peakTemperature) {
    t.peakTemperature = degrees;
    t.peakClass = degrees >= t.thresholdOverheat  ? 8
                  : degrees >= t.thresholdWarning ? 4
                  : degrees >= t.thresholdNormal  ? 2
                                                  : 1;
  }
  return degrees;
}

// ---------------------------------------------------------------- support and set-up
BOOLEAN ZtgmInitialInternalThermalSensor(AdapterContext* adapter) {
  AdapterThermalState& t = adapter->thermal;
  ULONG value = 0;
  if (adapter->displayOptionWord & kSplitChannelMode) {
    t.controlOn = readDword(adapter, ZT_WSTR("ZTGDW_ENABLE_THERMAL_CONTROL"), &value) && value ? 1 : 0;
    return t.controlOn ? TRUE : FALSE;
  }
  t.controlOn = isThermalPlatform(adapter) ? 1 : 0;
  if (readDword(adapter, ZT_WSTR("EnableThermalControl"), &value)) t.controlOn = value ? 1 : 0;
  if (t.controlOn) {
    ZTG_PRINT(0, "ZtgmInitialInternalThermalSensor: Internal Thermal Sensor is supported!\n");
  } else {
    ZTG_PRINT(0, "ZtgmInitialInternalThermalSensor: Internal Thermal Sensor is not supported!\n");
  }
  return t.controlOn ? TRUE : FALSE;
}

void ZtgmResetThermalSensor(AdapterContext* adapter) {
  AdapterThermalState& t = adapter->thermal;
  if (!t.controlOn) {
    ZTG_PRINT(0, "   Thermal sensor control has been disabled!\n");
    return;
  }
  if (adapter->familyDeviceId == kFamilySensor) {
    t.savingClockSwitch = 1;
    const uint32_t* d = defaultThresholds(adapter);
    t.threshold1 = d[0];
    t.thresholdNormal = d[1];
    t.thresholdWarning = d[2];
    t.thresholdOverheat = d[3];
    t.controlHistoryIndex = 0;
    t.controlHistoryCount = 0;
    t.pollingTime = 5;
    const ULONG degrees = ZtgmThermal_GetStatus(adapter);
    t.startTemperature = static_cast<uint8_t>(degrees);
    t.savingLevel = degrees >= t.thresholdOverheat  ? 3
                    : degrees >= t.thresholdWarning ? 2
                    : degrees >= t.thresholdNormal  ? 1
                                                    : 0;
    ZtgmInitThermalSensorControl(adapter);
  } else if (adapter->familyDeviceId == kFamilyOther || adapter->familyDeviceId == kFamilyIntegrated) {
    t.controlOn = 0;
  }
}

ULONG ZtgmInitThermalSensorControl(AdapterContext* adapter) {
  AdapterThermalState& t = adapter->thermal;
  if (!t.controlOn || (adapter->familyDeviceId != kFamilySensor && adapter->familyDeviceId != kFamilyIntegrated))
    return 0;
  ULONG value = 0;
  if (readDword(adapter, ZT_WSTR("EnableThermalControlPort80"), &value)) t.port80Option = value == 1 ? 1 : 0;

  if (adapter->displayOptionWord & kSplitChannelMode) {
    t.fanOffTemperature = 80;
    t.fanOnTemperature = 90;
    const bool offRead = readDword(adapter, ZT_WSTR("ZTGDW_THERMAL_TEMP_FAN_OFF"), &value);
    if (offRead) t.fanOffTemperature = value < 10 ? 10 : value;
    if (readDword(adapter, ZT_WSTR("ZTGDW_THERMAL_TEMP_FAN_ON"), &value)) t.fanOnTemperature = value > 100 ? 100 : value;
    if (offRead) ZTG_PRINT(0, "  Initialize themal sensor control: \n");
    ZTG_PRINT(0, "    GPU Fan turn off temperature: %04d 'C\n", static_cast<int>(t.fanOffTemperature));
    ZTG_PRINT(0, "    GPU Fan turn on temperature: %04d 'C\n", static_cast<int>(t.fanOnTemperature));
  }

  t.sensorMode = kThermalModePolled;
  t.thermAsserted = 0;
  t.changePending = 0;
  t.alertFlags = 0;

  ZtgmCBiosWriteReg(adapter, kRegTypeSensor, kRegSensorSwitch, 8, 0xF7);
  const ULONG degrees = ZtgmThermal_GetStatus(adapter);
  t.startTemperature = static_cast<uint8_t>(degrees);
  t.currentTemperature = degrees * 10;
  t.sensorReady = kThermalSensorReadyMarker;
  t.thermalMask = adapter->dynamicClockMask;

  t.currentLevel = 0;
  t.targetState = 0;
  t.reportedState = 0;
  t.historyIndex = -1;
  t.historyCount = 0;
  std::memset(t.history, 0, sizeof(t.history));

  ZtgmInitThermalLevels(adapter, 2);
  ZtgmBuildThermalClockLevels(adapter);

  const uint32_t warning = t.levels[1].threshold / 10 < 45 ? 45 : t.levels[1].threshold / 10;
  uint32_t overheat = t.levels[2].threshold / 10;
  if (overheat <= warning) overheat = warning + 5;
  uint32_t danger = t.levels[3].threshold / 10;
  if (danger <= overheat) danger = overheat + 5;
  ZtgmTSensorSetRangeBoundaryRegister(adapter, 3, kRegBoundary[3], danger, 1);
  ZtgmTSensorSetRangeBoundaryRegister(adapter, 2, kRegBoundary[2], overheat, 0);
  ZtgmTSensorSetRangeBoundaryRegister(adapter, 1, kRegBoundary[1], warning, 0);
  ZtgmTSensorSetRangeBoundaryRegister(adapter, 0, kRegBoundary[0], t.levels[0].threshold / 10, 0);
  t.clockHistoryIndex = -1;
  t.clockHistoryCount = 0;

  startClockTimer(adapter);
  return 1;
}

void ZtgmInitThermalLevels(AdapterContext* adapter, uint32_t hysteresis) {
  AdapterThermalState& t = adapter->thermal;
  uint32_t degrees[kThermalLevels];
  std::memcpy(degrees, defaultThresholds(adapter), sizeof(degrees));
  for (uint32_t k = 0; k < kThermalLevels; ++k) {
    ThermalLevel& l = t.levels[k];
    l.upCount = 10;
    l.downCount = 20;
    l.act = 1;
    l.counter = 0;
    l.direction = 0;
    l.state = k;
    l.level = k;
  }
  if (adapter->osVersion >= 0x600) {
    uint32_t values[3];
    if (evalThermalMethod(adapter, 0x100, values, 3) == 3 && validThresholds(values)) {
      std::memcpy(degrees + 1, values, sizeof(values));
    }
    if (isThermalPlatform(adapter) && evalThermalMethod(adapter, 0x200, values, 3) == 3) {
      const uint32_t counts[3] = {values[0] / 5, values[1] / 5, values[2] / 5};
      if (counts[0] >= 2 && counts[0] <= 200 && counts[1] >= 2 && counts[1] <= 200 && counts[2] <= 200) {
        for (uint32_t k = 0; k < 3; ++k) t.levels[k + 1].upCount = counts[k];
      }
    }
  }
  ULONG modify = 0;
  if (readDword(adapter, ZT_WSTR("EnableThermalTemperatureModify"), &modify) && modify == 1) {
    uint32_t values[3];
    ULONG v = 0;
    const bool read = readDword(adapter, ZT_WSTR("WarningTemperatureValue"), &v) && ((values[0] = v), true) &&
                      readDword(adapter, ZT_WSTR("OverheatTemperatureValue"), &v) && ((values[1] = v), true) &&
                      readDword(adapter, ZT_WSTR("DangerTemperatureValue"), &v) && ((values[2] = v), true);
    if (read && validThresholds(values)) std::memcpy(degrees + 1, values, sizeof(values));
  }
  for (uint32_t k = 0; k < kThermalLevels; ++k) {
    ThermalLevel& l = t.levels[k];
    l.upThreshold = (degrees[k] + hysteresis) * 10;
    l.downThreshold = (degrees[k] - hysteresis) * 10;
    l.threshold = degrees[k] * 10;
  }
}

void ZtgmBuildThermalClockLevels(AdapterContext* adapter) {
  ClockLevel* levels = adapter->thermal.clockLevels;
  uint32_t powerFlags = 0;
  const auto* table = reinterpret_cast<const uint8_t*>(adapter->tunnelInfo);
  if (adapter->tunnelFlag) std::memcpy(&powerFlags, table + kPowerTableFlagsOffset, sizeof(powerFlags));
  if (powerFlags & kPowerTableThermalValid) {
    ZtgmBiosClockRecord normal;
    ZtgmBiosClockRecord throttle;
    std::memcpy(&normal, table + kPowerTableThermalNormal, sizeof(normal));
    std::memcpy(&throttle, table + kPowerTableThermalThrottle, sizeof(throttle));
    for (uint32_t k = 0; k < 3; ++k) ZtgmConvertBiosClockRecord(adapter, &levels[k], &normal);
    ZtgmConvertBiosClockRecord(adapter, &levels[3], &throttle);
  } else {
    std::memcpy(levels, kBuiltInClocks, sizeof(kBuiltInClocks));
  }

  const uint32_t width = adapter->pcieLaneCount;
  const uint8_t linkStatus = adapter->mmioBase ? READ_REGISTER_UCHAR(adapter->mmioBase + kLinkStatusOffset) : 0;
  if (linkStatus & 0x2) {
    uint32_t eclk = adapter->ulMaxEclk;
    uint32_t iclk = adapter->ulMaxIclk;
    bool raised = false;
    for (uint32_t k = 0; k < kThermalLevels; ++k) {
      levels[k].lanes = width;
      if (raised || levels[k].eclk < 500 || levels[k].iclk < 600) {
        levels[k].eclk = eclk;
        levels[k].iclk = iclk;
        raised = true;
      }
      eclk = levels[k].eclk;
      iclk = levels[k].iclk;
    }
  }
  const bool bothThermalPlatform = adapter->subsystemVendorId == kThermalPlatformVendor &&
                                   adapter->hostSubsystemVendorId == kThermalPlatformVendor;
  for (uint32_t k = 0; k < kThermalLevels; ++k) {
    ClockLevel& l = levels[k];
    if (l.mclk > adapter->ulMaxMclk) l.mclk = adapter->ulMaxMclk;
    if (l.eclk > adapter->ulMaxEclk) l.eclk = adapter->ulMaxEclk;
    if (l.iclk > adapter->ulMaxIclk) l.iclk = adapter->ulMaxIclk;
    if (l.lanes > width) l.lanes = width;
    if (!bothThermalPlatform) l.voltage = 1;
  }
}

// ---------------------------------------------------------------- boundary registers
void ZtgmTSensorSetRangeBoundaryRegister(AdapterContext* adapter, ULONG level, UCHAR, ULONG degrees, ULONG enable) {
  ZTG_PRINT(1, "ZtgmTSensorSetRangeBoundaryRegister: %d\n", static_cast<int>(degrees));
  if (level >= kThermalLevels) return;
  const uint8_t keep = adapter->thermal.levels[level].boundaryShadow & 0x80;
  writeBoundary(adapter, level, static_cast<uint8_t>(keep | ZtgmThermalDegreesToCode(degrees) | ((enable & 1) << 6)));
}

void ZtgmTSensorSetWarningTemp(AdapterContext* adapter, ULONG degrees) {
  ZTG_PRINT(0, "ZtgmTSensorSetWarningTemp: %d\n", static_cast<int>(degrees));
  setBoundaryPair(adapter, 1, degrees);
}

void ZtgmTSensorSetOverheatTemp(AdapterContext* adapter, ULONG degrees) {
  ZTG_PRINT(0, "ZtgmTSensorSetOverheatTemp: %d\n", static_cast<int>(degrees));
  setBoundaryPair(adapter, 3, degrees);
}

// ---------------------------------------------------------------- control interface
ULONG ZtgmSetThermalThreshold(AdapterContext* adapter, ULONG which, ULONG value) {
  AdapterThermalState& t = adapter->thermal;
  const bool sensorFamily = adapter->familyDeviceId == kFamilySensor || adapter->familyDeviceId == kFamilyIntegrated;
  // Temperatures from the control utility are range-checked before they
  // reach the sensor.
  const bool temperatureItem = which == kThermalItemThreshold1 || which == kThermalItemNormal ||
                               which == kThermalItemWarning || which == kThermalItemOverheat;
  if (temperatureItem && !inThresholdRange(value)) {
    which = 0;
  }
  switch (which) {
    case kThermalItemThreshold1:
      t.threshold1 = value;
      writeBoundary(adapter, 0, ZtgmThermalDegreesToCode(value));
      break;
    case kThermalItemNormal:
      t.thresholdNormal = value;
      writeBoundary(adapter, 1, ZtgmThermalDegreesToCode(value));
      break;
    case kThermalItemWarning:
      t.thresholdWarning = value;
      if (sensorFamily) ZtgmTSensorSetWarningTemp(adapter, value);
      else writeBoundary(adapter, 2, ZtgmThermalDegreesToCode(value));
      break;
    case kThermalItemOverheat:
      t.thresholdOverheat = value;
      if (sensorFamily) ZtgmTSensorSetOverheatTemp(adapter, value);
      else writeBoundary(adapter, 3, ZtgmThermalDegreesToCode(value));
      break;
    case kThermalItemClearHistory:
      t.controlHistoryIndex = 0;
      t.controlHistoryCount = 0;
      for (uint32_t& entry : t.controlHistory) entry = 0xFFFFFFFFu;
      break;
    case kThermalItemSavingSwitch:
      t.savingClockSwitch = value != 0xFFFFFFFFu ? 1 : 0;
      break;
    case 0x20002:
      t.savingEngineClocks[0] = value;
      break;
    case 0x20004:
      t.savingEngineClocks[1] = value;
      break;
    case 0x20008:
      t.savingEngineClocks[2] = value;
      break;
    case kThermalItemPollingTime:
      t.pollingTime = value / 1000;
      ZTG_PRINT(0, "Set Polling time to %3d\n", static_cast<int>(t.pollingTime));
      break;
    case kThermalItemPeak:
      t.peakTemperature = 0;
      break;
    default:
      break;
  }
  ZTG_PRINT(0, "  T_Normal, T_Warning, T_OverHeat: %3d, %3d, %3d in Celsius.\n", static_cast<int>(t.thresholdNormal),
            static_cast<int>(t.thresholdWarning), static_cast<int>(t.thresholdOverheat));
  return 0;
}

ULONG ZtgmGetThermalThreshold(AdapterContext* adapter, ULONG which) {
  const AdapterThermalState& t = adapter->thermal;
  switch (which) {
    case kThermalItemThreshold1: return t.threshold1;
    case kThermalItemNormal: return t.thresholdNormal;
    case kThermalItemWarning: return t.thresholdWarning;
    case kThermalItemOverheat: return t.thresholdOverheat;
    case kThermalItemTemperature: return ZtgmThermal_GetStatus(adapter);
    case kThermalItemHistoryLength: return kThermalHistory;
    case 0x20002: return t.savingEngineClocks[0];
    case 0x20004: return t.savingEngineClocks[1];
    case 0x20008: return t.savingEngineClocks[2];
    case kThermalItemPollingTime: return t.pollingTime * 1000;
    default: return 0xFFFF;
  }
}
