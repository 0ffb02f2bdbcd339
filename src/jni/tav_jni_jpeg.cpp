// JPEG jobs of the bridge: host callbacks, content sniffing, metadata reading,
// decoding and encoding through the JPEG engine interface.
#include "jni/tav_jni_jpeg.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "jpeg/interface/tav_qjx_engine.h"

namespace {

// A file handle of the host: one cell holding the open file or none.
struct FileCell {
  // The engine sees a cell only as a 64-bit number, its address. The cell outlives the file in it:
  // one handle can be opened, closed and opened again until it is destroyed.
  FILE* file;
};

// Handle 0 becomes a null pointer, which the callbacks test for before touching the cell.
FileCell* cellOf(uint64_t handle) { return reinterpret_cast<FileCell*>(static_cast<uintptr_t>(handle)); }

// The flag is only ever set here, so one failure during a job is remembered to its end, where
// jpegEngine_encodeImage turns it into TAV_JNI_E_IO.
void noteFailure(void* context) {
  if (context != nullptr) static_cast<tav_JniJob*>(context)->ioFailed = 1;
}

// Closes the cell's file; a failing close (data not on disk) is noted.
void closeCell(void* context, FileCell* cell) {
  // Buffered bytes may be written only by fclose, so a full disk can show up here for the first
  // time. The pointer is cleared even after a failure, because a FILE must not be used again after
  // fclose; a second closeCell then does nothing.
  if (cell->file != nullptr && std::fclose(cell->file) != 0) noteFailure(context);
  cell->file = nullptr;
}

// The GPano namespace, compared without its terminator.
constexpr char kGPano[] = "http://ns.google.com/photos/1.0/panorama/";
// The length without the terminator, checked by the assertion below. It is used in the offset
// arithmetic, so text and number must change together.
constexpr int32_t kGPanoLength = 41;
static_assert(sizeof(kGPano) - 1 == kGPanoLength);
constexpr uint8_t kMark[4] = {'K', 'V', 'X', 'R'};

// Offset (0 .. last) in bytes where needle starts, or -1.
int64_t findAt(const uint8_t* bytes, int64_t last, const void* needle, int32_t length) {
  // `last` is inclusive, so callers must leave room for the needle after it. A negative value runs
  // no step and gives -1.
  for (int64_t off = 0; off <= last; ++off)
    if (std::memcmp(bytes + off, needle, static_cast<size_t>(length)) == 0) return off;
  return -1;
}

bool hasGPano(const uint8_t* buffer, int32_t got) {
  // At least one byte must follow the namespace. With got = 50 the offsets 0 to 8 are tried, and a
  // match at 8 ends before byte 49.
  return got > kGPanoLength && findAt(buffer, got - kGPanoLength - 1, kGPano, kGPanoLength) >= 0;
}

// One engine context with its work buffer: stopped after a start and
// finalised on every path.
class Engine {
 public:
  // The job's address goes into the callback table, so the job must outlive the engine: closing in
  // the destructor can still report a failure into it. Callers therefore declare the job first.
  explicit Engine(tav_JniJob* job) { tav_jni_hostTable(&table_, job); }
  ~Engine() {
    // Covers the early returns that never reach close(). After close() both flags are false and
    // only the buffer is left to free, which comes last because the engine works in it.
    if (started_) tavrel_JpegEngine_stop(&handle_);
    if (initialised_) tavrel_JpegEngine_finalize(&handle_);
    std::free(buffer_);
  }
  // A copy would stop, finalise and free the same engine a second time.
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  uint32_t open(const char* format, int32_t w, int32_t h, uint32_t mode) {
    const uint32_t size = tavrel_JpegEngine_getBufferSize(format, w, h, w, h, mode);
    // A size of 0 still asks for one byte, so that a null result can only mean that memory ran
    // out.
    buffer_ = std::calloc(size != 0 ? size : 1, 1);
    if (buffer_ == nullptr) return TAV_JNI_E_MEMORY;
    uint32_t st = tavrel_JpegEngine_initialize(&handle_, buffer_, size, &table_);
    if (st != 0) return st;
    // Set before the two calls below, so that a failure in either still leads to finalize; a
    // failed initialize does not.
    initialised_ = true;
    if ((st = tavrel_JpegEngine_setImageFormat(&handle_, format)) != 0) return st;
    return tavrel_JpegEngine_setFunction(&handle_, mode);
  }
  // A path wins when both sources are given; with neither, the job fails with an argument error.
  uint32_t input(const tav_JniPathRecord* path, const tav_JniDataRecord* data) {
    if (path != nullptr) return tavrel_JpegEngine_setInputFile(&handle_, path->text, path->length);
    if (data != nullptr) return tavrel_JpegEngine_setInputData(&handle_, data->data, data->size);
    return TAV_JNI_E_ARG;
  }
  uint32_t start() {
    const uint32_t st = tavrel_JpegEngine_start(&handle_);
    started_ = true;  // a failed start may still hold a stream: stop it too
    return st;
  }
  // One process call: 0 or 1 is success.
  uint32_t process() {
    int32_t progress = 0;
    const uint32_t st = tavrel_JpegEngine_process(&handle_, &progress);
    return st <= 1 ? 0 : st;
  }
  // Stop and finalise on the ordinary road; their joined status.
  uint32_t close() {
    // Joins both codes with OR, stopping before finalising. Clearing the flags makes a second
    // call, or the destructor after it, do nothing.
    uint32_t st = 0;
    if (started_) st |= tavrel_JpegEngine_stop(&handle_);
    if (initialised_) st |= tavrel_JpegEngine_finalize(&handle_);
    started_ = initialised_ = false;
    return st;
  }
  tavrel_JpegEngineHandle* h() { return &handle_; }

