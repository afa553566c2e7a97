// Client-side state of a running command queue: name ranges, the
// vertex-array shadow table, the glGet shadows with their conversions, and
// the byte counts of pixel uploads.
#include "mtqueue/mtq_shadows.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <GL/glext.h>

#include "mtqueue/mtq_queue.h"

namespace zticd {

// ---- name ranges ----

namespace {

// The new node already points at next, so the caller links it in with one pointer store. On a
// failed malloc the result is null and the list is unchanged.
MtNameRange* newRange(MtNameRange* next, uint32_t start, uint32_t count) {
  auto* r = static_cast<MtNameRange*>(std::malloc(sizeof(MtNameRange)));
  if (!r) return nullptr;
  *r = MtNameRange{next, start, count};
  return r;
}

// Held in 64 bits, like the sums compared with it, because a range ending at name 0xFFFFFFFF has
// an end of 0x100000000, which would wrap to 0 in 32 bits.
constexpr uint64_t kLastName = 0xFFFFFFFFu;

}  // namespace

// First fit over a list sorted by start, whose ranges neither overlap nor touch. The run is
// claimed by lengthening the range before it, so a non-empty list needs no allocation. The result
// is the first name of n consecutive ones, or 0 on failure, which is free for that use because
// name 0 is not handed out.
uint32_t icdMtFreeRangeAlloc(MtNameRange** head, int32_t n) {
  if (n < 1) return 0;
  const uint64_t want = static_cast<uint64_t>(n);
  if (!*head) {
    if (want > kLastName) return 0;
    MtNameRange* r = newRange(nullptr, 1, static_cast<uint32_t>(want));
    if (!r) return 0;
    *head = r;
    return 1;
  }
  // Runs start just after a range; names below the first range are never
  // handed out.
  for (MtNameRange* r = *head; r; r = r->next) {
    // With ranges 1-3 and 10-11, a request for 4 gets names 4-7, and the first range becomes 1-7.
    const uint64_t first = static_cast<uint64_t>(r->start) + r->count;
    const uint64_t end = first + want;  // one past the run
    // Later ranges start higher still, so once the run passes the last name here, no further gap
    // can hold it.
    if (end - 1 > kLastName) return 0;
    MtNameRange* next = r->next;
    if (next && end > next->start) continue;  // reaches into the next range
    r->count += static_cast<uint32_t>(want);
    // With ranges 1-3 and 10-11, a request for 6 ends exactly at 10. The count goes 3 + 6 + 2 =
    // 11, leaving one range 1-11. Without the join two ranges would touch, which the other list
    // functions do not expect.
    if (next && end == next->start) {  // meets the next range: join them
      r->count += next->count;
      r->next = next->next;
      std::free(next);
    }
    return static_cast<uint32_t>(first);
  }
  return 0;
}

// Records a name that was chosen elsewhere rather than allocated here. Marking a name twice
// changes nothing, and 0 is ignored.
void icdMtRangeMarkUsed(MtNameRange** head, uint32_t name) {
  if (name == 0) return;
  MtNameRange** link = head;
  for (MtNameRange* r = *head; r; link = &r->next, r = r->next) {
    const uint64_t end = static_cast<uint64_t>(r->start) + r->count;
    // The lower neighbour needs no check: had it ended at this name, the previous pass would have
    // extended it and joined both. The 1ull keeps name 0xFFFFFFFF from wrapping to 0.
    if (name + 1ull == r->start) {  // just below: extend downwards
      r->start = name;
      ++r->count;
      return;
    }
    // The name lies in a gap. link still addresses the pointer to r, so the new node goes in
    // before r and the order holds.
    if (name < r->start) break;
    if (name < end) return;  // already in use
    if (name == end) {  // at the end: extend upwards, joining the next range
      ++r->count;
      MtNameRange* next = r->next;
      // Marking 5 between 1-4 and 6-7 fills the gap: the count becomes 4 + 1 + 2 = 7, and the
      // second node is freed.
      if (next && static_cast<uint64_t>(next->start) == end + 1) {
        r->count += next->count;
        r->next = next->next;
        std::free(next);
      }
      return;
    }
  }
  // Reached for an empty list, a gap, or a name beyond the last range. If the node cannot be
  // allocated, the name stays unmarked.
  if (MtNameRange* r = newRange(*link, name, 1)) *link = r;
}

// Names in the run that are not in use are skipped, so a run may span gaps and several ranges.
// link addresses the pointer that leads to the current range, which lets a node be unlinked
// without a previous pointer.
void icdMtRangeRelease(MtNameRange** head, uint32_t first, uint32_t count) {
  if (count == 0) return;
  const uint64_t lo = first;
  const uint64_t hi = lo + count;  // one past the run
  MtNameRange** link = head;
  while (MtNameRange* r = *link) {
    const uint64_t start = r->start;
    const uint64_t end = start + r->count;
    if (end <= lo) {
      link = &r->next;
      continue;
    }
    if (start >= hi) break;
    if (start >= lo && end <= hi) {  // inside the run: freed
      *link = r->next;
      std::free(r);
      continue;
    }
    // Releasing 4-6 from the range 1-10 gives lo 4 and hi 7: the node keeps 1-3 and the tail takes
    // 7-10. The tail is allocated before the node is cut, so a failure leaves the list intact.
    if (start < lo && end > hi) {  // holds the run: split in two
      MtNameRange* tail = newRange(r->next, static_cast<uint32_t>(hi), static_cast<uint32_t>(end - hi));
      if (!tail) return;  // keeps the names rather than lose the tail
      r->count = static_cast<uint32_t>(lo - start);
      r->next = tail;
      return;
    }
    if (start < lo) {  // overlaps the run's start: cut
      r->count = static_cast<uint32_t>(lo - start);
      link = &r->next;
      continue;
    }
    // Overlaps the run's end.
    r->start = static_cast<uint32_t>(hi);
    // end was computed before start moved, so the count is still right. The ranges after this one
    // lie beyond the run, which ends the walk.
    r->count = static_cast<uint32_t>(end - hi);
    break;
  }
}

bool mtqRangeHas(const MtNameRange* head, uint32_t name) {
  for (const MtNameRange* r = head; r; r = r->next) {
    // The list is sorted, so a name below this range cannot be in a later one.
    if (name < r->start) return false;
    if (static_cast<uint64_t>(name) < static_cast<uint64_t>(r->start) + r->count) return true;
  }
  return false;
}

void mtqFreeRanges(MtNameRange** head) {
  for (MtNameRange* r = *head; r;) {
    MtNameRange* next = r->next;
    std::free(r);
    r = next;
  }
  *head = nullptr;
}

namespace {

// Guards every shared name list: lists shared between contexts are used by
// the application threads of all of them.
std::mutex nameListLock;

}  // namespace

// The shared functions take the lock around the plain range functions, which do no locking
// themselves. The mutex is not recursive, so code holding it must not call another of them.
uint32_t mtqSharedAlloc(MtNameList* list, int32_t n) {
  std::lock_guard<std::mutex> guard(nameListLock);
  return icdMtFreeRangeAlloc(&list->head, n);
}

void mtqSharedMark(MtNameList* list, uint32_t name) {
  std::lock_guard<std::mutex> guard(nameListLock);
  icdMtRangeMarkUsed(&list->head, name);
}

void mtqSharedRelease(MtNameList* list, uint32_t first, uint32_t count) {
  std::lock_guard<std::mutex> guard(nameListLock);
  icdMtRangeRelease(&list->head, first, count);
}

bool mtqSharedHas(MtNameList* list, uint32_t name) {
  std::lock_guard<std::mutex> guard(nameListLock);
  return mtqRangeHas(list->head, name);
}

void icdRetainNameList(MtNameList* list) {
  if (!list) return;
  std::lock_guard<std::mutex> guard(nameListLock);
  ++list->refCount;
}

// Drops one reference, and the last one frees the ranges and the list. The lock lives outside the
// list, so it can still be held while the list is freed.
void icdReleaseNameList(MtNameList* list) {
  if (!list) return;
  std::lock_guard<std::mutex> guard(nameListLock);
  if (list->refCount >= 2) {
    --list->refCount;
    return;
  }
  mtqFreeRanges(&list->head);
  std::free(list);
}

// ---- vertex-array shadows ----

void mtqInitVertexArrayShadow(MtVertexArrayShadow* shadow) {
  std::memset(shadow, 0, sizeof *shadow);
  // The zero fill leaves type 0, which mtqElementBytes does not know; GL_FLOAT is the GL's initial
  // array type.
  for (MtArrayShadow& a : shadow->arrays) a.type = GL_FLOAT;
}

// The table starts as a plain array indexed by name. The hash buckets stay null until
// mtqVertexArrayHashSlot first needs them.
MtVertexArrayTable* mtqCreateVertexArrayTable() {
  auto* t = static_cast<MtVertexArrayTable*>(std::calloc(1, sizeof(MtVertexArrayTable)));
  if (!t) return nullptr;
  t->refCount = 1;
  t->arraySize = 256;
  t->maxArraySize = 1024;
  t->bucketCount = 512;
  // The mask picks a bucket by bit-and, so it must stay bucketCount - 1 and the count a power of
  // two.
  t->bucketMask = 511;
  t->entries = static_cast<MtVertexArrayShadow**>(std::calloc(256, sizeof(MtVertexArrayShadow*)));
  if (!t->entries) {
    std::free(t);
    return nullptr;
  }
  return t;
}

// A table with other holders just loses one reference. The last holder frees the shadows too, so a
// shadow stored here must be a heap block of its own, not the queue's embedded default one.
void mtqFreeVertexArrayTable(MtVertexArrayTable* table) {
  if (!table) return;
  if (table->refCount > 1) {
    --table->refCount;
    return;
  }
  mtqFreeRanges(&table->nameRanges);
  if (table->entries) {
    for (int32_t i = 0; i < table->arraySize; ++i) std::free(table->entries[i]);
    std::free(table->entries);
  }
  if (table->buckets) {
    for (int32_t b = 0; b < table->bucketCount; ++b) {
      for (MtVertexArrayNode* n = table->buckets[b]; n;) {
        MtVertexArrayNode* next = n->next;
        std::free(n->shadow);
        std::free(n);
        n = next;
      }
    }
    std::free(table->buckets);
  }
  std::free(table);
}

// While the array exists it answers alone; the hash is searched once the array is gone. Null means
// that no shadow is recorded for the name.
MtVertexArrayShadow* mtqFindVertexArray(const MtVertexArrayTable* table, uint32_t name) {
  if (table->entries) return name < static_cast<uint32_t>(table->arraySize) ? table->entries[name] : nullptr;
  if (!table->buckets) return nullptr;
  for (MtVertexArrayNode* n = table->buckets[name & table->bucketMask]; n; n = n->next)
    if (n->name == name) return n->shadow;
  return nullptr;
}

// Finds the name's node or makes one with a null shadow, which the caller fills in. Null means out
// of memory.
MtVertexArrayNode* mtqVertexArrayHashSlot(MtVertexArrayTable* table, uint32_t name) {
  if (!table->buckets) {
    table->buckets = static_cast<MtVertexArrayNode**>(std::calloc(table->bucketCount, sizeof(MtVertexArrayNode*)));
    if (!table->buckets) return nullptr;
  }
  // Names 488 and 1000 both give bucket 488, since 1000 & 511 = 488, so the chain is searched by
  // full name.
  MtVertexArrayNode** chain = &table->buckets[name & table->bucketMask];
  for (MtVertexArrayNode* n = *chain; n; n = n->next)
    if (n->name == name) return n;
  auto* n = static_cast<MtVertexArrayNode*>(std::malloc(sizeof(MtVertexArrayNode)));
  if (!n) return nullptr;
  *n = MtVertexArrayNode{*chain, name, nullptr};
  *chain = n;
  return n;
}

// size is the number of entries needed, the highest name plus one. The array grows while that is
// below maxArraySize; from there on the shadows move to the hash.
void mtqGrowVertexArrayTable(int32_t size, MtVertexArrayTable* table) {
  if (!table->entries || table->arraySize >= size) return;
  if (size < table->maxArraySize) {
    // The extra 500 entries spare a copy for each new name: name 300 needs 301 and gets 801, while
    // name 600 needs 601 and is capped at 1024.
    const int32_t grown = size + 500 < table->maxArraySize ? size + 500 : table->maxArraySize;
    auto* e = static_cast<MtVertexArrayShadow**>(std::calloc(grown, sizeof(MtVertexArrayShadow*)));
    if (!e) return;
    std::memcpy(e, table->entries, sizeof(MtVertexArrayShadow*) * table->arraySize);
    std::free(table->entries);
    table->entries = e;
    table->arraySize = grown;
    return;
  }
  // Names this large go to the hash for good. A shadow whose node cannot be
  // made stays in the array, which is then kept.
  for (int32_t i = 0; i < table->arraySize; ++i) {
    if (!table->entries[i]) continue;
    MtVertexArrayNode* n = mtqVertexArrayHashSlot(table, static_cast<uint32_t>(i));
    if (!n) return;
    n->shadow = table->entries[i];
    // Cleared so that the shadow has one owner and mtqFreeVertexArrayTable cannot free it twice.
    table->entries[i] = nullptr;
  }
  std::free(table->entries);
  table->entries = nullptr;
  table->arraySize = 0;
}

// Replaces the pointer without freeing the shadow it held, so that one remains the caller's
// concern. A null shadow makes mtqFindVertexArray report the name as absent.
void mtqSetVertexArray(uint32_t name, MtVertexArrayTable* table, MtVertexArrayShadow* shadow) {
  if (table->entries) {
    // Computed in 64 bits because name 0xFFFFFFFF plus one would wrap to 0 and look as if it
    // fitted the array.
    const uint64_t need = static_cast<uint64_t>(name) + 1;
    mtqGrowVertexArrayTable(need > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(need), table);
    // Tested again because growing may have moved everything to the hash and freed the array.
    if (table->entries) {
      if (name < static_cast<uint32_t>(table->arraySize)) table->entries[name] = shadow;
      return;
    }
  }
  if (MtVertexArrayNode* n = mtqVertexArrayHashSlot(table, name)) n->shadow = shadow;
}

// Bytes of one array element: 3 GL_SHORT components take 6, 4 GL_FLOAT take 16. An unknown type
// gives 0.
int32_t mtqElementBytes(GLenum type, GLint size) {
  switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE:
      return size;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
    case GL_HALF_FLOAT:
      return size * 2;
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_FLOAT:
      return size * 4;
    case GL_DOUBLE:
      return size * 8;
    case 0x140D:
    case 0x140E:
      return 4;
    default:
      return 0;
  }
}

