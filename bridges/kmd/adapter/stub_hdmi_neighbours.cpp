// Stand-in of the HD-audio stream code that the HDMI module queues
// (hdmi_module.h). The code of that part replaces this file.
#include "adapter_lifecycle.h"
#include "hdmi_module.h"

// The stream DPC follows no stream yet; it runs at dispatch level and so
// leaves the call log alone.
void ZtKHdAudioStreamDpc(PKDPC, PVOID, PVOID, PVOID) {}