 private:
  JpegEngineCallbacks table_{};
  tavrel_JpegEngineHandle handle_ = nullptr;
  void* buffer_ = nullptr;
  bool initialised_ = false;
  bool started_ = false;
};

// Steps 1 to 4 of reading the metadata, on an open decoding engine.
uint32_t readMetadata(Engine& e, const char* format, const tav_JniPathRecord* path, const tav_JniDataRecord* data,
                      AppSegmentRecord* app9, AppSegmentRecord* xmp, int32_t* orientation, int32_t* count) {
  // The real picture size can only be asked for after the start, so the work buffer is sized for
  // 8192 x 8192. On return the engine is still started, which lets the caller go on to decode with
  // it.
  uint32_t st = e.open(format, 8192, 8192, TAVREL_JPEG_ENGINE_FUNCTION_DECODE_EXIF);
  if (st == 0) st = e.input(path, data);
  if (st == 0) st = e.start();
  if (st != 0) return st;
  if (app9 != nullptr || xmp != nullptr) {
    // Indexed by the number of the APP marker: counts[1] is for APP1, counts[9] for APP9.
    int32_t counts[16] = {};
    if ((st = tavrel_JpegEngine_getAppSegmentInfo(e.h(), counts)) != 0) return st;
    if (app9 != nullptr) {
      if (counts[9] > 0) {
        if ((st = tavrel_JpegEngine_getAppSegmentPartial(e.h(), 9, 0, app9->pointer, &app9->size, 0)) != 0)
          return st;
      } else {
        app9->size = 0;
      }
    }
    if (xmp != nullptr) {
      // The size field has two roles: on entry it is the buffer's capacity, on return the bytes
      // found. It is set to 0 at once, so a search without a match reports an empty segment even
      // though the buffer has been written.
      const int32_t capacity = xmp->size;
      xmp->size = 0;
      // APP1 is used for Exif as well as XMP, so the segments are read one after another into the
      // same buffer until one contains the panorama namespace.
      for (int32_t i = 0; i < counts[1]; ++i) {
        int32_t got = capacity;
        if ((st = tavrel_JpegEngine_getAppSegmentPartial(e.h(), 1, i, xmp->pointer, &got, 0)) != 0) return st;
        // Keeps the search below inside the buffer when the reported size exceeds the capacity.
        if (got > capacity) got = capacity;
        if (hasGPano(xmp->pointer, got)) {
          xmp->size = got;
          break;
        }
      }
    }
    // This result needs both kinds to be requested and both to be empty. When only one is asked
    // for, its absence is a success with size 0. As the status is not zero, jpegEngine_decodeImage
    // stops on it before decoding.
    if (app9 != nullptr && xmp != nullptr && app9->size == 0 && xmp->size == 0) return TAV_JNI_NO_METADATA;
  }
  if (orientation != nullptr && count != nullptr) {
    // A stream without the tag reads as the upright default.
    const uint16_t* values = nullptr;
    // The count only tells how many values may be read and is not updated for the caller. The
    // orientation is written only when both pointers are given.
    uint32_t n = static_cast<uint32_t>(*count);
    const uint32_t ost = tavrel_JpegEngine_getExifTagUint16(e.h(), 0, 274, &values, &n);
    *orientation = (ost == 0 && values != nullptr && n > 0) ? values[0] : 1;
  }
  return 0;
}

// Preset means that the caller brings its own pixels: both sides and the first plane must be set.
// If any of them is missing, the picture is overwritten with newly allocated pixels.
bool preset(const RawImage* p) { return p->width != 0 && p->height != 0 && p->plane0 != nullptr; }

// Owned pixels of w x h in the format for a picture that is not preset.
uint32_t allocatePixels(RawImage* picture, const char* format, int32_t w, int32_t h) {
  const int32_t id = tav_jni_getImageFormatId(format);
  if (id == 0) return TAV_JNI_E_UNSUPPORTED;
  // These sides were read from the stream, so a bad size counts as a broken input and not as a
  // wrong argument.
  if (w < 1 || h < 1) return TAV_JNI_E_IO;
  const uint64_t bytes = tav_jni::pictureBytes(w, h, id);
  // A byte count of 0 takes the same way out as a failed allocation. On success the pixels belong
  // to the picture's owner, who has to free them.
  void* pixels = bytes != 0 ? std::calloc(bytes, 1) : nullptr;
  if (pixels == nullptr) return TAV_JNI_E_MEMORY;
  tav_jni::wrap(picture, pixels, w, h, id);
  return 0;
}

// Closes the engine even when decoding failed, and the first error wins over the closing status.
// Pixels allocated for the picture stay in it after a failure, so the caller still has to free
// them.
uint32_t decodeInto(Engine& e, RawImage* picture) {
  uint32_t st = tavrel_JpegEngine_setOutputImage(e.h(), picture);
  if (st == 0) st = e.process();
  const uint32_t closed = e.close();
  return st != 0 ? st : closed;
}

// Exif counts the terminating zero of a text: "ABC" gives 4.
uint32_t asciiCount(const char* s) { return static_cast<uint32_t>(std::strlen(s) + 1); }

// A null text leaves the tag out, and the result of setting it is not passed on.
void setAscii(tavrel_JpegEngineHandle* h, uint32_t ifd, uint32_t tag, const char* text) {
  if (text != nullptr) tavrel_JpegEngine_setExifTagAscii(h, ifd, tag, text, asciiCount(text));
}

// Tags in ascending order within each IFD, as TIFF requires (the writer keeps
// the order in which they are set).
// The Orientation (274) goes in its place among them; its failure is returned.
uint32_t setExifTags(tavrel_JpegEngineHandle* h, const ExifInfo* x, const uint16_t* orientation) {
  tavrel_JpegEngine_setTiffEndian(h, 1);
  tavrel_JpegEngine_setExifTagUint32(h, TAV_QJX_EXIF_IFD0, 256, &x->imageWidth, 1);
  tavrel_JpegEngine_setExifTagUint32(h, TAV_QJX_EXIF_IFD0, 257, &x->imageHeight, 1);
  setAscii(h, TAV_QJX_EXIF_IFD0, 271, x->maker);
  setAscii(h, TAV_QJX_EXIF_IFD0, 272, x->model);
  if (orientation != nullptr) {
    const uint32_t st = tavrel_JpegEngine_setExifTagUint16(h, TAV_QJX_EXIF_IFD0, 274, orientation, 1);
    if (st != 0) return st;
  }
  setAscii(h, TAV_QJX_EXIF_IFD0, 305, x->software);
  setAscii(h, TAV_QJX_EXIF_IFD0, 306, x->dateTime);
  if (x->exifVersion.data != nullptr && x->exifVersion.count > 0)
    tavrel_JpegEngine_setExifTagUndefined(h, TAV_QJX_EXIF_IFD_EXIF, 36864, x->exifVersion.data,
                                          static_cast<uint32_t>(x->exifVersion.count));
  setAscii(h, TAV_QJX_EXIF_IFD_EXIF, 36867, x->dateTimeOriginal);
  setAscii(h, TAV_QJX_EXIF_IFD_EXIF, 36868, x->dateTimeDigitized);
  // Rational values are stored as pairs of numerator and denominator, so a count of 1 stands for
  // two numbers in the array.
  if (x->maxAperture.count >= 1)
    tavrel_JpegEngine_setExifTagUrational(h, TAV_QJX_EXIF_IFD_EXIF, 37381, x->maxAperture.pairs, 1);
  if (x->focalLength.count >= 1)
    tavrel_JpegEngine_setExifTagUrational(h, TAV_QJX_EXIF_IFD_EXIF, 37386, x->focalLength.pairs, 1);
  tavrel_JpegEngine_setExifTagUint16(h, TAV_QJX_EXIF_IFD_EXIF, 40961, &x->colorSpace, 1);
  setAscii(h, TAV_QJX_EXIF_IFD_EXIF, 42016, x->imageUniqueId);
  // The GPS block is written whole or not at all. Latitude and longitude need three pairs each,
  // for degrees, minutes and seconds: 37 degrees 30 minutes is 37/1, 30/1, 0/1. One missing item
  // drops the entire block, which still counts as success.
  const bool gps = x->gpsVersion.data != nullptr && x->gpsVersion.count > 0 && x->gpsLatitudeRef != nullptr &&
                   x->gpsLongitudeRef != nullptr && x->gpsLatitude.count >= 3 && x->gpsLongitude.count >= 3 &&
                   x->gpsAltitudeRef.data != nullptr && x->gpsAltitudeRef.count > 0 && x->gpsAltitude.count >= 1;
  if (!gps) return 0;
  tavrel_JpegEngine_setExifTagUint8(h, TAV_QJX_EXIF_IFD_GPS, 0, x->gpsVersion.data,
                                    static_cast<uint32_t>(x->gpsVersion.count));
  tavrel_JpegEngine_setExifTagAscii(h, TAV_QJX_EXIF_IFD_GPS, 1, x->gpsLatitudeRef,
                                    asciiCount(x->gpsLatitudeRef));
  tavrel_JpegEngine_setExifTagUrational(h, TAV_QJX_EXIF_IFD_GPS, 2, x->gpsLatitude.pairs, 3);
  tavrel_JpegEngine_setExifTagAscii(h, TAV_QJX_EXIF_IFD_GPS, 3, x->gpsLongitudeRef,
                                    asciiCount(x->gpsLongitudeRef));
  tavrel_JpegEngine_setExifTagUrational(h, TAV_QJX_EXIF_IFD_GPS, 4, x->gpsLongitude.pairs, 3);
  tavrel_JpegEngine_setExifTagUint8(h, TAV_QJX_EXIF_IFD_GPS, 5, x->gpsAltitudeRef.data,
                                    static_cast<uint32_t>(x->gpsAltitudeRef.count));
  tavrel_JpegEngine_setExifTagUrational(h, TAV_QJX_EXIF_IFD_GPS, 6, x->gpsAltitude.pairs, 1);
  return 0;
}

}  // namespace

