// Kernels into YUV 4:4:4 interleaved, from every source kind.
#include "jpeg/convert/tav_qjx_convert_walk.h"

using namespace tav_qjx_convert;

// Instantiates the nearest and bilinear kernels that write interleaved YUV 4:4:4, one source
// reader per kind; the Uint888 names only forward to the Uint8888 kernels, so a change to those
// reaches both kinds of source.
TAV_QJX_CONVERTER_DEFINE_NB(Rgb565ToYuv444Interleaved, SrcRgb565, DstYuv444)
TAV_QJX_CONVERTER_DEFINE_NB(Uint8888ToYuv444Interleaved, SrcPacked<0>, DstYuv444)
TAV_QJX_CONVERTER_FORWARD(Uint888ToYuv444Interleaved, Uint8888ToYuv444Interleaved)
TAV_QJX_CONVERTER_FORWARD(Uint888ToYuv444Interleaved_Bilinear, Uint8888ToYuv444Interleaved_Bilinear)
TAV_QJX_CONVERTER_DEFINE_NB(Index8ToYuv444Interleaved, SrcIndex8, DstYuv444)
TAV_QJX_CONVERTER_DEFINE_NB(Yuv444InterleavedToYuv444Interleaved, SrcYuv444, DstYuv444)
TAV_QJX_CONVERTER_DEFINE_NB(Yuv422SemiplanarToYuv444Interleaved, SrcSemi<0>, DstYuv444)
TAV_QJX_CONVERTER_DEFINE_NB(Yuv420SemiplanarToYuv444Interleaved, SrcSemi<1>, DstYuv444)
