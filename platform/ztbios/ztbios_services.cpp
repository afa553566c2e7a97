// Entry points of the video-BIOS library stand-in. Each records its call,
// checks its handle and records, and answers from the virtual board.
// Functions whose effect the driver does not depend on return success and
// only record the call.
#include <cstring>

#include "ztbios_state.h"

using namespace ztplat;
using namespace ztplat::bios;

// Opens an entry point. The guard it declares stays in scope until the function returns, so driver
// callbacks made from the body run with the library lock held. It expands to several statements
// and declares `s`, so use it once, at the top of a function that returns CBIOS_STATUS.
#define ZTBIOS_ENTER(name, a0, a1)        \
  State& s = state();                     \
  std::lock_guard guard(s.lock);          \
  if (enter(s, name, a0, a1)) return CBIOS_STATUS_NOT_FOUND

// Must follow ZTBIOS_ENTER, because the lookup uses its `s` under its lock, and it needs a
// parameter named `extension`. A handle that CBiosInit has not registered, or that CBiosUnload has
// removed, ends the call with CBIOS_STATUS_NOT_READY.
#define ZTBIOS_EXTENSION()                       \
  Extension* ext = findExtension(s, extension);  \
  if (!ext) return CBIOS_STATUS_NOT_READY

namespace {

// Guards access to a caller's record: null fails, and so does a Size smaller than the structure
// known here, while a larger Size passes. The caller has to fill in Size even for a record that is
// pure output.
template <class T>
bool sized(const T* record) {
  return record && record->Size >= sizeof(T);
}

// Takes the driver's spin lock around register-file access when the driver
// gave one at CBiosInit.
struct RegisterLock {
  State& s;
  Extension& e;
  // Filled by AcquireSpinLock and handed back unchanged to ReleaseSpinLock, so it has to live as
  // long as the lock is held.
  uint8_t old = 0;
  // Locks on construction. Without a SpinLock in the init parameters both ends do nothing. Entry
  // points create it after the library guard, so on return the spin lock is released before the
  // library lock.
  RegisterLock(State& st, Extension& ex) : s(st), e(ex) {
    if (e.params.SpinLock && s.callbacks.AcquireSpinLock) s.callbacks.AcquireSpinLock(e.params.SpinLock, &old);
  }
  ~RegisterLock() {
    if (e.params.SpinLock && s.callbacks.ReleaseSpinLock) s.callbacks.ReleaseSpinLock(e.params.SpinLock, old);
  }
};

// Folds type and index into one 16-bit key, so equal indexes of different register types stay
// apart: type 0x02 with index 0x26 becomes 0x0226. The reference points into the shared state, so
// use it while the lock is held.
uint8_t& reg(State& s, uint8_t type, uint8_t index) { return s.registers[static_cast<uint16_t>(type << 8 | index)]; }

// Replaces the remembered strap list. Clearing first means that a call without a list leaves it
// empty instead of showing the bytes of an earlier call.
void keepStrapList(State& s, const void* strapList) {
  s.lastStrapList.clear();
  if (strapList) {
    const auto* bytes = static_cast<const uint8_t*>(strapList);
    // No length comes with the pointer, so a non-null list must have at least 52 readable bytes.
    s.lastStrapList.assign(bytes, bytes + 52);
  }
}

// Takes the next scripted result, or 0 when none is left. A queue of {0, 5} lets the first call
// succeed, makes the second answer 5, and every later one gets 0 again.
uint32_t takeResult(std::vector<uint32_t>& queue) {
  if (queue.empty()) return 0;
  uint32_t r = queue.front();
  queue.erase(queue.begin());
  return r;
}

// Shared by the adapter and device mode lists. `size` counts bytes, going in as the room available
// and coming out as the room needed or used. The caller must set Size in the first entry
// beforehand, and here it has to match exactly, not merely be large enough.
CBIOS_STATUS copyModes(const std::vector<CBiosModeEntry>& modes, CBiosModeEntry* buffer, uint32_t* size) {
  if (!buffer || !size || buffer[0].Size != sizeof(CBiosModeEntry)) return CBIOS_STATUS_INVALID_PARAMETER;
  uint32_t needed = static_cast<uint32_t>(modes.size() * sizeof(CBiosModeEntry));
  if (*size < needed) {
    *size = needed;
    // Nothing is copied in this case: with three modes and room for two, the caller gets the size
    // of three entries back and an untouched buffer.
    return CBIOS_STATUS_BUFFER_TOO_SMALL;
  }
  // An empty list may have a null data pointer, which memcpy must not be given even for zero
  // bytes. The call still succeeds and reports size 0.
  if (!modes.empty()) std::memcpy(buffer, modes.data(), needed);
  *size = needed;
  return CBIOS_STATUS_SUCCESS;
}

// Reads when `out` is given and otherwise stores from `in`. `stored` is the board's own record,
// and its minima and maxima decide what is accepted. With a stored X range of 0 to 16, a block
// with XMin 4 and XOffset 6 means position 10 and is kept as offset 10, while XOffset 14 means 18
// and is refused.
CBIOS_STATUS tvPosition(State& s, CBiosTvPosition& stored, CBiosTvPosition* out, const CBiosTvPosition* in) {
  (void)s;
  if (out) {
    // The caller's Size is checked before the whole record, Size included, is overwritten with the
    // stored one.
    if (!sized(out)) return CBIOS_STATUS_INVALID_PARAMETER;
    *out = stored;
    return CBIOS_STATUS_SUCCESS;
  }
  // A null `in` fails here too, which is why the two setters pass their pointer on unchecked.
  if (!sized(in)) return CBIOS_STATUS_INVALID_PARAMETER;
  // The block's offsets count from the block's own minima (a caller may
  // narrow the range it reads); the encoder keeps the position against its own.
  const uint64_t x = uint64_t{in->XMin} + in->XOffset, y = uint64_t{in->YMin} + in->YOffset;
  // The sums are 64 bits wide, so a huge offset cannot wrap round into the valid range. Both axes
  // are checked before either is stored, so a refused request leaves the old position whole.
  if (x < stored.XMin || x > stored.XMax || y < stored.YMin || y > stored.YMax) return CBIOS_STATUS_INVALID_PARAMETER;
  stored.XOffset = static_cast<uint32_t>(x - stored.XMin);
  stored.YOffset = static_cast<uint32_t>(y - stored.YMin);
  return CBIOS_STATUS_SUCCESS;
}

}  // namespace

// ---------------------------------------------------------------- start-up

