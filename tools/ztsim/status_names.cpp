// Status codes as ztsim shows them: the number and, when it is one the driver
// stack uses, its name, e.g. "0xC00707D0 (ERROR_INVALID_PIXEL_FORMAT)".
// Kernel status codes (NTSTATUS), and system error codes as GetLastError
// gives them: plain, or in the 0xC007xxxx form the client driver leaves.
#include <cstdint>
#include <cstdio>
#include <string>

#include "ztsim.h"

namespace ztsim {
namespace {

// One row of a lookup table. The names are string literals, so a pointer handed out by statusName
// or errorName stays valid for the whole run and must not be freed.
struct CodeName {
  uint32_t code;
  const char* name;
};

// Keyed by the plain error number. Codes here must stay below 0x10000, because errorName looks up
// nothing larger: it cuts the 0xC007xxxx form down to its low 16 bits first.
const CodeName kErrorNames[] = {
    {0, "ERROR_SUCCESS"},
    {1, "ERROR_INVALID_FUNCTION"},
    {2, "ERROR_FILE_NOT_FOUND"},
    {3, "ERROR_PATH_NOT_FOUND"},
    {4, "ERROR_TOO_MANY_OPEN_FILES"},
    {5, "ERROR_ACCESS_DENIED"},
    {6, "ERROR_INVALID_HANDLE"},
    {8, "ERROR_NOT_ENOUGH_MEMORY"},
    {13, "ERROR_INVALID_DATA"},
    {14, "ERROR_OUTOFMEMORY"},
    {32, "ERROR_SHARING_VIOLATION"},
    {50, "ERROR_NOT_SUPPORTED"},
    {80, "ERROR_FILE_EXISTS"},
    {87, "ERROR_INVALID_PARAMETER"},
    {112, "ERROR_DISK_FULL"},
    {122, "ERROR_INSUFFICIENT_BUFFER"},
    {123, "ERROR_INVALID_NAME"},
    {126, "ERROR_MOD_NOT_FOUND"},
    {127, "ERROR_PROC_NOT_FOUND"},
    {170, "ERROR_BUSY"},
    {183, "ERROR_ALREADY_EXISTS"},
    {1114, "ERROR_DLL_INIT_FAILED"},
    {1400, "ERROR_INVALID_WINDOW_HANDLE"},
    {1413, "ERROR_INVALID_INDEX"},
    {1460, "ERROR_TIMEOUT"},
    {2000, "ERROR_INVALID_PIXEL_FORMAT"},
    {2001, "ERROR_BAD_DRIVER"},
    {4317, "ERROR_INVALID_OPERATION"},
};

// Keyed by the full 32-bit value, severity bits included. It is separate from the error table
// because the same number can have a name in both: 0 is STATUS_SUCCESS here and ERROR_SUCCESS
// there.
const CodeName kStatusNames[] = {
    {0x00000000, "STATUS_SUCCESS"},
    {0x00000102, "STATUS_TIMEOUT"},
    {0x00000103, "STATUS_PENDING"},
    {0x80000005, "STATUS_BUFFER_OVERFLOW"},
    {0xC0000001, "STATUS_UNSUCCESSFUL"},
    {0xC0000002, "STATUS_NOT_IMPLEMENTED"},
    {0xC0000008, "STATUS_INVALID_HANDLE"},
    {0xC000000D, "STATUS_INVALID_PARAMETER"},
    {0xC000000E, "STATUS_NO_SUCH_DEVICE"},
    {0xC0000010, "STATUS_INVALID_DEVICE_REQUEST"},
    {0xC0000017, "STATUS_NO_MEMORY"},
    {0xC0000022, "STATUS_ACCESS_DENIED"},
    {0xC0000023, "STATUS_BUFFER_TOO_SMALL"},
    {0xC0000034, "STATUS_OBJECT_NAME_NOT_FOUND"},
    {0xC000009A, "STATUS_INSUFFICIENT_RESOURCES"},
    {0xC00000BB, "STATUS_NOT_SUPPORTED"},
    {0xC0000135, "STATUS_DLL_NOT_FOUND"},
    {0xC0000142, "STATUS_DLL_INIT_FAILED"},
    {0xC01E0001, "STATUS_GRAPHICS_INSUFFICIENT_DMA_BUFFER"},
    {0xC01E0009, "STATUS_GRAPHICS_DRIVER_MISMATCH"},
    {0xC01E0300, "STATUS_GRAPHICS_INVALID_VIDPN_TOPOLOGY"},
    {0xC01E0301, "STATUS_GRAPHICS_VIDPN_TOPOLOGY_NOT_SUPPORTED"},
    {0xC01E0303, "STATUS_GRAPHICS_INVALID_VIDPN"},
    {0xC01E0304, "STATUS_GRAPHICS_INVALID_VIDEO_PRESENT_SOURCE"},
    {0xC01E0305, "STATUS_GRAPHICS_INVALID_VIDEO_PRESENT_TARGET"},
    {0xC01E0306, "STATUS_GRAPHICS_VIDPN_MODALITY_NOT_SUPPORTED"},
    {0xC01E0310, "STATUS_GRAPHICS_INVALID_VIDEO_PRESENT_SOURCE_MODE"},
    {0xC01E0311, "STATUS_GRAPHICS_INVALID_VIDEO_PRESENT_TARGET_MODE"},
};

// A linear scan, so rows may stand in any order; of two rows with the same code the first would
// win. Returns null when no row matches.
const char* find(const CodeName* table, size_t count, uint32_t code) {
  for (size_t i = 0; i < count; ++i)
    if (table[i].code == code) return table[i].name;
  return nullptr;
}

}  // namespace

const char* statusName(uint32_t status) {
  return find(kStatusNames, sizeof(kStatusNames) / sizeof(kStatusNames[0]), status);
}

// Accepts both forms of an error and leads them to the same row; a value in neither form gets
// null, even if its low half is a listed code.
const char* errorName(uint32_t error) {
  constexpr size_t kErrors = sizeof(kErrorNames) / sizeof(kErrorNames[0]);
  if (error < 0x10000) return find(kErrorNames, kErrors, error);
  // For 0xC00707D0 the upper half matches and the lower half, 0x07D0, is 2000, which gives
  // ERROR_INVALID_PIXEL_FORMAT. A value such as 0x800707D0 fails the test and stays without a
  // name.
  if ((error & 0xFFFF0000u) == 0xC0070000u) return find(kErrorNames, kErrors, error & 0xFFFFu);
  return nullptr;
}

namespace {
// The name is looked up by the caller, since the two kinds of code use different tables; null
// leaves the number alone.
std::string numberAndName(uint32_t code, const char* name) {
  // Number, space and parentheses take 13 characters, which leaves 66 for the name beside the
  // terminator. The longest listed name has 49; snprintf would cut a longer text, not overrun the
  // buffer.
  char text[80];
  if (name) std::snprintf(text, sizeof text, "0x%08X (%s)", code, name);
  else std::snprintf(text, sizeof text, "0x%08X", code);
  // The conversion to std::string copies the text before the local buffer goes away.
  return text;
}
}  // namespace

std::string statusText(uint32_t status) { return numberAndName(status, statusName(status)); }

// The number is shown as it was passed, not reduced to its low half, so 2000 gives "0x000007D0
// (ERROR_INVALID_PIXEL_FORMAT)" and the reader can tell which form was left.
std::string errorText(uint32_t error) { return numberAndName(error, errorName(error)); }

}  // namespace ztsim
