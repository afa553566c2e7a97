// The back end's registry settings, read once at process attach in a fixed
// order; a value that cannot be read leaves its default.
#include <cstring>

#include "cil/os/os_registry.h"
#include "hw/device/hw_driver.h"

namespace zticd {

namespace {

constexpr char kDefaultDumpPath[] = "C:\\";

HwSettings defaultSettings() {
  HwSettings s = {};
  s.texCacheAll = 1;
  s.ZTGDW_OGL_ENABLEPARTIALUPDATETEXTURE = 1;
  s.ZTGDW_OGL_ENABLESWREDUNDANTVERTICESCHECK = 1;
  std::memcpy(s.ZTGSZ_ChipImage_Command_Dump_Path, kDefaultDumpPath, sizeof(kDefaultDumpPath));
  return s;
}

void readDword(const char* name, uint32_t* to) {
  uint32_t value = 0;
  if (osReadRegistryDword(&value, name) == 0) *to = value;
}

// Only the low byte of the registry DWORD is kept.
void readByte(const char* name, uint8_t* to) {
  uint32_t value = 0;
  if (osReadRegistryDword(&value, name) == 0) *to = static_cast<uint8_t>(value);
}

}  // namespace

HwSettings hwSettings = defaultSettings();

void hwReadSettings() {
  hwSettings = defaultSettings();
  HwSettings& s = hwSettings;
  readDword("ZTGDW_OGL_FORCEBLT", &s.ZTGDW_OGL_FORCEBLT);
  uint32_t texCache = 0;
  if (osReadRegistryDword(&texCache, "ZTGDW_OGL_ENABLETEXCACHEALL") == 0) {
    s.texCacheAll = texCache;
    s.texCacheAllSecond = texCache;
  }
  readByte("ZTGDW_OGL_ENABLEPARTIALUPDATETEXTURE", &s.ZTGDW_OGL_ENABLEPARTIALUPDATETEXTURE);
  readByte("ZTGDW_OGL_ENABLESWREDUNDANTVERTICESCHECK", &s.ZTGDW_OGL_ENABLESWREDUNDANTVERTICESCHECK);
  readDword("ZTGDW_OGL_VMI", &s.ZTGDW_OGL_VMI);
  readDword("ZTGDW_Dump_Command_Data", &s.ZTGDW_Dump_Command_Data);
  // The path is only ever used as a directory joined with a bounded join;
  // it is kept terminated within its 260 characters whatever the value holds.
  char path[kOsStringValueSize + 1] = {};
  if (osReadRegistryValue("ZTGSZ_ChipImage_Command_Dump_Path", path) == 1) {
    path[kOsStringValueSize] = '\0';
    std::memcpy(s.ZTGSZ_ChipImage_Command_Dump_Path, path, sizeof(path));
  }
  readByte("ZTGDW_OGL_ENABLEFFSHADERCACHE", &s.ZTGDW_OGL_ENABLEFFSHADERCACHE);
  readByte("ZTGDW_OGL_DISABLEVERTEXCACHING", &s.ZTGDW_OGL_DISABLEVERTEXCACHING);
  readByte("ZTGDW_OGL_ENABLEWINDOWMTON", &s.ZTGDW_OGL_ENABLEWINDOWMTON);
  readByte("ZTGDW_OGL_FORCESYNCTOFRONTPERDRAW", &s.ZTGDW_OGL_FORCESYNCTOFRONTPERDRAW);
  // The WGL layer's vertex-cache switch follows the setting.
  hwDisableVertexCaching = s.ZTGDW_OGL_DISABLEVERTEXCACHING;
}

}  // namespace zticd