void mtqSetArrayShadow(int index, MtVertexArrayShadow* shadow, GLenum type, GLint size, GLboolean normalized,
                       GLsizei stride, const void* pointer) {
  MtArrayShadow& a = shadow->arrays[index];
  // The array keeps the buffer bound at this moment, as in the GL; a later change of arrayBuffer
  // does not affect it. With a buffer, pointer is an offset into it rather than a client address.
  a.buffer = shadow->arrayBuffer;
  if (a.buffer)
    shadow->bufferSourcedMask |= 1u << index;
  else
    shadow->bufferSourcedMask &= ~(1u << index);
  a.size = size;
  a.type = type;
  a.stride = stride;
  a.normalized = normalized ? 1 : 0;
  a.pointer = reinterpret_cast<uintptr_t>(pointer);
  a.elementBytes = mtqElementBytes(type, size);
  // Stride 0 means tightly packed: 3 GL_FLOAT with stride 0 step 12 bytes, with stride 32 they
  // step 32. The given stride is kept beside it unchanged.
  a.effectiveStride = stride ? stride : a.elementBytes;
}

// ---- glGet shadows ----

namespace {

// GL_FIXED_ONLY clamps unless the drawable has a floating-point colour buffer.
bool clampsColor(const MtCommandQueue* q) {
  return q->clampFragmentColor == GL_TRUE || (q->clampFragmentColor == GL_FIXED_ONLY && q->floatColor == 0);
}

}  // namespace

