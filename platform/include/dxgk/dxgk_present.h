/* The graphics kernel's present-side DDI records: Present, RenderKm's GDI
 * command stream, SetVidPnSourceAddress and SetPalette. Our own
 * declarations; field order is the platform's, widths are x86_64. */
#ifndef ZT_DXGK_PRESENT_H
#define ZT_DXGK_PRESENT_H

#include "dxgk/dxgk_submit.h"

/* ---------------------------------------------------------------- Present */
#define DXGK_PRESENT_BLT 0x1u
/* These values are separate bits of DXGKARG_PRESENT's Flags, so test them with a mask. A
   colour-keyed blt, for example, arrives as 0x1 | 0x10 = 0x11. */
#define DXGK_PRESENT_COLORFILL 0x2u
#define DXGK_PRESENT_FLIP 0x4u
#define DXGK_PRESENT_FLIPWITHNOWAIT 0x8u
#define DXGK_PRESENT_SRCCOLORKEY 0x10u
#define DXGK_PRESENT_DSTCOLORKEY 0x20u
#define DXGK_PRESENT_LINEARTOSRGB 0x40u
#define DXGK_PRESENT_ROTATE 0x80u

/* Flip intervals: 0 immediate, 1-4 vertical blanks. */
typedef UINT D3DDDI_FLIPINTERVAL_TYPE;

/* Allocation list entry 1 is the source, entry 2 the target (entry 0 is
 * unused); the patch list has PatchLocationListOutSize entries. */
typedef struct _DXGKARG_PRESENT {
  /* The driver writes commands from here, at most DmaSize bytes, and moves the pointer past what
     it wrote so that the caller can tell the length used. */
  VOID* pDmaBuffer;
  UINT DmaSize;
  VOID* pDmaBufferPrivateData;
  UINT DmaBufferPrivateDataSize;
  DXGK_ALLOCATIONLIST* pAllocationList;
  UINT AllocationListSize;
  D3DDDI_PATCHLOCATIONLIST* pPatchLocationListOut;
  UINT PatchLocationListOutSize;
  /* Progress marker for a present that does not fit in one DMA buffer. It is zero on the first
     call; the driver stores how far it got, and the next call resumes from there. */
  UINT MultipassOffset;
  UINT Color;
  RECT DstRect;
  RECT SrcRect;
  UINT SubRectCnt;
  const RECT* pDstSubRects;
  D3DDDI_FLIPINTERVAL_TYPE FlipInterval;
  UINT Flags; /* DXGK_PRESENT_* */
} DXGKARG_PRESENT;

/* ---------------------------------------------------------------- RenderKm */
typedef enum _DXGK_RENDERKM_OPERATION {
  /* Numbering starts at 1, so a zeroed opcode matches no operation. DXGK_GDIOP_ESCAPE has no
     argument record in DXGK_RENDERKM_COMMAND's union. */
  DXGK_GDIOP_BITBLT = 1,
  DXGK_GDIOP_COLORFILL = 2,
  DXGK_GDIOP_ALPHABLEND = 3,
  DXGK_GDIOP_STRETCHBLT = 4,
  DXGK_GDIOP_ESCAPE = 5,
  DXGK_GDIOP_TRANSPARENTBLT = 6,
  DXGK_GDIOP_CLEARTYPEBLEND = 7
} DXGK_RENDERKM_OPERATION;

/* Rop words: the low 16 bits select the operation's table row, bits 16-23
 * carry an explicit ROP3 code for the row that takes one. */
typedef struct _DXGK_GDIARG_BITBLT {
  RECT SrcRect;
  RECT DstRect;
  /* The surface indices in these GDI records refer to the allocation list of the DXGKARG_RENDER
     call that carries the stream, so they must be below its AllocationListSize. */
  UINT SrcAllocationIndex;
  UINT DstAllocationIndex;
  UINT NumSubRects;
  const RECT* pSubRects;
  /* A value of 0x00CC0005 splits into table row 5 (low 16 bits) and ROP3 code 0xCC (bits 16-23). */
  UINT Rop;
  LONG SrcPitch;
  LONG DstPitch;
} DXGK_GDIARG_BITBLT;

