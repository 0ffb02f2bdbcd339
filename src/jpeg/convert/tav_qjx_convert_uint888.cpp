// Kernels into 24-bit RGB (RGB888, BGR888), from every source kind.
#include "jpeg/convert/tav_qjx_convert_walk.h"

using namespace tav_qjx_convert;

// Instantiates the expand walk with a three-byte finish that takes its channel offsets from the
// destination format, so one kernel serves both byte orders. Source alpha is dropped, and no
// dithered variants exist, so seeds stay untouched.
TAV_QJX_CONVERTER_DEFINE_NB(Rgb565ToUint888, SrcRgb565, DstRgb<3>)
TAV_QJX_CONVERTER_DEFINE_NB(Uint8888ToUint888, SrcPacked<0>, DstRgb<3>)
TAV_QJX_CONVERTER_FORWARD(Uint888ToUint888, Uint8888ToUint888)
TAV_QJX_CONVERTER_FORWARD(Uint888ToUint888_Bilinear, Uint8888ToUint888_Bilinear)
TAV_QJX_CONVERTER_DEFINE_NB(Index8ToUint888, SrcIndex8, DstRgb<3>)
TAV_QJX_CONVERTER_DEFINE_NB(Yuv444InterleavedToUint888, SrcYuv444, DstRgb<3>)
TAV_QJX_CONVERTER_DEFINE_NB(Yuv422SemiplanarToUint888, SrcSemi<0>, DstRgb<3>)
TAV_QJX_CONVERTER_DEFINE_NB(Yuv420SemiplanarToUint888, SrcSemi<1>, DstRgb<3>)