CBIOS_STATUS CBiosSetCallBackFunctions(const CBiosCallbacks* callbacks) {
  // Takes no handle, since the callbacks are shared by all adapters and have to be in place before
  // CBiosInit can register one.
  ZTBIOS_ENTER("CBiosSetCallBackFunctions", callbacks ? callbacks->Size : 0, 0);
  if (!sized(callbacks)) return CBIOS_STATUS_INVALID_PARAMETER;
  // The table is copied, so the caller's record need not outlive the call. Individual entries may
  // be null, and the code here tests each one before calling it.
  s.callbacks = *callbacks;
  // CBiosInit answers CBIOS_STATUS_NOT_READY until this is set.
  s.callbacksSet = true;
  return CBIOS_STATUS_SUCCESS;
}

// Needs no handle, so it can be asked before CBiosInit has registered one.
CBIOS_STATUS CBiosGetExtensionSize(const CBiosExtensionSizeRequest* request, uint32_t* size) {
  ZTBIOS_ENTER("CBiosGetExtensionSize", request ? request->FamilyDeviceId : 0, request ? request->GenericChipId : 0);
  if (!sized(request) || !size) return CBIOS_STATUS_INVALID_PARAMETER;
  *size = s.board.extensionSize;
  // The size is written in either case. A board size of 0 therefore gives the caller both a zero
  // and CBIOS_STATUS_FAILED.
  return s.board.extensionSize ? CBIOS_STATUS_SUCCESS : CBIOS_STATUS_FAILED;
}

// Registers `extension` as the handle for the later calls. The address itself is the key, and
// nothing is written to the memory behind it here. All checks and the pool allocation come before
// the entry is created, so a failed call leaves the handle unknown and can be repeated.
CBIOS_STATUS CBiosInit(void* extension, const CBiosInitParams* params) {
  ZTBIOS_ENTER("CBiosInit", params ? params->FamilyDeviceId : 0, params ? params->GenericChipId : 0);
  if (!s.callbacksSet) return CBIOS_STATUS_NOT_READY;
  // The minimum image size of 2 is what makes reading the two signature bytes below legal.
  if (!extension || !sized(params) || !params->RomImage || params->RomImageSize < 2)
    return CBIOS_STATUS_INVALID_PARAMETER;
  const uint8_t* rom = static_cast<const uint8_t*>(params->RomImage);
  // 0x55 0xAA is the signature that opens a PC option ROM. The rest of the image is not examined.
  if (rom[0] != 0x55 || rom[1] != 0xAA) {
    if (s.callbacks.DebugPrint) s.callbacks.DebugPrint(0, "CBiosInit: invalid ROM image\n");
    return CBIOS_STATUS_FAILED;
  }
  if (findExtension(s, extension)) return CBIOS_STATUS_INVALID_PARAMETER;  // already initialised
  // The library keeps its per-adapter work area in driver pool.
  void* block = s.callbacks.AllocPool ? s.callbacks.AllocPool(256) : nullptr;
  // A missing AllocPool callback ends here as well, so initialisation cannot succeed without one.
  if (!block) return CBIOS_STATUS_FAILED;
  Extension& e = s.extensions[extension];
  // This copies the parameters but not what they point to. Adapter and SpinLock are used again by
  // register access, so they must stay valid until CBiosUnload.
  e.params = *params;
  e.internalBlock = block;
  if (s.callbacks.DebugPrint) s.callbacks.DebugPrint(2, "CBiosInit: library bound to adapter\n");
  return CBIOS_STATUS_SUCCESS;
}

// Unlike most records here, `version` needs no Size from the caller: the function fills it in, so
// the buffer must hold a complete CBiosVersion.
CBIOS_STATUS CBiosGetVersion(void* extension, CBiosVersion* version) {
  ZTBIOS_ENTER("CBiosGetVersion", 0, 0);
  ZTBIOS_EXTENSION();
  if (!version) return CBIOS_STATUS_INVALID_PARAMETER;
  (void)ext;
  version->Size = sizeof(CBiosVersion);
  version->Reserved = 0;
  version->Major = s.board.versionMajor;
  version->Minor = s.board.versionMinor;
  return CBIOS_STATUS_SUCCESS;
}

CBIOS_STATUS CBiosUnload(void* extension) {
  ZTBIOS_ENTER("CBiosUnload", 0, 0);
  ZTBIOS_EXTENSION();
  // Fetched before the erase, which destroys the Extension that `ext` points to. After this call
  // the handle is unknown, and the same address may be given to CBiosInit again.
  void* block = ext->internalBlock;
  s.extensions.erase(extension);
  if (block && s.callbacks.FreePool) s.callbacks.FreePool(block);
  return CBIOS_STATUS_SUCCESS;
}

// ---------------------------------------------------------------- registers and BIOS calls

CBIOS_STATUS CBiosInt10(void* extension, CBiosInt10Regs* regs) {
  ZTBIOS_ENTER("CBiosInt10", regs ? regs->Eax & 0xFFFF : 0, regs ? regs->Ebx & 0xFFFF : 0);
  ZTBIOS_EXTENSION();
  if (!regs) return CBIOS_STATUS_INVALID_PARAMETER;
  // int10 returns 0 whether or not the BIOS function worked. A caller has to look at AX, which is
  // 0x004F on success and 0x014F on failure.
  return int10(s, *ext, regs);
}

// Answers from the stored register file and does not read the chip, so it shows what was last
// written through the library or set by a test.
CBIOS_STATUS CBiosReadReg(void* extension, uint8_t type, uint8_t index, uint8_t* value) {
  ZTBIOS_ENTER("CBiosReadReg", type, index);
  ZTBIOS_EXTENSION();
  if (!value) return CBIOS_STATUS_INVALID_PARAMETER;
  RegisterLock l(s, *ext);
  *value = reg(s, type, index);
  return CBIOS_STATUS_SUCCESS;
}

// Bits set in `keepMask` keep their old value and the others come from `value`. With 0xA5 stored,
// value 0x3C and mask 0xF0, the result is 0xA0 | 0x0C = 0xAC.
CBIOS_STATUS CBiosWriteReg(void* extension, uint8_t type, uint8_t index, uint8_t value, uint8_t keepMask) {
  ZTBIOS_ENTER("CBiosWriteReg", type, index);
  ZTBIOS_EXTENSION();
  RegisterLock l(s, *ext);
  uint8_t& r = reg(s, type, index);
  r = static_cast<uint8_t>((r & keepMask) | (value & ~keepMask));
  // The merged byte is forwarded, not the caller's raw value, so the chip and the register file
  // agree. It happens under the register lock because the chip is reached through index and data
  // port pairs, and another access in between would redirect the data byte.
  forwardCrtcWrite(s, *ext, type, index, r);
  return CBIOS_STATUS_SUCCESS;
}

