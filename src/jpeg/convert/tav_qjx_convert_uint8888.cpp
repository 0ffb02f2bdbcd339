// Kernels into 32-bit RGB (BGRA8888, RGBA8888, ABGR8888), from every source
// kind. Alpha: the source's own for 32-bit sources (bilinear: the top-left
// neighbour's), 255 for palette sources, 0 for all others.
#include "jpeg/convert/tav_qjx_convert_walk.h"

using namespace tav_qjx_convert;

TAV_QJX_CONVERTER_DEFINE_NB(Rgb565ToUint8888, SrcRgb565, DstRgb<4>)
TAV_QJX_CONVERTER_DEFINE_NB(Uint8888ToUint8888, SrcPacked<4>, DstRgb<4>)
TAV_QJX_CONVERTER_DEFINE_NB(Uint888ToUint8888, SrcPacked<3>, DstRgb<4>)
TAV_QJX_CONVERTER_DEFINE_NB(Index8ToUint8888, SrcIndex8, DstRgb<4>)
TAV_QJX_CONVERTER_DEFINE_NB(Yuv444InterleavedToUint8888, SrcYuv444, DstRgb<4>)
TAV_QJX_CONVERTER_DEFINE_NB(Yuv422SemiplanarToUint8888, SrcSemi<0>, DstRgb<4>)
TAV_QJX_CONVERTER_DEFINE_NB(Yuv420SemiplanarToUint8888, SrcSemi<1>, DstRgb<4>)
