// The converter's front end: construction, kernel selection by a table of the
// kinds' kernels and the slot rule, the checks of convert and the draw
// rectangle helper.
#include "jpeg/convert/tav_qjx_image_converter.h"

#include <algorithm>

#include "jpeg/base/tav_qjx_util.h"

namespace {

// Chooses and runs the one kernel that turns a source image into a destination image. Init stores
// the options, reduces the destination code to a Kind and takes that kind's table; the source Kind
// then picks the row, and palette, interpolation and dither pick the slot whose function lands in
// conv->kernel. The caller sets srcWidth and srcHeight after init, and convert then checks both
// images against the stored formats and calls the kernel. The enumerators are row numbers of the
// tables, so their order must match the rows, and kNone lies one past the last row and must be
// caught before indexing.
enum Kind { kRgb565, kUint888, kUint8888, kYuv422, kYuv420, kYuv444, kIndex8, kKinds, kNone = kKinds };

// Formats that differ only in byte order or chroma order share a kind and so a kernel; RGBA8888
// and BGRA8888 both give kUint8888.
Kind kindOf(uint32_t code) {
  switch (code) {
    case TAV_QJX_RGB565: return kRgb565;
    case TAV_QJX_RGB888: case TAV_QJX_BGR888: return kUint888;
    case TAV_QJX_BGRA8888: case TAV_QJX_RGBA8888: case TAV_QJX_ABGR8888: return kUint8888;
    case TAV_QJX_YUV422_SEMIPLANAR: case TAV_QJX_YVU422_SEMIPLANAR: return kYuv422;
    case TAV_QJX_YUV420_SEMIPLANAR: case TAV_QJX_YVU420_SEMIPLANAR: return kYuv420;
    case TAV_QJX_YUV444_YUV: return kYuv444;
    case TAV_QJX_UINT8: return kIndex8;
    default: return kNone;
  }
}

bool isSemiplanar(Kind k) { return k == kYuv422 || k == kYuv420; }

// The kernels of one pair: nearest, dithered nearest, bilinear, dithered bilinear.
struct PairKernels {
  // d and bd are null for pairs without a dither kernel; select puts n and b in their place.
  tav_qjx_ImageConverterExpandFunction n, d, b, bd;
};

#define K(name) tav_qjx_ImageConverter_expand##name
#define NB(name) {K(name), nullptr, K(name##_Bilinear), nullptr}
#define NBD(name) {K(name), K(name##_Dither), K(name##_Bilinear), K(name##_Bilinear_Dither)}
// Rows are positional and follow Kind: the third row serves kUint8888. The palette row is spelled
// Uint8 here but Index8 in the other tables, and RGB565 to RGB565 is the one pair of this table
// without dither kernels.
const PairKernels kIntoRgb565[kKinds] = {
    NB(Rgb565ToRgb565),           NBD(Uint888ToRgb565),          NBD(Uint8888ToRgb565),
    NBD(Yuv422SemiplanarToRgb565), NBD(Yuv420SemiplanarToRgb565), NBD(Yuv444InterleavedToRgb565),
    NBD(Uint8ToRgb565)};
const PairKernels kIntoUint888[kKinds] = {
    NB(Rgb565ToUint888),           NB(Uint888ToUint888),          NB(Uint8888ToUint888),
    NB(Yuv422SemiplanarToUint888), NB(Yuv420SemiplanarToUint888), NB(Yuv444InterleavedToUint888),
    NB(Index8ToUint888)};
const PairKernels kIntoUint8888[kKinds] = {
    NB(Rgb565ToUint8888),           NB(Uint888ToUint8888),          NB(Uint8888ToUint8888),
    NB(Yuv422SemiplanarToUint8888), NB(Yuv420SemiplanarToUint8888), NB(Yuv444InterleavedToUint8888),
    NB(Index8ToUint8888)};
const PairKernels kIntoYuv422[kKinds] = {
    NB(Rgb565ToYuv422Semiplanar),           NB(Uint888ToYuv422Semiplanar),
    NB(Uint8888ToYuv422Semiplanar),         NB(Yuv422SemiplanarToYuv422Semiplanar),
    NB(Yuv420SemiplanarToYuv422Semiplanar), NB(Yuv444InterleavedToYuv422Semiplanar),
    NB(Index8ToYuv422Semiplanar)};
const PairKernels kIntoYuv420[kKinds] = {
    NB(Rgb565ToYuv420Semiplanar),           NB(Uint888ToYuv420Semiplanar),
    NB(Uint8888ToYuv420Semiplanar),         NB(Yuv422SemiplanarToYuv420Semiplanar),
    NB(Yuv420SemiplanarToYuv420Semiplanar), NB(Yuv444InterleavedToYuv420Semiplanar),
    NB(Index8ToYuv420Semiplanar)};
const PairKernels kIntoYuv444[kKinds] = {
    NB(Rgb565ToYuv444Interleaved),           NB(Uint888ToYuv444Interleaved),
    NB(Uint8888ToYuv444Interleaved),         NB(Yuv422SemiplanarToYuv444Interleaved),
    NB(Yuv420SemiplanarToYuv444Interleaved), NB(Yuv444InterleavedToYuv444Interleaved),
    NB(Index8ToYuv444Interleaved)};
#undef NBD
#undef NB
#undef K

// Slot ((palette given) * 2 + (interpolation == 1)) * 2 + (dither > 0); a
// palette source has nothing in the slots without a palette.
tav_qjx_Status select(tav_qjx_ImageConverter *conv, Kind src, const PairKernels &k) {
  // Asking for dither where the pair has none falls back to the plain kernel instead of failing.
  const tav_qjx_ImageConverterExpandFunction x = k.d ? k.d : k.n, y = k.bd ? k.bd : k.b;
  const bool pal = src == kIndex8;
  const tav_qjx_ImageConverterExpandFunction slots[8] = {
      pal ? nullptr : k.n, pal ? nullptr : x, pal ? nullptr : k.b, pal ? nullptr : y,
      k.n,                 x,                 k.b,                 y};
  // With a palette, interpolation 1 and dither 0 this is (1 * 2 + 1) * 2 + 0 = 6, the plain
  // bilinear kernel. Without a palette, nearest with dither 5 gives slot 1. Sources other than
  // kIndex8 find the same kernels in both halves, so a palette passed for them changes nothing.
  const int slot = ((conv->palette != nullptr) * 2 + (conv->interpolation == 1)) * 2 + (conv->dither > 0);
  // Stored even when null, so a failed selection also drops the earlier kernel and convert answers
  // TAV_QJX_E_STATE.
  conv->kernel = slots[slot];
  return conv->kernel ? TAV_QJX_OK : TAV_QJX_E_UNSUPPORTED;
}

// The source switch of one destination kind.
tav_qjx_Status setFor(tav_qjx_ImageConverter *conv, const PairKernels *table) {
  // The source comes from the converter, as do the options read by select, so all of them must be
  // stored before a setExpandFunction call.
  const Kind src = kindOf(conv->srcFormat);
  if (src == kNone) {
    conv->kernel = nullptr;
    return TAV_QJX_E_UNSUPPORTED;
  }
  return select(conv, src, table[src]);
}

}  // namespace

