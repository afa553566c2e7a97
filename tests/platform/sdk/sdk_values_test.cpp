// Sampled names of each family the platform headers offer, against the
// numbers the SDK documents: error codes and HRESULTs, waits, painting and
// queue status, display settings, fonts and regions, record sizes, GLU.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/glu.h>

#include <cstdint>

namespace {

// One row of a table. Both numbers are held as 64-bit signed integers, so that signed and unsigned
// constants of the headers can be compared in one type.
struct Value {
  // Printed when the row fails; the two numbers alone would not tell which constant is wrong.
  const char* name;
  int64_t actual;
  int64_t expected;
};

// #name keeps the spelling of the argument before the preprocessor expands it, so a failure prints
// ERROR_BUSY and not 170. The cast widens by value: an unsigned 0xFFFFFFFF stays 4294967295 and a
// signed -1 stays -1.
#define V(name, expected) Value{#name, static_cast<int64_t>(name), expected}

// The expected side has to match the sign of the constant's type. An HRESULT is a signed 32-bit
// number, so 0x80004005 goes through int32_t and becomes -2147467259; without that cast the row
// for E_FAIL would compare against 2147500037. WAIT_FAILED is unsigned and is written as plain
// 0xFFFFFFFF. HRESULT_FROM_WIN32 has two rows because zero is a case of its own: 5 becomes
// 0x80070005, but 0 stays 0.
TEST(SdkValues, ConstantsHaveTheDocumentedNumbers) {
  const Value table[] = {
      // winerror.h
      V(ERROR_SUCCESS, 0), V(ERROR_INVALID_FUNCTION, 1), V(ERROR_FILE_NOT_FOUND, 2), V(ERROR_ACCESS_DENIED, 5),
      V(ERROR_INVALID_HANDLE, 6), V(ERROR_NOT_ENOUGH_MEMORY, 8), V(ERROR_INVALID_DATA, 13),
      V(ERROR_OUTOFMEMORY, 14), V(ERROR_NOT_SUPPORTED, 50), V(ERROR_INVALID_PARAMETER, 87),
      V(ERROR_CALL_NOT_IMPLEMENTED, 120), V(ERROR_INSUFFICIENT_BUFFER, 122), V(ERROR_PROC_NOT_FOUND, 127),
      V(ERROR_BUSY, 170), V(ERROR_ALREADY_EXISTS, 183), V(ERROR_NO_MORE_ITEMS, 259), V(ERROR_INVALID_FLAGS, 1004),
      V(ERROR_NOT_FOUND, 1168), V(ERROR_CANCELLED, 1223), V(ERROR_INVALID_WINDOW_HANDLE, 1400),
      V(ERROR_CLASS_ALREADY_EXISTS, 1410), V(ERROR_DC_NOT_FOUND, 1425), V(ERROR_NO_SYSTEM_RESOURCES, 1450),
      V(ERROR_TIMEOUT, 1460), V(ERROR_INVALID_PIXEL_FORMAT, 2000), V(ERROR_INVALID_WINDOW_STYLE, 2002),
      V(ERROR_INVALID_OPERATION, 4317), V(ERROR_INVALID_PIXEL_TYPE_ARB, 0x2043),
      V(ERROR_INCOMPATIBLE_DEVICE_CONTEXTS_ARB, 0x2054), V(ERROR_INVALID_VERSION_ARB, 0x2095),
      V(ERROR_INVALID_PROFILE_ARB, 0x2096), V(S_OK, 0), V(S_FALSE, 1),
      V(E_UNEXPECTED, static_cast<int32_t>(0x8000FFFF)), V(E_NOTIMPL, static_cast<int32_t>(0x80004001)),
      V(E_NOINTERFACE, static_cast<int32_t>(0x80004002)), V(E_POINTER, static_cast<int32_t>(0x80004003)),
      V(E_FAIL, static_cast<int32_t>(0x80004005)), V(E_ACCESSDENIED, static_cast<int32_t>(0x80070005)),
      V(E_OUTOFMEMORY, static_cast<int32_t>(0x8007000E)), V(E_INVALIDARG, static_cast<int32_t>(0x80070057)),
      V(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), static_cast<int32_t>(0x80070005)), V(HRESULT_FROM_WIN32(0), 0),
      // waits and queue status
      V(WAIT_OBJECT_0, 0), V(WAIT_ABANDONED_0, 0x80), V(WAIT_IO_COMPLETION, 0xC0), V(WAIT_TIMEOUT, 0x102),
      V(WAIT_FAILED, 0xFFFFFFFF), V(MAXIMUM_WAIT_OBJECTS, 64), V(QS_POSTMESSAGE, 0x8), V(QS_TIMER, 0x10),
      V(QS_PAINT, 0x20), V(QS_SENDMESSAGE, 0x40), V(QS_ALLEVENTS, 0x4BF), V(QS_ALLINPUT, 0x4FF),
      V(MWMO_WAITALL, 1), V(MWMO_ALERTABLE, 2), V(MWMO_INPUTAVAILABLE, 4),
      // painting
      V(RDW_INVALIDATE, 0x1), V(RDW_ERASE, 0x4), V(RDW_VALIDATE, 0x8), V(RDW_ALLCHILDREN, 0x80),
      V(RDW_UPDATENOW, 0x100), V(RDW_FRAME, 0x400), V(NULLREGION, 1), V(SIMPLEREGION, 2), V(COMPLEXREGION, 3),
      V(RGN_COPY, 5),
      // display settings
      V(CDS_UPDATEREGISTRY, 1), V(CDS_TEST, 2), V(CDS_FULLSCREEN, 4), V(CDS_RESET, 0x40000000),
      V(DISP_CHANGE_SUCCESSFUL, 0), V(DISP_CHANGE_RESTART, 1), V(DISP_CHANGE_FAILED, -1),
      V(DISP_CHANGE_BADMODE, -2), V(DISP_CHANGE_BADFLAGS, -4), V(DISP_CHANGE_BADPARAM, -5),
      V(ENUM_CURRENT_SETTINGS, 0xFFFFFFFF), V(ENUM_REGISTRY_SETTINGS, 0xFFFFFFFE), V(DM_BITSPERPEL, 0x40000),
      V(DM_PELSWIDTH, 0x80000), V(DM_PELSHEIGHT, 0x100000), V(DM_DISPLAYFREQUENCY, 0x400000),
      // fonts
      V(FW_NORMAL, 400), V(FW_BOLD, 700), V(ANSI_CHARSET, 0), V(DEFAULT_CHARSET, 1), V(SYMBOL_CHARSET, 2),
      V(OEM_CHARSET, 255), V(OUT_TT_PRECIS, 4), V(OUT_TT_ONLY_PRECIS, 7), V(CLIP_DEFAULT_PRECIS, 0),
      V(ANTIALIASED_QUALITY, 4), V(CLEARTYPE_QUALITY, 5), V(FF_DONTCARE, 0), V(FF_SWISS, 0x20),
      V(FF_MODERN, 0x30), V(FIXED_PITCH, 1), V(VARIABLE_PITCH, 2), V(LF_FACESIZE, 32),
      // GLU
      V(GLU_VERSION, 100800), V(GLU_EXTENSIONS, 100801), V(GLU_INVALID_ENUM, 100900),
      V(GLU_INVALID_VALUE, 100901), V(GLU_OUT_OF_MEMORY, 100902), V(GLU_SMOOTH, 100000), V(GLU_FLAT, 100001),
      V(GLU_NONE, 100002), V(GLU_POINT, 100010), V(GLU_LINE, 100011), V(GLU_FILL, 100012),
      V(GLU_SILHOUETTE, 100013), V(GLU_OUTSIDE, 100020), V(GLU_INSIDE, 100021), V(GLU_ERROR, 100103),
  };
  // EXPECT and not ASSERT, so one wrong constant does not hide the rows after it.
  for (const Value& v : table) EXPECT_EQ(v.actual, v.expected) << v.name;
}

