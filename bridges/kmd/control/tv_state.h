// The TV and HDTV settings the control code keeps per output: the
// encoder's picture controls, flicker filter, sharpness and aperture, the
// signal and the supported standards, the encoder's contraction record and
// the position range. The technology (TV standard or HDTV format) is the
// device context's `tvFormat`.
#pragma once

#include <cstdint>

// The picture-control codes (the encoder's function words).
constexpr uint32_t kTvContrast = 0x0307, kTvSaturation = 0x0407, kTvHue = 0x0507, kTvBrightness = 0x0607;

// Operations of the encoder's get-or-default calls.
constexpr uint32_t kTvOpSet = 0, kTvOpGet = 1, kTvOpMaximum = 2, kTvOpDefault = 3;

// The encoder's contraction record: status 0 free, else Y follows X (ratio locked).
struct TvContraction {
  uint32_t status;
  uint32_t currentX, defaultX, maximumX;
  uint32_t currentY, defaultY, maximumY;
};

// The position range and the current position of a TV-class output.
struct TvPositionRange {
  uint32_t xMinimum, xDefault, xMaximum;
  uint32_t yMinimum, yDefault, yMaximum;
  uint32_t currentX, currentY;
  uint32_t xReversed;   // the utility's X offset counts down from the maximum
  uint32_t yDirection;  // the utility's Y offset counts up from the minimum
};

struct TvDeviceSettings {
  uint32_t supportedStandards;  // TV: standards; HDTV: formats in bits 6-15
  uint32_t signal;              // the output connector type
  uint32_t contrast, saturation, hue, brightness;
  uint32_t flickerOn, flickerMaximum, flickerLevel;
  uint32_t sharpnessOn, sharpnessMaximum, sharpnessLevel;
  uint32_t apertureType;
  uint32_t apertureWord;        // four 8-bit values, the first lowest
  TvContraction contraction;
  TvPositionRange position;
};

constexpr uint32_t kTvStateDevices = 16;  // by DeviceIndex

struct TvState {
  TvDeviceSettings devices[kTvStateDevices];
  uint32_t nonlinearScaling;     // "ZTGDW_NonlinearScaling" as last set
  uint32_t recommendReason;      // 1 TV, 2 HDTV: why the VidPN is to be recommended again
};
