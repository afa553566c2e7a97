/* WGL subset of the stand-in: the pixel-format and layer-plane descriptors
 * that the runtime and the client driver exchange, and the runtime's
 * context functions (libopengl32.so). */
#ifndef ZT_WIN_WGL_H
#define ZT_WIN_WGL_H
#include "types.h"

/* An untyped procedure, as the runtime's callback array holds them. */
typedef INT_PTR(WINAPI* PROC)(void);

/* A client driver's context handle as the runtime keeps it. */
typedef ULONG_PTR DHGLRC;

/* PIXELFORMATDESCRIPTOR flags. */
#define PFD_DOUBLEBUFFER 0x00000001
#define PFD_STEREO 0x00000002
#define PFD_DRAW_TO_WINDOW 0x00000004
#define PFD_DRAW_TO_BITMAP 0x00000008
#define PFD_SUPPORT_GDI 0x00000010
#define PFD_SUPPORT_OPENGL 0x00000020
#define PFD_GENERIC_FORMAT 0x00000040
#define PFD_NEED_PALETTE 0x00000080
#define PFD_NEED_SYSTEM_PALETTE 0x00000100
#define PFD_SWAP_EXCHANGE 0x00000200
#define PFD_SWAP_COPY 0x00000400
#define PFD_SWAP_LAYER_BUFFERS 0x00000800
#define PFD_GENERIC_ACCELERATED 0x00001000
#define PFD_SUPPORT_DIRECTDRAW 0x00002000
/* Pixel types and layer types. */
#define PFD_TYPE_RGBA 0
#define PFD_TYPE_COLORINDEX 1
#define PFD_MAIN_PLANE 0
#define PFD_OVERLAY_PLANE 1
#define PFD_UNDERLAY_PLANE (-1)

typedef struct tagPIXELFORMATDESCRIPTOR {
  WORD nSize;
  WORD nVersion;
  DWORD dwFlags;
  BYTE iPixelType;
  BYTE cColorBits;
  BYTE cRedBits;
  BYTE cRedShift;
  BYTE cGreenBits;
  BYTE cGreenShift;
  BYTE cBlueBits;
  BYTE cBlueShift;
  BYTE cAlphaBits;
  BYTE cAlphaShift;
  BYTE cAccumBits;
  BYTE cAccumRedBits;
  BYTE cAccumGreenBits;
  BYTE cAccumBlueBits;
  BYTE cAccumAlphaBits;
  BYTE cDepthBits;
  BYTE cStencilBits;
  BYTE cAuxBuffers;
  BYTE iLayerType;
  BYTE bReserved;
  DWORD dwLayerMask;
  DWORD dwVisibleMask;
  DWORD dwDamageMask;
} PIXELFORMATDESCRIPTOR, *PPIXELFORMATDESCRIPTOR, *LPPIXELFORMATDESCRIPTOR;

typedef struct tagLAYERPLANEDESCRIPTOR {
  WORD nSize;
  WORD nVersion;
  DWORD dwFlags;
  BYTE iPixelType;
  BYTE cColorBits;
  BYTE cRedBits;
  BYTE cRedShift;
  BYTE cGreenBits;
  BYTE cGreenShift;
  BYTE cBlueBits;
  BYTE cBlueShift;
  BYTE cAlphaBits;
  BYTE cAlphaShift;
  BYTE cAccumBits;
  BYTE cAccumRedBits;
  BYTE cAccumGreenBits;
  BYTE cAccumBlueBits;
  BYTE cAccumAlphaBits;
  BYTE cDepthBits;
  BYTE cStencilBits;
  BYTE cAuxBuffers;
  BYTE iLayerPlane;
  BYTE bReserved;
  COLORREF crTransparent;
} LAYERPLANEDESCRIPTOR, *PLAYERPLANEDESCRIPTOR, *LPLAYERPLANEDESCRIPTOR;

#ifdef __cplusplus
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40, "PIXELFORMATDESCRIPTOR layout");
static_assert(sizeof(LAYERPLANEDESCRIPTOR) == 32, "LAYERPLANEDESCRIPTOR layout");
#endif

