// The graphics kernel's video present networks: VidPN objects with their
// topology (paths), one source mode set per source and one target mode set
// per target, each with at most one pinned mode, and the four interfaces a
// driver reads and changes them through. As the graphics kernel does, the
// stand-in checks what the driver hands back: a handle must name a live
// object of the right kind, a mode info or path must be one this set
// handed out, and whatever was acquired is released exactly once.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "dxgk_state.h"
#include "dxgkrnl_vidpn_control.h"

namespace ztplat {

namespace {

// Holds the modes of one source or one target. A mode lives in exactly one place: in created while
// the driver fills it in, then in modes once it has been added. What the driver reads are separate
// copies, so it never holds a pointer into modes through an acquire call.
template <typename Mode>
struct ModeSet {
  uint32_t key = 0;  // the source or target id it was made for
  const void* vidPn = nullptr;
  // The order of adding is also the order in which acquireFirst and acquireNext walk the set.
  std::vector<std::unique_ptr<Mode>> modes;
  // A mode id, not an index into modes; D3DDDI_ID_UNINITIALIZED means that nothing is pinned.
  uint32_t pinned = D3DDDI_ID_UNINITIALIZED;
  // Only ever grows, so the id of an info that was created and then dropped is not given out
  // again.
  uint32_t nextId = 0;
  std::set<const Mode*> acquired;       // infos handed out and not released (copies)
  // Owns the objects whose addresses are in acquired; the two change together in handOut and
  // release.
  std::map<const Mode*, std::unique_ptr<Mode>> copies;
  std::map<Mode*, std::unique_ptr<Mode>> created;  // new infos not yet added or released
  bool assigned = false;  // the VidPN's own set (else new, until assigned or released)
  uint32_t acquisitions = 0;  // outstanding acquisitions of the set itself
};
using SourceSet = ModeSet<D3DKMDT_VIDPN_SOURCE_MODE>;
using TargetSet = ModeSet<D3DKMDT_VIDPN_TARGET_MODE>;

// One present network. The driver's handle is the address of this object, so it must stay where it
// was allocated for as long as it is registered.
struct VidPn {
  // Held by value in the order added. Infos given to the driver are copies, so growing or erasing
  // here does not invalidate them.
  std::vector<D3DKMDT_VIDPN_PRESENT_PATH> paths;
  // Keyed by the address of the copy itself, so the raw pointer the driver gives back is enough to
  // find and free it.
  std::map<const D3DKMDT_VIDPN_PRESENT_PATH*, std::unique_ptr<D3DKMDT_VIDPN_PRESENT_PATH>> acquiredPaths;
  // Infos from createNewPathInfo that have reached neither addPath nor releasePathInfo.
  std::map<D3DKMDT_VIDPN_PRESENT_PATH*, std::unique_ptr<D3DKMDT_VIDPN_PRESENT_PATH>> createdPaths;
  std::map<uint32_t, std::unique_ptr<SourceSet>> sources;  // assigned sets by source id
  std::map<uint32_t, std::unique_ptr<TargetSet>> targets;
  std::set<std::unique_ptr<SourceSet>> newSources;  // created, not yet assigned or released
  std::set<std::unique_ptr<TargetSet>> newTargets;
  char topology = 0;  // its address is the topology handle
};

// Shared by all VidPNs. The set holds plain pointers and does not own them: dxgkVidPnCreate
// allocates and dxgkVidPnDestroy frees. The lock covers the VidPNs and everything inside them, so
// each entry point takes it first, and the helpers rely on their caller holding it.
struct Registry {
  std::recursive_mutex lock;
  std::set<VidPn*> vidPns;
  std::vector<std::string> misuse;
};
Registry& registry() {
  // Allocated once and never freed, so calls that arrive during static destruction at process exit
  // still find it.
  static Registry* r = new Registry;
  return *r;
}

// Records the call in the misuse list and passes the status through, so that a caller can refuse
// in one return statement. It takes no lock itself. Results a correct driver can run into, such as
// an empty set or an unknown path, are returned directly and leave no entry.
NTSTATUS refuse(const char* name, NTSTATUS status) {
  registry().misuse.emplace_back(name);
  return status;
}

VidPn* vidPnOf(D3DKMDT_HVIDPN h) {
  Registry& r = registry();
  // The cast pointer is only compared with the registered ones before anything reads through it,
  // so a null, stale or foreign handle yields null instead of a bad access.
  auto* v = static_cast<VidPn*>(const_cast<void*>(h));
  return r.vidPns.count(v) ? v : nullptr;
}

VidPn* vidPnOfTopology(D3DKMDT_HVIDPNTOPOLOGY h) {
  // The handle is the address of a member inside the VidPN, so the owner is found by comparing
  // addresses, again without reading through the handle.
  for (VidPn* v : registry().vidPns)
    if (&v->topology == h) return v;
  return nullptr;
}

// Any live set, assigned or new, of a VidPN.
template <typename Set>
Set* findSet(std::map<uint32_t, std::unique_ptr<Set>>& assigned, std::set<std::unique_ptr<Set>>& fresh, const void* h) {
  // The handle is compared as a plain address. The fresh sets are searched one by one too, because
  // a std::set of unique_ptr cannot be looked up by a raw pointer with its default ordering.
  for (auto& [key, s] : assigned)
    if (s.get() == h) return s.get();
  for (auto& s : fresh)
    if (s.get() == h) return s.get();
  return nullptr;
}

SourceSet* sourceSetOf(const void* h) {
  // The mode set calls receive only the set's handle, not its VidPN, so every live VidPN has to be
  // searched.
  for (VidPn* v : registry().vidPns)
    if (SourceSet* s = findSet(v->sources, v->newSources, h)) return s;
  return nullptr;
}
TargetSet* targetSetOf(const void* h) {
  for (VidPn* v : registry().vidPns)
    if (TargetSet* s = findSet(v->targets, v->newTargets, h)) return s;
  return nullptr;
}

// Compares what the mode describes and leaves out the id, which add checks on its own. Format is
// compared as raw bytes, so a difference in any byte of it makes two modes distinct.
bool sameMode(const D3DKMDT_VIDPN_SOURCE_MODE& a, const D3DKMDT_VIDPN_SOURCE_MODE& b) {
  return a.Type == b.Type && std::memcmp(&a.Format, &b.Format, sizeof(a.Format)) == 0;
}
// Frequencies are compared as written, not as values: 60/1 and 60000/1000 count as two different
// modes. The id takes no part.
bool sameMode(const D3DKMDT_VIDPN_TARGET_MODE& a, const D3DKMDT_VIDPN_TARGET_MODE& b) {
  const D3DKMDT_VIDEO_SIGNAL_INFO &x = a.VideoSignalInfo, &y = b.VideoSignalInfo;
  return x.VideoStandard == y.VideoStandard && x.TotalSize.cx == y.TotalSize.cx && x.TotalSize.cy == y.TotalSize.cy &&
         x.ActiveSize.cx == y.ActiveSize.cx && x.ActiveSize.cy == y.ActiveSize.cy &&
         x.VSyncFreq.Numerator == y.VSyncFreq.Numerator && x.VSyncFreq.Denominator == y.VSyncFreq.Denominator &&
         x.HSyncFreq.Numerator == y.HSyncFreq.Numerator && x.HSyncFreq.Denominator == y.HSyncFreq.Denominator &&
         x.PixelRate == y.PixelRate && x.ScanLineOrdering == y.ScanLineOrdering;
}

// The visible region must fit within the primary surface, and no size may be zero. Stride is
// compared with the surface width as a plain number, so with a width of 1920 a stride of 1920
// passes and 1919 does not.
bool validSource(const D3DKMDT_VIDPN_SOURCE_MODE& m) {
  const D3DKMDT_GRAPHICS_RENDERING_FORMAT& f = m.Format.Graphics;
  return m.Type == D3DKMDT_RMT_GRAPHICS && f.PrimSurfSize.cx && f.PrimSurfSize.cy && f.VisibleRegionSize.cx &&
         f.VisibleRegionSize.cy && f.VisibleRegionSize.cx <= f.PrimSurfSize.cx &&
         f.VisibleRegionSize.cy <= f.PrimSurfSize.cy && f.Stride >= f.PrimSurfSize.cx && f.PixelFormat != 0;
}
// The total size includes blanking and so cannot be smaller than the active size. Only the
// denominators of the two frequencies must be nonzero, which keeps a later division defined; the
// numerators are not checked.
bool validTarget(const D3DKMDT_VIDPN_TARGET_MODE& m) {
  const D3DKMDT_VIDEO_SIGNAL_INFO& s = m.VideoSignalInfo;
  return s.ActiveSize.cx && s.ActiveSize.cy && s.TotalSize.cx >= s.ActiveSize.cx &&
         s.TotalSize.cy >= s.ActiveSize.cy && s.VSyncFreq.Denominator && s.HSyncFreq.Denominator &&
         s.ScanLineOrdering != D3DDDI_VSSLO_UNINITIALIZED;
}

// ---------------------------------------------------------------- mode sets (one template for both kinds)

template <typename Mode, typename Set, Set* (*Find)(const void*)>
struct SetOps {
  static NTSTATUS getNumModes(const void* h, SIZE_T* n) {
    std::lock_guard g(registry().lock);
    Set* s = Find(h);
    if (!s || !n) return refuse("pfnGetNumModes", s ? STATUS_INVALID_PARAMETER : STATUS_GRAPHICS_INVALID_VIDPN_SOURCEMODESET);
    *n = s->modes.size();
    return STATUS_SUCCESS;
  }
  // Gives the driver a private copy, so later changes to the set do not alter an info it still
  // holds. Each call makes a new copy with its own address, and each needs its own release, even
  // when two show the same mode.
  static NTSTATUS handOut(Set* s, const Mode& m, const Mode** out) {
    auto copy = std::make_unique<Mode>(m);
    *out = copy.get();
    // Must come before the move below, after which copy is null. Within the emplace, std::move is
    // only a cast, so copy.get() still gives the address for the key.
    s->acquired.insert(copy.get());
    s->copies.emplace(copy.get(), std::move(copy));
    return STATUS_SUCCESS;
  }
  static NTSTATUS acquireFirst(const void* h, const Mode** out) {
    std::lock_guard g(registry().lock);
    Set* s = Find(h);
    if (!s || !out) return refuse("pfnAcquireFirstModeInfo", STATUS_INVALID_PARAMETER);
    *out = nullptr;
    // An empty set is an ordinary answer, not misuse; the caller gets a null info and has nothing
    // to release.
    if (s->modes.empty()) return STATUS_GRAPHICS_DATASET_IS_EMPTY;
    return handOut(s, *s->modes.front(), out);
  }
  static NTSTATUS acquireNext(const void* h, const Mode* m, const Mode** out) {
    std::lock_guard g(registry().lock);
    Set* s = Find(h);
    // The info to continue from must still be acquired, so a driver has to ask for the next one
    // before it releases the current one. Both are then outstanding.
    if (!s || !out || !m || !s->acquired.count(m)) return refuse("pfnAcquireNextModeInfo", STATUS_INVALID_PARAMETER);
    *out = nullptr;
    for (size_t i = 0; i < s->modes.size(); ++i) {
      // The position is found by id, because m is a copy and its address is not in modes. With ids
      // 0, 1 and 2, the copy of 1 leads to a copy of 2, and the copy of 2 ends the walk.
      if (s->modes[i]->Id != m->Id) continue;
      if (i + 1 == s->modes.size()) return STATUS_GRAPHICS_NO_MORE_ELEMENTS_IN_DATASET;
      return handOut(s, *s->modes[i + 1], out);
    }
    return refuse("pfnAcquireNextModeInfo", STATUS_INVALID_PARAMETER);
  }
  static NTSTATUS acquirePinned(const void* h, const Mode** out) {
    std::lock_guard g(registry().lock);
    Set* s = Find(h);
    if (!s || !out) return refuse("pfnAcquirePinnedModeInfo", STATUS_INVALID_PARAMETER);
    *out = nullptr;
    // With nothing pinned, pinned is D3DDDI_ID_UNINITIALIZED, which matches no mode unless one was
    // added under that very id, so the loop falls through.
    for (auto& m : s->modes)
      if (m->Id == s->pinned) return handOut(s, *m, out);
    return STATUS_GRAPHICS_MODE_NOT_PINNED;
  }
  // Accepts both kinds of info: a copy from an acquire call, or a new one that was never added.
  // Either way the object is freed here and the pointer is dead afterwards. An info that add has
  // taken is in neither collection, so releasing it is refused.
  static NTSTATUS release(const void* h, const Mode* m) {
    std::lock_guard g(registry().lock);
    Set* s = Find(h);
    if (!s || !m) return refuse("pfnReleaseModeInfo", STATUS_INVALID_PARAMETER);
    if (s->acquired.erase(m)) {
      s->copies.erase(m);
      return STATUS_SUCCESS;
    }
    // A new info the driver decided not to add.
    auto it = s->created.find(const_cast<Mode*>(m));
    if (it != s->created.end()) {
      s->created.erase(it);
      return STATUS_SUCCESS;
    }
    return refuse("pfnReleaseModeInfo", STATUS_INVALID_PARAMETER);
  }
  static NTSTATUS createNew(const void* h, Mode** out) {
    std::lock_guard g(registry().lock);
    Set* s = Find(h);
    if (!s || !out) return refuse("pfnCreateNewModeInfo", STATUS_INVALID_PARAMETER);
    auto m = std::make_unique<Mode>();
    // Ids count up from 0 within each set. The driver may overwrite the id before adding the mode;
    // add allows for that.
    m->Id = s->nextId++;
    *out = m.get();
    s->created.emplace(m.get(), std::move(m));
    return STATUS_SUCCESS;
  }
  static NTSTATUS add(const void* h, const Mode* m, bool (*valid)(const Mode&)) {
    std::lock_guard g(registry().lock);
    Set* s = Find(h);
    if (!s || !m) return refuse("pfnAddMode", STATUS_INVALID_PARAMETER);
    // Only an info this same set created can be added. One from another set, or a copy from an
    // acquire call, is refused.
    auto it = s->created.find(const_cast<Mode*>(m));
    if (it == s->created.end()) return refuse("pfnAddMode", STATUS_INVALID_PARAMETER);
    // A set never holds two modes of one id or of one description; a
    // refused info stays the driver's to release.
    for (auto& have : s->modes)
      if (have->Id == m->Id || sameMode(*have, *m)) return STATUS_GRAPHICS_MODE_ALREADY_IN_MODESET;
    if (!valid(*m)) return STATUS_INVALID_PARAMETER;
    // Keeps future ids clear of one the driver chose itself: if it changed id 0 to 7, the next new
    // info gets 8.
    s->nextId = std::max(s->nextId, m->Id + 1);
    // Moves ownership without moving the object, so its address stays the same. The entry in
    // created is erased only afterwards, when it no longer owns anything; erasing first would free
    // the mode.
    s->modes.push_back(std::move(it->second));
    s->created.erase(it);
    return STATUS_SUCCESS;
  }
  // Pins by id and replaces an earlier pin. An id that is not in the set leaves the earlier pin in
  // place and is not recorded as misuse.
  static NTSTATUS pin(const void* h, uint32_t id) {
    std::lock_guard g(registry().lock);
    Set* s = Find(h);
    if (!s) return refuse("pfnPinMode", STATUS_INVALID_PARAMETER);
    for (auto& m : s->modes)
      if (m->Id == id) {
        s->pinned = id;
        return STATUS_SUCCESS;
      }
    return STATUS_INVALID_PARAMETER;
  }
};

using SourceOps = SetOps<D3DKMDT_VIDPN_SOURCE_MODE, SourceSet, sourceSetOf>;
using TargetOps = SetOps<D3DKMDT_VIDPN_TARGET_MODE, TargetSet, targetSetOf>;

// The interface entry has no room for a validity check, so these two wrappers bind the right one
// to the shared add.
NTSTATUS addSource(const void* h, const D3DKMDT_VIDPN_SOURCE_MODE* m) { return SourceOps::add(h, m, validSource); }
NTSTATUS addTarget(const void* h, const D3DKMDT_VIDPN_TARGET_MODE* m) { return TargetOps::add(h, m, validTarget); }

// The entries are matched to the interface by position. acquireFirst and acquirePinned have the
// same signature, so swapping them would still compile.
const DXGK_VIDPNSOURCEMODESET_INTERFACE kSourceSetInterface = {
    SourceOps::getNumModes, SourceOps::acquireFirst, SourceOps::acquireNext, SourceOps::acquirePinned,
    SourceOps::release,     SourceOps::createNew,    addSource,              SourceOps::pin};
const DXGK_VIDPNTARGETMODESET_INTERFACE kTargetSetInterface = {
    TargetOps::getNumModes, TargetOps::acquireFirst, TargetOps::acquireNext, TargetOps::acquirePinned,
    TargetOps::release,     TargetOps::createNew,    addTarget,              TargetOps::pin};

// ---------------------------------------------------------------- topology

const D3DKMDT_VIDPN_PRESENT_PATH* findPath(VidPn* v, uint32_t source, uint32_t target) {
  for (auto& p : v->paths)
    if (p.VidPnSourceId == source && p.VidPnTargetId == target) return &p;
  return nullptr;
}

// Copies the path as it is now; a later change to the topology does not show in an info already
// handed out. The copy stays until releasePathInfo or the end of the VidPN.
NTSTATUS handOutPath(VidPn* v, const D3DKMDT_VIDPN_PRESENT_PATH& p, const D3DKMDT_VIDPN_PRESENT_PATH** out) {
  auto copy = std::make_unique<D3DKMDT_VIDPN_PRESENT_PATH>(p);
  *out = copy.get();
  v->acquiredPaths.emplace(copy.get(), std::move(copy));
  return STATUS_SUCCESS;
}

NTSTATUS getNumPaths(D3DKMDT_HVIDPNTOPOLOGY h, SIZE_T* n) {
  std::lock_guard g(registry().lock);
  VidPn* v = vidPnOfTopology(h);
  if (!v || !n) return refuse("pfnGetNumPaths", STATUS_INVALID_PARAMETER);
  *n = v->paths.size();
  return STATUS_SUCCESS;
}

NTSTATUS getNumPathsFromSource(D3DKMDT_HVIDPNTOPOLOGY h, uint32_t source, SIZE_T* n) {
  std::lock_guard g(registry().lock);
  VidPn* v = vidPnOfTopology(h);
  if (!v || !n) return refuse("pfnGetNumPathsFromSource", STATUS_INVALID_PARAMETER);
  *n = static_cast<SIZE_T>(std::count_if(v->paths.begin(), v->paths.end(),
                                         [&](const auto& p) { return p.VidPnSourceId == source; }));
  // A source without paths still gets a count of 0 written, together with the status that says it
  // is not in the topology.
  return *n ? STATUS_SUCCESS : STATUS_GRAPHICS_SOURCE_NOT_IN_TOPOLOGY;
}

NTSTATUS enumPathTargetsFromSource(D3DKMDT_HVIDPNTOPOLOGY h, uint32_t source, SIZE_T index, uint32_t* target) {
  std::lock_guard g(registry().lock);
  VidPn* v = vidPnOfTopology(h);
  if (!v || !target) return refuse("pfnEnumPathTargetsFromSource", STATUS_INVALID_PARAMETER);
  // Counts only the paths of the wanted source, so index is relative to that source. With the
  // paths 0 to 5, 1 to 6 and 0 to 7, source 0 at index 1 gives target 7, index 2 gives
  // PATH_NOT_IN_TOPOLOGY, and source 3 gives SOURCE_NOT_IN_TOPOLOGY.
  SIZE_T seen = 0;
  bool any = false;
  for (auto& p : v->paths) {
    if (p.VidPnSourceId != source) continue;
    any = true;
    if (seen++ == index) {
      *target = p.VidPnTargetId;
      return STATUS_SUCCESS;
    }
  }
  return any ? STATUS_GRAPHICS_PATH_NOT_IN_TOPOLOGY : STATUS_GRAPHICS_SOURCE_NOT_IN_TOPOLOGY;
}

NTSTATUS getPathSourceFromTarget(D3DKMDT_HVIDPNTOPOLOGY h, uint32_t target, uint32_t* source) {
  std::lock_guard g(registry().lock);
  VidPn* v = vidPnOfTopology(h);
  if (!v || !source) return refuse("pfnGetPathSourceFromTarget", STATUS_INVALID_PARAMETER);
  // The first match is the only one, since both ways of adding a path refuse a second path to the
  // same target.
  for (auto& p : v->paths)
    if (p.VidPnTargetId == target) {
      *source = p.VidPnSourceId;
      return STATUS_SUCCESS;
    }
  return STATUS_GRAPHICS_TARGET_NOT_IN_TOPOLOGY;
}

NTSTATUS acquirePathInfo(D3DKMDT_HVIDPNTOPOLOGY h, uint32_t source, uint32_t target,
                         const D3DKMDT_VIDPN_PRESENT_PATH** out) {
  std::lock_guard g(registry().lock);
  VidPn* v = vidPnOfTopology(h);
  if (!v || !out) return refuse("pfnAcquirePathInfo", STATUS_INVALID_PARAMETER);
  *out = nullptr;
  const D3DKMDT_VIDPN_PRESENT_PATH* p = findPath(v, source, target);
  return p ? handOutPath(v, *p, out) : STATUS_GRAPHICS_PATH_NOT_IN_TOPOLOGY;
}

NTSTATUS acquireFirstPathInfo(D3DKMDT_HVIDPNTOPOLOGY h, const D3DKMDT_VIDPN_PRESENT_PATH** out) {
  std::lock_guard g(registry().lock);
  VidPn* v = vidPnOfTopology(h);
  if (!v || !out) return refuse("pfnAcquireFirstPathInfo", STATUS_INVALID_PARAMETER);
  *out = nullptr;
  if (v->paths.empty()) return STATUS_GRAPHICS_DATASET_IS_EMPTY;
  return handOutPath(v, v->paths.front(), out);
}

NTSTATUS acquireNextPathInfo(D3DKMDT_HVIDPNTOPOLOGY h, const D3DKMDT_VIDPN_PRESENT_PATH* p,
                             const D3DKMDT_VIDPN_PRESENT_PATH** out) {
  std::lock_guard g(registry().lock);
  VidPn* v = vidPnOfTopology(h);
  if (!v || !out || !p || !v->acquiredPaths.count(p)) return refuse("pfnAcquireNextPathInfo", STATUS_INVALID_PARAMETER);
  *out = nullptr;
  for (size_t i = 0; i < v->paths.size(); ++i) {
    // p is a copy, so its place is found by the pair of source and target. If that path was
    // removed while the driver held the info, the walk cannot go on and ends with
    // PATH_NOT_IN_TOPOLOGY, without a misuse entry.
    if (v->paths[i].VidPnSourceId != p->VidPnSourceId || v->paths[i].VidPnTargetId != p->VidPnTargetId) continue;
    if (i + 1 == v->paths.size()) return STATUS_GRAPHICS_NO_MORE_ELEMENTS_IN_DATASET;
    return handOutPath(v, v->paths[i + 1], out);
  }
  return STATUS_GRAPHICS_PATH_NOT_IN_TOPOLOGY;
}

NTSTATUS updatePathSupportInfo(D3DKMDT_HVIDPNTOPOLOGY h, const D3DKMDT_VIDPN_PRESENT_PATH* p) {
  std::lock_guard g(registry().lock);
  VidPn* v = vidPnOfTopology(h);
  if (!v || !p) return refuse("pfnUpdatePathSupportInfo", STATUS_INVALID_PARAMETER);
  // Only the two ids in p select the path, so p need not be an info that was handed out. The cast
  // is sound because the path belongs to a VidPN that is not const.
  auto* path = const_cast<D3DKMDT_VIDPN_PRESENT_PATH*>(findPath(v, p->VidPnSourceId, p->VidPnTargetId));
  if (!path) return STATUS_GRAPHICS_PATH_NOT_IN_TOPOLOGY;
  // Only the support fields change; the pinned choices stay the graphics
  // kernel's.
  path->ContentTransformation.ScalingSupport = p->ContentTransformation.ScalingSupport;
  path->ContentTransformation.RotationSupport = p->ContentTransformation.RotationSupport;
  return STATUS_SUCCESS;
}

NTSTATUS releasePathInfo(D3DKMDT_HVIDPNTOPOLOGY h, const D3DKMDT_VIDPN_PRESENT_PATH* p) {
  std::lock_guard g(registry().lock);
  VidPn* v = vidPnOfTopology(h);
  if (!v || !p) return refuse("pfnReleasePathInfo", STATUS_INVALID_PARAMETER);
  // Erasing from either map also frees the info. An info that addPath accepted is in neither map
  // any more, so releasing it afterwards counts as misuse.
  if (v->acquiredPaths.erase(p)) return STATUS_SUCCESS;
  if (v->createdPaths.erase(const_cast<D3DKMDT_VIDPN_PRESENT_PATH*>(p))) return STATUS_SUCCESS;
  return refuse("pfnReleasePathInfo", STATUS_INVALID_PARAMETER);
}

NTSTATUS createNewPathInfo(D3DKMDT_HVIDPNTOPOLOGY h, D3DKMDT_VIDPN_PRESENT_PATH** out) {
  std::lock_guard g(registry().lock);
  VidPn* v = vidPnOfTopology(h);
  if (!v || !out) return refuse("pfnCreateNewPathInfo", STATUS_INVALID_PARAMETER);
  auto p = std::make_unique<D3DKMDT_VIDPN_PRESENT_PATH>();
  // The value-initialised ids would be 0, which is a usable id. Marking both as uninitialized lets
  // addPath notice a driver that forgot to set them.
  p->VidPnSourceId = D3DDDI_ID_UNINITIALIZED;
  p->VidPnTargetId = D3DDDI_ID_UNINITIALIZED;
  p->Content = D3DKMDT_VPPC_GRAPHICS;
  *out = p.get();
  v->createdPaths.emplace(p.get(), std::move(p));
  return STATUS_SUCCESS;
}

NTSTATUS addPath(D3DKMDT_HVIDPNTOPOLOGY h, const D3DKMDT_VIDPN_PRESENT_PATH* p) {
  std::lock_guard g(registry().lock);
  VidPn* v = vidPnOfTopology(h);
  if (!v || !p) return refuse("pfnAddPath", STATUS_INVALID_PARAMETER);
  // Only infos from createNewPathInfo of this VidPN may be added. Each refusal below leaves the
  // info in createdPaths, so the driver still has to release it or correct it and try again.
  auto it = v->createdPaths.find(const_cast<D3DKMDT_VIDPN_PRESENT_PATH*>(p));
  if (it == v->createdPaths.end()) return refuse("pfnAddPath", STATUS_INVALID_PARAMETER);
  if (p->VidPnSourceId == D3DDDI_ID_UNINITIALIZED || p->VidPnTargetId == D3DDDI_ID_UNINITIALIZED)
    return STATUS_GRAPHICS_INVALID_VIDPN_PRESENT_PATH;
  // One path per target: a target shows one source.
  for (auto& have : v->paths)
    if (have.VidPnTargetId == p->VidPnTargetId)
      return have.VidPnSourceId == p->VidPnSourceId ? STATUS_GRAPHICS_PATH_ALREADY_IN_TOPOLOGY
                                                    : STATUS_GRAPHICS_INVALID_VIDPN_TOPOLOGY;
  // Copies the path before the next line frees the info p points to; the other way round would
  // read freed memory. With 0 to 5 present, adding 0 to 5 again or 1 to 5 is refused above, while
  // 0 to 6 gets here: one source may feed several targets.
  v->paths.push_back(*p);
  v->createdPaths.erase(it);
  return STATUS_SUCCESS;
}

NTSTATUS removePath(D3DKMDT_HVIDPNTOPOLOGY h, uint32_t source, uint32_t target) {
  std::lock_guard g(registry().lock);
  VidPn* v = vidPnOfTopology(h);
  if (!v) return refuse("pfnRemovePath", STATUS_INVALID_PARAMETER);
  for (auto it = v->paths.begin(); it != v->paths.end(); ++it)
    if (it->VidPnSourceId == source && it->VidPnTargetId == target) {
      // Only the path goes. The mode sets of its source and target stay in the VidPN; they cannot
      // be acquired while no path uses them, and they are found again once one does.
      v->paths.erase(it);
      return STATUS_SUCCESS;
    }
  return STATUS_GRAPHICS_PATH_NOT_IN_TOPOLOGY;
}

// Matched by position as well. updatePathSupportInfo, releasePathInfo and addPath share one
// signature, so a wrong order here would not be caught at compile time.
const DXGK_VIDPNTOPOLOGY_INTERFACE kTopologyInterface = {
    getNumPaths,          getNumPathsFromSource, enumPathTargetsFromSource, getPathSourceFromTarget,
    acquirePathInfo,      acquireFirstPathInfo,  acquireNextPathInfo,       updatePathSupportInfo,
    releasePathInfo,      createNewPathInfo,     addPath,                   removePath};

// ---------------------------------------------------------------- the VidPN

NTSTATUS getTopology(D3DKMDT_HVIDPN h, D3DKMDT_HVIDPNTOPOLOGY* topology, const DXGK_VIDPNTOPOLOGY_INTERFACE** iface) {
  std::lock_guard g(registry().lock);
  VidPn* v = vidPnOf(h);
  if (!v || !topology || !iface) return refuse("pfnGetTopology", STATUS_GRAPHICS_INVALID_VIDPN);
  *topology = &v->topology;
  *iface = &kTopologyInterface;
  return STATUS_SUCCESS;
}

// A mode set of a source (target) that no path uses is refused: the
// VidPN has no such source (target).
bool sourceInTopology(VidPn* v, uint32_t source) {
  return std::any_of(v->paths.begin(), v->paths.end(), [&](const auto& p) { return p.VidPnSourceId == source; });
}
bool targetInTopology(VidPn* v, uint32_t target) {
  return std::any_of(v->paths.begin(), v->paths.end(), [&](const auto& p) { return p.VidPnTargetId == target; });
}

// Makes the VidPN's set on first use, so acquiring always yields a set, if need be an empty one.
// The lookup inserts a null slot that is filled at once, so the maps hold no null sets that a null
// handle could match.
template <typename Set>
Set* ownSet(std::map<uint32_t, std::unique_ptr<Set>>& sets, uint32_t key, const void* vidPn) {
  auto& s = sets[key];
  if (!s) {
    s = std::make_unique<Set>();
    s->key = key;
    s->vidPn = vidPn;
    s->assigned = true;
  }
  return s.get();
}

NTSTATUS acquireSourceModeSet(D3DKMDT_HVIDPN h, uint32_t source, D3DKMDT_HVIDPNSOURCEMODESET* set,
                              const DXGK_VIDPNSOURCEMODESET_INTERFACE** iface) {
  std::lock_guard g(registry().lock);
  VidPn* v = vidPnOf(h);
  if (!v || !set || !iface) return refuse("pfnAcquireSourceModeSet", STATUS_GRAPHICS_INVALID_VIDPN);
  if (!sourceInTopology(v, source)) return STATUS_GRAPHICS_INVALID_VIDEO_PRESENT_SOURCE;
  SourceSet* s = ownSet(v->sources, source, h);
  // Unlike a mode info, the set is handed out itself and not as a copy. Acquiring twice gives the
  // same handle with a count of 2, and two releases are due.
  ++s->acquisitions;
  *set = s;
  *iface = &kSourceSetInterface;
  return STATUS_SUCCESS;
}

NTSTATUS acquireTargetModeSet(D3DKMDT_HVIDPN h, uint32_t target, D3DKMDT_HVIDPNTARGETMODESET* set,
                              const DXGK_VIDPNTARGETMODESET_INTERFACE** iface) {
  std::lock_guard g(registry().lock);
  VidPn* v = vidPnOf(h);
  if (!v || !set || !iface) return refuse("pfnAcquireTargetModeSet", STATUS_GRAPHICS_INVALID_VIDPN);
  if (!targetInTopology(v, target)) return STATUS_GRAPHICS_INVALID_VIDEO_PRESENT_TARGET;
  TargetSet* s = ownSet(v->targets, target, h);
  ++s->acquisitions;
  *set = s;
  *iface = &kTargetSetInterface;
  return STATUS_SUCCESS;
}

// Releases an acquired set, or drops a new one the driver did not assign.
template <typename Set>
NTSTATUS releaseSet(const char* name, VidPn* v, std::map<uint32_t, std::unique_ptr<Set>>& assigned,
                    std::set<std::unique_ptr<Set>>& fresh, const void* h) {
  if (!v) return refuse(name, STATUS_GRAPHICS_INVALID_VIDPN);
  for (auto& [key, s] : assigned)
    if (s.get() == h) {
      // An assigned set is only counted down, never freed here, and releasing more often than
      // acquiring is refused. A set that was created and then assigned starts at 0 if it replaced
      // nothing, so it must be acquired before it can be released.
      if (s->acquisitions == 0) return refuse(name, STATUS_INVALID_PARAMETER);
      --s->acquisitions;
      return STATUS_SUCCESS;
    }
  for (auto it = fresh.begin(); it != fresh.end(); ++it)
    if (it->get() == h) {
      // Frees the set with its modes and any infos still out, so the handle and those infos are
      // invalid from here on.
      fresh.erase(it);
      return STATUS_SUCCESS;
    }
  return refuse(name, STATUS_INVALID_PARAMETER);
}

NTSTATUS releaseSourceModeSet(D3DKMDT_HVIDPN h, D3DKMDT_HVIDPNSOURCEMODESET set) {
  std::lock_guard g(registry().lock);
  VidPn* v = vidPnOf(h);
  if (!v) return refuse("pfnReleaseSourceModeSet", STATUS_GRAPHICS_INVALID_VIDPN);
  return releaseSet("pfnReleaseSourceModeSet", v, v->sources, v->newSources, set);
}

NTSTATUS releaseTargetModeSet(D3DKMDT_HVIDPN h, D3DKMDT_HVIDPNTARGETMODESET set) {
  std::lock_guard g(registry().lock);
  VidPn* v = vidPnOf(h);
  if (!v) return refuse("pfnReleaseTargetModeSet", STATUS_GRAPHICS_INVALID_VIDPN);
  return releaseSet("pfnReleaseTargetModeSet", v, v->targets, v->newTargets, set);
}

// Makes a set that is apart from the VidPN's own one: acquireSourceModeSet does not return it
// until assignSourceModeSet has put it in place. Until then it counts as outstanding, and several
// may exist for one source.
NTSTATUS createNewSourceModeSet(D3DKMDT_HVIDPN h, uint32_t source, D3DKMDT_HVIDPNSOURCEMODESET* set,
                                const DXGK_VIDPNSOURCEMODESET_INTERFACE** iface) {
  std::lock_guard g(registry().lock);
  VidPn* v = vidPnOf(h);
  if (!v || !set || !iface) return refuse("pfnCreateNewSourceModeSet", STATUS_GRAPHICS_INVALID_VIDPN);
  if (!sourceInTopology(v, source)) return STATUS_GRAPHICS_INVALID_VIDEO_PRESENT_SOURCE;
  auto s = std::make_unique<SourceSet>();
  s->key = source;
  s->vidPn = h;
  *set = s.get();
  *iface = &kSourceSetInterface;
  v->newSources.insert(std::move(s));
  return STATUS_SUCCESS;
}

NTSTATUS createNewTargetModeSet(D3DKMDT_HVIDPN h, uint32_t target, D3DKMDT_HVIDPNTARGETMODESET* set,
                                const DXGK_VIDPNTARGETMODESET_INTERFACE** iface) {
  std::lock_guard g(registry().lock);
  VidPn* v = vidPnOf(h);
  if (!v || !set || !iface) return refuse("pfnCreateNewTargetModeSet", STATUS_GRAPHICS_INVALID_VIDPN);
  if (!targetInTopology(v, target)) return STATUS_GRAPHICS_INVALID_VIDEO_PRESENT_TARGET;
  auto s = std::make_unique<TargetSet>();
  s->key = target;
  s->vidPn = h;
  *set = s.get();
  *iface = &kTargetSetInterface;
  v->newTargets.insert(std::move(s));
  return STATUS_SUCCESS;
}

// A new set replaces the VidPN's set of its source (target); the old set
// goes, and the new one is the VidPN's from now on.
template <typename Set>
NTSTATUS assignSet(const char* name, std::map<uint32_t, std::unique_ptr<Set>>& assigned,
                   std::set<std::unique_ptr<Set>>& fresh, uint32_t key, const void* h) {
  for (auto it = fresh.begin(); it != fresh.end(); ++it) {
    if (it->get() != h) continue;
    // A set can only go to the source or target it was created for.
    if ((*it)->key != key) return refuse(name, STATUS_INVALID_PARAMETER);
    // Every mode info of the set must have been released or added before it is assigned. A refusal
    // leaves the set among the new ones, so the driver can tidy up and try again.
    if (!(*it)->acquired.empty() || !(*it)->created.empty()) return refuse(name, STATUS_INVALID_PARAMETER);
    // The elements of a std::set are const, so the pointer cannot be moved out in place.
    // Extracting the node makes it movable, and it happens only after the checks have passed.
    auto node = fresh.extract(it);
    node.value()->assigned = true;
    auto& slot = assigned[key];
    // What the driver still holds of the old set stays its to release.
    if (slot && slot->acquisitions) node.value()->acquisitions = slot->acquisitions;
    slot = std::move(node.value());
    return STATUS_SUCCESS;
  }
  return refuse(name, STATUS_INVALID_PARAMETER);
}

NTSTATUS assignSourceModeSet(D3DKMDT_HVIDPN h, uint32_t source, D3DKMDT_HVIDPNSOURCEMODESET set) {
  std::lock_guard g(registry().lock);
  VidPn* v = vidPnOf(h);
  if (!v) return refuse("pfnAssignSourceModeSet", STATUS_GRAPHICS_INVALID_VIDPN);
  return assignSet("pfnAssignSourceModeSet", v->sources, v->newSources, source, set);
}

NTSTATUS assignTargetModeSet(D3DKMDT_HVIDPN h, uint32_t target, D3DKMDT_HVIDPNTARGETMODESET set) {
  std::lock_guard g(registry().lock);
  VidPn* v = vidPnOf(h);
  if (!v) return refuse("pfnAssignTargetModeSet", STATUS_GRAPHICS_INVALID_VIDPN);
  return assignSet("pfnAssignTargetModeSet", v->targets, v->newTargets, target, set);
}

// The two unnamed parameters are not looked at; the answer depends only on the VidPN and on
// whether a path uses the source.
NTSTATUS assignMultisamplingMethodSet(D3DKMDT_HVIDPN h, uint32_t source, SIZE_T, const void*) {
  std::lock_guard g(registry().lock);
  VidPn* v = vidPnOf(h);
  if (!v) return refuse("pfnAssignMultisamplingMethodSet", STATUS_GRAPHICS_INVALID_VIDPN);
  return sourceInTopology(v, source) ? STATUS_SUCCESS : STATUS_GRAPHICS_INVALID_VIDEO_PRESENT_SOURCE;
}

// Matched by position; acquireSourceModeSet and createNewSourceModeSet have the same signature, as
// have their target counterparts.
const DXGK_VIDPN_INTERFACE kVidPnInterface = {
    DXGK_VIDPN_INTERFACE_VERSION_V1, getTopology,         acquireSourceModeSet,
    releaseSourceModeSet,            createNewSourceModeSet, assignSourceModeSet,
    assignMultisamplingMethodSet,    acquireTargetModeSet,   releaseTargetModeSet,
    createNewTargetModeSet,          assignTargetModeSet};

}  // namespace

NTSTATUS dxgkQueryVidPnInterface(D3DKMDT_HVIDPN h, ULONG version, const DXGK_VIDPN_INTERFACE** out) {
  std::lock_guard g(registry().lock);
  if (!out) return refuse("DxgkCbQueryVidPnInterface", STATUS_INVALID_PARAMETER);
  *out = nullptr;
  // The version is checked before the handle, so an unsupported version gives STATUS_NOT_SUPPORTED
  // even for a dead handle and records no misuse.
  if (version != DXGK_VIDPN_INTERFACE_VERSION_V1) return STATUS_NOT_SUPPORTED;
  if (!vidPnOf(h)) return refuse("DxgkCbQueryVidPnInterface", STATUS_GRAPHICS_INVALID_VIDPN);
  *out = &kVidPnInterface;
  return STATUS_SUCCESS;
}

// The new VidPN has no paths, and until it gets one, every request for a mode set is refused. It
// lives until dxgkVidPnDestroy.
D3DKMDT_HVIDPN dxgkVidPnCreate() {
  std::lock_guard g(registry().lock);
  auto* v = new VidPn;
  registry().vidPns.insert(v);
  return v;
}

void dxgkVidPnDestroy(D3DKMDT_HVIDPN h) {
  std::lock_guard g(registry().lock);
  VidPn* v = vidPnOf(h);
  if (!v) return;
  // Unregistering comes before the delete, so the handle stops being valid before its memory goes.
  // Everything the VidPN owns goes with it, including infos the driver still holds, so leftovers
  // have to be counted with dxgkVidPnOutstanding beforehand.
  registry().vidPns.erase(v);
  delete v;
}

NTSTATUS dxgkVidPnAddPath(D3DKMDT_HVIDPN h, uint32_t source, uint32_t target) {
  std::lock_guard g(registry().lock);
  VidPn* v = vidPnOf(h);
  if (!v) return STATUS_GRAPHICS_INVALID_VIDPN;
  // Looks at the target alone and gives one status for any clash, where the driver's addPath tells
  // the same path from a different source.
  for (auto& have : v->paths)
    if (have.VidPnTargetId == target) return STATUS_GRAPHICS_PATH_ALREADY_IN_TOPOLOGY;
  D3DKMDT_VIDPN_PRESENT_PATH p{};
  p.VidPnSourceId = source;
  p.VidPnTargetId = target;
  // Decided by whether the list is empty at this moment. Removing the primary path later does not
  // promote another one.
  p.ImportanceOrdinal = v->paths.empty() ? D3DKMDT_VPPI_PRIMARY : D3DKMDT_VPPI_SECONDARY;
  p.ContentTransformation.Scaling = D3DKMDT_VPPS_UNPINNED;
  p.ContentTransformation.Rotation = D3DKMDT_VPPR_UNPINNED;
  p.Content = D3DKMDT_VPPC_GRAPHICS;
  v->paths.push_back(p);
  return STATUS_SUCCESS;
}

// Returns a snapshot, so the caller can read it without the lock.
std::vector<D3DKMDT_VIDPN_PRESENT_PATH> dxgkVidPnPaths(D3DKMDT_HVIDPN h) {
  std::lock_guard g(registry().lock);
  VidPn* v = vidPnOf(h);
  return v ? v->paths : std::vector<D3DKMDT_VIDPN_PRESENT_PATH>{};
}

namespace {

template <typename Mode, typename Set>
std::vector<Mode> modesOf(std::map<uint32_t, std::unique_ptr<Set>>& sets, uint32_t key, uint32_t* pinned) {
  std::vector<Mode> out;
  // Set first, so a source or target without a set reports no pin. The lookup uses find and so
  // creates no set, unlike ownSet.
  if (pinned) *pinned = D3DDDI_ID_UNINITIALIZED;
  auto it = sets.find(key);
  if (it == sets.end()) return out;
  for (auto& m : it->second->modes) out.push_back(*m);
  if (pinned) *pinned = it->second->pinned;
  return out;
}

// Does what SetOps::pin does, but finds the set by source or target id. It therefore reaches only
// assigned sets, and one that does not exist yet is an error.
template <typename Set>
NTSTATUS pinIn(std::map<uint32_t, std::unique_ptr<Set>>& sets, uint32_t key, uint32_t id) {
  auto it = sets.find(key);
  if (it == sets.end()) return STATUS_INVALID_PARAMETER;
  for (auto& m : it->second->modes)
    if (m->Id == id) {
      it->second->pinned = id;
      return STATUS_SUCCESS;
    }
  return STATUS_INVALID_PARAMETER;
}

}  // namespace

std::vector<D3DKMDT_VIDPN_SOURCE_MODE> dxgkVidPnSourceModes(D3DKMDT_HVIDPN h, uint32_t source, uint32_t* pinned) {
  std::lock_guard g(registry().lock);
  VidPn* v = vidPnOf(h);
  // For a dead handle the result is empty and *pinned keeps whatever the caller had in it.
  if (!v) return {};
  return modesOf<D3DKMDT_VIDPN_SOURCE_MODE>(v->sources, source, pinned);
}

std::vector<D3DKMDT_VIDPN_TARGET_MODE> dxgkVidPnTargetModes(D3DKMDT_HVIDPN h, uint32_t target, uint32_t* pinned) {
  std::lock_guard g(registry().lock);
  VidPn* v = vidPnOf(h);
  if (!v) return {};
  return modesOf<D3DKMDT_VIDPN_TARGET_MODE>(v->targets, target, pinned);
}

NTSTATUS dxgkVidPnPinSourceMode(D3DKMDT_HVIDPN h, uint32_t source, uint32_t id) {
  std::lock_guard g(registry().lock);
  VidPn* v = vidPnOf(h);
  return v ? pinIn(v->sources, source, id) : STATUS_GRAPHICS_INVALID_VIDPN;
}

NTSTATUS dxgkVidPnPinTargetMode(D3DKMDT_HVIDPN h, uint32_t target, uint32_t id) {
  std::lock_guard g(registry().lock);
  VidPn* v = vidPnOf(h);
  return v ? pinIn(v->targets, target, id) : STATUS_GRAPHICS_INVALID_VIDPN;
}

// Sets the pinned choices that updatePathSupportInfo leaves alone. The support fields are not
// consulted, and infos handed out earlier keep the old values.
NTSTATUS dxgkVidPnSetPathTransformation(D3DKMDT_HVIDPN h, uint32_t source, uint32_t target,
                                        D3DKMDT_VIDPN_PRESENT_PATH_SCALING scaling,
                                        D3DKMDT_VIDPN_PRESENT_PATH_ROTATION rotation) {
  std::lock_guard g(registry().lock);
  VidPn* v = vidPnOf(h);
  if (!v) return STATUS_GRAPHICS_INVALID_VIDPN;
  auto* p = const_cast<D3DKMDT_VIDPN_PRESENT_PATH*>(findPath(v, source, target));
  if (!p) return STATUS_GRAPHICS_PATH_NOT_IN_TOPOLOGY;
  p->ContentTransformation.Scaling = scaling;
  p->ContentTransformation.Rotation = rotation;
  return STATUS_SUCCESS;
}

// Counts everything the driver still has to give back. A source set acquired once, with one mode
// info out of it, and one new path info make 1 + 1 + 1 = 3. A new set counts as one besides its
// infos, as it must still be assigned or released. A dead handle gives 0.
uint32_t dxgkVidPnOutstanding(D3DKMDT_HVIDPN h) {
  std::lock_guard g(registry().lock);
  VidPn* v = vidPnOf(h);
  if (!v) return 0;
  size_t n = v->acquiredPaths.size() + v->createdPaths.size() + v->newSources.size() + v->newTargets.size();
  for (auto& s : v->newSources) n += s->acquired.size() + s->created.size();
  for (auto& s : v->newTargets) n += s->acquired.size() + s->created.size();
  for (auto& [k, s] : v->sources) n += s->acquisitions + s->acquired.size() + s->created.size();
  for (auto& [k, s] : v->targets) n += s->acquisitions + s->acquired.size() + s->created.size();
  return static_cast<uint32_t>(n);
}

// The list is common to all VidPNs and outlives them, in the order of the refusals, until
// dxgkVidPnClearMisuse empties it.
std::vector<std::string> dxgkVidPnMisuse() {
  std::lock_guard g(registry().lock);
  return registry().misuse;
}

void dxgkVidPnClearMisuse() {
  std::lock_guard g(registry().lock);
  registry().misuse.clear();
}

}  // namespace ztplat