// Each value is read according to its source kind, then written in the type the caller's glGet
// variant wants. An unsupported kind on either side leaves the target unwritten.
void mtqConvertGetValues(void* target, int n, const void* source, int targetKind, int sourceKind) {
  if (sourceKind == 1 || sourceKind == 2) return;
  for (int i = 0; i < n; ++i) {
    double v = 0;  // the value as a number
    float f = 0;
    int32_t k = 0;
    switch (sourceKind) {
      case kMtKindPlainFloat:
      case kMtKindColor:
        std::memcpy(&f, static_cast<const uint8_t*>(source) + 4 * i, 4);
        v = f;
        break;
      case kMtKindInteger:
        std::memcpy(&k, static_cast<const uint8_t*>(source) + 4 * i, 4);
        v = k;
        break;
      case kMtKindBoolean:
        v = static_cast<const uint8_t*>(source)[i];
        break;
      default:
        return;
    }
    switch (targetKind) {
      case kMtKindFloat:
        static_cast<GLfloat*>(target)[i] = sourceKind == kMtKindInteger ? static_cast<GLfloat>(k) : static_cast<GLfloat>(v);
        break;
      case kMtKindDouble:
        static_cast<GLdouble*>(target)[i] = v;
        break;
      case kMtKindInteger: {
        // Colours map to the full integer range: 1.0 gives (4294967295 - 1) / 2 = 2147483647 and
        // -1.0 gives -2147483648, which needs double precision. Plain floats round to nearest with
        // halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
        GLint out;
        if (sourceKind == kMtKindInteger)
          out = k;
        else if (sourceKind == kMtKindBoolean)
          out = static_cast<GLint>(v);
        else if (sourceKind == kMtKindColor)
          out = static_cast<GLint>((static_cast<double>(f) * 4294967295.0 - 1.0) * 0.5);
        else
          out = static_cast<GLint>(f >= 0 ? f + 0.5f : f - 0.5f);
        static_cast<GLint*>(target)[i] = out;
        break;
      }
      case kMtKindBoolean:
        static_cast<GLboolean*>(target)[i] = v != 0.0 ? GL_TRUE : GL_FALSE;
        break;
      default:
        return;
    }
  }
}

