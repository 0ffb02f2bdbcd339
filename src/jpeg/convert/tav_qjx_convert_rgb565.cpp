// Kernels into RGB565, from every source kind.
#include "jpeg/convert/tav_qjx_convert_walk.h"

using namespace tav_qjx_convert;

// Instantiates the expand walk with a 5:6:5 finish, nearest and bilinear, with dithered twins
// except for RGB565 sources. The Uint888 entries can forward because SrcPacked<0> picks 3 or 4
// bytes per pixel from the source format at run time.
TAV_QJX_CONVERTER_DEFINE_NB(Rgb565ToRgb565, SrcRgb565, Dst565)
TAV_QJX_CONVERTER_DEFINE_NBD(Uint8ToRgb565, SrcIndex8, Dst565)
TAV_QJX_CONVERTER_DEFINE_NBD(Uint8888ToRgb565, SrcPacked<0>, Dst565)
TAV_QJX_CONVERTER_FORWARD(Uint888ToRgb565, Uint8888ToRgb565)
TAV_QJX_CONVERTER_FORWARD(Uint888ToRgb565_Dither, Uint8888ToRgb565_Dither)
TAV_QJX_CONVERTER_FORWARD(Uint888ToRgb565_Bilinear, Uint8888ToRgb565_Bilinear)
TAV_QJX_CONVERTER_FORWARD(Uint888ToRgb565_Bilinear_Dither, Uint8888ToRgb565_Bilinear_Dither)
TAV_QJX_CONVERTER_DEFINE_NBD(Yuv422SemiplanarToRgb565, SrcSemi<0>, Dst565)
TAV_QJX_CONVERTER_DEFINE_NBD(Yuv420SemiplanarToRgb565, SrcSemi<1>, Dst565)
TAV_QJX_CONVERTER_DEFINE_NBD(Yuv444InterleavedToRgb565, SrcYuv444, Dst565)
