// Services the mode code calls before their own code exists (see
// stub_modes.cpp): each records its call and does nothing else.
#pragma once

#include <ntddk/ntddk.h>

#include <cstdint>

struct AdapterContext;

// The TV technology and output configuration of a device after a mode set
// (the control code's TV settings define them).
void ZtgmInitTvTechnology(AdapterContext* adapter, uint32_t device);
void ZtSetConfiguration(AdapterContext* adapter, uint32_t device);
// The TV encoder's contraction ratio lock of a TV output, read again from
// the registry (else the encoder's default) once its controller is set.
void ZtgmRestoreContractionStatus(AdapterContext* adapter, uint32_t device);
// Showing or hiding a source on an adapter with packed-pixel support (the
// controller's packed-pixel screen switch): answers 0 and switches nothing.
ULONG ZtgmSetPackedPixelSourceVisibility(AdapterContext* adapter, ULONG controller, ULONG visible);