// Simulates bringing the chip up again. The TV values are reset before the scripted result is
// taken, so a call that answers a queued failure has still changed them.
CBIOS_STATUS CBiosPost(void* extension, CBiosPostRequest* request, void* strapList) {
  ZTBIOS_ENTER("CBiosPost", request ? request->Flags : 0, 0);
  ZTBIOS_EXTENSION();
  (void)ext;
  // Done before the request is checked, so even a call refused for its request replaces the
  // remembered list.
  keepStrapList(s, strapList);
  if (!sized(request)) return CBIOS_STATUS_INVALID_PARAMETER;
  if (s.callbacks.StallMicroseconds) s.callbacks.StallMicroseconds(100);
  // The chip is brought up again after it lost its power: the TV encoder,
  // which keeps nothing without power, starts at its own defaults.
  BiosTvEncoder& tv = s.board.tv;
  tv.contractionX = tv.contractionDefaultX;
  tv.contractionY = tv.contractionDefaultY;
  tv.contractionStatus = tv.contractionDefaultStatus;
  s.board.tvPosition.XOffset = s.board.tvPosition.XDefault;
  s.board.tvPosition.YOffset = s.board.tvPosition.YDefault;
  return takeResult(s.board.postResults);
}

CBIOS_STATUS CBiosSyncDataWithVbios(void* extension, const CBiosSyncData* data) {
  ZTBIOS_ENTER("CBiosSyncDataWithVbios", data ? data->Mode : 0, 0);
  ZTBIOS_EXTENSION();
  (void)ext;
  if (!sized(data)) return CBIOS_STATUS_INVALID_PARAMETER;
  // Remembering the mode is the whole effect. biosLastSyncMode lets a test see it.
  s.lastSyncMode = data->Mode;
  return CBIOS_STATUS_SUCCESS;
}

// CBIOS_CLOCK_ALL writes frequencies into the board's clock table. A single clock records the
// requested state and leaves the frequencies alone.
CBIOS_STATUS CBiosSetClock(void* extension, CBiosClockRequest* request, uint32_t flags) {
  ZTBIOS_ENTER("CBiosSetClock", request ? request->ClockId : 0, flags);
  ZTBIOS_EXTENSION();
  (void)ext;
  if (!sized(request)) return CBIOS_STATUS_INVALID_PARAMETER;
  // A scripted failure returns before any clock or state changes. The queue is shared with the
  // set-clock function of int10 and is consumed before the ClockId is checked, so a request with
  // an unknown ClockId uses up an entry too.
  if (uint32_t failure = takeResult(s.board.setClockResults)) return failure;
  std::map<uint32_t, uint32_t>& clocks = s.board.clocks;
  if (request->ClockId == CBIOS_CLOCK_ALL) {
    // A clock changes when its flag bit is set and its pointer is given. Flags 0xA, for example,
    // selects Mclk (0x2) and Iclk (0x8) and leaves Eclk as it was.
    if ((request->Flags & 0x2) && request->Mclk) clocks[CBIOS_CLOCK_MCLK] = *request->Mclk;
    if ((request->Flags & 0x4) && request->Eclk) clocks[CBIOS_CLOCK_ECLK] = *request->Eclk;
    if ((request->Flags & 0x8) && request->Iclk) clocks[CBIOS_CLOCK_ICLK] = *request->Iclk;
  } else if (request->ClockId != CBIOS_CLOCK_MCLK && request->ClockId != CBIOS_CLOCK_ECLK &&
             request->ClockId != CBIOS_CLOCK_ICLK) {
    return CBIOS_STATUS_INVALID_PARAMETER;
  }
  // Reached with one of the three known clocks or with CBIOS_CLOCK_ALL, which has no state of its
  // own to record.
  if (request->ClockId != CBIOS_CLOCK_ALL) s.board.clockStates[request->ClockId] = request->State;
  if (request->Result) *request->Result = 1;
  if (s.callbacks.StallMicroseconds) s.callbacks.StallMicroseconds(10);
  return CBIOS_STATUS_SUCCESS;
}

// Reads the same table that CBiosSetClock and int10 write, so it answers the values set last.
// Every non-null pointer is filled whatever the ClockId, which serves for the call log.
CBIOS_STATUS CBiosGetDefaultClockFromVCP(void* extension, CBiosClockRequest* request) {
  ZTBIOS_ENTER("CBiosGetDefaultClockFromVCP", request ? request->ClockId : 0, 0);
  ZTBIOS_EXTENSION();
  (void)ext;
  if (!sized(request)) return CBIOS_STATUS_INVALID_PARAMETER;
  const std::map<uint32_t, uint32_t>& c = s.board.clocks;
  // Uses find because the table is const here and a query must not add entries. A clock the board
  // does not list reads as 0.
  auto get = [&](uint32_t k) { auto it = c.find(k); return it == c.end() ? 0u : it->second; };
  if (request->Mclk) *request->Mclk = get(CBIOS_CLOCK_MCLK);
  if (request->Eclk) *request->Eclk = get(CBIOS_CLOCK_ECLK);
  if (request->Iclk) *request->Iclk = get(CBIOS_CLOCK_ICLK);
  if (request->Result) *request->Result = 1;
  return CBIOS_STATUS_SUCCESS;
}

// ---------------------------------------------------------------- modes

CBIOS_STATUS CBiosGetAdapterModeListBufferSize(void* extension, uint32_t* size) {
  ZTBIOS_ENTER("CBiosGetAdapterModeListBufferSize", 0, 0);
  ZTBIOS_EXTENSION();
  (void)ext;
  // The answer is in bytes, not entries, and so can be passed straight on as the size for
  // CBiosGetAdapterModeList.
  if (!size) return CBIOS_STATUS_INVALID_PARAMETER;
  *size = static_cast<uint32_t>(s.board.adapterModes.size() * sizeof(CBiosModeEntry));
  return CBIOS_STATUS_SUCCESS;
}

// A null buffer is refused by copyModes instead of being taken as a size query;
// CBiosGetAdapterModeListBufferSize is there for that.
CBIOS_STATUS CBiosGetAdapterModeList(void* extension, CBiosModeEntry* buffer, uint32_t* size) {
  ZTBIOS_ENTER("CBiosGetAdapterModeList", 0, 0);
  ZTBIOS_EXTENSION();
  (void)ext;
  return copyModes(s.board.adapterModes, buffer, size);
}