extern "C" {

tav_qjx_Status tav_qjx_construct_ImageConverter(tav_qjx_ImageConverter *conv,
                                                tav_qjx_Environment *env) {
  if (!conv) return TAV_QJX_E_ARG;
  // The null kernel makes convert refuse to run until a selection has succeeded.
  conv->dstFormat = TAV_QJX_NONE, conv->srcFormat = TAV_QJX_NONE, conv->kernel = nullptr;
  conv->srcWidth = 0, conv->srcHeight = 0, conv->rotation = 0, conv->dither = 0;
  tav_qjx_custom_memset(conv->seeds, 0, sizeof conv->seeds);
  conv->palette = nullptr, conv->interpolation = 0, conv->env = env;
  return TAV_QJX_OK;
}

// The converter owns nothing: palette and env are not released here, and the argument is not even
// looked at.
tav_qjx_Status tav_qjx_destruct_ImageConverter(tav_qjx_ImageConverter *) { return TAV_QJX_OK; }

// The source kind is fixed by the function's name and conv->srcFormat is not consulted, while
// palette, interpolation and dither still come from conv. Neither stored format is updated, and
// convert goes on comparing the images with those.
#define TAV_QJX_SELECTOR(S, SK, D, table)                                                   \
  tav_qjx_Status tav_qjx_ImageConverter_get##S##To##D##Function(tav_qjx_ImageConverter *conv) { \
    return select(conv, SK, table[SK]);                                                      \
  }
#define TAV_QJX_SELECTORS_INTO(D, table)                                                    \
  TAV_QJX_SELECTOR(Rgb565, kRgb565, D, table) TAV_QJX_SELECTOR(Uint888, kUint888, D, table) \
  TAV_QJX_SELECTOR(Uint8888, kUint8888, D, table)                                            \
  TAV_QJX_SELECTOR(Yuv422Semiplanar, kYuv422, D, table)                                      \
  TAV_QJX_SELECTOR(Yuv420Semiplanar, kYuv420, D, table)                                      \
  TAV_QJX_SELECTOR(Yuv444Interleaved, kYuv444, D, table) TAV_QJX_SELECTOR(Uint8, kIndex8, D, table)