extern "C" {

// The zeroed cell starts without an open file. When memory runs out the handle is 0, which the
// other callbacks recognise.
uint64_t jpegEngine_Create(void*) {
  auto* cell = static_cast<FileCell*>(std::calloc(1, sizeof(FileCell)));
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(cell));
}

int32_t jpegEngine_Destroy(void* context, uint64_t handle) {
  FileCell* cell = cellOf(handle);
  if (cell == nullptr) return 0;
  closeCell(context, cell);  // an engine that never closed its file
  std::free(cell);
  return 0;
}

// A file still open under this handle is closed first, or it would be lost when the pointer is
// replaced.
int32_t jpegEngine_Fopen(void* context, const char* name, const char* mode, uint64_t handle, uint64_t) {
  FileCell* cell = cellOf(handle);
  if (cell == nullptr || name == nullptr || mode == nullptr) return -1;
  closeCell(context, cell);
  cell->file = std::fopen(name, mode);
  return cell->file != nullptr ? 0 : -1;
}

// Reports 0 even if closing failed; the failure travels through the job's flag. The cell itself
// stays valid until jpegEngine_Destroy.
int32_t jpegEngine_Fclose(void* context, uint64_t handle) {
  FileCell* cell = cellOf(handle);
  if (cell != nullptr) closeCell(context, cell);
  return 0;
}

