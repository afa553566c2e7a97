// The view of one multi-function request that its handlers read and answer
// through: the adapter, the request packet, the view it names and the count
// of bytes returned. Reads and writes go by memcpy (the buffers carry no
// alignment promise); lengths count only a buffer that is present.
#pragma once

#include <cstdint>
#include <cstring>

#include "adapter/adapter_context.h"
#include "control/control_state.h"

struct MultiRequestIo {
  AdapterContext* a;
  PVIDEO_REQUEST_PACKET packet;
  uint32_t view;
  ULONG_PTR* information;
  uint32_t inBytes() const { return packet->InputBuffer ? packet->InputBufferLength : 0; }
  uint32_t outBytes() const { return packet->OutputBuffer ? packet->OutputBufferLength : 0; }
  // Input word i and input half-word i.
  uint32_t word(uint32_t i) const {
    uint32_t v = 0;
    std::memcpy(&v, static_cast<const uint8_t*>(packet->InputBuffer) + 4 * i, sizeof(v));
    return v;
  }
  uint16_t half(uint32_t i) const {
    uint16_t v = 0;
    std::memcpy(&v, static_cast<const uint8_t*>(packet->InputBuffer) + 2 * i, sizeof(v));
    return v;
  }
  // Output word i.
  void put(uint32_t i, uint32_t v) const { std::memcpy(static_cast<uint8_t*>(packet->OutputBuffer) + 4 * i, &v, 4); }
  // One output word as the whole answer.
  uint32_t answer(uint32_t v) const {
    std::memcpy(packet->OutputBuffer, &v, 4);
    *information = 4;
    return kIoNoError;
  }
};