TAV_QJX_SELECTORS_INTO(Rgb565, kIntoRgb565)
TAV_QJX_SELECTORS_INTO(Uint888, kIntoUint888)
TAV_QJX_SELECTORS_INTO(Uint8888, kIntoUint8888)
TAV_QJX_SELECTORS_INTO(Yuv422Semiplanar, kIntoYuv422)
TAV_QJX_SELECTORS_INTO(Yuv420Semiplanar, kIntoYuv420)
TAV_QJX_SELECTORS_INTO(Yuv444Interleaved, kIntoYuv444)
#undef TAV_QJX_SELECTORS_INTO
#undef TAV_QJX_SELECTOR

tav_qjx_Status tav_qjx_ImageConverter_setExpandFunctionRgb565(tav_qjx_ImageConverter *conv) {
  return setFor(conv, kIntoRgb565);
}
tav_qjx_Status tav_qjx_ImageConverter_setExpandFunctionUint888(tav_qjx_ImageConverter *conv) {
  return setFor(conv, kIntoUint888);
}
tav_qjx_Status tav_qjx_ImageConverter_setExpandFunctionUint8888(tav_qjx_ImageConverter *conv) {
  return setFor(conv, kIntoUint8888);
}
tav_qjx_Status tav_qjx_ImageConverter_setExpandFunctionYuv422Semiplanar(tav_qjx_ImageConverter *conv) {
  return setFor(conv, kIntoYuv422);
}
tav_qjx_Status tav_qjx_ImageConverter_setExpandFunctionYuv420Semiplanar(tav_qjx_ImageConverter *conv) {
  return setFor(conv, kIntoYuv420);
}
tav_qjx_Status tav_qjx_ImageConverter_setExpandFunctionYuv444Interleaved(tav_qjx_ImageConverter *conv) {
  return setFor(conv, kIntoYuv444);
}

// Can be called again to reconfigure a converter. srcWidth and srcHeight are left as they were,
// and the palette pointer is kept, not copied, so the palette must outlive the conversions.
tav_qjx_Status tav_qjx_ImageConverter_init(tav_qjx_ImageConverter *conv, uint32_t dstFormat,
                                           uint32_t srcFormat, int32_t degrees, int32_t dither,
                                           int32_t interpolation, const uint32_t *palette) {
  if (!conv) return TAV_QJX_E_ARG;
  conv->dstFormat = dstFormat, conv->srcFormat = srcFormat, conv->dither = dither;
  conv->interpolation = interpolation, conv->palette = palette;
  // 270 gives 3, 450 gives 5 % 4 = 1 and 89 gives 0. Negative angles keep their sign, so -90 gives
  // -1, which init accepts and convert turns down.
  conv->rotation = (degrees / 90) % 4;
  // Every init restarts the seeds, so dither noise repeats from one init to the next but runs on
  // between converts.
  conv->seeds[0] = 0xDEADBEEFu, conv->seeds[1] = 0xFEE1BAADu;
  conv->seeds[2] = 0xBAADF00Du, conv->seeds[3] = 0xBADDCAFEu;
  // Cleared before the switch because an unsupported destination returns without reaching select,
  // and the previous kernel would otherwise stay callable.
  conv->kernel = nullptr;
  switch (kindOf(dstFormat)) {
    case kRgb565: return tav_qjx_ImageConverter_setExpandFunctionRgb565(conv);
    case kUint888: return tav_qjx_ImageConverter_setExpandFunctionUint888(conv);
    case kUint8888: return tav_qjx_ImageConverter_setExpandFunctionUint8888(conv);
    case kYuv422: return tav_qjx_ImageConverter_setExpandFunctionYuv422Semiplanar(conv);
    case kYuv420: return tav_qjx_ImageConverter_setExpandFunctionYuv420Semiplanar(conv);
    case kYuv444: return tav_qjx_ImageConverter_setExpandFunctionYuv444Interleaved(conv);
    default: return TAV_QJX_E_UNSUPPORTED;
  }
}