// Returns 1 when the shadow supplied the answer. It returns 0, with params untouched, for a state
// that is not shadowed or whose known bit is clear.
int mtqGetShadowValue(GLenum pname, void* params, const MtCommandQueue* q, int kind) {
  const uint32_t known = q->knownMask;
  switch (pname) {
    case GL_LIGHTING:
      if (!(known & kMtKnownLighting)) return 0;
      mtqConvertGetValues(params, 1, &q->lightingEnabled, kind, kMtKindBoolean);
      return 1;
    case GL_VIEWPORT:
      if (!(known & kMtKnownViewport)) return 0;
      mtqConvertGetValues(params, 4, q->viewportShadow, kind, kMtKindInteger);
      return 1;
    case GL_SCISSOR_BOX:
      if (!(known & kMtKnownScissor)) return 0;
      mtqConvertGetValues(params, 4, q->scissorShadow, kind, kMtKindInteger);
      return 1;
    case GL_COLOR_CLEAR_VALUE: {
      const uint32_t need = kMtKnownClearColor | kMtKnownClamp | kMtKnownDrawFramebuffer;
      // Whether the colour is clamped depends on floatColor, which describes the drawable, so a
      // bound framebuffer object rules out an answer from here.
      if ((known & need) != need || q->drawFramebuffer != 0) return 0;
      float c[4];
      for (int i = 0; i < 4; ++i) {
        c[i] = q->clearColor[i];
        // Clamps a copy, so the stored colour survives a later change of the clamp mode: 1.5 reads
        // back as 1.0 now and as 1.5 once clamping is off.
        if (clampsColor(q)) c[i] = c[i] < 0.0f ? 0.0f : (c[i] > 1.0f ? 1.0f : c[i]);
      }
      mtqConvertGetValues(params, 4, c, kind, kMtKindColor);
      return 1;
    }
    case GL_COLOR_WRITEMASK:
      if (!(known & kMtKnownColorMask)) return 0;
      // The query without an index reports draw buffer 0.
      mtqConvertGetValues(params, 4, q->colorWriteMask[0], kind, kMtKindBoolean);
      return 1;
    default:
      return 0;
  }
}

