// The HD-audio codecs 4 and 8 of the HDMI and DisplayPort outputs: their
// set-up, the sink's pin sense and ELD, the stream interrupt and the
// registers put back after power-up.
#pragma once

#include <cstdint>

#include <ntddk/ntddk.h>

struct AdapterContext;

constexpr uint32_t kEldBytes = 128;

// The rate (Hz) of a codec stream-format word, with its index 0-6 (32000,
// 44100, 88200, 176400, 48000, 96000, 192000); another rate gives 48000, 4.
uint32_t ZtgmDecodeStreamFormat(uint32_t format, uint32_t* rateIndex);
// The ELD of a 132-byte library record and the two port-id words into the
// 128-byte area; returns its size in bytes.
uint32_t ZtgmBuildEld(const uint8_t* record, const uint32_t portIds[2], uint8_t* eld);

void ZtgmEnableHdAudioController(AdapterContext* adapter);
ULONG ZtgmGetDeviceOfAudioCodec(AdapterContext* adapter, ULONG codec);
void ZtgmWriteCodecPinSense(AdapterContext* adapter, ULONG codec, ULONG present, ULONG eld, ULONG notify);
void ZtgmUpdateEldMemory(AdapterContext* adapter, ULONG device, ULONG present, ULONG eld, ULONG notify);
void ZtgmUpdateHdmiAudioCodecs(AdapterContext* adapter);
void ZtgmSetCodecPinSenseForChannel(AdapterContext* adapter, ULONG channel, ULONG present, ULONG eld);
void ZtgmRestoreHdmiEngineRegisters(AdapterContext* adapter);
// After a mode set on chip 0x900F: the codecs' idle audio clock and the
// engines' audio switches.
void ZtgmProgramHdmiAudioAfterModeSet(AdapterContext* adapter);
void ZtgmReportI2SAudioSupport(AdapterContext* adapter);
// The HDMI utility escape 0x4004 on the caller's request and reply of the
// given lengths; TRUE when the sub-command succeeded. A sub-command that
// needs more request or reply than given fails and writes nothing.
BOOLEAN ZtgEscHdmiDispatch(AdapterContext* adapter, const void* request, uint32_t requestLength, void* reply,
                           uint32_t replyLength);
