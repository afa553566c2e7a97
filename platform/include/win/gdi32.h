/* gdi32 subset of the stand-in: device contexts (window, memory, display and
 * metafile DCs), bitmaps and DIB sections, BitBlt and device capabilities;
 * and the dwmapi composition switch. */
#ifndef ZT_WIN_GDI32_H
#define ZT_WIN_GDI32_H

#include "types.h"

typedef struct HENHMETAFILE__* HENHMETAFILE;

/* GetObjectType / GetCurrentObject. */
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_METADC 4
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_METAFILE 9
#define OBJ_MEMDC 10
#define OBJ_EXTPEN 11
#define OBJ_ENHMETADC 12
#define OBJ_ENHMETAFILE 13

/* GetDeviceCaps. */
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMCOLORS 24
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define VREFRESH 116
#define DESKTOPVERTRES 117
#define DESKTOPHORZRES 118

/* Stock objects (GetStockObject). */
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17
#define DC_BRUSH 18
#define DC_PEN 19

#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) (LOBYTE(rgb))
#define GetGValue(rgb) (LOBYTE(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))

/* Raster operations. */
#define SRCCOPY 0x00CC0020UL
#define BLACKNESS 0x00000042UL
#define WHITENESS 0x00FF0062UL

/* DIBs. */
#define BI_RGB 0
#define BI_BITFIELDS 3
#define DIB_RGB_COLORS 0

typedef struct tagBITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
} BITMAP, *PBITMAP, *LPBITMAP;

typedef struct tagBITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER, *PBITMAPINFOHEADER, *LPBITMAPINFOHEADER;

typedef struct tagRGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
} RGBQUAD;

typedef struct tagBITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
} BITMAPINFO, *PBITMAPINFO, *LPBITMAPINFO;

#ifdef __cplusplus
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER layout");
static_assert(sizeof(BITMAP) == 32, "BITMAP layout");
#endif

ZT_EXTERN_C_BEGIN

WINBASEAPI HDC WINAPI GetDC(HWND window);
WINBASEAPI int WINAPI ReleaseDC(HWND window, HDC hdc);
WINBASEAPI HWND WINAPI WindowFromDC(HDC hdc);
WINBASEAPI HDC WINAPI CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output, const void* initData);
WINBASEAPI HDC WINAPI CreateCompatibleDC(HDC hdc);
WINBASEAPI BOOL WINAPI DeleteDC(HDC hdc);
WINBASEAPI DWORD WINAPI GetObjectType(HGDIOBJ object);
WINBASEAPI int WINAPI GetDeviceCaps(HDC hdc, int index);
WINBASEAPI HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int width, int height);
WINBASEAPI HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                           DWORD offset);
WINBASEAPI HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ object);
WINBASEAPI HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type);
WINBASEAPI int WINAPI GetObjectA(HGDIOBJ object, int size, LPVOID buffer);
WINBASEAPI BOOL WINAPI DeleteObject(HGDIOBJ object);
/* Stock brushes, pens, fonts and the palette: handles that stay valid
 * (DeleteObject of one succeeds and changes nothing). */
WINBASEAPI HGDIOBJ WINAPI GetStockObject(int index);
WINBASEAPI BOOL WINAPI BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                              DWORD rop);
/* Enhanced metafiles are recorded in memory only (file name must be null). */
WINBASEAPI HDC WINAPI CreateEnhMetaFileA(HDC reference, LPCSTR fileName, const RECT* frame, LPCSTR description);
WINBASEAPI HENHMETAFILE WINAPI CloseEnhMetaFile(HDC hdc);
WINBASEAPI BOOL WINAPI DeleteEnhMetaFile(HENHMETAFILE metafile);

/* dwmapi: desktop composition. DwmEnableCompositionOrdinal102 stands for the
 * export that dwmapi offers only by ordinal 102: 0 turns composition off,
 * 1 turns it on again. */
WINBASEAPI HRESULT WINAPI DwmIsCompositionEnabled(BOOL* enabled);
WINBASEAPI HRESULT WINAPI DwmEnableCompositionOrdinal102(UINT action);

ZT_EXTERN_C_END

#endif