// ---- creation ----

bool mtqInitClientState(MtCommandQueue* q) {
  q->vertexArrayTable = mtqCreateVertexArrayTable();
  if (!q->vertexArrayTable) return false;
  mtqInitVertexArrayShadow(&q->defaultVertexArray);
  // Points into the queue record itself, so the record must not be moved or copied bytewise.
  q->currentVertexArray = &q->defaultVertexArray;
  q->unpack = MtUnpackShadow{4, 0, 0, 0, 0, 0};
  q->ditherEnabled = 1;
  for (auto& mask : q->colorWriteMask)
    for (uint8_t& b : mask) b = 1;
  // These are the GL's initial values. Shadows not set here rely on the zero fill of mtqCreate's
  // calloc.
  q->clampFragmentColor = GL_FIXED_ONLY;
  // The viewport and scissor box are known once the first make-current
  // has set them from the drawable.
  q->knownMask = kMtKnownAll & ~(kMtKnownViewport | kMtKnownScissor);
  return true;
}

// Gives up one reference on the table, which may have other holders, but frees the query names
// outright. The shared name lists are released separately by mtqDestroy.
void mtqFreeClientState(MtCommandQueue* q) {
  mtqFreeVertexArrayTable(q->vertexArrayTable);
  q->vertexArrayTable = nullptr;
  mtqFreeRanges(&q->queryNames);
}