// End of file, a read error and an unusable handle all look like a short or zero count. Unlike
// writing, reading never sets the job's failure flag.
int32_t jpegEngine_Fread(void*, void* buffer, int32_t n, uint64_t handle) {
  FileCell* cell = cellOf(handle);
  if (cell == nullptr || cell->file == nullptr || buffer == nullptr || n <= 0) return 0;
  return static_cast<int32_t>(std::fread(buffer, 1, static_cast<size_t>(n), cell->file));
}

int32_t jpegEngine_Fwrite(void* context, const void* buffer, int32_t n, uint64_t handle) {
  FileCell* cell = cellOf(handle);
  // Tested before the pointers, so that an empty write is not recorded as a failure.
  if (n <= 0) return 0;
  if (cell == nullptr || cell->file == nullptr || buffer == nullptr) {
    noteFailure(context);
    return 0;
  }
  const size_t done = std::fwrite(buffer, 1, static_cast<size_t>(n), cell->file);
  // A short write is both returned and remembered: if 1000 of 4096 bytes get through, the engine
  // receives 1000 and the job is marked as failed.
  if (done != static_cast<size_t>(n)) noteFailure(context);
  return static_cast<int32_t>(done);
}

int32_t jpegEngine_Fseek(void*, uint64_t handle, int32_t position) {
  FileCell* cell = cellOf(handle);
  if (cell == nullptr || cell->file == nullptr) return -1;
  return std::fseek(cell->file, position, SEEK_SET);
}

