// The complete viewing-parameter record {x_rotate, y_rotate, scale} for the
// bridge files that fill or read one: the preview renderer's header where the
// build has it.
#pragma once
#if __has_include("interface/preview/tav_scene.h")
#include "interface/preview/tav_scene.h"
#else
extern "C" {
typedef struct tavrel_VeltiScopePostViewParam {
  double x_rotate, y_rotate, scale;
} tavrel_VeltiScopePostViewParam;
}
#endif