// ---- pixel sizes ----

int32_t mtqPixelTypeBytes(GLenum type) {
  switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE:
    // A bitmap holds eight pixels per byte. The 1 marks the type as known, and mtqImageSize counts
    // its rows in bits.
    case GL_BITMAP:
    case GL_UNSIGNED_BYTE_3_3_2:
    case GL_UNSIGNED_BYTE_2_3_3_REV:
    case 0x1FFFF:
      return 1;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
    case GL_HALF_FLOAT:
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_5_5_5_1:
    case GL_UNSIGNED_SHORT_5_6_5:
    case GL_UNSIGNED_SHORT_5_6_5_REV:
    case GL_UNSIGNED_SHORT_4_4_4_4_REV:
    case GL_UNSIGNED_SHORT_1_5_5_5_REV:
      return 2;
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_FLOAT:
    case GL_UNSIGNED_INT_8_8_8_8:
    case GL_UNSIGNED_INT_10_10_10_2:
    case GL_UNSIGNED_INT_8_8_8_8_REV:
    case GL_UNSIGNED_INT_2_10_10_10_REV:
    case GL_UNSIGNED_INT_24_8:
    case GL_UNSIGNED_INT_10F_11F_11F_REV:
    case GL_UNSIGNED_INT_5_9_9_9_REV:
    case 0x2FFFF:
    case 0x3FFFF:
    case 0x4FFFF:
      return 4;
    case GL_FLOAT_32_UNSIGNED_INT_24_8_REV:
      return 8;
    // For these and the 16-byte group below, the size is that of a block of 4 x 4 pixels, as
    // mtqImageSize counts them.
    case 0x1FFFFF:
    case 0x2FFFFF:
    case 0x5FFFFF:
    case 0x6FFFFF:
    case 0x9FFFFF:
    case 0xAFFFFF:
      return 8;
    case 0x3FFFFF:
    case 0x4FFFFF:
    case 0x7FFFFF:
    case 0x8FFFFF:
    case 0xBFFFFF:
    case 0xCFFFFF:
      return 16;
    default:
      return 0;
  }
}

namespace {

// Matches values whose low 20 bits are all set, so 0x1FFFFF is a block type and 0x1FFFF is not.
bool isBlockType(GLenum type) { return type >= 0x1FFFFF && type <= 0xCFFFFF && (type & 0xFFFFF) == 0xFFFFF; }

bool isPackedType(GLenum type) {
  return (type >= 0x8032 && type <= 0x8036) || (type >= 0x8362 && type <= 0x8368) || type == 0x84FA ||
         type == 0x8C3B || type == 0x8C3E || type == 0x8DAD || type == 0x1FFFF || type == 0x2FFFF ||
         type == 0x3FFFF || type == 0x4FFFF || isBlockType(type);
}

}  // namespace

