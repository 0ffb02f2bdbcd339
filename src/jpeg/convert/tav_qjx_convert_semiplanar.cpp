// Kernels into YUV 4:2:2 and 4:2:0 semiplanar from every source kind.
// The nearest palette kernels are pair writers over palette lookups like the
// bilinear ones.
#include "jpeg/convert/tav_qjx_convert_walk.h"

using namespace tav_qjx_convert;

// RGB and palette sources go through expandPairs, which converts each pixel to luma and averages
// pixel pairs for chroma; YUV sources go through expandYuvPairs, which resamples without colour
// conversion. The last argument selects 4:2:0, where two destination rows share one chroma row, so
// rows 6 and 7 both map to chroma row 3. SrcSemi's argument is the source's own chroma row shift;
// when both samplings match, the nearest kernel first tries a whole-plane copy.
TAV_QJX_CONVERTER_DEFINE_PAIRS(Rgb565ToYuv422Semiplanar, SrcRgb565, false)
TAV_QJX_CONVERTER_DEFINE_PAIRS(Uint8888ToYuv422Semiplanar, SrcPacked<0>, false)
TAV_QJX_CONVERTER_FORWARD(Uint888ToYuv422Semiplanar, Uint8888ToYuv422Semiplanar)
TAV_QJX_CONVERTER_FORWARD(Uint888ToYuv422Semiplanar_Bilinear, Uint8888ToYuv422Semiplanar_Bilinear)
TAV_QJX_CONVERTER_DEFINE_PAIRS(Index8ToYuv422Semiplanar, SrcIndex8, false)

TAV_QJX_CONVERTER_DEFINE_PAIRS(Rgb565ToYuv420Semiplanar, SrcRgb565, true)
TAV_QJX_CONVERTER_DEFINE_PAIRS(Uint8888ToYuv420Semiplanar, SrcPacked<0>, true)
TAV_QJX_CONVERTER_FORWARD(Uint888ToYuv420Semiplanar, Uint8888ToYuv420Semiplanar)
TAV_QJX_CONVERTER_FORWARD(Uint888ToYuv420Semiplanar_Bilinear, Uint8888ToYuv420Semiplanar_Bilinear)
TAV_QJX_CONVERTER_DEFINE_PAIRS(Index8ToYuv420Semiplanar, SrcIndex8, true)

TAV_QJX_CONVERTER_DEFINE_YUV_PAIRS(Yuv444InterleavedToYuv422Semiplanar, SrcYuv444, false)
TAV_QJX_CONVERTER_DEFINE_YUV_PAIRS(Yuv422SemiplanarToYuv422Semiplanar, SrcSemi<0>, false)
TAV_QJX_CONVERTER_DEFINE_YUV_PAIRS(Yuv420SemiplanarToYuv422Semiplanar, SrcSemi<1>, false)
TAV_QJX_CONVERTER_DEFINE_YUV_PAIRS(Yuv444InterleavedToYuv420Semiplanar, SrcYuv444, true)
TAV_QJX_CONVERTER_DEFINE_YUV_PAIRS(Yuv422SemiplanarToYuv420Semiplanar, SrcSemi<0>, true)
TAV_QJX_CONVERTER_DEFINE_YUV_PAIRS(Yuv420SemiplanarToYuv420Semiplanar, SrcSemi<1>, true)