tav_qjx_Status tav_qjx_ImageConverter_convert(tav_qjx_ImageConverter *conv, tav_qjx_Image *dst,
                                              const tav_qjx_Image *src, const int32_t rect[4],
                                              int32_t scaleX, int32_t scaleY, int64_t offX,
                                              int64_t offY) {
  if (!conv || !dst || !src) return TAV_QJX_E_ARG;
  if (!conv->kernel) return TAV_QJX_E_STATE;
  // The cast folds two tests into one: a negative rotation such as -1 becomes 4294967295 and fails
  // together with anything above 3.
  if (uint32_t(conv->rotation) > 3) return TAV_QJX_E_ARG;
  // The images must be of the kinds the kernel was chosen for: the kernels
  // take their byte offsets and planes from the images themselves.
  const Kind dk = kindOf(dst->format), sk = kindOf(src->format);
  // Kinds are compared, not codes: a BGRA8888 image passes on a converter set up for RGBA8888.
  if (dk != kindOf(conv->dstFormat) || sk != kindOf(conv->srcFormat)) return TAV_QJX_E_ARG;
  if (!dst->plane0 || !src->plane0) return TAV_QJX_E_ARG;
  if ((isSemiplanar(sk) && !src->plane1) || (isSemiplanar(dk) && !dst->plane1)) return TAV_QJX_E_ARG;
  // The source view must be a non-empty part of the source image.
  if (conv->srcWidth <= 0 || conv->srcHeight <= 0 || conv->srcWidth > src->width ||
      conv->srcHeight > src->height)
    return TAV_QJX_E_ARG;
  if (scaleX < 0 || scaleY < 0) return TAV_QJX_E_ARG;
  // Rotations 1 and 3 swap the axes. A 640 x 480 destination then has upright bounds {0, 0, 480,
  // 640}, and the factor given for the destination's Y runs along the source's X, hence the
  // swapped scales.
  const bool odd = conv->rotation & 1;
  const int32_t bounds[4] = {0, 0, odd ? dst->height : dst->width, odd ? dst->width : dst->height};
  // The view size goes in twice, as the clamp limit and as the full size of the bilinear mapping,
  // so both refer to the view and not to the whole source image.
  const tav_qjx_ImageConverterTransform t = {odd ? scaleY : scaleX, odd ? scaleX : scaleY,
                                             conv->srcWidth, conv->srcHeight,
                                             conv->srcWidth, conv->srcHeight};
  // seeds is passed as the converter's own array, so a dither kernel changes conv; one converter
  // should not serve two converts at the same time.
  return conv->kernel(dst, src, bounds, &t, uint32_t(conv->rotation), conv->dither, conv->seeds,
                      offX, offY, conv->palette);
}

// Widens an empty or inverted rectangle to one pixel per axis, in upright coordinates, and leaves
// axes of at least one pixel alone, even beyond the image. With limX 100, left = right = 10 gives
// right 11; left = right = 100 is capped at 100 and stays empty.
tav_qjx_Status tav_qjx_ImageConverter_adjustDrawRect(int32_t rect[4], const tav_qjx_Image *dst,
                                                     int32_t rotation) {
  if (!rect || !dst) return TAV_QJX_E_ARG;
  const bool odd = rotation & 1;
  const int32_t limX = odd ? dst->height : dst->width, limY = odd ? dst->width : dst->height;
  // Both the difference and the + 1 are formed in 64 bits, since extreme int32 coordinates would
  // overflow.
  if (int64_t(rect[2]) - rect[0] < 1) rect[2] = int32_t(std::min<int64_t>(int64_t(rect[0]) + 1, limX));
  if (int64_t(rect[3]) - rect[1] < 1) rect[3] = int32_t(std::min<int64_t>(int64_t(rect[1]) + 1, limY));
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_ImageConverter_getElementsOffset(int32_t *o0, int32_t *o1, int32_t *o2,
                                                        int32_t *o3, uint32_t format) {
  int32_t o[4];
  switch (format) {
    case TAV_QJX_RGB888: case TAV_QJX_YUV444_YUV: o[0] = 0, o[1] = 1, o[2] = 2, o[3] = -1; break;
    case TAV_QJX_BGR888: o[0] = 2, o[1] = 1, o[2] = 0, o[3] = -1; break;
    case TAV_QJX_BGRA8888: o[0] = 2, o[1] = 1, o[2] = 0, o[3] = 3; break;
    case TAV_QJX_RGBA8888: o[0] = 0, o[1] = 1, o[2] = 2, o[3] = 3; break;
    case TAV_QJX_ABGR8888: o[0] = 3, o[1] = 2, o[2] = 1, o[3] = 0; break;
    // For the semiplanar formats the second and third offsets count within a chroma pair, not
    // within the luma plane, which is why two of them can be 0.
    case TAV_QJX_YUV422_SEMIPLANAR: case TAV_QJX_YUV420_SEMIPLANAR: o[0] = 0, o[1] = 0, o[2] = 1, o[3] = -1; break;
    case TAV_QJX_YVU422_SEMIPLANAR: case TAV_QJX_YVU420_SEMIPLANAR: o[0] = 0, o[1] = 1, o[2] = 0, o[3] = -1; break;
    default: o[0] = o[1] = o[2] = o[3] = -1; break;
  }
  int32_t *out[4] = {o0, o1, o2, o3};
  // Runs for unknown formats too, so the caller's variables then hold -1 and not old values.
  for (int i = 0; i < 4; i++)
    if (out[i]) *out[i] = o[i];
  // The first offset is the mark of a known format; the fourth could not serve, being -1 for
  // formats without alpha as well.
  return o[0] < 0 ? TAV_QJX_E_FAIL : TAV_QJX_OK;
}

}  // extern "C"
