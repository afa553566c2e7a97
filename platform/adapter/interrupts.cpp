// The adapter's interrupt controller: pending status bits latch into the
// status registers when the driver writes status 1, the line is raised while
// an enabled bit is pending and the master enable is set, and a
// vertical-blank source per display controller runs on the virtual clock.
#include "adapter_engine.h"
#include "ntos_control.h"

namespace ztplat {

namespace {

constexpr uint32_t kEnable1 = 0x8508;
constexpr uint32_t kEnable2 = 0x854C;
constexpr uint32_t kStatus1 = 0x8574;
constexpr uint32_t kStatus2 = 0x8578;
constexpr uint32_t kMaster = 0x80C0;
constexpr uint32_t kMasterAllowed = 0x80C4;
constexpr uint32_t kMasterBit = 0x10000;
// Indexed by controller: controller 0 pends bit 0x1 of status 1, controller 1 bit 0x4.
constexpr uint32_t kVblankBits[2] = {0x1, 0x4};

// Callers hold e->lock, which keeps the two pending words consistent during the test. With
// pending1 at 0x4 and enable 1 at 0x1 the line stays down, but the bit remains pending, so a later
// enable write can still raise it.
bool lineWanted(AdapterEngine* e) {
  ZtAdapter* a = e->adapter;
  if (!(adapterRegPeek(a, kAdapterMmio, kMaster, 4) & kMasterBit)) return false;
  return (e->pending1 & adapterRegPeek(a, kAdapterMmio, kEnable1, 4)) ||
         (e->pending2 & adapterRegPeek(a, kAdapterMmio, kEnable2, 4));
}

void evaluate(AdapterEngine* e) {
  if (lineWanted(e)) adapterRaiseInterrupt(e->adapter);
}

// Writing status 1 latches the pending bits into both status registers.
uint32_t statusHook(void* context, ZtAdapter* a, AdapterRegSpace, uint32_t offset, uint32_t, uint32_t,
                    uint32_t value) {
  auto* e = static_cast<AdapterEngine*>(context);
  std::lock_guard g(e->lock);
  if (offset != kStatus1) return value;
  // The written value is ignored: the hook returns the pending bits in its place, while status 2,
  // which has no hook of its own, is filled by the poke. Clearing both words afterwards keeps a
  // later enable write from raising the line again for events already latched.
  const uint32_t latched = e->pending1;
  adapterRegPoke(a, kAdapterMmio, kStatus2, 4, e->pending2);
  e->pending1 = 0;
  e->pending2 = 0;
  return latched;
}

// Enable and master-enable writes may release pending bits.
uint32_t enableHook(void* context, ZtAdapter* a, AdapterRegSpace, uint32_t offset, uint32_t size, uint32_t,
                    uint32_t value) {
  auto* e = static_cast<AdapterEngine*>(context);
  std::lock_guard g(e->lock);
  // The new value must be stored before evaluate runs, because lineWanted peeks the enable
  // registers and would otherwise test the old mask.
  adapterRegPoke(a, kAdapterMmio, offset, size, value);
  evaluate(e);
  return value;
}

void vblankDpc(PKDPC, PVOID context, PVOID, PVOID) {
  auto* v = static_cast<AdapterVblankSource*>(context);
  adapterRaiseStatus(v->adapter, kVblankBits[v->controller], 0);
}

}  // namespace

// Bits are ORed in, so an event repeated before the next latch merges with the first one. They are
// kept even while masked.
void adapterEngineRaise(AdapterEngine* e, uint32_t status1, uint32_t status2) {
  std::lock_guard g(e->lock);
  e->pending1 |= status1;
  e->pending2 |= status2;
  evaluate(e);
}

void adapterAttachInterrupts(AdapterEngine* e) {
  ZtAdapter* a = e->adapter;
  adapterRegPoke(a, kAdapterMmio, kMasterAllowed, 4, 1);
  e->hooks.push_back(adapterAddHook(a, kAdapterMmio, kStatus1, 4, nullptr, statusHook, e));
  e->hooks.push_back(adapterAddHook(a, kAdapterMmio, kEnable1, 4, nullptr, enableHook, e));
  e->hooks.push_back(adapterAddHook(a, kAdapterMmio, kEnable2, 4, nullptr, enableHook, e));
  e->hooks.push_back(adapterAddHook(a, kAdapterMmio, kMaster, 4, nullptr, enableHook, e));
  for (uint32_t k = 0; k < 2; ++k) {
    AdapterVblankSource& v = e->vblank[k];
    v.adapter = a;
    v.controller = k;
    // Timers and DPCs are only prepared here; adapterSetVblankPeriod starts them. The DPC keeps a
    // pointer into e->vblank, so the engine must outlive it.
    KeInitializeTimerEx(&v.timer, NotificationTimer);
    KeInitializeDpc(&v.dpc, vblankDpc, &v);
  }
}

void adapterDetachInterrupts(AdapterEngine* e) {
  for (AdapterVblankSource& v : e->vblank) {
    // The timer is cancelled before its DPC is dequeued; in the other order an expiry in between
    // could queue the DPC again.
    if (v.running) KeCancelTimer(&v.timer);
    KeRemoveQueueDpc(&v.dpc);
    v.running = false;
  }
}

void adapterRaiseStatus(ZtAdapter* adapter, uint32_t status1, uint32_t status2) {
  if (AdapterEngine* e = adapterEngine(adapter)) adapterEngineRaise(e, status1, status2);
}

// A period of 0 stops the source. Any other value cancels a running timer and arms it anew, with
// the first tick one full period away.
void adapterSetVblankPeriod(ZtAdapter* adapter, uint32_t controller, uint32_t milliseconds) {
  AdapterEngine* e = adapterEngine(adapter);
  if (!e || controller > 1) return;
  AdapterVblankSource& v = e->vblank[controller];
  e->vblankPeriodMs[controller] = milliseconds;
  if (v.running) KeCancelTimer(&v.timer);
  v.running = milliseconds != 0;
  if (!v.running) return;
  LARGE_INTEGER due;
  // Due times count 100 ns units and a negative one is relative to now: 16 ms becomes -160000. The
  // repeat period passed below stays in milliseconds.
  due.QuadPart = -static_cast<LONGLONG>(milliseconds) * 10000;
  KeSetTimerEx(&v.timer, due, static_cast<LONG>(milliseconds), &v.dpc);
}

}  // namespace ztplat