int32_t jpegEngine_Ftell(void*, uint64_t handle) {
  FileCell* cell = cellOf(handle);
  if (cell == nullptr || cell->file == nullptr) return -1;
  return static_cast<int32_t>(std::ftell(cell->file));
}

// `size` is the destination's capacity on entry and the copied length on return. A job without
// segments is a success that leaves both untouched.
uint32_t jpegEngine_getAppSegmentData(void* context, uint8_t* destination, uint32_t* size, int32_t index) {
  const tav_JniJob* job = static_cast<const tav_JniJob*>(context);
  if (job == nullptr || job->segments == nullptr) return 0;
  if (destination == nullptr || size == nullptr || index < 0 || index > 1) return TAV_JNI_E_ARG;
  const AppSegmentRecord& s = job->segments[index];
  // The negative test has to precede the cast, which would turn -1 into a huge unsigned size. A
  // segment that is too large is refused whole, never cut.
  if (s.pointer == nullptr || s.size < 0 || static_cast<uint32_t>(s.size) > *size) return TAV_JNI_E_ARG;
  std::memcpy(destination, s.pointer, static_cast<size_t>(s.size));
  *size = static_cast<uint32_t>(s.size);
  return 0;
}

void tav_jni_hostTable(JpegEngineCallbacks* t, tav_JniJob* job) {
  *t = JpegEngineCallbacks{};
  t->hostContext = job;
  t->create = jpegEngine_Create;
  t->destroy = jpegEngine_Destroy;
  t->open = jpegEngine_Fopen;
  t->close = jpegEngine_Fclose;
  t->read = jpegEngine_Fread;
  t->write = jpegEngine_Fwrite;
  t->seek = jpegEngine_Fseek;
  t->tell = jpegEngine_Ftell;
  // This is decided once, when the table is built. A job's segments must therefore be set before
  // its Engine is constructed, as jpegEngine_encodeImage does.
  if (job != nullptr && job->segments != nullptr) t->getAppSegment = jpegEngine_getAppSegmentData;
}