int32_t mtqPixelComponents(GLenum format, GLenum type) {
  // The size of a packed type already covers the whole pixel: GL_RGB with GL_UNSIGNED_SHORT_5_6_5
  // is 2 bytes, not 3 times 2.
  if (isPackedType(type)) return 1;
  switch (format) {
    case GL_RGBA:
    case GL_BGRA:
    case 0x8000:  // GL_ABGR_EXT
    case GL_RGBA_INTEGER:
    case GL_BGRA_INTEGER:
      return 4;
    case GL_RGB:
    case GL_BGR:
    case GL_RGB_INTEGER:
    case GL_BGR_INTEGER:
      return 3;
    case GL_LUMINANCE_ALPHA:
    case GL_RG:
    case GL_RG_INTEGER:
    case 0x8D9D:  // GL_LUMINANCE_ALPHA_INTEGER_EXT
      return 2;
    default:
      return 1;
  }
}

// Counts the bytes from the client's pointer to the last pixel read, skipped parts included.
// Returns -1 for a negative size or unknown type, even if another dimension is 0, and 0 for an
// empty image. The sums use 64 bits because products of 32-bit sizes can overflow.
int64_t mtqImageSize(const MtCommandQueue* q, GLsizei width, GLsizei height, GLsizei depth, GLenum format,
                     GLenum type, bool threeD) {
  if (width < 0 || height < 0 || depth < 0) return -1;
  const int32_t typeBytes = mtqPixelTypeBytes(type);
  if (typeBytes == 0) return -1;
  if (width == 0 || height == 0 || depth == 0) return 0;
  const MtUnpackShadow& u = q->unpack;
  // Row length 0 means that rows are as long as the image is wide. Image height and skipped images
  // count for 3D uploads alone.
  int64_t rowLength = u.rowLength >= 1 ? u.rowLength : width;
  int64_t rows = height;
  int64_t imageRows = threeD && u.imageHeight >= 1 ? u.imageHeight : height;
  int64_t skipPixels = u.skipPixels > 0 ? u.skipPixels : 0;
  int64_t skipRows = u.skipRows > 0 ? u.skipRows : 0;
  int64_t skipImages = threeD && u.skipImages > 0 ? u.skipImages : 0;
  int64_t w = width;
  if (isBlockType(type)) {
    // Converts pixels to blocks, rounding up: a width of 10 becomes 3 blocks.
    rowLength = (rowLength + 3) / 4;
    rows = (rows + 3) / 4;
    imageRows = (imageRows + 3) / 4;
    w = (w + 3) / 4;
    skipPixels = (skipPixels + 3) / 4;
    skipRows = (skipRows + 3) / 4;
  }
  const int64_t groupBytes = static_cast<int64_t>(typeBytes) * mtqPixelComponents(format, type);
  int64_t rowBytes;
  int64_t lastRowBytes;  // bytes of the last row up to its last pixel
  if (type == GL_BITMAP) {
    rowBytes = (rowLength + 7) / 8;
    lastRowBytes = (skipPixels + w + 7) / 8;
  } else {
    rowBytes = groupBytes * rowLength;
    lastRowBytes = groupBytes * (skipPixels + w);
  }
  const int64_t a = u.alignment >= 1 ? u.alignment : 1;
  // Pads rows to the alignment. A 5 x 2 GL_RGB image of unsigned bytes at alignment 4 has 15-byte
  // rows padded to 16.
  if (rowBytes % a) rowBytes += a - rowBytes % a;
  // Every row the GL reads: the skipped images and rows, the whole images
  // before the last, and the last image's rows up to its last pixel.
  const int64_t fullRows = (skipImages + depth - 1) * imageRows + skipRows + rows - 1;
  // The last row goes without padding, because the client's memory may end at its last pixel: the
  // 5 x 2 example needs 1 * 16 + 15 = 31 bytes, not 32.
  return fullRows * rowBytes + lastRowBytes;
}

}  // namespace zticd
