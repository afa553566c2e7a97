// Monitors of the graphics-kernel stand-in. When a monitor arrives on a
// video output (at start or on a connection the driver indicates) the
// kernel makes the target's monitor source mode set, reads the monitor's
// descriptors (its EDID blocks, and an override the registry may hold) and
// lets the driver add modes with DxgkDdiRecommendMonitorModes. The monitor
// interface hands the driver the set, the descriptors and, in version 2,
// the additional timings of the operating system.
#include <algorithm>
#include <set>

#include <dxgk/dxgk_monitor.h>

#include "dxgk_state.h"

namespace ztplat {

// Holds everything the kernel knows about one target of one adapter, and its address serves as the
// source mode set's handle. The driver gets that handle with a table of callbacks, and the
// callbacks that work on it take monitorLock and look the handle up before touching the record. A
// new mode starts in `created` and moves to `modes` when added. What is handed out is tallied in
// `acquired` and the counters until the driver gives it back, and dxgkMonitorOutstanding sums
// those tallies.
struct DxgkMonitor {
  DxgkAdapter* adapter = nullptr;
  uint32_t target = 0;
  std::vector<std::unique_ptr<D3DKMDT_MONITOR_SOURCE_MODE>> modes;
  // Owns modes made by createNew until addMode moves them to `modes` or releaseMode destroys them.
  std::set<std::unique_ptr<D3DKMDT_MONITOR_SOURCE_MODE>> created;
  // A multiset, because the same mode can be acquired several times and every acquisition needs
  // its own release.
  std::multiset<const D3DKMDT_MONITOR_SOURCE_MODE*> acquired;
  // Not reset when a monitor arrives again, so Ids keep rising for as long as the record lives.
  uint32_t nextId = 0;
  uint32_t setAcquisitions = 0;
  // The descriptors point into these two buffers, so buildDescriptors must run after either one
  // changes.
  std::vector<uint8_t> edid, overrideEdid;
  std::vector<D3DKMDT_MONITOR_DESCRIPTOR> descriptors;
  uint32_t descriptorsOut = 0;
  std::vector<DXGK_TARGETMODE_DETAIL_TIMING> additional;
  uint32_t additionalOut = 0;
};

namespace {

// Guards the map and the records in it. The mutex is not recursive, so it must not be held while
// calling the driver, whose callbacks lock it again.
std::mutex& monitorLock() {
  static std::mutex lock;
  return lock;
}

// Records sit behind unique_ptr, so an address used as a handle stays the same until
// dxgkForgetMonitors erases the record.
std::map<std::pair<DxgkAdapter*, uint32_t>, std::unique_ptr<DxgkMonitor>>& monitors() {
  static std::map<std::pair<DxgkAdapter*, uint32_t>, std::unique_ptr<DxgkMonitor>> all;
  return all;
}

// The caller holds monitorLock. With `make` set, a missing record is created empty, so a record
// may exist before a monitor has arrived on the target.
DxgkMonitor* monitorOf(DxgkAdapter* a, uint32_t target, bool make) {
  auto& all = monitors();
  auto it = all.find({a, target});
  if (it != all.end()) return it->second.get();
  if (!make) return nullptr;
  auto m = std::make_unique<DxgkMonitor>();
  m->adapter = a;
  m->target = target;
  DxgkMonitor* raw = m.get();
  all[{a, target}] = std::move(m);
  return raw;
}

// Compares addresses without dereferencing the handle, so a value that matches no record gives
// null. The caller holds monitorLock.
DxgkMonitor* setOf(const void* h) {
  for (auto& [key, m] : monitors())
    if (m.get() == h) return m.get();
  return nullptr;
}

// ---------------------------------------------------------------- the source mode set
NTSTATUS getNumModes(D3DKMDT_HMONITORSOURCEMODESET h, SIZE_T* n) {
  std::lock_guard g(monitorLock());
  DxgkMonitor* m = setOf(h);
  if (!m || !n) return STATUS_INVALID_PARAMETER;
  *n = m->modes.size();
  return STATUS_SUCCESS;
}

// Common end of the acquire calls: it records the acquisition that releaseMode later takes back.
// An index past the end is how an enumeration finishes.
NTSTATUS handOut(DxgkMonitor* m, size_t i, const D3DKMDT_MONITOR_SOURCE_MODE** out) {
  if (i >= m->modes.size()) return STATUS_GRAPHICS_NO_MORE_ELEMENTS_IN_DATASET;
  *out = m->modes[i].get();
  m->acquired.insert(*out);
  return STATUS_SUCCESS;
}

NTSTATUS acquirePreferred(D3DKMDT_HMONITORSOURCEMODESET h, const D3DKMDT_MONITOR_SOURCE_MODE** out) {
  std::lock_guard g(monitorLock());
  DxgkMonitor* m = setOf(h);
  if (!m || !out) return STATUS_INVALID_PARAMETER;
  *out = nullptr;
  // The first preferred mode in the order of adding wins. A set that has modes but no preferred
  // one gets the same status as an empty set.
  for (size_t i = 0; i < m->modes.size(); ++i)
    if (m->modes[i]->Preference == D3DKMDT_MP_PREFERRED) return handOut(m, i, out);
  return STATUS_GRAPHICS_DATASET_IS_EMPTY;
}

NTSTATUS acquireFirst(D3DKMDT_HMONITORSOURCEMODESET h, const D3DKMDT_MONITOR_SOURCE_MODE** out) {
  std::lock_guard g(monitorLock());
  DxgkMonitor* m = setOf(h);
  if (!m || !out) return STATUS_INVALID_PARAMETER;
  *out = nullptr;
  return m->modes.empty() ? STATUS_GRAPHICS_DATASET_IS_EMPTY : handOut(m, 0, out);
}

NTSTATUS acquireNext(D3DKMDT_HMONITORSOURCEMODESET h, const D3DKMDT_MONITOR_SOURCE_MODE* mode,
                     const D3DKMDT_MONITOR_SOURCE_MODE** out) {
  std::lock_guard g(monitorLock());
  DxgkMonitor* m = setOf(h);
  // The current mode must still be acquired, so a driver walking the set takes the next mode
  // before it releases this one. Moving on does not release the current mode.
  if (!m || !out || !mode || !m->acquired.count(mode)) return STATUS_INVALID_PARAMETER;
  *out = nullptr;
  // With three modes, passing the one at index 2 asks handOut for index 3, which reports no more
  // elements.
  for (size_t i = 0; i < m->modes.size(); ++i)
    if (m->modes[i].get() == mode) return handOut(m, i + 1, out);
  return STATUS_INVALID_PARAMETER;
}

NTSTATUS createNew(D3DKMDT_HMONITORSOURCEMODESET h, D3DKMDT_MONITOR_SOURCE_MODE** out) {
  std::lock_guard g(monitorLock());
  DxgkMonitor* m = setOf(h);
  if (!m || !out) return STATUS_INVALID_PARAMETER;
  auto mode = std::make_unique<D3DKMDT_MONITOR_SOURCE_MODE>();
  // The Id is the one field set here; the driver fills in the signal before it calls addMode.
  mode->Id = m->nextId++;
  *out = mode.get();
  // Moving the unique_ptr leaves the mode at the same address, so the pointer already stored in
  // *out stays valid.
  m->created.insert(std::move(mode));
  return STATUS_SUCCESS;
}

// Two signals match on active size, refresh rate and scan order; other timing fields are not
// compared. Rates are cross-multiplied, so 60/1 equals 60000/1000 (60 * 1000 == 60000 * 1), while
// 60000/1001 differs from 60/1 (60000 against 60060). The 64-bit products keep large 32-bit values
// from overflowing.
bool sameSignal(const D3DKMDT_VIDEO_SIGNAL_INFO& a, const D3DKMDT_VIDEO_SIGNAL_INFO& b) {
  return a.ActiveSize.cx == b.ActiveSize.cx && a.ActiveSize.cy == b.ActiveSize.cy &&
         uint64_t{a.VSyncFreq.Numerator} * b.VSyncFreq.Denominator ==
             uint64_t{b.VSyncFreq.Numerator} * a.VSyncFreq.Denominator &&
         a.ScanLineOrdering == b.ScanLineOrdering;
}

// On failure a created mode stays in `created`, so the driver still has to release it.
NTSTATUS addMode(D3DKMDT_HMONITORSOURCEMODESET h, const D3DKMDT_MONITOR_SOURCE_MODE* mode) {
  std::lock_guard g(monitorLock());
  DxgkMonitor* m = setOf(h);
  if (!m || !mode) return STATUS_INVALID_PARAMETER;
  auto it = std::find_if(m->created.begin(), m->created.end(), [&](const auto& p) { return p.get() == mode; });
  if (it == m->created.end()) return STATUS_INVALID_PARAMETER;
  for (const auto& have : m->modes)
    if (sameSignal(have->VideoSignalInfo, mode->VideoSignalInfo)) return STATUS_GRAPHICS_MODE_ALREADY_IN_MODESET;
  const D3DKMDT_VIDEO_SIGNAL_INFO& s = mode->VideoSignalInfo;
  // Keeps zero denominators out of the set: a stored 0/0 would match every rate in sameSignal,
  // since 0 * 1 == 60 * 0.
  if (!s.ActiveSize.cx || !s.ActiveSize.cy || !s.VSyncFreq.Denominator) return STATUS_INVALID_PARAMETER;
  // extract hands over ownership without destroying the mode, which a plain erase would do. The
  // mode's address does not change.
  auto node = m->created.extract(it);
  m->modes.push_back(std::move(node.value()));
  return STATUS_SUCCESS;
}

NTSTATUS releaseMode(D3DKMDT_HMONITORSOURCEMODESET h, const D3DKMDT_MONITOR_SOURCE_MODE* mode) {
  std::lock_guard g(monitorLock());
  DxgkMonitor* m = setOf(h);
  if (!m || !mode) return STATUS_INVALID_PARAMETER;
  // Acquired modes are looked up first: releasing one drops a single acquisition and leaves the
  // mode in the set. Erasing by iterator matters, as erasing by value would drop all acquisitions
  // of that mode at once.
  auto a = m->acquired.find(mode);
  if (a != m->acquired.end()) {
    m->acquired.erase(a);
    return STATUS_SUCCESS;
  }
  // A mode that was created but not added is destroyed here, and the driver's pointer to it ends.
  // A mode that was added and is not acquired is found in neither place and is refused.
  auto it = std::find_if(m->created.begin(), m->created.end(), [&](const auto& p) { return p.get() == mode; });
  if (it == m->created.end()) return STATUS_GRAPHICS_INVALID_VIDEO_PRESENT_TARGET_MODE;
  m->created.erase(it);
  return STATUS_SUCCESS;
}

const DXGK_MONITORSOURCEMODESET_INTERFACE kSourceModeSetInterface = {
    getNumModes, acquirePreferred, acquireFirst, acquireNext, createNew, addMode, releaseMode};

// ---------------------------------------------------------------- descriptors
void buildDescriptors(DxgkMonitor* m) {
  m->descriptors.clear();
  auto add = [&](std::vector<uint8_t>& edid, D3DKMDT_MONITOR_CAPABILITIES_ORIGIN origin) {
    // Takes whole 128-byte blocks and ignores a shorter tail: 256 bytes give blocks at 0 and 128,
    // and 300 bytes give the same two with 44 bytes left over.
    for (size_t at = 0; at + 128 <= edid.size(); at += 128) {
      D3DKMDT_MONITOR_DESCRIPTOR d{};
      d.Id = static_cast<uint32_t>(m->descriptors.size());
      d.Type = at == 0 ? D3DKMDT_MDT_VESA_EDID_V1_BASEBLOCK : D3DKMDT_MDT_OTHER;
      d.DataSize = 128;
      // Points into the record's buffer instead of copying the block.
      d.pData = edid.data() + at;
      d.Origin = origin;
      m->descriptors.push_back(d);
    }
  };
  // An override replaces the monitor's own blocks entirely; the two are not merged.
  if (!m->overrideEdid.empty())
    add(m->overrideEdid, D3DKMDT_MCO_MONITORDESCRIPTOR_REGISTRYOVERRIDE);
  else
    add(m->edid, D3DKMDT_MCO_MONITORDESCRIPTOR);
}

DxgkMonitor* descriptorSetOf(const void* h) {
  // The odd offset keeps the two handle kinds apart: a mode set handle fails here, and a
  // descriptor set handle fails in setOf.
  for (auto& [key, m] : monitors())
    if (reinterpret_cast<const uint8_t*>(m.get()) + 1 == h) return m.get();
  return nullptr;
}

NTSTATUS getNumDescriptors(D3DKMDT_HMONITORDESCRIPTORSET h, SIZE_T* n) {
  std::lock_guard g(monitorLock());
  DxgkMonitor* m = descriptorSetOf(h);
  if (!m || !n) return STATUS_INVALID_PARAMETER;
  *n = m->descriptors.size();
  return STATUS_SUCCESS;
}

NTSTATUS acquireFirstDescriptor(D3DKMDT_HMONITORDESCRIPTORSET h, const D3DKMDT_MONITOR_DESCRIPTOR** out) {
  std::lock_guard g(monitorLock());
  DxgkMonitor* m = descriptorSetOf(h);
  if (!m || !out) return STATUS_INVALID_PARAMETER;
  *out = nullptr;
  if (m->descriptors.empty()) return STATUS_GRAPHICS_DATASET_IS_EMPTY;
  *out = &m->descriptors[0];
  ++m->descriptorsOut;
  return STATUS_SUCCESS;
}

NTSTATUS acquireNextDescriptor(D3DKMDT_HMONITORDESCRIPTORSET h, const D3DKMDT_MONITOR_DESCRIPTOR* in,
                               const D3DKMDT_MONITOR_DESCRIPTOR** out) {
  std::lock_guard g(monitorLock());
  DxgkMonitor* m = descriptorSetOf(h);
  if (!m || !in || !out) return STATUS_INVALID_PARAMETER;
  *out = nullptr;
  // The position comes from the pointer's distance to the array start. With two descriptors,
  // passing the first gives i = 1 and returns the second; passing the second gives i = 2, the end.
  const size_t i = static_cast<size_t>(in - m->descriptors.data()) + 1;
  if (in < m->descriptors.data() || i > m->descriptors.size()) return STATUS_INVALID_PARAMETER;
  if (i == m->descriptors.size()) return STATUS_GRAPHICS_NO_MORE_ELEMENTS_IN_DATASET;
  *out = &m->descriptors[i];
  ++m->descriptorsOut;
  return STATUS_SUCCESS;
}

NTSTATUS releaseDescriptor(D3DKMDT_HMONITORDESCRIPTORSET h, const D3DKMDT_MONITOR_DESCRIPTOR* d) {
  std::lock_guard g(monitorLock());
  DxgkMonitor* m = descriptorSetOf(h);
  // Refusing at zero keeps the unsigned count from wrapping.
  if (!m || !d || !m->descriptorsOut) return STATUS_INVALID_PARAMETER;
  --m->descriptorsOut;
  return STATUS_SUCCESS;
}

const DXGK_MONITORDESCRIPTORSET_INTERFACE kDescriptorSetInterface = {getNumDescriptors, acquireFirstDescriptor,
                                                                     acquireNextDescriptor, releaseDescriptor};

// ---------------------------------------------------------------- the monitor interface
NTSTATUS acquireSourceModeSet(HANDLE handle, D3DDDI_VIDEO_PRESENT_TARGET_ID target, D3DKMDT_HMONITORSOURCEMODESET* set,
                              const DXGK_MONITORSOURCEMODESET_INTERFACE** iface) {
  DxgkAdapter* a = dxgkFromHandle(handle);
  if (!a) return STATUS_GRAPHICS_INVALID_DISPLAY_ADAPTER;
  if (!set || !iface) return STATUS_INVALID_PARAMETER;
  std::lock_guard g(monitorLock());
  // A query does not create a record, so an unknown target is reported as not connected.
  DxgkMonitor* m = monitorOf(a, target, false);
  if (!m) return STATUS_GRAPHICS_MONITOR_NOT_CONNECTED;
  ++m->setAcquisitions;
  *set = m;
  *iface = &kSourceModeSetInterface;
  return STATUS_SUCCESS;
}

NTSTATUS releaseSourceModeSet(HANDLE handle, D3DKMDT_HMONITORSOURCEMODESET set) {
  if (!dxgkFromHandle(handle)) return STATUS_GRAPHICS_INVALID_DISPLAY_ADAPTER;
  std::lock_guard g(monitorLock());
  DxgkMonitor* m = setOf(set);
  // Each successful acquire allows one release; the handle itself is the same every time.
  if (!m || !m->setAcquisitions) return STATUS_GRAPHICS_INVALID_MONITOR_SOURCEMODESET;
  --m->setAcquisitions;
  return STATUS_SUCCESS;
}

NTSTATUS getFrequencyRangeSet(HANDLE, D3DDDI_VIDEO_PRESENT_TARGET_ID, D3DKMDT_HMONITORFREQUENCYRANGESET* set,
                              const void** iface) {
  // Clears the outputs so that a driver that ignores the status finds null pointers.
  if (set) *set = nullptr;
  if (iface) *iface = nullptr;
  return STATUS_NOT_SUPPORTED;
}

NTSTATUS getDescriptorSet(HANDLE handle, D3DDDI_VIDEO_PRESENT_TARGET_ID target, D3DKMDT_HMONITORDESCRIPTORSET* set,
                          const DXGK_MONITORDESCRIPTORSET_INTERFACE** iface) {
  DxgkAdapter* a = dxgkFromHandle(handle);
  if (!a) return STATUS_GRAPHICS_INVALID_DISPLAY_ADAPTER;
  if (!set || !iface) return STATUS_INVALID_PARAMETER;
  std::lock_guard g(monitorLock());
  DxgkMonitor* m = monitorOf(a, target, false);
  if (!m) return STATUS_GRAPHICS_MONITOR_NOT_CONNECTED;
  // The set's handle is the monitor's address plus one: no other handle.
  *set = reinterpret_cast<const uint8_t*>(m) + 1;
  *iface = &kDescriptorSetInterface;
  return STATUS_SUCCESS;
}

NTSTATUS getAdditionalModeSet(HANDLE handle, D3DDDI_VIDEO_PRESENT_TARGET_ID target, UINT* count,
                              DXGK_TARGETMODE_DETAIL_TIMING** modes) {
  DxgkAdapter* a = dxgkFromHandle(handle);
  if (!a) return STATUS_GRAPHICS_INVALID_DISPLAY_ADAPTER;
  if (!count || !modes) return STATUS_INVALID_PARAMETER;
  std::lock_guard g(monitorLock());
  DxgkMonitor* m = monitorOf(a, target, false);
  if (!m) return STATUS_GRAPHICS_MONITOR_NOT_CONNECTED;
  *count = static_cast<UINT>(m->additional.size());
  *modes = m->additional.data();
  // Even an empty list counts as acquired and has to be released. The driver gets the record's own
  // array, not a copy.
  ++m->additionalOut;
  return STATUS_SUCCESS;
}

NTSTATUS releaseAdditionalModeSet(HANDLE handle, D3DDDI_VIDEO_PRESENT_TARGET_ID target,
                                  DXGK_TARGETMODE_DETAIL_TIMING* modes) {
  DxgkAdapter* a = dxgkFromHandle(handle);
  if (!a) return STATUS_GRAPHICS_INVALID_DISPLAY_ADAPTER;
  std::lock_guard g(monitorLock());
  DxgkMonitor* m = monitorOf(a, target, false);
  // The pointer must be the one getAdditionalModeSet returned, as it is compared with the current
  // array.
  if (!m || !m->additionalOut || modes != m->additional.data()) return STATUS_INVALID_PARAMETER;
  --m->additionalOut;
  return STATUS_SUCCESS;
}

// Version 1 leaves the two additional-timing entries null.
const DXGK_MONITOR_INTERFACE kMonitorInterfaceV1 = {
    DXGK_MONITOR_INTERFACE_VERSION_V1, acquireSourceModeSet, releaseSourceModeSet, getFrequencyRangeSet,
    getDescriptorSet, nullptr, nullptr};
const DXGK_MONITOR_INTERFACE kMonitorInterfaceV2 = {
    DXGK_MONITOR_INTERFACE_VERSION_V2, acquireSourceModeSet, releaseSourceModeSet, getFrequencyRangeSet,
    getDescriptorSet, getAdditionalModeSet, releaseAdditionalModeSet};

}  // namespace

NTSTATUS dxgkQueryMonitorInterface(HANDLE handle, ULONG version, const DXGK_MONITOR_INTERFACE** out) {
  // Cleared before any check, so every failure with a usable `out` leaves null there.
  if (out) *out = nullptr;
  if (!out || !dxgkFromHandle(handle)) return STATUS_INVALID_PARAMETER;
  if (version == DXGK_MONITOR_INTERFACE_VERSION_V1) *out = &kMonitorInterfaceV1;
  else if (version == DXGK_MONITOR_INTERFACE_VERSION_V2) *out = &kMonitorInterfaceV2;
  else return STATUS_NOT_SUPPORTED;
  return STATUS_SUCCESS;
}

void dxgkMonitorArrived(DxgkAdapter* a, const DxgkChildDevice& child) {
  if (!a) return;
  const uint32_t target = child.descriptor.ChildUid;
  {
    std::lock_guard g(monitorLock());
    DxgkMonitor* m = monitorOf(a, target, true);
    // Modes of the previous arrival go, while the override, the additional timings and nextId
    // stay.
    m->modes.clear();
    m->edid = child.edid;
    // Must follow the EDID assignment, which may move the bytes the descriptors point to.
    buildDescriptors(m);
  }
  // Called after the lock's scope has ended, because this function takes the lock itself. Its
  // status is dropped: without a driver callback the set just stays empty.
  dxgkRecommendMonitorModes(a, target);
}

NTSTATUS dxgkRecommendMonitorModes(DxgkAdapter* a, uint32_t target) {
  DxgkState& s = dxgkState();
  if (!a || !s.table.DxgkDdiRecommendMonitorModes) return STATUS_NOT_SUPPORTED;
  DxgkMonitor* m = nullptr;
  {
    // The lock covers the lookup alone and is free again before the driver runs.
    std::lock_guard g(monitorLock());
    m = monitorOf(a, target, false);
  }
  if (!m) return STATUS_GRAPHICS_MONITOR_NOT_CONNECTED;
  DXGKARG_RECOMMENDMONITORMODES args{};
  args.VideoPresentTargetId = target;
  // Passing the set this way does not raise setAcquisitions.
  args.hMonitorSourceModeSet = m;
  args.pMonitorSourceModeSetInterface = &kSourceModeSetInterface;
  // During this call the driver adds its modes through createNew and addMode.
  const NTSTATUS st = s.table.DxgkDdiRecommendMonitorModes(a->miniportContext, &args);
  return st;
}

// Returns copies, so the result outlives the lock and nothing counts as acquired. An unknown
// target gives an empty list.
std::vector<D3DKMDT_MONITOR_SOURCE_MODE> dxgkMonitorSourceModes(DxgkAdapter* a, uint32_t target) {
  std::lock_guard g(monitorLock());
  std::vector<D3DKMDT_MONITOR_SOURCE_MODE> out;
  if (DxgkMonitor* m = monitorOf(a, target, false))
    for (const auto& mode : m->modes) out.push_back(*mode);
  return out;
}

void dxgkSetMonitorEdidOverride(DxgkAdapter* a, uint32_t target, std::vector<uint8_t> edid) {
  std::lock_guard g(monitorLock());
  // Creates the record if needed, so an override can be set before the monitor arrives. An empty
  // vector brings the monitor's own EDID back. The mode set is left as it is until the driver is
  // asked again.
  DxgkMonitor* m = monitorOf(a, target, true);
  m->overrideEdid = std::move(edid);
  buildDescriptors(m);
}

void dxgkSetAdditionalMonitorModes(DxgkAdapter* a, uint32_t target, std::vector<DXGK_TARGETMODE_DETAIL_TIMING> modes) {
  std::lock_guard g(monitorLock());
  monitorOf(a, target, true)->additional = std::move(modes);
}

// Counts what the driver still holds, and zero means all was returned. One mode created but not
// added, one mode acquired twice and one set acquisition give 1 + 2 + 1 = 4.
uint32_t dxgkMonitorOutstanding(DxgkAdapter* a) {
  std::lock_guard g(monitorLock());
  uint32_t n = 0;
  for (auto& [key, m] : monitors())
    if (key.first == a)
      n += static_cast<uint32_t>(m->acquired.size() + m->created.size()) + m->setAcquisitions + m->descriptorsOut +
           m->additionalOut;
  return n;
}

void dxgkForgetMonitors(DxgkAdapter* a) {
  std::lock_guard g(monitorLock());
  auto& all = monitors();
  // erase returns the following entry, so the loop advances by itself only past entries it keeps.
  // Erasing frees the record with its modes and EDID bytes, which ends its handles.
  for (auto it = all.begin(); it != all.end();) it = it->first.first == a ? all.erase(it) : std::next(it);
}

}  // namespace ztplat