// Walks the leading APP segments and gives 1 for the four-byte mark in an APP9, 2 for the panorama
// namespace in an APP1, and 0 for neither. The start at 2 skips the JPEG start marker.
void getContentType(const uint8_t* b, int64_t n, int32_t* type) {
  int32_t r = 0;
  int64_t p = 2;
  while (p < n) {
    if (b[p] != 0xFF) {
      ++p;
      continue;
    }
    if (p + 1 >= n) break;
    const uint8_t m = b[p + 1];
    if (m != 0xE1 && m != 0xE9) {
      // The first marker outside APP0 to APP15 ends the search, for example a quantisation table
      // (0xDB).
      if (m < 0xE0 || m > 0xEF) break;
      p += 2;
      continue;
    }
    // Every read below stays inside the segment, which ends inside the data.
    const int64_t L = p + 3 < n ? (static_cast<int64_t>(b[p + 2]) << 8 | b[p + 3]) : -1;
    // L counts its own two bytes, so p + 2 + L is the first byte after the segment. The test must
    // stay strict, because the searches below can read that byte: with L = 42 the namespace is
    // compared with b[p + 4] to b[p + 44], and p + 44 is p + 2 + L.
    if (L < 0 || p + 2 + L >= n) {
      p += 5;
      continue;
    }
    const uint8_t* payload = b + p + 4;
    if (m == 0xE1) {
      if (L >= 6 && std::memcmp(payload, "Exif", 4) == 0) {
        // Lands exactly on the next marker: from p = 2 with L = 100 the scan goes on at 104.
        p += 2 + L;
      } else if (L > kGPanoLength) {
        const int64_t off = findAt(payload, L - kGPanoLength - 1, kGPano, kGPanoLength);
        if (off >= 0) {
          // The scan continues after this, since a mark in a later APP9 still takes precedence and
          // changes the answer to 1.
          r = 2;
          p += 4 + off + 2;
        } else {
          p += L - 36;
        }
      } else {
        p += 5;
      }
    } else if (L > 4) {
      if (findAt(payload, L - 5, kMark, 4) >= 0) {
        *type = 1;
        return;
      }
      p += L + 1;
    } else {
      p += 5;
    }
  }
  *type = r;
}

uint32_t jpegEngine_readPanoramaInfo(const char* format, const tav_JniPathRecord* path,
                                     const tav_JniDataRecord* data, AppSegmentRecord* app9, AppSegmentRecord* xmp,
                                     int32_t* orientation, int32_t* count) {
  tav_JniJob job{};
  Engine e(&job);
  const uint32_t st = readMetadata(e, format, path, data, app9, xmp, orientation, count);
  // On an error the Engine destructor does the closing; on success the closing status is the
  // result.
  if (st != 0) return st;
  return e.close();
}

uint32_t jpegEngine_decodeImage(RawImage* picture, const char* format, const tav_JniPathRecord* path,
                                const tav_JniDataRecord* data, AppSegmentRecord* app9, AppSegmentRecord* xmp,
                                int32_t* orientation, int32_t* count) {
  if (picture == nullptr) return TAV_JNI_E_ARG;
  tav_JniJob job{};
  Engine e(&job);
  uint32_t st = readMetadata(e, format, path, data, app9, xmp, orientation, count);
  if (st != 0) return st;
  // Sizing and allocation wait until the engine has started, when the stream's own size is known.
  // A preset picture skips both and is decoded into as it stands.
  if (!preset(picture)) {
    int32_t w = 0, h = 0;
    if ((st = tavrel_JpegEngine_getImageSize(e.h(), &w, &h)) != 0) return st;
    if ((st = allocatePixels(picture, format, w, h)) != 0) return st;
  }
  return decodeInto(e, picture);
}

// `scale` is read and written: on return it holds the factor really used. With a preset picture it
// is neither checked nor changed.
uint32_t jpegEngine_decodeImageScaled(RawImage* picture, const char* format, const tav_JniPathRecord* path,
                                      const tav_JniDataRecord* data, double* scale, int32_t expectedWidth,
                                      int32_t expectedHeight) {
  if (picture == nullptr || scale == nullptr) return TAV_JNI_E_ARG;
  tav_JniJob job{};
  Engine e(&job);
  uint32_t st = e.open(format, 8192, 8192, TAVREL_JPEG_ENGINE_FUNCTION_DECODE);
  if (st == 0) st = e.input(path, data);
  if (st == 0) st = e.start();
  if (st != 0) return st;
  if (!preset(picture)) {
    int32_t w = 0, h = 0;
    if ((st = tavrel_JpegEngine_getImageSize(e.h(), &w, &h)) != 0) return st;
    // A NaN or non-positive scale decodes at the stored size.
    if (!(*scale > 0.0) || !(*scale <= 1.0)) *scale = 1.0;
    int32_t ow = w, oh = h;
    // When an expected size is given and the stored size differs from it, the picture is decoded
    // unscaled. An expected width or height below 1 switches this comparison off.
    if (expectedWidth >= 1 && expectedHeight > 0 && (w != expectedWidth || h != expectedHeight)) {
      *scale = 1.0;
    } else {
      // Rounded to the nearest pixel: 4001 x 2000 at 0.25 gives 1000 x 500. A side that rounds to
      // 0 is refused by allocatePixels.
      ow = static_cast<int32_t>(w * *scale + 0.5);
      oh = static_cast<int32_t>(h * *scale + 0.5);
    }
    if ((st = allocatePixels(picture, format, ow, oh)) != 0) return st;
  }
  return decodeInto(e, picture);
}

