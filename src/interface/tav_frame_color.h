// The colour and line width of one outline or grid of the preview, as the
// parameter record of the panorama interface carries it.
#pragma once

extern "C" {

typedef struct FrameColor {
  float R, G, B, A;
  float Width;  // line width in preview pixels
} FrameColor;

}  // extern "C"
