// Numbering and describing the driver's pixel formats: the DC's adapter and
// source, the source's list, DrvDescribePixelFormat, DrvSetPixelFormat and
// the full record of a format.
#include "icd/icd_log.h"
#include "icd/pixel_format.h"

namespace zticd {

bool icdFindDcAdapter(HDC hdc, AdapterRecord** adapter, int32_t* source) {
  int32_t adapterIndex = -1;
  int32_t displaySource = -1;
  osQueryHdcAdapter(hdc, &adapterIndex, &displaySource);
  if (adapterIndex == -1 || displaySource == -1) return false;
  // Indices outside the tables would read past them: such a DC is not ours.
  if (adapterIndex < 0 || adapterIndex >= kMaxOpenAdapters) return false;
  if (displaySource < 0 || displaySource >= kMaxDisplaySources) return false;
  AdapterRecord* record = hwOpenAdapters[adapterIndex];
  if (!record || !record->wglOps.describePixelFormat) return false;
  *adapter = record;
  *source = displaySource;
  return true;
}

const PixelFormatList* icdPixelFormatList(AdapterRecord* adapter, int32_t source) {
  if (!adapter || source < 0 || source >= kMaxDisplaySources || !adapter->wglOps.describePixelFormat) return nullptr;
  // A describe call without a buffer builds the list when it is not built yet.
  if (!adapter->pixelFormatLists[source].formats) adapter->wglOps.describePixelFormat(adapter, source, 1, 0, nullptr, 0);
  return &adapter->pixelFormatLists[source];
}

int32_t icdDescribePixelFormat(HDC hdc, int32_t format, uint32_t bytes, PIXELFORMATDESCRIPTOR* descriptor) {
  AdapterRecord* adapter = nullptr;
  int32_t source = -1;
  if (!icdFindDcAdapter(hdc, &adapter, &source)) return 0;
  // GDI's copy leaves PFD_SUPPORT_OPENGL off for multisample and sRGB
  // formats, so that its own choice never picks one of them.
  return adapter->wglOps.describePixelFormat(adapter, source, format, bytes,
                                             reinterpret_cast<ExtendedPixelFormat*>(descriptor), 1);
}

BOOL icdSetPixelFormat(HDC, int32_t) { return TRUE; }

BOOL __wglGetPixelFormat(AdapterRecord* adapter, int32_t source, int32_t format, ExtendedPixelFormat* record) {
  if (format < 1) {
    icdError("__wglGetPixelFormat : invalid iPixelFormat!");
    return FALSE;
  }
  const PixelFormatList* list = icdPixelFormatList(adapter, source);
  if (!list || format > list->total) {
    icdError("__wglGetPixelFormat : iPixelFormat greater than maxPixelFormats!");
    return FALSE;
  }
  // A number the back end cannot describe (a generic one) leaves the record
  // unfilled: report it rather than hand back stale bytes.
  if (adapter->wglOps.describePixelFormat(adapter, source, format, sizeof(ExtendedPixelFormat), record, 0) == 0)
    return FALSE;
  return TRUE;
}

}  // namespace zticd