// The wide sizes hold only for a 2-byte WCHAR. DEVMODE has two names of 32 characters, so the wide
// form is 64 bytes larger (156 and 220); LOGFONT has one, so it grows by 32 (60 and 92). With a
// 4-byte character DEVMODEW would take 348 bytes. PAINTSTRUCT has 72 bytes only with 8-byte
// handles, and that figure includes 4 bytes of padding at its end.
TEST(SdkValues, RecordsHaveTheDocumentedSizes) {
  const Value table[] = {
      {"DEVMODEA", sizeof(DEVMODEA), 156},         {"DEVMODEW", sizeof(DEVMODEW), 220},
      {"DISPLAY_DEVICEA", sizeof(DISPLAY_DEVICEA), 424}, {"DISPLAY_DEVICEW", sizeof(DISPLAY_DEVICEW), 840},
      {"MONITORINFOEXA", sizeof(MONITORINFOEXA), 72},    {"MONITORINFOEXW", sizeof(MONITORINFOEXW), 104},
      {"LOGFONTA", sizeof(LOGFONTA), 60},           {"LOGFONTW", sizeof(LOGFONTW), 92},
      {"PAINTSTRUCT", sizeof(PAINTSTRUCT), 72},
  };
  for (const Value& v : table) EXPECT_EQ(v.actual, v.expected) << v.name;
  // The generic names take the ANSI forms here (this file is built without UNICODE).
  EXPECT_EQ(sizeof(DEVMODE), 156u);
  EXPECT_EQ(sizeof(LOGFONT), 60u);
  // Both names of DEVMODE lie before this field, so its offset moves by the full 64 bytes between
  // the forms: 104 and 168.
  EXPECT_EQ(offsetof(DEVMODEW, dmBitsPerPel), 168u);
  EXPECT_EQ(offsetof(DEVMODEA, dmBitsPerPel), 104u);
  // Five 4-byte numbers and eight single bytes come before the name: 20 + 8 = 28, the same in both
  // forms. The 32 wide characters after it bring the record to 92 bytes.
  EXPECT_EQ(offsetof(LOGFONTW, lfFaceName), 28u);
}

}  // namespace
