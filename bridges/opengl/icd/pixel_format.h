// Pixel formats as the runtime and applications see them: the describe and
// set entry points, the record lookup by format number, and the attribute
// query and choice of the pixel-format extension functions.
#pragma once

#include <cstdint>

#include <windows.h>

#include "hw/device/hw_driver.h"
#include "icd/wgl_ext_entries.h"

namespace zticd {

// Score of a format that a request list accepts with no excess; 0 rejects.
constexpr uint32_t kPixelFormatBestScore = 0xFFFFFFFFu;

// WGL_ACCELERATION_ARB of every driver format, and the upper bounds that the
// query reports for pbuffers.
constexpr int32_t kPixelFormatMaxPbufferPixels = 0x400000;
constexpr int32_t kPixelFormatMaxPbufferSize = 2048;

// The adapter record and display source of a DC; false (and nothing
// written) when the DC is not on one of the driver's adapters.
bool icdFindDcAdapter(HDC hdc, AdapterRecord** adapter, int32_t* source);
// The source's list, built on first use; null when the adapter describes no
// formats.
const PixelFormatList* icdPixelFormatList(AdapterRecord* adapter, int32_t source);

// Body of DrvDescribePixelFormat: the number of formats GDI may list, 0 on
// failure; fills `descriptor` (at most `bytes` bytes) when it is not null.
int32_t icdDescribePixelFormat(HDC hdc, int32_t format, uint32_t bytes, PIXELFORMATDESCRIPTOR* descriptor);
// Body of DrvSetPixelFormat: TRUE.
BOOL icdSetPixelFormat(HDC hdc, int32_t format);

// The full 56-byte record of a driver format (1 to A, or an extra one) with
// its flags as the back end keeps them; FALSE for a number out of range or
// one the back end cannot describe.
BOOL __wglGetPixelFormat(AdapterRecord* adapter, int32_t source, int32_t format, ExtendedPixelFormat* record);

// The common body of the two attribute queries: values are 32-bit integers
// (asFloat 0) or floats (asFloat 1).
BOOL wglGetPixelFormatAttribARB(HDC hdc, int32_t format, int32_t layerPlane, uint32_t count,
                                const int32_t* attributes, void* values, int32_t asFloat);
// Scores a format against a zero-terminated list of {attribute, value} pairs
// (ints, or floats truncated towards zero when asFloat is 1); 0 rejects, a
// null list accepts with kPixelFormatBestScore.
uint32_t icdMatchPixelFormat(const void* list, const ExtendedPixelFormat* record, int32_t asFloat);

// The operating system's DescribePixelFormat (generic formats included). The
// runtime that offers it is found by name, as the driver cannot link it; 0
// when it is not loaded.
int icdOsDescribePixelFormat(HDC hdc, int format, UINT bytes, PIXELFORMATDESCRIPTOR* descriptor);

}  // namespace zticd
