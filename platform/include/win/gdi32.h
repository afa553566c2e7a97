/* gdi32 subset of the stand-in: device contexts (window, memory, display and
 * metafile DCs), bitmaps and DIB sections, BitBlt and device capabilities;
 * and the dwmapi composition switch. */
#ifndef ZT_WIN_GDI32_H
#define ZT_WIN_GDI32_H

#include "types.h"

/* A pointer to a struct that is never defined here: the handle cannot be dereferenced, and the
   compiler rejects mixing it up with other handle types. */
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
/* The vertical size comes first in this pair, unlike HORZRES and VERTRES, so the two numbers are
   easily swapped. */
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

/* Red ends up in the lowest byte: RGB(0x11, 0x22, 0x33) is 0x00332211. The BYTE casts cut each
   argument to 8 bits, so 256 becomes 0 instead of spilling into the next colour. */
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) (LOBYTE(rgb))
/* Narrowing to a WORD first keeps the low two bytes: 0x00332211 becomes 0x2211, and the shift
   leaves 0x22. Blue must not be narrowed this way, as it lies above bit 15. */
#define GetGValue(rgb) (LOBYTE(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))

/* Raster operations. */
#define SRCCOPY 0x00CC0020UL
/* BLACKNESS and WHITENESS use no source pixels, so BitBlt needs no source DC for them. */
#define BLACKNESS 0x00000042UL
#define WHITENESS 0x00FF0062UL

/* DIBs. */
#define BI_RGB 0
/* With this value three DWORD colour masks, red, green and blue, stand where bmiColors begins. */
#define BI_BITFIELDS 3
#define DIB_RGB_COLORS 0

/* The fields before bmBits take 20 bytes; 4 bytes of padding align the pointer at 24, giving the
   32 bytes asserted below. */
typedef struct tagBITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
} BITMAP, *PBITMAP, *LPBITMAP;

/* biSize holds the size of this header, 40. A positive biHeight means the bottom row is stored
   first, a negative one the top row. Rows are padded to 4 bytes: 3 pixels of 24 bits take 9 bytes
   and occupy 12. */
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

/* Blue comes first in memory, the reverse of a COLORREF, so the two cannot be copied into each
   other without swapping red and blue. */
typedef struct tagRGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
} RGBQUAD;

typedef struct tagBITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  /* Declared with one element but used as the start of a longer table. A 256-colour DIB needs 40 +
     256 * 4 = 1064 bytes, more than sizeof(BITMAPINFO), so allocate by the real count. */
  RGBQUAD bmiColors[1];
} BITMAPINFO, *PBITMAPINFO, *LPBITMAPINFO;

/* Fonts. There are no font files on the headless machine: a font is the
 * request it was made from (GetObject returns it), it can be selected into
 * any DC, and nothing is drawn with it. */
#define LF_FACESIZE 32
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_EXTRALIGHT 200
#define FW_ULTRALIGHT 200
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_REGULAR 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_DEMIBOLD 600
#define FW_BOLD 700
#define FW_EXTRABOLD 800
#define FW_ULTRABOLD 800
#define FW_HEAVY 900
#define FW_BLACK 900
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define MAC_CHARSET 77
#define SHIFTJIS_CHARSET 128
#define HANGUL_CHARSET 129
#define JOHAB_CHARSET 130
#define GB2312_CHARSET 134
#define CHINESEBIG5_CHARSET 136
#define GREEK_CHARSET 161
#define TURKISH_CHARSET 162
#define VIETNAMESE_CHARSET 163
#define HEBREW_CHARSET 177
#define ARABIC_CHARSET 178
#define BALTIC_CHARSET 186
#define RUSSIAN_CHARSET 204
#define THAI_CHARSET 222
#define EASTEUROPE_CHARSET 238
#define OEM_CHARSET 255
#define OUT_DEFAULT_PRECIS 0
#define OUT_STRING_PRECIS 1
#define OUT_CHARACTER_PRECIS 2
#define OUT_STROKE_PRECIS 3
#define OUT_TT_PRECIS 4
#define OUT_DEVICE_PRECIS 5
#define OUT_RASTER_PRECIS 6
#define OUT_TT_ONLY_PRECIS 7
#define OUT_OUTLINE_PRECIS 8
#define OUT_SCREEN_OUTLINE_PRECIS 9
#define OUT_PS_ONLY_PRECIS 10
#define CLIP_DEFAULT_PRECIS 0
#define CLIP_CHARACTER_PRECIS 1
#define CLIP_STROKE_PRECIS 2
/* Covers the low four bits, which hold one precision value; the CLIP_ flags that follow start at
   bit 4 and can be combined with it. */
#define CLIP_MASK 0xf
#define CLIP_LH_ANGLES (1 << 4)
#define CLIP_TT_ALWAYS (2 << 4)
#define CLIP_EMBEDDED (8 << 4)
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
/* The family sits above the pitch bits so that both share lfPitchAndFamily: FIXED_PITCH |
   FF_MODERN is 0x31. */
