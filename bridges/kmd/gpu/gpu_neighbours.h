// Services of the adapter services and the control interfaces that the
// execution core calls.
#pragma once

#include <ntddk/ntddk.h>

struct AdapterContext;
struct KmdDevice;

// Raises (1) or restores (0) the clock levels for video playback.
void ZtgmSetVideoClockLevel(AdapterContext* adapter, ULONG level);
// Releases the event a device registered through a user-mode-driver escape.
void ZtgmUnregisterDeviceEvent(KmdDevice* device, PVOID reserved1, PVOID reserved2);

// ---------------------------------------------------------------- submission and interrupts
// The chip-14 ring reset (engine initialisation).
void ZtgmResetRing(AdapterContext* adapter);
// The video frame queue of a submission (video playback): a queued frame's
// Flags get RedirectedPresent, so that the ring writes only its fence.
void ZtgmQueueVideoFrame(AdapterContext* adapter, struct _DXGKARG_SUBMITCOMMAND* args,
                         const struct DmaBufferPrivateData* pd);
// TRUE when the video frame queue is started and its controller's vertical
// blank is among the status bits.
BOOLEAN ZtgmVideoFrameQueueStarted(AdapterContext* adapter, uint32_t status);
// The software cursor's vertical-blank hook.
void ZtgmSoftwareCursorVblank(AdapterContext* adapter, uint32_t vblankBits);
// Flips of converted packed-pixel outputs at a vertical blank (or, with
// fenceOnly, for every output whose fence was reached).
void ZtgmFlipPackedPixelOutputs(AdapterContext* adapter, uint32_t vblankBits, BOOLEAN fenceOnly);
// Sets (right) or clears (left) the eye bit of a stereo port.
void ZtgmSetStereoEye(AdapterContext* adapter, uint32_t port, BOOLEAN right);
// The port index (0-5) of a hot-plug status, 6 and above for none.
uint32_t ZtgmHotPlugPortIndex(AdapterContext* adapter, uint32_t hotPlugBits);
void ZtgmCheckHdmiAudioClock(AdapterContext* adapter);
// Fences and the retired fence list (submission and interrupt code).
BOOLEAN ZtgmNotifyFenceProgress(AdapterContext* adapter);
void ZtgmFreeRetiredEntries(AdapterContext* adapter);
