// DrvGetProcAddress's lookup. WGL extension functions come from their own
// table; a GL name becomes a dispatch slot (through an alias when it is one)
// and the answer is that slot's GetProcAddress thunk. What is given out
// depends on the extensions enabled for the adapter and, for the core names
// of functions a slot holds under an extension's name, on the GL version the
// current context reports.
#include <cstring>

#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "dispatch/gl_extension_table.h"
#include "icd/icd_log.h"
#include "icd/icd_process.h"
#include "icd/wgl_extension_table.h"

namespace zticd {

namespace {

// System Error code for a call that needs a current context.
constexpr uint32_t kNoCurrentContext = 6;

int32_t findNameSlot(const char* name) {
  for (int32_t k = 0; k < kGlSlotCount; ++k) {
    if (strcmp(GlNameTable[k], name) == 0) return k;
  }
  return -1;
}

struct CoreNameRecord {
  const char* name;  // without the "gl" prefix
  int32_t slot;
  int32_t major;  // the first GL version whose core has the name
  int32_t minor;
};

const CoreNameRecord kCoreNames[] = {
#define GL_CORE_NAME(Name, SlotName, major, minor) {#Name, kGlSlot##SlotName, major, minor},
#include "gl_core_names.inc"
#undef GL_CORE_NAME
};

// The slot of a core name given by a context of version major.minor, or -1.
int32_t findCoreNameSlot(const char* name, int32_t major, int32_t minor) {
  for (const CoreNameRecord& core : kCoreNames) {
    if (strcmp(core.name, name) != 0) continue;
    if (major < core.major || (major == core.major && minor < core.minor)) return -1;
    return core.slot;
  }
  return -1;
}

// Slots of core functions that no extension brings: out only while the
// context's version has them.
const CoreNameRecord kCoreOnlySlots[] = {
    {"PrimitiveRestartIndex", kGlSlotPrimitiveRestartIndex, 3, 1},
};

bool beforeItsVersion(int32_t slot, int32_t major, int32_t minor) {
  for (const CoreNameRecord& core : kCoreOnlySlots)
    if (core.slot == slot) return major < core.major || (major == core.major && minor < core.minor);
  return false;
}

}  // namespace

int32_t gcLookupProcSlot(const char* name, int32_t majorVersion, int32_t minorVersion) {
  // The two leading characters (the "gl" of every GL name) are skipped
  // without looking at them, so "xxActiveTexture" finds glActiveTexture. A
  // name shorter than two characters is never read past its end.
  if (!name || name[0] == 0 || name[1] == 0) return -1;
  const char* rest = name + 2;

  bool aliasMatched = false;
  for (const GlAliasRecord* alias = gcAliasTable; alias->extensionId < kGlExtensionCount; ++alias) {
    if (strcmp(alias->alias, rest) != 0) continue;
    if (!gcExtensionTable[alias->extensionId].enabled) return -1;
    rest = alias->canonical;
    aliasMatched = true;
    break;
  }

  int32_t slot = findNameSlot(rest);
  // A core name is out while the context's version has it and the slot
  // that holds it is out under its own name.
  if (!aliasMatched && slot < 0) slot = findCoreNameSlot(rest, majorVersion, minorVersion);
  // A name given through an alias is out while the alias's extension is on,
  // whatever the slot ranges say.
  if (aliasMatched || slot < 0) return slot;
  if (beforeItsVersion(slot, majorVersion, minorVersion)) return -1;

  for (const GlExtensionRecord* ext = gcExtensionTable; ext->id < kGlExtensionCount; ++ext) {
    if (slot >= ext->firstSlot && slot <= ext->lastSlot && !ext->enabled) return -1;
  }
  return slot;
}

FARPROC icdGetProcAddress(const char* name) {
  // A thread that never made a context current (its slot is empty or holds
  // the dummy context) gets nothing.
  GlContext* current = gcCurrent();
  if (!current || current == dummyGlContext) {
    icdSystemError(kNoCurrentContext, "wglGetProcAddress");
    return nullptr;
  }
  if (!name) return nullptr;

  for (const WglProcRecord* proc = icdWglProcTable; proc->extensionId < kWglExtensionCount; ++proc) {
    if (strcmp(proc->name, name) == 0) return proc->function;
  }

  int32_t slot = gcLookupProcSlot(name, current->attributes.majorVersion, current->attributes.minorVersion);
  if (slot < 0) return nullptr;
  return reinterpret_cast<FARPROC>(icdGetProcThunkTable.slots[slot]);
}

}  // namespace zticd
