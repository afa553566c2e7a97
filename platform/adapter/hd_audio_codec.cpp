// The HD-audio codecs 4 and 8 behind the display engines' audio registers.
// A codec answers a parameter through its response register (0x8384, codec
// 8 at 0x33124): the code in bits 24-31 of its command register (0x8380,
// 0x33120) picks the answer. Code 0x06 reads back the pin-sense register
// (0x8308, 0x330A8); 0x01 the stream format and 0x02 the channel and stream
// id, which the audio driver keeps in the converter register (0x82FC,
// 0x3309C: id in bits 24-31, format in bits 0-15); 0x04 the unsolicited-
// response control the audio driver set (adapterSetCodecUnsolicited). Any
// other code reads the stored response register.
#include "hd_audio_codec.h"

#include <map>
#include <mutex>

#include "adapter_control.h"

namespace ztplat {
namespace {

constexpr uint32_t kBlock2 = 0x2ADA0;
constexpr uint32_t kCommand = 0x8380, kResponse = 0x8384, kPinSense = 0x8308, kConverter = 0x82FC;

struct Codecs {
  uint32_t unsolicited[2] = {0, 0};
};

std::mutex& codecLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::map<const ZtAdapter*, Codecs>& codecs() {
  static auto* m = new std::map<const ZtAdapter*, Codecs>;
  return *m;
}

uint32_t unsolicitedOf(const ZtAdapter* adapter, uint32_t second) {
  std::lock_guard<std::mutex> guard(codecLock());
  auto it = codecs().find(adapter);
  return it == codecs().end() ? 0 : it->second.unsolicited[second];
}

uint32_t readResponse(void*, ZtAdapter* adapter, AdapterRegSpace, uint32_t offset, uint32_t size,
                      uint32_t stored) {
  if (size != 4) return stored;
  const uint32_t second = offset == kResponse + kBlock2 ? 1 : 0;
  const uint32_t base = second ? kBlock2 : 0;
  const uint32_t code = adapterRegPeek(adapter, kAdapterMmio, kCommand + base, 4) >> 24;
  switch (code) {
    case 0x06: return adapterRegPeek(adapter, kAdapterMmio, kPinSense + base, 4);
    case 0x01: return adapterRegPeek(adapter, kAdapterMmio, kConverter + base, 4) & 0xFFFF;
    case 0x02: return adapterRegPeek(adapter, kAdapterMmio, kConverter + base, 4) >> 24;
    case 0x04: return unsolicitedOf(adapter, second);
    default: return stored;
  }
}

}  // namespace

void audioCodecsAttach(ZtAdapter* adapter) {
  {
    std::lock_guard<std::mutex> guard(codecLock());
    codecs()[adapter] = Codecs{};
  }
  for (uint32_t base : {0u, kBlock2})
    adapterAddHook(adapter, kAdapterMmio, kResponse + base, 4, readResponse, nullptr, nullptr);
}

void audioCodecsForget(ZtAdapter* adapter) {
  std::lock_guard<std::mutex> guard(codecLock());
  codecs().erase(adapter);
}

void adapterSetCodecUnsolicited(ZtAdapter* adapter, uint32_t codec, uint32_t control) {
  std::lock_guard<std::mutex> guard(codecLock());
  auto it = codecs().find(adapter);
  if (it != codecs().end()) it->second.unsolicited[codec == 8 ? 1 : 0] = control;
}

}  // namespace ztplat
