// EXIF containers and entries: set-up, lookups, and the setters that keep the
// IFD byte counters and the pointer tags in step with the entries.
#include <cstdlib>
#include <cstring>

#include "jpeg/exif/tav_qjx_exif.h"
#include "jpeg/exif/tav_qjx_exif_layout.h"

namespace {

// Keeps the tags of an EXIF block in up to five IFD containers, each a fixed-capacity array of
// entries that own their values. Every entry points back to its container, and setting up or
// releasing an entry moves the container's valueBytes and ifdBytes by the same amounts, so the
// size of the segment can be foretold without walking the entries. The setters check arguments and
// projected length first, then change the entry, and setEntry finally adds the pointer tags that
// link the sub-IFDs. A container must be constructed before init. Emptying an entry frees nothing
// and leaves its owner in place.
void emptyEntry(tav_qjx_ExifData *e) {
  e->tag = 0;
  e->type = TAV_QJX_EXIF_UNDEFINED;
  e->position = -1;
  e->count = 0;
  e->size = 0;
  e->value = nullptr;
}

// Releases what the entry holds and lowers its owner's counters by what it added.
void releaseEntry(tav_qjx_ExifData *e) {
  tav_qjx_Exif *owner = e->owner;
  // An empty entry never raised the counters, so it must not lower them; this also makes a second
  // release harmless.
  const bool set = e->value != nullptr || e->tag != 0 || e->type != TAV_QJX_EXIF_UNDEFINED;
  if (set && owner != nullptr) {
    owner->valueBytes -= e->size;
    // Values of up to 4 bytes fit in the 12-byte entry itself; larger ones add their size. A
    // 4-byte value counts 12, an 8-byte value 20. tav_qjx_ExifData_init adds by the same formula,
    // and the two must change together.
    owner->ifdBytes -= 12u + (e->size > 4 ? e->size : 0u);
  }
  std::free(e->value);
  emptyEntry(e);
}

// Only the addressed container is checked; the other four may be null.
bool validIfds(tav_qjx_Exif *const ifds[5], uint32_t ifdIndex) {
  return ifds != nullptr && ifdIndex < TAV_QJX_EXIF_IFD_COUNT && ifds[ifdIndex] != nullptr;
}

// The pointer tags an entry in IFD ifdIndex needs: {container, tag}.
struct PointerNeed {
  uint32_t ifd, tag;
};
// Returns how many needs were filled in. Interoperability has two because its pointer sits in the
// Exif IFD, which in turn has to be reachable from IFD0.
uint32_t pointerNeeds(uint32_t ifdIndex, PointerNeed needs[2]) {
  switch (ifdIndex) {
    case TAV_QJX_EXIF_IFD_EXIF:
      needs[0] = {TAV_QJX_EXIF_IFD0, TAV_QJX_EXIF_TAG_EXIF_IFD};
      return 1;
    case TAV_QJX_EXIF_IFD_INTEROP:
      needs[0] = {TAV_QJX_EXIF_IFD_EXIF, TAV_QJX_EXIF_TAG_INTEROP_IFD};
      needs[1] = {TAV_QJX_EXIF_IFD0, TAV_QJX_EXIF_TAG_EXIF_IFD};
      return 2;
    case TAV_QJX_EXIF_IFD_GPS:
      needs[0] = {TAV_QJX_EXIF_IFD0, TAV_QJX_EXIF_TAG_GPS_IFD};
      return 1;
    default:
      return 0;
  }
}

// The pointer tags that an entry in IFD ifdIndex needs and the set lacks.
tav_qjx_Status missingPointers(tav_qjx_Exif *const ifds[5], uint32_t ifdIndex, PointerNeed missing[2], uint32_t *n) {
  PointerNeed needs[2];
  const uint32_t all = pointerNeeds(ifdIndex, needs);
  *n = 0;
  for (uint32_t k = 0; k < all; ++k) {
    const tav_qjx_Exif *p = ifds[needs[k].ifd];
    // A container that must hold a pointer has to exist, even if it is still empty.
    if (p == nullptr) return TAV_QJX_E_ARG;
    // find returns used for an absent tag. A pointer tag already there counts as present whatever
    // its value.
    if (tav_qjx_Exif_find(p, needs[k].tag) >= p->used) missing[(*n)++] = needs[k];
  }
  return TAV_QJX_OK;
}

// Argument checks shared by the setters; *size receives the value's size.
tav_qjx_Status checkSetArgs(tav_qjx_Exif *const ifds[5], uint32_t ifdIndex, uint32_t type, const void *data,
                            uint32_t count, uint64_t *size) {
  if (!validIfds(ifds, ifdIndex) || (data == nullptr && count != 0)) return TAV_QJX_E_ARG;
  const uint32_t componentSize = tav_qjx_ExifDataType_componentSize(type);
  // Size 0 marks an unknown type, here type 0 and everything from 13 up.
  if (componentSize == 0) return TAV_QJX_E_ARG;
  *size = static_cast<uint64_t>(componentSize) * count;
  return TAV_QJX_OK;
}

// Sets up the next free entry of ifd and copies the value in; nothing is added
// on failure.
tav_qjx_Status appendEntry(tav_qjx_Exif *ifd, uint32_t type, uint32_t tag, const void *data, uint32_t count) {
  if (ifd->used >= ifd->capacity) return TAV_QJX_E_ARG;
  tav_qjx_ExifData *e = &ifd->entries[ifd->used];
  const tav_qjx_Status st = tav_qjx_ExifData_init(e, tag, type, count);
  if (st != 0) return st;
  // Tag 0, type UNDEFINED and count 0 make tav_qjx_ExifData_init succeed with an empty entry. That
  // is refused here, or used would count a slot that holds nothing.
  if (e->tag == 0 && e->type == TAV_QJX_EXIF_UNDEFINED && e->value == nullptr) return TAV_QJX_E_ARG;
  if (e->size > 0) std::memcpy(e->value, data, e->size);
  // Raised last, so lookups do not see the slot until its value is in place.
  ++ifd->used;
  return TAV_QJX_OK;
}

// APP1 length of the set after the IFDs grow by the given bytes.
uint64_t projectedLength(tav_qjx_Exif *const ifds[5], const int64_t growth[5]) {
  uint32_t bytes[5];
  for (uint32_t k = 0; k < 5; ++k) {
    const int64_t b = (ifds[k] != nullptr ? ifds[k]->ifdBytes : 0) + growth[k];
    // Clamped because a plain cast could wrap: 0x20000000 components of 8 bytes grow an empty IFD
    // by 4294967308, which would be cut down to 12 and look small.
    bytes[k] = b > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(b);
  }
  return tav_qjx_ExifLayout_app1Length(bytes);
}

}  // namespace