typedef struct _DXGK_GDIARG_COLORFILL {
  RECT DstRect;
  UINT DstAllocationIndex;
  UINT NumSubRects;
  const RECT* pSubRects;
  UINT Color;
  UINT Rop;
} DXGK_GDIARG_COLORFILL;

typedef struct _DXGK_GDIARG_ALPHABLEND {
  RECT SrcRect;
  RECT DstRect;
  UINT SrcAllocationIndex;
  UINT DstAllocationIndex;
  UINT NumSubRects;
  const RECT* pSubRects;
  LONG SrcPitch;
  LONG DstPitch;
  /* Constant opacity from 0 (transparent) to 255 (opaque), applied to the whole source on top of
     per-pixel alpha if AlphaFormat asks for it. */
  UCHAR SourceConstantAlpha;
  UCHAR AlphaFormat;
} DXGK_GDIARG_ALPHABLEND;

typedef struct _DXGK_GDIARG_STRETCHBLT {
  RECT SrcRect;
  RECT DstRect;
  UINT SrcAllocationIndex;
  UINT DstAllocationIndex;
  UINT NumSubRects;
  const RECT* pSubRects;
  UINT Mode;
  UINT Flags;
  LONG SrcPitch;
  LONG DstPitch;
} DXGK_GDIARG_STRETCHBLT;

#define DXGK_TRANSPARENTBLT_HONORALPHA 0x1u

typedef struct _DXGK_GDIARG_TRANSPARENTBLT {
  RECT SrcRect;
  RECT DstRect;
  UINT SrcAllocationIndex;
  UINT DstAllocationIndex;
  UINT Color;
  UINT NumSubRects;
  const RECT* pSubRects;
  UINT Flags; /* DXGK_TRANSPARENTBLT_* */
  LONG SrcPitch;
  LONG DstPitch;
} DXGK_GDIARG_TRANSPARENTBLT;

typedef struct _DXGK_GDIARG_CLEARTYPEBLEND {
  RECT DstRect;
  UINT TmpSurfAllocationIndex;
  UINT GammaSurfAllocationIndex;
  UINT AlphaSurfAllocationIndex;
  UINT DstAllocationIndex;
  /* Signed, unlike the surface indices around it, because the alpha surface's origin may lie on
     either side of the destination's. */
  INT DstToAlphaOffsetX;
  INT DstToAlphaOffsetY;
  UINT Color;
  UINT Gamma;
  UINT NumSubRects;
  const RECT* pSubRects;
  UINT AlphaSurfPitch;
  UINT Color2;
} DXGK_GDIARG_CLEARTYPEBLEND;

/* One record of the GDI command stream: opcode, the record's size in bytes,
 * the operation's arguments. */
typedef struct _DXGK_RENDERKM_COMMAND {
  /* A reader walks the stream by adding CommandSize to the record's address, not
     sizeof(DXGK_RENDERKM_COMMAND), whose union has the size of its largest member. The arguments
     start at byte 8, so a size below 8 cannot hold even the header. */
  UINT OpCode; /* DXGK_RENDERKM_OPERATION */
  UINT CommandSize;
  union {
    DXGK_GDIARG_BITBLT BitBlt;
    DXGK_GDIARG_COLORFILL ColorFill;
    DXGK_GDIARG_ALPHABLEND AlphaBlend;
    DXGK_GDIARG_STRETCHBLT StretchBlt;
    DXGK_GDIARG_TRANSPARENTBLT TransparentBlt;
    DXGK_GDIARG_CLEARTYPEBLEND ClearTypeBlend;
  } Command;
} DXGK_RENDERKM_COMMAND;

/* ---------------------------------------------------------------- scan-out */
#define DXGK_SETVIDPNSOURCEADDRESS_MODECHANGE 0x1u
#define DXGK_SETVIDPNSOURCEADDRESS_FLIPIMMEDIATE 0x2u