CBIOS_STATUS CBiosGetDeviceModeListBufferSize(void* extension, uint32_t device, uint32_t* size) {
  ZTBIOS_ENTER("CBiosGetDeviceModeListBufferSize", device, 0);
  ZTBIOS_EXTENSION();
  (void)ext;
  BiosOutput* o = outputOf(s, device);
  // An unknown device is an error, while a known output without modes succeeds with size 0.
  if (!size || !o) return CBIOS_STATUS_INVALID_PARAMETER;
  *size = static_cast<uint32_t>(o->modes.size() * sizeof(CBiosModeEntry));
  return CBIOS_STATUS_SUCCESS;
}

CBIOS_STATUS CBiosGetDeviceModeList(void* extension, uint32_t device, CBiosModeEntry* buffer, uint32_t* size) {
  ZTBIOS_ENTER("CBiosGetDeviceModeList", device, 0);
  ZTBIOS_EXTENSION();
  (void)ext;
  BiosOutput* o = outputOf(s, device);
  if (!o) return CBIOS_STATUS_INVALID_PARAMETER;
  return copyModes(o->modes, buffer, size);
}

uint32_t CBiosIsDisplayTimingSupportedByDevice(void* extension, const CBiosTimingSupportQuery* query) {
  State& s = state();
  std::lock_guard guard(s.lock);
  // The return value is a yes or no, not a status, so the entry macros cannot be used: the codes
  // they return would be taken for an answer. Every failure here, a removed function included,
  // says 0.
  if (enter(s, "CBiosIsDisplayTimingSupportedByDevice", query ? query->Device : 0, 0)) return 0;
  if (!findExtension(s, extension) || !sized(query)) return 0;
  BiosOutput* o = outputOf(s, query->Device);
  if (!o) return 0;
  // Width, height and refresh must all match an entry exactly; there is no tolerance for a nearby
  // refresh rate.
  for (const CBiosModeEntry& m : o->modes)
    if (m.Width == query->Width && m.Height == query->Height && m.Refresh == query->Refresh) return 1;
  return 0;
}

CBIOS_STATUS CBiosSetModeToIGA(void* extension, const CBiosSetModeParams* params) {
  ZTBIOS_ENTER("CBiosSetModeToIGA", params ? params->IgaIndex : 0, 0);
  ZTBIOS_EXTENSION();
  (void)ext;
  // IgaIndex picks one of two slots, so this check also keeps the array accesses below in bounds.
  if (!sized(params) || params->IgaIndex > 1) return CBIOS_STATUS_INVALID_PARAMETER;
  // Stores the request for biosLastSetMode without comparing it with the outputs' mode lists. Each
  // controller keeps its own latest request.
  s.lastSetMode[params->IgaIndex] = *params;
  s.setModeValid[params->IgaIndex] = true;
  return CBIOS_STATUS_SUCCESS;
}

CBIOS_STATUS CBiosGetMIUTimeout(void* extension, CBiosMiuTimeout* timeout) {
  ZTBIOS_ENTER("CBiosGetMIUTimeout", 0, 0);
  ZTBIOS_EXTENSION();
  (void)ext;
  if (!sized(timeout)) return CBIOS_STATUS_INVALID_PARAMETER;
  timeout->Timeout1 = s.board.miuTimeout1;
  timeout->Timeout2 = s.board.miuTimeout2;
  return CBIOS_STATUS_SUCCESS;
}

CBIOS_STATUS CBiosD2D3LinebufferSharing(void* extension, uint32_t iga, uint32_t on) {
  ZTBIOS_ENTER("CBiosD2D3LinebufferSharing", iga, on);
  ZTBIOS_EXTENSION();
  (void)ext;
  // Index 2 is accepted here, unlike in CBiosSetModeToIGA, which stops at 1.
  if (iga > 2) return CBIOS_STATUS_INVALID_PARAMETER;
  s.linebufferSharing[iga] = on != 0;
  return CBIOS_STATUS_SUCCESS;
}

CBIOS_STATUS CBiosMeridal2Meridal3LinebufferSharing(void* extension, uint32_t iga, uint32_t on) {
  ZTBIOS_ENTER("CBiosMeridal2Meridal3LinebufferSharing", iga, on);
  ZTBIOS_EXTENSION();
  (void)ext;
  if (iga > 2) return CBIOS_STATUS_INVALID_PARAMETER;
  // Writes the same flags as CBiosD2D3LinebufferSharing, so whichever of the two was called last
  // for an index decides what biosLinebufferSharing reports.
  s.linebufferSharing[iga] = on != 0;
  return CBIOS_STATUS_SUCCESS;
}

// ---------------------------------------------------------------- outputs and monitors

CBIOS_STATUS CBiosGetDisplayDevicePowerState(void* extension, uint32_t device, uint32_t* stateOut) {
  ZTBIOS_ENTER("CBiosGetDisplayDevicePowerState", device, 0);
  ZTBIOS_EXTENSION();
  (void)ext;
  BiosOutput* o = outputOf(s, device);
  // The state answered here is the one that int10's device power functions (0x4F60, 0x4F61 and
  // 0x4F92) change.
  if (!o || !stateOut) return CBIOS_STATUS_INVALID_PARAMETER;
  *stateOut = o->powerState;
  return CBIOS_STATUS_SUCCESS;
}

// Note the argument order: `on` comes before `iga`.
CBIOS_STATUS CBiosSetIgaScreenOnOffState(void* extension, uint32_t on, uint32_t iga) {
  ZTBIOS_ENTER("CBiosSetIgaScreenOnOffState", on, iga);
  ZTBIOS_EXTENSION();
  (void)ext;
  if (iga > 2) return CBIOS_STATUS_INVALID_PARAMETER;
  s.screenOn[iga] = on != 0;
  return CBIOS_STATUS_SUCCESS;
}

CBIOS_STATUS CBiosGetCurrentFormatAttrib(void* extension, uint32_t device, CBiosCurrentFormatAttrib* attrib) {
  ZTBIOS_ENTER("CBiosGetCurrentFormatAttrib", device, 0);
  ZTBIOS_EXTENSION();
  (void)ext;
  BiosOutput* o = outputOf(s, device);
  if (!o || !sized(attrib)) return CBIOS_STATUS_INVALID_PARAMETER;
  *attrib = o->format;
  // The assignment above replaced the caller's Size with the one in the board's record, which
  // starts out as zero, so it is set again.
  attrib->Size = sizeof(CBiosCurrentFormatAttrib);
  return CBIOS_STATUS_SUCCESS;
}

