// Stand-ins of the audio-clock, InfoFrame and HD-audio stream code that the
// HDMI module's operations call (hdmi_module.h). Each records its call and
// writes nothing to the engines. The code of those parts replaces this file.
#include "adapter_lifecycle.h"
#include "hdmi_module.h"

void ZtgmHdmiSetAudioReferenceRatio(AdapterContext*, HdmiPortOps*, uint32_t) {
  ZtgmStubRecord("ZtgmHdmiSetAudioReferenceRatio");
}
void ZtgmHdmiProgramAudioClock(AdapterContext*, HdmiPortOps*, uint32_t) { ZtgmStubRecord("ZtgmHdmiProgramAudioClock"); }
void ZtgmHdmiSendAviInfoFrame(AdapterContext*, HdmiPortOps*, uint32_t) { ZtgmStubRecord("ZtgmHdmiSendAviInfoFrame"); }
void ZtgmHdmiWriteAudioClock(AdapterContext*, HdmiPortOps*, uint32_t) { ZtgmStubRecord("ZtgmHdmiWriteAudioClock"); }
void ZtgmDpProgramAudio(AdapterContext*, HdmiPortOps*, uint32_t) { ZtgmStubRecord("ZtgmDpProgramAudio"); }
void ZtgmDpSendAviInfoFrame(AdapterContext*, HdmiPortOps*, uint32_t) { ZtgmStubRecord("ZtgmDpSendAviInfoFrame"); }
void ZtgmDpWriteAudioClock(AdapterContext*, HdmiPortOps*, uint32_t) { ZtgmStubRecord("ZtgmDpWriteAudioClock"); }
// The stream DPC follows no stream yet; it runs at dispatch level and so
// leaves the call log alone.
void ZtKHdAudioStreamDpc(PKDPC, PVOID, PVOID, PVOID) {}