typedef struct _DXGKARG_SETVIDPNSOURCEADDRESS {
  D3DDDI_VIDEO_PRESENT_SOURCE_ID VidPnSourceId;
  UINT PrimarySegment;
  PHYSICAL_ADDRESS PrimaryAddress;
  HANDLE hAllocation;
  UINT Flags; /* DXGK_SETVIDPNSOURCEADDRESS_* */
} DXGKARG_SETVIDPNSOURCEADDRESS;

typedef struct _D3DDDI_PALETTEENTRY {
  BYTE red;
  BYTE green;
  BYTE blue;
  BYTE reserved;
} D3DDDI_PALETTEENTRY;

/* Updates a range of the palette: FirstEntry 16 with NumEntries 8 covers entries 16 to 23. */
typedef struct _DXGKARG_SETPALETTE {
  D3DDDI_VIDEO_PRESENT_SOURCE_ID VidPnSourceId;
  UINT FirstEntry;
  UINT NumEntries;
  const D3DDDI_PALETTEENTRY* pLookupTable;
} DXGKARG_SETPALETTE;

/* ---------------------------------------------------------------- pointer */
#define DXGK_POINTERSHAPE_MONOCHROME 0x1u
#define DXGK_POINTERSHAPE_COLOR 0x2u
#define DXGK_POINTERSHAPE_MASKEDCOLOR 0x4u

/* A monochrome shape holds two 1-bit masks one after the other, AND then XOR. At 32x32 with Pitch
   4 a mask takes 4 * 32 = 128 bytes, so the XOR mask starts at byte 128 of pPixels. */
typedef struct _DXGKARG_SETPOINTERSHAPE {
  UINT Flags; /* DXGK_POINTERSHAPE_* */
  UINT Width;
  UINT Height;
  UINT Pitch;
  const VOID* pPixels;
  D3DDDI_VIDEO_PRESENT_SOURCE_ID VidPnSourceId;
  UINT XHot;
  UINT YHot;
} DXGKARG_SETPOINTERSHAPE;

#define DXGK_POINTERPOSITION_VISIBLE 0x1u
#define DXGK_POINTERPOSITION_PROCEDURAL 0x2u

typedef struct _DXGKARG_SETPOINTERPOSITION {
  D3DDDI_VIDEO_PRESENT_SOURCE_ID VidPnSourceId;
  /* Signed, since a pointer partly beyond the left or top edge has negative coordinates. */
  INT X;
  INT Y;
  UINT Flags; /* DXGK_POINTERPOSITION_* */
} DXGKARG_SETPOINTERPOSITION;

/* ---------------------------------------------------------------- overlays */
typedef struct _DXGK_OVERLAYINFO {
  HANDLE hAllocation;
  PHYSICAL_ADDRESS PhysicalAddress;
  UINT SegmentId;
  RECT DstRect;
  RECT SrcRect;
  VOID* pPrivateDriverData;
  UINT PrivateDriverDataSize;
} DXGK_OVERLAYINFO;

typedef struct _DXGKARG_CREATEOVERLAY {
  D3DDDI_VIDEO_PRESENT_SOURCE_ID VidPnSourceId;
  DXGK_OVERLAYINFO OverlayInfo;
  /* The value stored here comes back as the hOverlay argument of the update, flip and destroy
     calls, which is why their records name no overlay. */
  HANDLE hOverlay; /* out: the driver's overlay */
} DXGKARG_CREATEOVERLAY;

typedef struct _DXGKARG_UPDATEOVERLAY {
  DXGK_OVERLAYINFO OverlayInfo;
} DXGKARG_UPDATEOVERLAY;

typedef struct _DXGKARG_FLIPOVERLAY {
  HANDLE hSource;
  PHYSICAL_ADDRESS SrcPhysicalAddress;
  UINT SrcSegmentId;
  VOID* pPrivateDriverData;
  UINT PrivateDriverDataSize;
} DXGKARG_FLIPOVERLAY;

#endif /* ZT_DXGK_PRESENT_H */