CBIOS_STATUS CBiosGetHDMIType(void* extension, void* buffer, uint32_t size) {
  ZTBIOS_ENTER("CBiosGetHDMIType", size, 0);
  ZTBIOS_EXTENSION();
  (void)ext;
  // This is a raw buffer with no Size field. It must hold at least the four-byte type word, and
  // whatever lies beyond that is zeroed.
  if (!buffer || size < 4) return CBIOS_STATUS_INVALID_PARAMETER;
  std::memset(buffer, 0, size);
  std::memcpy(buffer, &s.board.hdmiType, 4);
  return CBIOS_STATUS_SUCCESS;
}

CBIOS_STATUS CBiosGetEdid(void* extension, CBiosEdidRequest* request) {
  ZTBIOS_ENTER("CBiosGetEdid", request ? request->Device : 0, request ? request->Length : 0);
  ZTBIOS_EXTENSION();
  (void)ext;
  if (!sized(request) || !request->Buffer || request->Length == 0) return CBIOS_STATUS_INVALID_PARAMETER;
  BiosOutput* o = outputOf(s, request->Device);
  // The monitor must be sensed before its EDID is looked at, so a detached output fails even if
  // the board has an EDID for it.
  if (!o || !monitorSensed(s, *o)) return CBIOS_STATUS_FAILED;
  const std::vector<uint8_t> edid = monitorEdid(s, *o);
  if (edid.empty()) return CBIOS_STATUS_FAILED;
  // Zeroing first gives the bytes past a short EDID a known value. A 128-byte EDID in a 256-byte
  // buffer leaves the second half zero, while a 64-byte request gets the first 64 bytes. Both
  // succeed, and Length is not updated.
  std::memset(request->Buffer, 0, request->Length);
  std::memcpy(request->Buffer, edid.data(), std::min<size_t>(request->Length, edid.size()));
  return CBIOS_STATUS_SUCCESS;
}

CBIOS_STATUS CBiosNonDestructiveDeviceDetect(void* extension, uint32_t devices, uint32_t* connected) {
  ZTBIOS_ENTER("CBiosNonDestructiveDeviceDetect", devices, 0);
  ZTBIOS_EXTENSION();
  (void)ext;
  if (!connected) return CBIOS_STATUS_INVALID_PARAMETER;
  uint32_t found = 0;
  // Devices outside the requested mask are left out even when attached. Having nothing attached is
  // a success with an empty mask.
  for (const BiosOutput& o : s.board.outputs)
    if (monitorSensed(s, o) && (devices & o.device)) found |= o.device;
  *connected = found;
  return CBIOS_STATUS_SUCCESS;
}

CBIOS_STATUS CBiosHpdQueryDeviceStatus(void* extension, CBiosHpdStatus* status) {
  ZTBIOS_ENTER("CBiosHpdQueryDeviceStatus", status ? status->Port : 0, 0);
  ZTBIOS_EXTENSION();
  (void)ext;
  if (!sized(status)) return CBIOS_STATUS_INVALID_PARAMETER;
  uint32_t devices = 0;
  // Outputs may share a hot-plug port, so the answer is a mask of every sensed output on it and
  // not a single device.
  for (const BiosOutput& o : s.board.outputs)
    if (monitorSensed(s, o) && o.hpdPort == status->Port) devices |= o.device;
  status->Devices = devices;
  status->HpdType = s.board.hpdType;
  return CBIOS_STATUS_SUCCESS;
}

CBIOS_STATUS CBiosI2CDataWrite(void* extension, CBiosI2CRequest* request) {
  ZTBIOS_ENTER("CBiosI2CDataWrite", request ? request->Port : 0, request ? request->Address : 0);
  ZTBIOS_EXTENSION();
  (void)ext;
  if (!sized(request) || (request->Length && !request->Data)) return CBIOS_STATUS_INVALID_PARAMETER;
  // Keeps the bytes for biosLastI2CWrite, replacing the previous write. A write of length 0 leaves
  // an empty record.
  s.lastI2CWrite.assign(request->Data, request->Data + request->Length);
  return CBIOS_STATUS_SUCCESS;
}

CBIOS_STATUS CBiosI2CDataRead(void* extension, CBiosI2CRequest* request) {
  ZTBIOS_ENTER("CBiosI2CDataRead", request ? request->Port : 0, request ? request->Address : 0);
  ZTBIOS_EXTENSION();
  (void)ext;
  if (!sized(request) || (request->Length && !request->Data)) return CBIOS_STATUS_INVALID_PARAMETER;
  const std::vector<uint8_t>& data = s.board.i2cReadData;
  // More data than room also means there is at least one byte, so reading data[0] below is valid.
  // With six bytes to answer, Length 1 and Flags 1, the caller receives the first byte together
  // with CBIOS_STATUS_BUFFER_TOO_SMALL, and Length stays 1.
  if (data.size() > request->Length) {
    // With the length-first flag the caller learns the size from the first byte.
    if (request->Flags == 1 && request->Length) request->Data[0] = data[0];
    return CBIOS_STATUS_BUFFER_TOO_SMALL;
  }
  if (!data.empty()) std::memcpy(request->Data, data.data(), data.size());
  // On success Length changes from the room offered to the number of bytes delivered.
  request->Length = static_cast<uint32_t>(data.size());
  return CBIOS_STATUS_SUCCESS;
}

CBIOS_STATUS CBiosGetTVPosition(void* extension, CBiosTvPosition* position) {
  ZTBIOS_ENTER("CBiosGetTVPosition", 0, 0);
  ZTBIOS_EXTENSION();
  (void)ext;
  // Null has to be caught here, because tvPosition takes a null `out` to mean a store.
  return position ? tvPosition(s, s.board.tvPosition, position, nullptr) : CBIOS_STATUS_INVALID_PARAMETER;
}

CBIOS_STATUS CBiosSetTVPosition(void* extension, const CBiosTvPosition* position) {
  ZTBIOS_ENTER("CBiosSetTVPosition", position ? position->XOffset : 0, position ? position->YOffset : 0);
  ZTBIOS_EXTENSION();
  (void)ext;
  return tvPosition(s, s.board.tvPosition, nullptr, position);
}

CBIOS_STATUS CBiosGetHDTVPosition(void* extension, CBiosTvPosition* position) {
  ZTBIOS_ENTER("CBiosGetHDTVPosition", 0, 0);
  ZTBIOS_EXTENSION();
  (void)ext;
  return position ? tvPosition(s, s.board.hdtvPosition, position, nullptr) : CBIOS_STATUS_INVALID_PARAMETER;
}

CBIOS_STATUS CBiosSetHDTVPosition(void* extension, const CBiosTvPosition* position) {
  ZTBIOS_ENTER("CBiosSetHDTVPosition", position ? position->XOffset : 0, position ? position->YOffset : 0);
  ZTBIOS_EXTENSION();
  (void)ext;
  // The HDTV position is a separate record with its own range, so moving one picture leaves the
  // other where it is.
  return tvPosition(s, s.board.hdtvPosition, nullptr, position);
}

