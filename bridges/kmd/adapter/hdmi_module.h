// The HDMI module: the adapter's digital output engines that carry audio
// and InfoFrames (HDMI and DisplayPort transmitters), one port record per
// engine with its operations chosen by chip, the engine of each output, and
// the hot-plug switch and cursor colour-stack reset of the same family.
#pragma once

#include <cstdint>

#include <ntddk/ntddk.h>

struct AdapterContext;

// One HD-audio codec's view of its stream and audio clocks.
struct HdAudioCodecState {
  uint32_t codecNumber;  // 4 or 8
  uint32_t channelStreamId;
  uint32_t streamFormat;
  uint32_t sampleRate;  // Hz
  uint32_t rateIndex;   // 0-6: 32000, 44100, 88200, 176400, 48000, 96000, 192000
  uint32_t hdmiRatio[7];
  uint32_t hdmiN[7];
  uint32_t hdmiCts[7];
  uint32_t idleRatio;
  uint32_t dpRatio[14];  // link-rate select x rate index
  uint32_t dpNaud[14];
  uint32_t dpMaud[14];
  uint8_t linkRateSelect;
  uint8_t dpActive;
  uint8_t reserved[2];
};
static_assert(sizeof(HdAudioCodecState) == 4 * (5 + 21 + 1 + 42 + 1), "codec state");

struct HdmiPortOps;
typedef ULONG (*HdmiInitOp)(AdapterContext* adapter, HdmiPortOps* port, uint32_t device);
typedef void (*HdmiUnbindOp)(AdapterContext* adapter, HdmiPortOps* port, uint32_t device);
typedef void (*HdmiEnableOp)(AdapterContext* adapter, HdmiPortOps* port, uint32_t device);
typedef void (*HdmiStartOp)(AdapterContext* adapter, HdmiPortOps* port, uint32_t device, uint32_t on);
typedef void (*HdmiSetPowerOp)(AdapterContext* adapter, HdmiPortOps* port, uint32_t device, uint32_t on);

struct HdmiPortOps {
  uint32_t boundDevice;
  int32_t engine;  // 1, 2 HDMI; 3, 6 DisplayPort; -1 a port without operations
  uint32_t pixelRepetition;
  uint32_t reserved3;
  uint32_t subPackets;  // audio sub-packets per sample packet
  uint32_t sampleRate;
  uint32_t audioFormat;   // byte 0 channels, byte 1 bits per sample
  uint32_t colourFormat;  // the output's "Signal" bits
  uint32_t dpAudioWord;   // byte 0: bits 24-31 of 0x833C
  uint32_t audioRatio, audioN, audioCts;
  uint32_t optionFlags;
  uint32_t infoFrameSelect;  // sequencer 0x47 bits 0-2
  uint32_t codec;            // 4 or 8
  uint32_t eldSize;
  uint8_t eld[128];
  uint32_t reserved48;
  uint32_t alignment;
  HdmiInitOp init;
  HdmiUnbindOp unbind;
  HdmiEnableOp enable;
  HdmiStartOp start;
  HdmiSetPowerOp setPower;
};
static_assert(sizeof(HdmiPortOps) == 200 + 5 * sizeof(void*), "port record");

struct HdmiModule {
  uint32_t initialised;
  HdmiPortOps ports[3];
  uint32_t engineConfigAdjust;
  uint32_t audioOn;
  uint32_t forceAudioOnDp;
  KDPC streamDpc;
  HdAudioCodecState codec4;
  HdAudioCodecState codec8;
  uint32_t registerBlocks[2][2][9];
  uint32_t savedCodecControl2;  // 0x33040 at set-up
  uint32_t savedCodecControl1;  // 0x82A0 at set-up
};

constexpr ULONG kHdmiModuleNoMemory = 55;

ULONG ZtgmInitHdmiModule(AdapterContext* adapter);
void ZtgmInitHdmiPortOps(AdapterContext* adapter);
void ZtgmFreeHdmiModule(AdapterContext* adapter);
// Queues the stream DPC at a stream interrupt while the module exists and
// its audio is on.
void ZtgmQueueHdAudioStreamDpc(AdapterContext* adapter);
uint32_t ZtgmGetHdmiEngineId(AdapterContext* adapter, uint32_t device);
HdmiPortOps* ZtgmGetHdmiPortOps(AdapterContext* adapter, uint32_t device);
HdAudioCodecState* ZtgmGetHdmiCodecRecord(AdapterContext* adapter, uint32_t device);
void ZtgmHdmiEnableOutput(AdapterContext* adapter, uint32_t device);
void ZtgmHdmiSetOutputPower(AdapterContext* adapter, ULONG device, ULONG on);
void ZtgmHdmiSetAvMute(AdapterContext* adapter, HdmiPortOps* port, uint32_t on);
ULONG ZtgmBiosHpdEnableDisable(AdapterContext* adapter);
void ZtgmResetCursorColorStack(AdapterContext* adapter, uint32_t unlock);

// The audio clocks and InfoFrames of an engine.
void ZtgmHdmiSetAudioReferenceRatio(AdapterContext* adapter, uint32_t device);
void ZtgmHdmiProgramAudioClock(AdapterContext* adapter, HdmiPortOps* port, uint32_t device);
void ZtgmHdmiSendAviInfoFrame(AdapterContext* adapter, HdmiPortOps* port, uint32_t device);
void ZtgmHdmiWriteAudioClock(AdapterContext* adapter, HdAudioCodecState* state);
void ZtgmDpProgramAudio(AdapterContext* adapter, HdmiPortOps* port, uint32_t device);
void ZtgmDpSendAviInfoFrame(AdapterContext* adapter, HdmiPortOps* port, uint32_t device);
void ZtgmDpWriteAudioClock(AdapterContext* adapter, HdAudioCodecState* state);
// Writes one packet into an engine's InfoFrame buffer (select: sequencer
// 0x47 bits 0-2; slot 0 audio, 1 AVI).
void ZtgmWriteInfoFrame(AdapterContext* adapter, const uint8_t* bytes, uint32_t count, uint32_t select, uint32_t slot);
// The HD-audio stream DPC of the module.
void ZtKHdAudioStreamDpc(PKDPC dpc, PVOID context, PVOID argument1, PVOID argument2);