extern "C" {

uint32_t tav_qjx_ExifDataType_componentSize(uint32_t type) {
  static const uint8_t kSizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  return type < 13 ? kSizes[type] : 0u;
}

tav_qjx_Status tav_qjx_construct_Exif(tav_qjx_Exif *ifd, tav_qjx_Environment *env) {
  if (ifd == nullptr) return TAV_QJX_E_ARG;
  // init releases whatever entries and capacity describe, so both must be zero before its first
  // call.
  std::memset(ifd, 0, sizeof *ifd);
  ifd->env = env;
  return TAV_QJX_OK;
}

// Init with capacity 0 frees everything and allocates nothing; the container can be initialised
// again afterwards.
tav_qjx_Status tav_qjx_destruct_Exif(tav_qjx_Exif *ifd) { return tav_qjx_Exif_init(ifd, 0, 0); }

tav_qjx_Status tav_qjx_Exif_init(tav_qjx_Exif *ifd, uint32_t index, int32_t capacity) {
  if (ifd == nullptr || capacity < 0) return TAV_QJX_E_ARG;
  // Runs to capacity, not used, because slots past used can also have been set up through
  // tav_qjx_ExifData_init.
  for (int32_t i = 0; i < ifd->capacity; ++i) releaseEntry(&ifd->entries[i]);
  std::free(ifd->entries);
  ifd->entries = nullptr;
  ifd->index = index;
  ifd->used = ifd->capacity = 0;
  ifd->valueBytes = ifd->ifdBytes = 0;
  if (capacity == 0) return TAV_QJX_OK;
  ifd->entries = static_cast<tav_qjx_ExifData *>(std::calloc(static_cast<size_t>(capacity), sizeof(tav_qjx_ExifData)));
  // Capacity is still 0 at this point, so a failed allocation leaves a valid empty container.
  if (ifd->entries == nullptr) return TAV_QJX_E_NOMEM;
  ifd->capacity = capacity;
  for (int32_t i = 0; i < capacity; ++i) {
    emptyEntry(&ifd->entries[i]);
    // The back pointer ties the entries to this address: a container with entries must not be
    // moved or copied as a plain struct.
    ifd->entries[i].owner = ifd;
  }
  return TAV_QJX_OK;
}

// Keeps the array and its capacity; the counters come down through the releases.
tav_qjx_Status tav_qjx_Exif_clear(tav_qjx_Exif *ifd) {
  if (ifd == nullptr) return TAV_QJX_E_ARG;
  for (int32_t i = 0; i < ifd->capacity; ++i) releaseEntry(&ifd->entries[i]);
  ifd->used = 0;
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_Exif_add(tav_qjx_Exif *ifd) {
  if (ifd == nullptr) return TAV_QJX_E_ARG;
  if (ifd->used >= ifd->capacity) return TAV_QJX_E_STATE;
  // Takes in the next slot as it stands. The byte counters change only when the entry is set up.
  ++ifd->used;
  return TAV_QJX_OK;
}

// Deletes the half-open range [from, to), clipped to the used entries. With used 5, from 1 and to
// 3, entries 1 and 2 are released, 3 and 4 move down to 1 and 2, and used becomes 3.
tav_qjx_Status tav_qjx_Exif_del(tav_qjx_Exif *ifd, int32_t from, int32_t to) {
  if (ifd == nullptr) return TAV_QJX_E_ARG;
  if (from < 0) from = 0;
  if (to > ifd->used) to = ifd->used;
  if (from >= to) return TAV_QJX_OK;
  for (int32_t i = from; i < to; ++i) releaseEntry(&ifd->entries[i]);
  const int32_t removed = to - from;
  std::memmove(&ifd->entries[from], &ifd->entries[to],
               static_cast<size_t>(ifd->used - to) * sizeof(tav_qjx_ExifData));
  for (int32_t i = ifd->used - removed; i < ifd->used; ++i) {
    // These slots still hold the value pointers of the entries that moved down. They are emptied
    // without a release, which would free those values and lower the counters a second time.
    emptyEntry(&ifd->entries[i]);
    ifd->entries[i].owner = ifd;
  }
  ifd->used -= removed;
  return TAV_QJX_OK;
}

// Absence is reported as used, not as -1, so callers compare the result with used. Of several
// entries with one tag the first is found.
int32_t tav_qjx_Exif_find(const tav_qjx_Exif *ifd, uint32_t tag) {
  if (ifd == nullptr) return 0;
  for (int32_t i = 0; i < ifd->used; ++i)
    if (ifd->entries[i].tag == tag) return i;
  return ifd->used;
}

// Index and error code share the return value, so the result must be checked before it is used as
// an index.
uint32_t tav_qjx_Exif_findExistence(const tav_qjx_Exif *ifd, uint32_t tag) {
  if (ifd == nullptr) return TAV_QJX_E_ARG;
  const int32_t i = tav_qjx_Exif_find(ifd, tag);
  return i < ifd->used ? static_cast<uint32_t>(i) : TAV_QJX_E_NOTFOUND;
}

uint32_t tav_qjx_Exif_getOffset(const tav_qjx_Exif *ifd, uint32_t tag) {
  if (ifd == nullptr) return 0xFFFFFFFFu;
  const int32_t i = tav_qjx_Exif_find(ifd, tag);
  if (i >= ifd->used) return 0xFFFFFFFFu;
  const tav_qjx_ExifData &e = ifd->entries[i];
  // A 4-byte type with count 1 guarantees that value holds the 4 bytes copied below. A stored
  // value of 0xFFFFFFFF cannot be told from a missing one.
  if ((e.type != TAV_QJX_EXIF_LONG && e.type != TAV_QJX_EXIF_SLONG) || e.count != 1) return 0xFFFFFFFFu;
  uint32_t v;
  std::memcpy(&v, e.value, 4);
  return v;
}

uint32_t tav_qjx_Exif_getOffsetAndDelPointerExif(tav_qjx_Exif *ifd, uint32_t tag) {
  const uint32_t v = tav_qjx_Exif_getOffset(ifd, tag);
  if (ifd != nullptr) {
    const int32_t i = tav_qjx_Exif_find(ifd, tag);
    // For an absent tag i equals used, and del clips the range to nothing. An entry of the wrong
    // type or count is deleted too, although the result is 0xFFFFFFFF.
    tav_qjx_Exif_del(ifd, i, i + 1);
  }
  return v;
}

tav_qjx_Status tav_qjx_ExifData_init(tav_qjx_ExifData *entry, uint32_t tag, uint32_t type, uint32_t count) {
  if (entry == nullptr) return TAV_QJX_E_ARG;
  // The old value goes first, so it no longer counts in the owner's valueBytes below, and any
  // later failure leaves the entry empty.
  releaseEntry(entry);
  const uint32_t componentSize = tav_qjx_ExifDataType_componentSize(type);
  if (componentSize == 0) return TAV_QJX_E_ARG;
  if (tag == 0 && type == TAV_QJX_EXIF_UNDEFINED && count == 0) return TAV_QJX_OK;
  // Counts come from files: the product is formed in 64 bits.
  const uint64_t size = static_cast<uint64_t>(componentSize) * count;
  tav_qjx_Exif *owner = entry->owner;
  const uint64_t held = owner != nullptr ? owner->valueBytes : 0;
  // The values of one IFD may total at most 65535 bytes: with 65000 held, 535 more pass and 536
  // are refused.
  if (size > 65535u || held + size >= 65536u) return TAV_QJX_E_DATA;
  uint8_t *value = nullptr;
  // A count of 0 keeps value null and allocates nothing, as calloc may return null for size 0 and
  // look like a failure. Otherwise the storage is zeroed and the caller copies the data in.
  if (size > 0) {
    value = static_cast<uint8_t *>(std::calloc(static_cast<size_t>(size), 1));
    if (value == nullptr) return TAV_QJX_E_NOMEM;
  }
  entry->tag = tag;
  entry->type = type;
  entry->value = value;
  entry->count = size > 0 ? count : 0u;
  entry->size = static_cast<uint32_t>(size);
  if (owner != nullptr) {
    owner->valueBytes += entry->size;
    owner->ifdBytes += 12u + (entry->size > 4 ? entry->size : 0u);
  }
  return TAV_QJX_OK;
}

// Appends without looking for the tag, so setting one twice gives two entries, of which find
// returns the first; tav_qjx_Exif_setReEntry replaces.
tav_qjx_Status tav_qjx_Exif_setEntry(tav_qjx_Exif *const ifds[5], uint32_t ifdIndex, uint32_t type, uint32_t tag,
                                     const void *data, uint32_t count) {
  uint64_t size;
  tav_qjx_Status st = checkSetArgs(ifds, ifdIndex, type, data, count, &size);
  if (st != 0) return st;
  tav_qjx_Exif *target = ifds[ifdIndex];
  if (target->used >= target->capacity) return TAV_QJX_E_ARG;
  // The segment must still fit once the entry and the pointer tags it brings
  // are in: every byte they add counts, the new IFDs' heads included.
  int64_t growth[5] = {};
  growth[ifdIndex] = 12 + static_cast<int64_t>(size > 4 ? size : 0);
  PointerNeed missing[2];
  uint32_t n;
  st = missingPointers(ifds, ifdIndex, missing, &n);
  if (st != 0) return st;
  for (uint32_t k = 0; k < n; ++k) {
    const tav_qjx_Exif *p = ifds[missing[k].ifd];
    // One free slot per container is enough: the needs never name the same container twice, nor
    // the target itself.
    if (p->used >= p->capacity) return TAV_QJX_E_ARG;
    // A pointer is one LONG, stored inside its 12-byte entry. A first 4-byte value in the
    // Interoperability IFD thus adds 12 bytes to each of three IFDs.
    growth[missing[k].ifd] += 12;
  }
  if (projectedLength(ifds, growth) > 65535u) return TAV_QJX_E_ARG;
  st = appendEntry(target, type, tag, data, count);
  if (st != 0) return st;
  return tav_qjx_ExifList_addPointerTags(ifds);
}

tav_qjx_Status tav_qjx_ExifList_addPointerTags(tav_qjx_Exif *const ifds[5]) {
  if (!validIfds(ifds, TAV_QJX_EXIF_IFD0)) return TAV_QJX_E_ARG;
  // Interoperability first: its pointer makes the Exif IFD non-empty.
  static const uint32_t kOrder[3] = {TAV_QJX_EXIF_IFD_INTEROP, TAV_QJX_EXIF_IFD_EXIF, TAV_QJX_EXIF_IFD_GPS};
  const uint32_t zero = 0;
  for (uint32_t ifdIndex : kOrder) {
    // An empty IFD gets no pointer. Tags already present are not added again, so repeated calls
    // change nothing.
    if (ifds[ifdIndex] == nullptr || ifds[ifdIndex]->used == 0) continue;
    PointerNeed missing[2];
    uint32_t n;
    tav_qjx_Status st = missingPointers(ifds, ifdIndex, missing, &n);
    // Pointers go in with offset 0 as their value. Those added before a failure stay in.
    for (uint32_t k = 0; k < n && st == 0; ++k)
      st = appendEntry(ifds[missing[k].ifd], TAV_QJX_EXIF_LONG, missing[k].tag, &zero, 1);
    if (st != 0) return st;
  }
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_Exif_setReEntry(tav_qjx_Exif *const ifds[5], uint32_t ifdIndex, uint32_t type, uint32_t tag,
                                       const void *data, uint32_t count) {
  uint64_t size;
  const tav_qjx_Status checked = checkSetArgs(ifds, ifdIndex, type, data, count, &size);
  if (checked != 0) return checked;
  tav_qjx_Exif *ifd = ifds[ifdIndex];
  const int32_t i = tav_qjx_Exif_find(ifd, tag);
  if (i >= ifd->used) return TAV_QJX_E_ARG;
  tav_qjx_ExifData *e = &ifd->entries[i];
  int64_t growth[5] = {};
  // The entry itself stays, so only the bytes outside it count: replacing 20 bytes by 8 gives -12,
  // replacing 4 by 8 gives +8.
  growth[ifdIndex] = static_cast<int64_t>(size > 4 ? size : 0) - (e->size > 4 ? e->size : 0);
  if (projectedLength(ifds, growth) > 65535u) return TAV_QJX_E_ARG;
  // Refusals come before the old value is let go, so that a refused
  // replacement leaves the entry as it was.
  if (size > 65535u || static_cast<uint64_t>(ifd->valueBytes) - e->size + size >= 65536u) return TAV_QJX_E_DATA;
  // Frees the old value before data is copied, so data must not point into this entry's own value.
  const tav_qjx_Status st = tav_qjx_ExifData_init(e, tag, type, count);
  if (st != 0 || (e->tag == 0 && e->type == TAV_QJX_EXIF_UNDEFINED && e->value == nullptr)) {
    // The entry could not be set up again: it goes rather than stay as an
    // entry that the IFD's counters no longer hold.
    tav_qjx_Exif_del(ifd, i, i + 1);
    return st != 0 ? st : TAV_QJX_E_ARG;
  }
  if (e->size > 0) std::memcpy(e->value, data, e->size);
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_Exif_getMakerNoteOffset(tav_qjx_Exif *const ifds[5], uint32_t *offset) {
  if (ifds == nullptr || offset == nullptr) return TAV_QJX_E_ARG;
  // With ifdBytes 32 in the first container and 0 in the second the result is 8 + 32 + 6 + 12 =
  // 58; an empty or null container adds nothing, not even the 6. The result holds only for the
  // present entries and changes when either container does.
  uint32_t at = 8;
  for (uint32_t k = 0; k < 2; ++k)
    if (ifds[k] != nullptr && ifds[k]->ifdBytes != 0) at += ifds[k]->ifdBytes + 6;
  *offset = at + 12;
  return TAV_QJX_OK;
}

}  // extern "C"
