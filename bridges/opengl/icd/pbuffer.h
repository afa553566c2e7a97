// Pbuffers and render texture: off-screen drawables backed by a hidden,
// disabled popup window of the requested size, and the binding of one of
// their colour buffers as the image of a context's bound texture.
#pragma once

#include <cstdint>

#include <windows.h>

#include "context/icd_services.h"
#include "context/records/render_texture.h"
#include "icd/icd_drawable.h"

namespace zticd {

// Pbuffer attributes.
constexpr int32_t kWglPbufferLargest = 0x2033;
constexpr int32_t kWglPbufferWidth = 0x2034;
constexpr int32_t kWglPbufferHeight = 0x2035;
constexpr int32_t kWglPbufferLost = 0x2036;
// Render-texture attributes and values.
constexpr int32_t kWglTextureFormat = 0x2072;
constexpr int32_t kWglTextureTarget = 0x2073;
constexpr int32_t kWglMipmapTexture = 0x2074;
constexpr int32_t kWglTextureRgb = 0x2075;
constexpr int32_t kWglTextureRgba = 0x2076;
constexpr int32_t kWglNoTexture = 0x2077;
constexpr int32_t kWglTextureCubeMap = 0x2078;
constexpr int32_t kWglTexture1D = 0x2079;
constexpr int32_t kWglTexture2D = 0x207A;
constexpr int32_t kWglMipmapLevel = 0x207B;
constexpr int32_t kWglCubeMapFace = 0x207C;
constexpr int32_t kWglCubeMapPositiveX = 0x207D;
constexpr int32_t kWglCubeMapNegativeZ = 0x2082;
// Image buffers: front left .. aux 4 select buffer records 0 .. 8.
constexpr int32_t kWglFrontLeft = 0x2083;
constexpr int32_t kWglAux4 = 0x208B;
constexpr int32_t kPbufferImageCount = kWglAux4 - kWglFrontLeft + 1;

// Error codes beyond the kernel32 declarations.
constexpr uint32_t kErrorDcNotFound = 1425;
constexpr uint32_t kErrorInvalidOperation = 4317;

// The names under which the pbuffer and render-texture functions report.
constexpr char kPbufferErrorName[] = "wglCreatePbufferARB";
constexpr char kRenderTextureErrorName[] = "wglBindTexImageARB";
constexpr char kPbufferClassName[] = "OGL_PBuffer";
// Style of the hidden window: WS_POPUP | WS_DISABLED.
constexpr DWORD kPbufferWindowStyle = 0x88000000u;


// The render-texture record of a pbuffer drawable's device part; 0 for any
// other drawable.
RenderTextureRecord* icdRenderTextureOf(DrawableDevice* device);

// Uses of the hidden window class, guarded by pbufferClassLock.
extern int32_t icdPbufferClassUses;

// Registers the hidden window class on its first use; 0, or -1 (error 8
// reported) when the class cannot be registered.
int32_t icdRegisterPbufferClass();
// Drops one use; unregisters the class with the last. -1 only when that
// unregistration fails.
int32_t icdUnregisterPbufferClass();

// Builds the drawable of a registered pbuffer; the handle, or 0 with
// everything undone (window, class use, registry entry, record).
HANDLE icdCreatePbufferDrawable(PbufferRecord* pbuffer);

// Called for every new drawable while render texture is enabled: hangs a
// render-texture record on the drawable of a pbuffer's DC.
void icdAttachRenderTexture(HDC hdc, DrawableDevice* device);

// Releases the texture binding of buffer `index` of a pbuffer drawable; TRUE
// when nothing is bound any more.
BOOL icdReleasePbufferImage(IcdDrawable* drawable, int32_t index);
// Releases every bound image buffer of a pbuffer that has a texture format.
void icdReleasePbufferImages(PbufferRecord* pbuffer, IcdDrawable* drawable);

}  // namespace zticd