// ---------------------------------------------------------------- functions fetched by name

namespace {

// Checks no Size, since the request is described by Buffer and Length alone. When Length exceeds
// the board's data, the rest of the buffer is left untouched and the caller is not told how much
// was copied.
CBIOS_STATUS getTunnelToVBIOS(void* extension, CBiosTunnelRequest* request) {
  ZTBIOS_ENTER("CBiosGetTunnelToVBIOS", request ? request->Length : 0, 0);
  ZTBIOS_EXTENSION();
  (void)ext;
  if (!request || !request->Buffer || request->Length == 0) return CBIOS_STATUS_INVALID_PARAMETER;
  const std::vector<uint8_t>& info = s.board.tunnelInfo;
  if (info.empty()) return CBIOS_STATUS_FAILED;
  std::memcpy(request->Buffer, info.data(), std::min<size_t>(info.size(), request->Length));
  return CBIOS_STATUS_SUCCESS;
}

// Shares the remembered strap list with CBiosPost but draws from its own result queue, so a test
// can script the two independently.
CBIOS_STATUS checkAndRestoreStrapReg(void* extension, void* strapList) {
  ZTBIOS_ENTER("CBiosCheckAndRestoreStrapReg", 0, 0);
  ZTBIOS_EXTENSION();
  (void)ext;
  keepStrapList(s, strapList);
  return takeResult(s.board.strapResults);
}

CBIOS_STATUS updateShadowInfo(void* extension, const CBiosShadowInfo* info) {
  ZTBIOS_ENTER("CBiosUpdateShadowInfo", info ? info->Length : 0, 0);
  ZTBIOS_EXTENSION();
  (void)ext;
  return info && info->Address ? CBIOS_STATUS_SUCCESS : CBIOS_STATUS_INVALID_PARAMETER;
}

// Function 5 reports the voltage state and function 2 selects a step; any other function is
// refused.
CBIOS_STATUS voltageFunction(void* extension, CBiosVoltageRequest* request) {
  ZTBIOS_ENTER("CBiosVoltageFunction", request ? request->Function : 0, request ? request->Step : 0);
  ZTBIOS_EXTENSION();
  (void)ext;
  if (!sized(request)) return CBIOS_STATUS_INVALID_PARAMETER;
  const BiosBoard& b = s.board;
  if (request->Function == 5) {
    if (!b.voltageAnswers) return CBIOS_STATUS_FAILED;
    std::memcpy(request->Info, b.voltageInfo, 4);
    // The fourth byte of the board's block is replaced by the step the library tracks, so a query
    // reflects the last successful function 2.
    request->Info[3] = static_cast<uint8_t>(s.voltageStep);
    request->Step = s.voltageStep;
    request->Result = 1;
    return CBIOS_STATUS_SUCCESS;
  }
  if (request->Function == 2) {
    // The second info byte is the number of steps, and steps count from 0. With the default of 3,
    // steps 0 to 2 are accepted and 3 is refused.
    if (request->Step >= b.voltageInfo[1]) return CBIOS_STATUS_INVALID_PARAMETER;
    s.voltageStep = request->Step;
    request->Result = 1;
    return CBIOS_STATUS_SUCCESS;
  }
  return CBIOS_STATUS_INVALID_PARAMETER;
}

CBIOS_STATUS pwmControl(void* extension, CBiosPwmRequest* request) {
  ZTBIOS_ENTER("CBiosPWMControl", request ? request->Channel : 0, request ? request->Duty : 0);
  ZTBIOS_EXTENSION();
  (void)ext;
  if (!sized(request)) return CBIOS_STATUS_INVALID_PARAMETER;
  // One duty value is kept whatever the channel, which appears in the call log alone.
  s.pwmDuty = request->Duty;
  return CBIOS_STATUS_SUCCESS;
}

CBIOS_STATUS getVBiosInfo(void* extension, CBiosVBiosInfo* info) {
  ZTBIOS_ENTER("CBiosGetVBiosInfo", 0, 0);
  ZTBIOS_EXTENSION();
  (void)ext;
  if (!sized(info)) return CBIOS_STATUS_INVALID_PARAMETER;
  info->VersionWord = s.board.versionWord;
  info->SupportedDevices = s.board.supportedDevices;
  info->PackedPixelDevices = s.board.packedPixelDevices;
  info->DeviceWord1 = 0;
  info->DeviceWord2 = 0;
  return CBIOS_STATUS_SUCCESS;
}

CBIOS_STATUS resetHWBlock(void* extension, const CBiosSimpleRequest8* request) {
  ZTBIOS_ENTER("CBiosResetHWBlock", request ? request->Value : 0, 0);
  ZTBIOS_EXTENSION();
  (void)ext;
  return sized(request) ? CBIOS_STATUS_SUCCESS : CBIOS_STATUS_INVALID_PARAMETER;
}

CBIOS_STATUS getDetectResultPerPort(void* extension, CBiosDetectPerPort* request) {
  ZTBIOS_ENTER("CBiosGetDetectResultPerPort", request ? request->Device : 0, 0);
  ZTBIOS_EXTENSION();
  (void)ext;
  if (!sized(request)) return CBIOS_STATUS_INVALID_PARAMETER;
  BiosOutput* o = outputOf(s, request->Device);
  if (!o) return CBIOS_STATUS_FAILED;
  // An output without a sensed monitor reports 0 and the call succeeds; an unknown device is the
  // case that fails.
  request->Result = monitorSensed(s, *o) ? o->splitResult : 0;
  return CBIOS_STATUS_SUCCESS;
}

CBIOS_STATUS getOutputTiming(void* extension, CBiosOutputTimingRequest* request) {
  ZTBIOS_ENTER("CBiosGetOutputTiming", request ? request->Device : 0, 0);
  ZTBIOS_EXTENSION();
  (void)ext;
  if (!sized(request)) return CBIOS_STATUS_INVALID_PARAMETER;
  BiosOutput* o = outputOf(s, request->Device);
  if (!o) return CBIOS_STATUS_FAILED;
  const CBiosModeEntry* preferred = nullptr;
  // The first mode is taken as a fallback, and each mode marked preferred replaces the choice so
  // far. With A unmarked and B and C marked, C wins; with none marked, A does.
  for (const CBiosModeEntry& m : o->modes)
    if (m.Preferred || !preferred) preferred = &m;
  if (!preferred) return CBIOS_STATUS_FAILED;
  computeTiming(preferred->Width, preferred->Height, preferred->Refresh, &request->Timing);
  return CBIOS_STATUS_SUCCESS;
}

CBIOS_STATUS setOutputTiming(void* extension, const CBiosOutputTimingRequest* request) {
  ZTBIOS_ENTER("CBiosSetOutputTiming", request ? request->Device : 0, request ? request->Final : 0);
  ZTBIOS_EXTENSION();
  (void)ext;
  // The request is checked and then dropped, so a later CBiosGetOutputTiming is still worked out
  // from the mode list.
  if (!sized(request) || !outputOf(s, request->Device)) return CBIOS_STATUS_INVALID_PARAMETER;
  return CBIOS_STATUS_SUCCESS;
}

CBIOS_STATUS setEdid(void* extension, const CBiosSetEdidRequest* request) {
  ZTBIOS_ENTER("CBiosSetEdid", request ? request->Device : 0, request ? request->Channel : 0);
  ZTBIOS_EXTENSION();
  (void)ext;
  // A null Edid is a valid request to remove the installed one, so Length matters only when there
  // is data.
  if (!sized(request) || (request->Edid && request->Length == 0)) return CBIOS_STATUS_INVALID_PARAMETER;
  // Device and channel share one key: device 0x2 with channel 1 gives 0x201. The key is 64 bits
  // wide because a 32-bit device mask shifted by 8 would lose its top bits. Keys stay distinct as
  // long as the channel is below 256.
  uint64_t key = uint64_t{request->Device} << 8 | request->Channel;
  if (!request->Edid)
    s.installedEdid.erase(key);
  else
    s.installedEdid[key].assign(request->Edid, request->Edid + request->Length);
  return CBIOS_STATUS_SUCCESS;
}

CBIOS_STATUS getModeTiming(void* extension, CBiosModeTimingRequest* request) {
  ZTBIOS_ENTER("CBiosGetModeTiming", request ? request->Device : 0, 0);
  ZTBIOS_EXTENSION();
  (void)ext;
  if (!sized(request) || !request->Mode || !request->Timing) return CBIOS_STATUS_INVALID_PARAMETER;
  const CBiosModeTimingMode& m = *request->Mode;
  if (m.Width == 0 || m.Height == 0 || m.Width > 0xFF00 || m.Height > 0xFF00) return CBIOS_STATUS_INVALID_PARAMETER;
  // A refresh of 0 means the caller has no preference and is replaced by 6000 before the timing is
  // computed.
  computeTiming(m.Width, m.Height, m.Refresh ? m.Refresh : 6000, request->Timing);
  return CBIOS_STATUS_SUCCESS;
}

CBIOS_STATUS queryConnectedMonitorAttribute(void* extension, CBiosMonitorAttribute* attribute) {
  ZTBIOS_ENTER("CBiosQueryConnectedMonitorAttribute", attribute ? attribute->Device : 0, 0);
  ZTBIOS_EXTENSION();
  (void)ext;
  if (!sized(attribute)) return CBIOS_STATUS_INVALID_PARAMETER;
  BiosOutput* o = outputOf(s, attribute->Device);
  if (!o || !monitorSensed(s, *o)) return CBIOS_STATUS_FAILED;
  const std::vector<uint8_t> edid = monitorEdid(s, *o);
  attribute->MonitorType = o->monitorType;
  attribute->Attributes = o->attributes;
  std::memset(attribute->MonitorId, 0, sizeof(attribute->MonitorId));
  // The identifier uses bytes 8 to 11, so 12 bytes are needed. With a shorter or absent EDID it
  // stays zeroed and the call still succeeds.
  if (edid.size() >= 12) {
    // Manufacturer letters and product code, printable.
    uint16_t id = static_cast<uint16_t>(edid[8] << 8 | edid[9]);
    // Three five-bit letters are packed into the big-endian word, with 1 standing for A. Bytes
    // 0x04 0x43 form 0x0443, which splits into 1, 2 and 3 and gives "ABC".
    attribute->MonitorId[0] = static_cast<uint8_t>('@' + ((id >> 10) & 0x1F));
    attribute->MonitorId[1] = static_cast<uint8_t>('@' + ((id >> 5) & 0x1F));
    attribute->MonitorId[2] = static_cast<uint8_t>('@' + (id & 0x1F));
    static const char hex[] = "0123456789ABCDEF";
    // The product code is little-endian, unlike the letters. Bytes 0x34 0x12 form 0x1234, written
    // below as "1234" from the highest digit down.
    uint16_t product = static_cast<uint16_t>(edid[11] << 8 | edid[10]);
    for (int i = 0; i < 4; ++i) attribute->MonitorId[3 + i] = static_cast<uint8_t>(hex[(product >> (12 - 4 * i)) & 0xF]);
  }
  attribute->Word4 = o->attributeWord4;
  attribute->Word5 = o->attributeWord5;
  attribute->SecondMonitorType = o->secondMonitorType;
  attribute->ColorDepth1 = o->colorDepth[0];
  attribute->ColorDepth2 = o->colorDepth[1];
  return CBIOS_STATUS_SUCCESS;
}

CBIOS_STATUS checkDeviceCombination(void* extension, CBiosDeviceCombination* request) {
  ZTBIOS_ENTER("CBiosCheckDeviceCombination", request ? request->Devices : 0, 0);
  ZTBIOS_EXTENSION();
  (void)ext;
  if (!sized(request)) return CBIOS_STATUS_INVALID_PARAMETER;
  // Two display controllers: at most two outputs, all of them supported.
  uint32_t set = request->Devices;
  int count = __builtin_popcount(set);
  // The verdict goes into Answer, and the status only says that the question was valid. On the
  // default board CRT with DVI answers 1, while an empty set, all three outputs together or any
  // unsupported device answers 0.
  request->Answer = (set && count <= 2 && (set & ~s.board.supportedDevices) == 0) ? 1 : 0;
  return CBIOS_STATUS_SUCCESS;
}

CBIOS_STATUS getAlwaysOnDevice(void* extension, CBiosSimpleRequest8* request) {
  ZTBIOS_ENTER("CBiosGetAlwaysOnDevice", request ? request->Value : 0, 0);
  ZTBIOS_EXTENSION();
  (void)ext;
  if (!sized(request)) return CBIOS_STATUS_INVALID_PARAMETER;
  // Value is both input and output: what the caller passed is logged and then overwritten with the
  // answer.
  request->Value = s.board.alwaysOnDevice;
  return CBIOS_STATUS_SUCCESS;
}

CBIOS_STATUS hpdEnableDisable(void* extension, const CBiosSimpleRequest8* request) {
  ZTBIOS_ENTER("CBiosHpdEnableDisable", request ? request->Value : 0, 0);
  ZTBIOS_EXTENSION();
  (void)ext;
  if (!sized(request)) return CBIOS_STATUS_INVALID_PARAMETER;
  s.hpdEnabled = request->Value != 0;
  return CBIOS_STATUS_SUCCESS;
}

CBIOS_STATUS getDeviceELD(void* extension, CBiosEldRequest* request) {
  ZTBIOS_ENTER("CBiosGetDeviceELD", request ? request->Device : 0, 0);
  ZTBIOS_EXTENSION();
  (void)ext;
  if (!sized(request) || !request->Buffer) return CBIOS_STATUS_INVALID_PARAMETER;
  uint32_t bufferSize;
  // The first four bytes of the buffer carry its size, set by the caller. They are copied out
  // because a byte buffer need not be aligned for a 32-bit read.
  std::memcpy(&bufferSize, request->Buffer, 4);
  if (bufferSize < 132) return CBIOS_STATUS_INVALID_PARAMETER;
  BiosOutput* o = outputOf(s, request->Device);
  if (!o || !monitorSensed(s, *o) || o->eld.size() < 132) return CBIOS_STATUS_FAILED;
  // Copies the 128 bytes after the leading word, which is the rest of the 132-byte record. The
  // size word the caller wrote stays in place.
  std::memcpy(request->Buffer + 4, o->eld.data() + 4, 128);
  return CBIOS_STATUS_SUCCESS;
}

CBIOS_STATUS getHotKeySwitchDeviceCombinations(void* extension, CBiosHotKeyCombinations* request) {
  ZTBIOS_ENTER("CBiosGetHotKeySwitchDeviceCombinations", request ? request->BufferSize : 0, 0);
  ZTBIOS_EXTENSION();
  (void)ext;
  if (!sized(request)) return CBIOS_STATUS_INVALID_PARAMETER;
  const std::vector<uint32_t>& list = s.board.hotKeyCombinations;
  uint32_t needed = static_cast<uint32_t>(list.size() * 4);
  // Without a buffer this is a size query. The default list of three combinations answers 12
  // bytes; offering a buffer of 8 then gives CBIOS_STATUS_BUFFER_TOO_SMALL with BufferSize raised
  // to 12 and nothing copied.
  if (!request->Buffer) {
    request->BufferSize = needed;
    return CBIOS_STATUS_SUCCESS;
  }
  if (request->BufferSize < needed) {
    request->BufferSize = needed;
    return CBIOS_STATUS_BUFFER_TOO_SMALL;
  }
  if (needed) std::memcpy(request->Buffer, list.data(), needed);
  request->BufferSize = needed;
  return CBIOS_STATUS_SUCCESS;
}

struct Fetchable {
  const char* name;
  // The type is erased, so the caller has to cast back to the function's exact signature; the
  // compiler cannot catch a mismatch.
  void* function;
};

// The single source for lookup by name and for biosFetchableNames, so a new by-name function needs
// an entry here. Directly imported entry points are not listed, and CBiosGetProcAddress answers
// CBIOS_STATUS_NOT_FOUND for them.
const Fetchable kFetchable[] = {
    {"CBiosGetTunnelToVBIOS", reinterpret_cast<void*>(&getTunnelToVBIOS)},
    {"CBiosCheckAndRestoreStrapReg", reinterpret_cast<void*>(&checkAndRestoreStrapReg)},
    {"CBiosUpdateShadowInfo", reinterpret_cast<void*>(&updateShadowInfo)},
    {"CBiosVoltageFunction", reinterpret_cast<void*>(&voltageFunction)},
    {"CBiosPWMControl", reinterpret_cast<void*>(&pwmControl)},
    {"CBiosGetVBiosInfo", reinterpret_cast<void*>(&getVBiosInfo)},
    {"CBiosResetHWBlock", reinterpret_cast<void*>(&resetHWBlock)},
    {"CBiosGetDetectResultPerPort", reinterpret_cast<void*>(&getDetectResultPerPort)},
    {"CBiosGetOutputTiming", reinterpret_cast<void*>(&getOutputTiming)},
    {"CBiosSetOutputTiming", reinterpret_cast<void*>(&setOutputTiming)},
    {"CBiosSetEdid", reinterpret_cast<void*>(&setEdid)},
    {"CBiosGetModeTiming", reinterpret_cast<void*>(&getModeTiming)},
    {"CBiosQueryConnectedMonitorAttribute", reinterpret_cast<void*>(&queryConnectedMonitorAttribute)},
    {"CBiosCheckDeviceCombination", reinterpret_cast<void*>(&checkDeviceCombination)},
    {"CBiosGetAlwaysOnDevice", reinterpret_cast<void*>(&getAlwaysOnDevice)},
    {"CBiosHpdEnableDisable", reinterpret_cast<void*>(&hpdEnableDisable)},
    {"CBiosGetDeviceELD", reinterpret_cast<void*>(&getDeviceELD)},
    {"CBiosGetHotKeySwitchDeviceCombinations", reinterpret_cast<void*>(&getHotKeySwitchDeviceCombinations)},
};

}  // namespace