ZT_EXTERN_C_BEGIN
/* Contexts. */
WINBASEAPI HGLRC WINAPI wglCreateContext(HDC hdc);
WINBASEAPI HGLRC WINAPI wglCreateLayerContext(HDC hdc, int layerPlane);
WINBASEAPI BOOL WINAPI wglDeleteContext(HGLRC context);
WINBASEAPI BOOL WINAPI wglShareLists(HGLRC source, HGLRC target);
WINBASEAPI BOOL WINAPI wglCopyContext(HGLRC source, HGLRC target, UINT mask);
/* The current context of the calling thread. */
WINBASEAPI BOOL WINAPI wglMakeCurrent(HDC hdc, HGLRC context);
WINBASEAPI HGLRC WINAPI wglGetCurrentContext(void);
WINBASEAPI HDC WINAPI wglGetCurrentDC(void);
/* An extension or later-version function of the driver of the calling
 * thread's current context; null without a current context or for a name
 * the driver does not give out. */
WINBASEAPI PROC WINAPI wglGetProcAddress(LPCSTR name);
ZT_EXTERN_C_END

/* Font display lists: this system has no fonts, so both fail (FALSE,
 * ERROR_NOT_SUPPORTED) as they do where no font can be selected. */
typedef struct _POINTFLOAT {
  FLOAT x;
  FLOAT y;
} POINTFLOAT, *PPOINTFLOAT;
typedef struct _GLYPHMETRICSFLOAT {
  FLOAT gmfBlackBoxX;
  FLOAT gmfBlackBoxY;
  POINTFLOAT gmfptGlyphOrigin;
  FLOAT gmfCellIncX;
  FLOAT gmfCellIncY;
} GLYPHMETRICSFLOAT, *PGLYPHMETRICSFLOAT, *LPGLYPHMETRICSFLOAT;
#define WGL_FONT_LINES 0
#define WGL_FONT_POLYGONS 1
ZT_EXTERN_C_BEGIN
WINBASEAPI BOOL WINAPI wglUseFontBitmapsA(HDC hdc, DWORD first, DWORD count, DWORD listBase);
WINBASEAPI BOOL WINAPI wglUseFontBitmapsW(HDC hdc, DWORD first, DWORD count, DWORD listBase);
WINBASEAPI BOOL WINAPI wglUseFontOutlinesA(HDC hdc, DWORD first, DWORD count, DWORD listBase, FLOAT deviation,
                                           FLOAT extrusion, int format, LPGLYPHMETRICSFLOAT metrics);
WINBASEAPI BOOL WINAPI wglUseFontOutlinesW(HDC hdc, DWORD first, DWORD count, DWORD listBase, FLOAT deviation,
                                           FLOAT extrusion, int format, LPGLYPHMETRICSFLOAT metrics);
ZT_EXTERN_C_END

/* swap and buffer regions: swaps and layer planes of the runtime. */
#define WGL_SWAP_MAIN_PLANE 0x00000001
#define WGL_SWAP_OVERLAY1 0x00000002
ZT_EXTERN_C_BEGIN
WINBASEAPI BOOL WINAPI SwapBuffers(HDC hdc);
WINBASEAPI BOOL WINAPI wglSwapLayerBuffers(HDC hdc, UINT planes);
WINBASEAPI BOOL WINAPI wglDescribeLayerPlane(HDC hdc, int pixelFormat, int layerPlane, UINT bytes,
                                             LPLAYERPLANEDESCRIPTOR descriptor);
WINBASEAPI int WINAPI wglSetLayerPaletteEntries(HDC hdc, int layerPlane, int start, int count,
                                                const COLORREF* colours);
WINBASEAPI int WINAPI wglGetLayerPaletteEntries(HDC hdc, int layerPlane, int start, int count, COLORREF* colours);
WINBASEAPI BOOL WINAPI wglRealizeLayerPalette(HDC hdc, int layerPlane, BOOL realize);
/* Several swaps in one call: each DC's SwapBuffers (WGL_SWAPMULTIPLE_MAX
 * at most); the bit of each one that succeeded is set in the result. */
#define WGL_SWAPMULTIPLE_MAX 16
typedef struct _WGLSWAP {
  HDC hdc;
  UINT uiFlags;
} WGLSWAP, *PWGLSWAP, *LPWGLSWAP;
WINBASEAPI DWORD WINAPI wglSwapMultipleBuffers(UINT count, const WGLSWAP* swaps);
ZT_EXTERN_C_END

#endif