#define FF_DONTCARE (0 << 4)
#define FF_ROMAN (1 << 4)
#define FF_SWISS (2 << 4)
#define FF_MODERN (3 << 4)
#define FF_SCRIPT (4 << 4)
#define FF_DECORATIVE (5 << 4)
typedef struct tagLOGFONTA {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  /* The 32 characters include the terminating null, leaving 31 for the name. The record is 20 + 8
     + 32 = 60 bytes here and 92 in the wide form, where each character takes two. */
  CHAR lfFaceName[LF_FACESIZE];
} LOGFONTA, *PLOGFONTA, *LPLOGFONTA;
typedef struct tagLOGFONTW {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW, *PLOGFONTW, *LPLOGFONTW;
/* Regions (rectangles only) and their complexity. */
#define RGN_ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
/* These are modes for combining regions, a separate set from the complexity results above although
   the numbers overlap: 1 is both NULLREGION and RGN_AND. */
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5
#ifdef __cplusplus
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER layout");
static_assert(sizeof(LOGFONTA) == 60 && sizeof(LOGFONTW) == 92, "LOGFONT layout");
static_assert(sizeof(BITMAP) == 32, "BITMAP layout");
#endif

ZT_EXTERN_C_BEGIN

WINBASEAPI HDC WINAPI GetDC(HWND window);
/* Pairs with GetDC. A DC made by CreateDCA, CreateDCW or CreateCompatibleDC is ended with DeleteDC
   instead. */
WINBASEAPI int WINAPI ReleaseDC(HWND window, HDC hdc);
WINBASEAPI HWND WINAPI WindowFromDC(HDC hdc);
WINBASEAPI HDC WINAPI CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output, const void* initData);
WINBASEAPI HDC WINAPI CreateCompatibleDC(HDC hdc);
WINBASEAPI BOOL WINAPI DeleteDC(HDC hdc);
WINBASEAPI DWORD WINAPI GetObjectType(HGDIOBJ object);
WINBASEAPI int WINAPI GetDeviceCaps(HDC hdc, int index);
WINBASEAPI HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int width, int height);
/* Returns the address of the pixels through bits. That memory belongs to the bitmap when section
   is null, so the pointer must not be used after DeleteObject. offset has meaning only with a
   section. */
WINBASEAPI HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                           DWORD offset);
/* Returns the object that was selected before. Keep it and select it back before deleting the new
   object or the DC. */
WINBASEAPI HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ object);
WINBASEAPI HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type);
/* The object's kind decides the layout written to buffer: BITMAP for a bitmap, LOGFONTA for a
   font. GetObjectW gives the wider LOGFONTW, so size must match the variant called. */
WINBASEAPI int WINAPI GetObjectA(HGDIOBJ object, int size, LPVOID buffer);
WINBASEAPI BOOL WINAPI DeleteObject(HGDIOBJ object);
WINBASEAPI HDC WINAPI CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const void* initData);
WINBASEAPI int WINAPI GetObjectW(HGDIOBJ object, int size, LPVOID buffer);
WINBASEAPI HFONT WINAPI CreateFontIndirectA(const LOGFONTA* font);
WINBASEAPI HFONT WINAPI CreateFontIndirectW(const LOGFONTW* font);
WINBASEAPI HFONT WINAPI CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                                    DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                                    DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR faceName);
WINBASEAPI HFONT WINAPI CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                                    DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                                    DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCWSTR faceName);
WINBASEAPI HRGN WINAPI CreateRectRgn(int left, int top, int right, int bottom);
WINBASEAPI HRGN WINAPI CreateRectRgnIndirect(const RECT* rect);
WINBASEAPI BOOL WINAPI SetRectRgn(HRGN region, int left, int top, int right, int bottom);
WINBASEAPI int WINAPI GetRgnBox(HRGN region, LPRECT rect);
/* Stock brushes, pens, fonts and the palette: handles that stay valid
 * (DeleteObject of one succeeds and changes nothing). */
WINBASEAPI HGDIOBJ WINAPI GetStockObject(int index);
WINBASEAPI BOOL WINAPI BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                              DWORD rop);
/* Enhanced metafiles are recorded in memory only (file name must be null). */
WINBASEAPI HDC WINAPI CreateEnhMetaFileA(HDC reference, LPCSTR fileName, const RECT* frame, LPCSTR description);
/* Ends recording: the DC from CreateEnhMetaFileA is used up, and the returned metafile handle
   takes its place until DeleteEnhMetaFile. */
WINBASEAPI HENHMETAFILE WINAPI CloseEnhMetaFile(HDC hdc);
WINBASEAPI BOOL WINAPI DeleteEnhMetaFile(HENHMETAFILE metafile);

/* dwmapi: desktop composition. DwmEnableCompositionOrdinal102 stands for the
 * export that dwmapi offers only by ordinal 102: 0 turns composition off,
 * 1 turns it on again. */
WINBASEAPI HRESULT WINAPI DwmIsCompositionEnabled(BOOL* enabled);
WINBASEAPI HRESULT WINAPI DwmEnableCompositionOrdinal102(UINT action);

ZT_EXTERN_C_END

#endif