CBIOS_STATUS CBiosGetProcAddress(const char* name, void** function) {
  State& s = state();
  std::lock_guard guard(s.lock);
  // The requested name becomes part of the log entry, as in "CBiosGetProcAddress:CBiosSetEdid", so
  // a test can tell which lookups were made. It is logged before any check, so failed lookups show
  // up as well, and a null name leaves nothing after the colon.
  s.log.push_back(BiosCall{std::string("CBiosGetProcAddress:") + (name ? name : ""), 0, 0});
  if (s.removed.count("CBiosGetProcAddress")) return CBIOS_STATUS_NOT_FOUND;
  if (!name || !function) return CBIOS_STATUS_INVALID_PARAMETER;
  *function = nullptr;
  // The result pointer has already been cleared, so a removed or unknown name leaves the caller
  // with null and not a stale address.
  if (s.removed.count(name)) return CBIOS_STATUS_NOT_FOUND;
  for (const Fetchable& f : kFetchable)
    if (std::strcmp(f.name, name) == 0) {
      *function = f.function;
      return CBIOS_STATUS_SUCCESS;
    }
  return CBIOS_STATUS_NOT_FOUND;
}

// Lists the whole table, including functions currently removed. It needs no lock because the table
// is constant.
std::vector<std::string> ztplat::biosFetchableNames() {
  std::vector<std::string> names;
  for (const Fetchable& f : kFetchable) names.emplace_back(f.name);
  return names;
}