void tav_jni_freeExifInfo(ExifInfo* x) {
  if (x == nullptr) return;
  // All these pointers must come from the malloc family; null ones are fine. The struct itself is
  // not freed but emptied at the end, so a second call does no harm.
  for (char* s : {x->maker, x->model, x->software, x->dateTime, x->dateTimeOriginal, x->dateTimeDigitized,
                  x->imageUniqueId, x->gpsLatitudeRef, x->gpsLongitudeRef})
    std::free(s);
  for (uint8_t* b : {x->exifVersion.data, x->gpsVersion.data, x->gpsAltitudeRef.data}) std::free(b);
  for (uint32_t* r : {x->maxAperture.pairs, x->focalLength.pairs, x->gpsLatitude.pairs, x->gpsLongitude.pairs,
                      x->gpsAltitude.pairs})
    std::free(r);
  *x = ExifInfo{};
}

// The plain picture wins when both kinds are given. The first failing step skips the later ones,
// but the engine is closed in any case.
uint32_t jpegEngine_encodeImage(const RawImage* picture, const RawImageEx* pitched, const char* format,
                                const char* path, int32_t pathLength, int32_t* outputSize,
                                const uint16_t* orientation, const AppSegmentRecord* segments, int32_t count,
                                const ExifInfo* exif) {
  if ((picture == nullptr && pitched == nullptr) || format == nullptr || path == nullptr) return TAV_JNI_E_ARG;
  const int32_t w = static_cast<int32_t>(picture != nullptr ? picture->width : pitched->width);
  const int32_t h = static_cast<int32_t>(picture != nullptr ? picture->height : pitched->height);
  tav_JniJob job{};
  if (segments != nullptr && count > 0) job.segments = segments;
  uint32_t st = 0;
  {
    Engine e(&job);
    st = e.open(format, w, h, TAVREL_JPEG_ENGINE_FUNCTION_ENCODE_EXIF);
    const JpegEngineEncodeParam param{16, 16, 3, 230, 0};
    if (st == 0) st = tavrel_JpegEngine_setEncodeParam(e.h(), &param);
    if (st == 0)
      st = picture != nullptr ? tavrel_JpegEngine_setInputImage(e.h(), picture)
                              : tavrel_JpegEngine_setInputImageEx(e.h(), pitched);
    if (st == 0) st = tavrel_JpegEngine_setOutputFile(e.h(), path, pathLength);
    // Only the number of segments is passed here; their bytes are supplied through the table's
    // jpegEngine_getAppSegmentData.
    if (st == 0 && job.segments != nullptr) st = tavrel_JpegEngine_setAppSegment(e.h(), count);
    // With Exif data the orientation is set inside setExifTags, so that it keeps its place in the
    // tag order; the branch below handles an orientation on its own. It is thus never set twice.
    if (st == 0 && exif != nullptr) st = setExifTags(e.h(), exif, orientation);
    if (st == 0 && exif == nullptr && orientation != nullptr)
      st = tavrel_JpegEngine_setExifTagUint16(e.h(), 0, 274, orientation, 1);
    if (st == 0) st = e.start();
    if (st == 0) st = e.process();
    if (st == 0 && outputSize != nullptr) st = tavrel_JpegEngine_getOutputSize(e.h(), outputSize);
    // Closing must come before the ioFailed test below, because the last bytes may be written, and
    // fail, only while the file is being closed.
    const uint32_t closed = e.close();
    if (st == 0) st = closed;
  }
  // Bytes that never reached the file (disk full, a failing close).
  if (job.ioFailed != 0) st |= TAV_JNI_E_IO;
  return st;
}

// Rounds up to the next of 1, 0.5, 0.25 and 0.125: 0.3 becomes 0.5, while an exact 0.25 stays.
// Values above 1 become 1, and zero or negative ones become 0.125. NaN fails each comparison and
// is returned unchanged.
double tav_jni_snapScale(double s) {
  if (s > 0.5) return 1.0;
  if (s > 0.25) return 0.5;
  if (s > 0.125) return 0.25;
  if (s <= 0.125) return 0.125;
  return s;
}

}  // extern "C"
