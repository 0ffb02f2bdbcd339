// Nearest and bilinear expansion kernels for the 4:2:2 and 4:2:0 YUV layouts.
#include "jpeg/resize/tav_qjx_expand_kernels.h"

extern "C" {

TAV_QJX_EXPAND_KERNEL(tav_qjx_ImageSizeExpander_expandYuv422Interleaved) { return TAV_QJX_E_UNSUPPORTED; }
TAV_QJX_EXPAND_KERNEL(tav_qjx_ImageSizeExpander_expandYuv422Planar) { return TAV_QJX_E_UNSUPPORTED; }
TAV_QJX_EXPAND_KERNEL(tav_qjx_ImageSizeExpander_expandYuv422Semiplanar) { return TAV_QJX_E_UNSUPPORTED; }
TAV_QJX_EXPAND_KERNEL(tav_qjx_ImageSizeExpander_expandYuv420Planar) { return TAV_QJX_E_UNSUPPORTED; }
TAV_QJX_EXPAND_KERNEL(tav_qjx_ImageSizeExpander_expandYuv420Semiplanar) { return TAV_QJX_E_UNSUPPORTED; }
TAV_QJX_EXPAND_KERNEL(tav_qjx_ImageSizeExpander_expandYuv422Interleaved_Bilinear) { return TAV_QJX_E_UNSUPPORTED; }
TAV_QJX_EXPAND_KERNEL(tav_qjx_ImageSizeExpander_expandYuv422Planar_Bilinear) { return TAV_QJX_E_UNSUPPORTED; }
TAV_QJX_EXPAND_KERNEL(tav_qjx_ImageSizeExpander_expandYuv422Semiplanar_Bilinear) { return TAV_QJX_E_UNSUPPORTED; }
TAV_QJX_EXPAND_KERNEL(tav_qjx_ImageSizeExpander_expandYuv420Planar_Bilinear) { return TAV_QJX_E_UNSUPPORTED; }
TAV_QJX_EXPAND_KERNEL(tav_qjx_ImageSizeExpander_expandYuv420Semiplanar_Bilinear) { return TAV_QJX_E_UNSUPPORTED; }

}  // extern "C"
