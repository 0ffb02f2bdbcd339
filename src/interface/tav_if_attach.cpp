// Frame attach with its capture status, sensor matrices and device rotation,
// and the rotation queries of a capture.
#include <initializer_list>

#include "foundation/tav_raw_double.h"
#include "image/tav_image.h"
#include "interface/tav_if_internal.h"
#include "interface/tav_if_matrix.h"
#include "interface/tav_if_raw_image.h"
#include "velti_scope/projection/tav_panorama4_util.h"
#include "velti_scope/tav_panorama4_query.h"

using namespace tav_if;

namespace {

// Q15 radians of the coverage rectangles: yaw -pi .. pi, pitch -60 .. 60
// degrees (band) or -pi/2 .. pi/2 (sphere).
constexpr int32_t kBandRect[4] = {-102943, -34314, 102943, 34314};
// Each limit is the angle in radians times 32768 with the fraction dropped: pi gives 102943.7 and
// so 102943, pi/2 gives 51471.8 and so 51471. The order is lowest yaw, lowest pitch, highest yaw,
// highest pitch.
constexpr int32_t kSphereRect[4] = {-102943, -51471, 102943, 51471};
constexpr double kShootablePitch = 0.08726646259971647;  // 5 degrees
// The pitch comes back through a homography and loses a few units in the last
// place: a device at exactly 5 degrees must not read as level.
constexpr double kPitchRounding = 1e-12;
constexpr int32_t kGuideBlock = 4;                       // matrices gathered at most

// aov starts at zero, so the configured input angle also steps in when the panorama object leaves
// the value untouched.
double angleOfView(tavrel_VeltiScope* c) {
  double aov = 0.0;
  tav_Panorama4_getAngleOfViewDegree(&c->panorama, &aov);
  return aov > 0.0 ? aov : c->input_angle_of_view_degree;
}

// Statuses 11 and 12: the band is measured until it is full, then the sphere.
void coverage(tavrel_VeltiScope* c, uint32_t* status) {
  // A band that has once reached 32768, which is full scale, is not measured again, so the capture
  // cannot fall back from the sphere to the band.
  int32_t r = c->fill_ratio_band;
  if (r < 32768) {
    tav_Panorama4_getFillRatio(&c->panorama, &r, kBandRect);
    c->fill_ratio_band = r;
  }
  // Until then the caller's status stays as it was: a band at 20000 of 32768 leaves the 0 that
  // attach passed in.
  if (c->fill_ratio_band < 32768) return;
  tav_Panorama4_getFillRatio(&c->panorama, &c->fill_ratio_sphere, kSphereRect);
  *status = tav_IF_coverageStatus(c->fill_ratio_band, c->fill_ratio_sphere);
}

// Fixes the start orientation from the preview's reference rotation. Attach runs it before the
// first frame is added, so that the panorama object already has its initial matrix when that frame
// arrives.
void firstAttachRotation(tavrel_VeltiScope* c) {
  double t[9], yaw, pitch, roll, r[9];
  transpose9(t, c->preview.reference_rotation);
  anglesOfRotation(c, t, &yaw, &pitch, &roll);
  c->viewer_x_rotate[0] = c->viewer_x_rotate[1] = yaw;
  c->viewer_y_rotate[0] = c->viewer_y_rotate[1] = -pitch;
  // Only pitch and roll enter the initial matrix. The yaw is left at zero there and kept in
  // initial_yaw, so the panorama starts level with the world but facing its own zero direction.
  _tavrel_VeltiScope_rotationFromAngles(r, 0, 0.0, pitch, roll);
  tav_Panorama4_setInitialRotationMatrix(&c->panorama, r);
  tav_Panorama4_setFlag(&c->panorama, 1, TAV_P4_F1_INITIAL_FROM_SENSOR, true);
  c->initial_rotation_set = 1;
  c->initial_yaw = yaw;
}

// Measures how far the frame centre moved since the previous frame: the current sensor motion is
// combined with the inverse of the previous one, the centre is sent through the result, and the
// horizontal and vertical shifts are added.
void measureMotion(tavrel_VeltiScope* c) {
  tav_Mvec8Real cur;
  // On failure the previous motion and both stored measures stay as they are.
  if (tav_failed(tav_Panorama4Engine_outputSensorMvec(tav_Panorama4_engine(&c->panorama), &cur, 2, 0))) return;
  // Attach has already counted this frame, so a count of 1 means there is no earlier motion to
  // compare with.
  if (c->attach_count > 1) {
    tav_Mvec8Real inv, t;
    tav_Mvec8Real_inv(&inv, &c->prev_sensor_mvec);
    tav_Mvec8Real_mult(&t, &cur, &inv);
    const int32_t w = tav_Panorama4_frameWidth(&c->panorama), h = tav_Panorama4_frameHeight(&c->panorama);
    // Half the frame size in Q15 pixels, since w * 16384 equals w / 2 * 32768.
    const int32_t cx = w * 16384, cy = h * 16384;
    int32_t x = cx, y = cy;
    tav_Mvec8Real_trans2DF32(&t, &x, &y, cx, cy);
    const int64_t d = (cx > x ? (int64_t)cx - x : (int64_t)x - cx) + (cy > y ? (int64_t)cy - y : (int64_t)y - cy);
    const int32_t side = w > h ? w : h;
    // Dividing by the longer side makes the measure independent of resolution: a shift of 192
    // pixels in a 1920 pixel wide frame gives 192 * 32768 / 1920 = 3276. The lowest bit of the
    // count alternates the slot, so the last two measures are kept for getIsStop.
    c->motion_measure[c->attach_count & 1] = side > 0 ? (int32_t)(d / side) : 0;
  }
  c->prev_sensor_mvec = cur;
}

bool frameFits(const tavrel_VeltiScope* c, const RawImage* f) {
  return f->width == (uint32_t)c->input_width && f->height == (uint32_t)c->input_height &&
         tav_IF_hasPlanes(f, c->format);
}

}  // namespace

namespace tav_if {

// Turns the rotation into a homography for the input frame and reads the angles back from that.
// Both calls must get the same size and angle of view, or the angles come out scaled wrongly.
void anglesOfRotation(tavrel_VeltiScope* c, const double* rotation, double* yaw, double* pitch, double* roll) {
  const double aov = angleOfView(c);
  tav_Mvec8Real h;
  tav_Mvec8Real_setRotationMatrix(&h, rotation, c->input_width, c->input_height, 0, aov);
  tav_Mvec8Real_estimateRotationAngle(yaw, pitch, roll, &h, c->input_width, c->input_height, aov);
}

}  // namespace tav_if

extern "C" {

// Multiplies the transposed sensor matrix by the base and rebuilds the product from its yaw, pitch
// and roll, so the output is a matrix made from three angles and not the raw product.
void _tavrel_VeltiScope_sensorToDeviceRotation(tavrel_VeltiScope* c, double out[9], const double sensor[9],
                                               const double base[9]) {
  double st[9], t[9], yaw, pitch, roll;
  transpose9(st, sensor);
  _tavrel_VeltiScope_multMatrix3(t, st, base);
  anglesOfRotation(c, t, &yaw, &pitch, &roll);
  tav_Panorama4Util_calcRotationMatrix(out, 1, yaw, pitch, roll);
}

void _tavrel_VeltiScope_updateDeviceRotation(tavrel_VeltiScope* c, int32_t identityFallback) {
  int32_t slot = -1;
  // The first type found set wins, in the order 2, 1, 0: with 0 and 2 both set, 2 drives the
  // preview. Types 3 and 4 are not considered here.
  for (int32_t s : {2, 1, 0}) {
    if (c->sensor_matrix_set[s] == 1) {
      slot = s;
      break;
    }
  }
  // Without a usable sensor the preview either gets the identity or keeps its last rotation, as
  // the caller chose.
  if (slot < 0) {
    if (identityFallback) identity9(c->preview.device_rotation);
    return;
  }
  // The base is filled in on first use only; one that is already marked as set is used unchanged.
  if (!c->sensor_base_set[slot]) {
    identity9(c->sensor_base_matrix[slot]);
    if (slot == 1) {
      // Type 1 reports the camera into a world with z up (x east, y north);
      // this rotation brings it back to the camera world with y down along
      // gravity that the other types use.
      const double toCameraWorld[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
      copy9(c->sensor_base_matrix[slot], toCameraWorld);
    }
    c->sensor_base_set[slot] = 1;
  }
  _tavrel_VeltiScope_sensorToDeviceRotation(c, c->sensor_device_rotation[slot], c->sensor_matrix[slot],
                                            c->sensor_base_matrix[slot]);
  copy9(c->preview.device_rotation, c->sensor_device_rotation[slot]);
}

// Takes one frame: checks it, adds it to the panorama object, measures its motion and derives the
// capture status. With start_flag set it follows the device rotation only, and the frame is not
// read.
uint32_t tavrel_VeltiScope_attach(tavrel_VeltiScopeHandle handle, const RawImage* frame, int32_t index,
                                  int32_t* id, int32_t* status) {
  // Set before the checks so that a refused call also leaves a defined status behind.
  if (status) *status = 4;
  tavrel_VeltiScope* c = contextOf(handle);
  if (!c || !frame || !id || !status) return TAV_E_INVALID_ARG;
  if (c->start_flag) {
    // Only the device rotation is followed; nothing reaches the panorama object.
    ++c->attach_count;
    _tavrel_VeltiScope_updateDeviceRotation(c, 1);
    // firstAttachRotation later starts from this reference, so the last rotation followed here
    // decides the start orientation.
    copy9(c->preview.reference_rotation, c->preview.device_rotation);
    *id = -1;
    c->last_status = 0;
    c->state |= TAV_IF_STATE_ATTACHED;
    *status = 0;
    return TAV_OK;
  }
  *id = index;
  // Refusals come before anything changes.
  if (const uint32_t s = checkCall(c, TAV_IF_CALL_ATTACH)) return s;
  // An index of -1 is let through. addImage receives the id by pointer and may change it, which is
  // why the code below tests *id and not index.
  if (index < -1 || index >= TAV_IF_MAX_FRAMES) return TAV_E_INVALID_ARG;
  if (!frameFits(c, frame)) return TAV_E_INVALID_ARG;
  tav_Panorama4& pan = c->panorama;
  if (tav_Panorama4_nextImageId(&pan) >= TAV_IF_MAX_FRAMES) return TAV_E_INVALID_ARG;  // the id tables are full

  ++c->attach_count;
  if (!c->initial_rotation_set) firstAttachRotation(c);
  // A temporary image over the host's frame. It must be detached on every path, so nothing between
  // here and the detach below returns.
  tav_Image wrapped;
  tav_construct_Image(&wrapped, &c->env);
  uint32_t add = tav_IF_initImage(&wrapped, frame, c->format);
  if (!tav_failed(add)) add = tav_Panorama4_addImage(&pan, &wrapped, id);
  if (!tav_failed(add) && *id >= 0) {
    // The record must exist before the frame can be fetched again, because the image callbacks
    // refuse an id without one.
    tav_Image* record = tav_IF_validFrameId(*id) ? tav_IF_frameRecord(c, *id) : nullptr;
    if (!record) {
      add = tav_IF_validFrameId(*id) ? TAV_E_NO_MEMORY : TAV_E_INVALID_ARG;
    } else {
      // The object may already have fetched the new frame for a task.
      if (c->host_frame_lends[*id] == 0) c->host_frame_images[*id] = nullptr;
      c->preview.frame_used[*id] = 1;
    }
  }
  // Runs after addImage and even if that failed, so that successive measures follow every accepted
  // attach.
  measureMotion(c);

  int32_t gridEnd = 0;
  if (tav_Panorama4_guideMode(&pan) == -1 && tav_Panorama4_gridKind(&pan) > 0) tav_Panorama4_isEnd(&pan, &gridEnd);
  const tav_IFFrameOutcome outcome{tav_Panorama4_guideMode(&pan),
                                   tav_Panorama4_guideTargetCount(&pan),
                                   tav_Panorama4_gridKind(&pan),
                                   gridEnd,
                                   add,
                                   tav_Panorama4_statusWord(&pan),
                                   tav_Panorama4_engineFallsBackOnSensor(&pan)};
  uint32_t capture = tav_IF_captureStatus(&outcome);
  // These three statuses end the call without marking the context as attached, and with them a
  // failed add is returned as the result. With other statuses the call returns TAV_OK and the host
  // has to read *status.
  const bool early = capture == 1 || capture == 2 || capture == 4;
  // Coverage counts only when neither a guide nor a grid steers the capture and nothing else was
  // reported.
  if (!early && tav_Panorama4_guideMode(&pan) == -1 && tav_Panorama4_gridKind(&pan) == 0 && capture == 0) coverage(c, &capture);
  detach(&wrapped);
  c->last_status = capture;
  *status = (int32_t)capture;
  if (early) return tav_failed(add) ? add : TAV_OK;
  c->state |= TAV_IF_STATE_ATTACHED;
  return TAV_OK;
}

uint32_t tavrel_VeltiScope_setAngleMatrix(tavrel_VeltiScopeHandle handle, const double m[9], uint32_t type) {
  // Panorama slot for each matrix type: 0, 2 and 4 share slot 0, type 1 has slot 1 and type 3 has
  // slot 4. The context's own copies are indexed by type, so they stay apart.
  static const int32_t kSlot[5] = {0, 1, 0, 4, 0};
  tavrel_VeltiScope* c = contextOf(handle);
  if (!c || !m) return TAV_E_INVALID_ARG;
  if (const uint32_t s = checkCall(c, TAV_IF_CALL_SET_ANGLE)) return s;
  if (type > 4) return TAV_E_INVALID_ARG;
  copy9(c->sensor_matrix[type], m);
  // The primary slot is decided only when a type arrives for the first time. Type 1 does not
  // displace type 0, but a type 0 that arrives after type 1 takes over.
  if (!c->sensor_matrix_set[type] && tav_Panorama4_flag(&c->panorama, 1, 0x02u)) {
    if (type == 0 || type == 2) tav_Panorama4_setPrimarySensorSlot(&c->panorama, 0);
    if (type == 1 && !c->sensor_matrix_set[0]) tav_Panorama4_setPrimarySensorSlot(&c->panorama, 1);
  }
  if (!c->start_flag) tav_Panorama4_setSensorRotationMatrix(&c->panorama, m, kSlot[type]);
  c->sensor_matrix_set[type] = 1;
  return TAV_OK;
}

uint32_t tavrel_VeltiScope_getRotationMatrix(tavrel_VeltiScopeHandle handle, double out[9], int32_t id) {
  tavrel_VeltiScope* c = contextOf(handle);
  if (!c || !out) return TAV_E_INVALID_ARG;
  if (const uint32_t s = checkCall(c, TAV_IF_CALL_ROTATION)) return s;
  return tav_Panorama4_getRotationMatrix(&c->panorama, out, id, 0);
}

uint32_t tavrel_VeltiScope_getGuideRotationMatrix(tavrel_VeltiScopeHandle handle, int32_t* count, double* out,
                                                  int32_t max) {
  tavrel_VeltiScope* c = contextOf(handle);
  if (!c || !count || !out) return TAV_E_INVALID_ARG;
  if (const uint32_t s = checkCall(c, TAV_IF_CALL_ROTATION)) return s;
  // Limits the request to 0 .. 4 matrices: max 10 asks for 4, max -1 for none. The host's buffer
  // needs nine doubles for each matrix asked for.
  const int32_t want = max < kGuideBlock ? (max > 0 ? max : 0) : kGuideBlock;
  auto* block = static_cast<double*>(tav_Heap2_malloc(&c->env, kGuideBlock * 9 * sizeof(double)));
  if (!block) return TAV_E_NO_MEMORY;
  int32_t n = 0;
  const uint32_t st = tav_Panorama4_getGuideRotationMatrix(&c->panorama, &n, block, want);
  // The panorama object may append the grid's targets: never more than asked.
  if (n > want) n = want;
  if (n < 0) n = 0;
  for (int32_t i = 0; i < 9 * n; ++i) out[i] = block[i];
  *count = n;
  tav_Heap2_free(&c->env, block);
  return st;
}

// Returns an amount of motion, not a yes or no: the sum of the last two measures, with 0 for a
// still device. Measures begin with the second frame, so both slots are filled only from the
// third; before that the answer is 0.
uint32_t tavrel_VeltiScope_getIsStop(tavrel_VeltiScopeHandle handle, int32_t* out) {
  tavrel_VeltiScope* c = contextOf(handle);
  if (!c || !out) return TAV_E_INVALID_ARG;
  if (const uint32_t s = checkCall(c, TAV_IF_CALL_CAPTURE_QUERY)) return s;
  *out = c->attach_count < 3 ? 0 : c->motion_measure[0] + c->motion_measure[1];
  return TAV_OK;
}

// Tests the pitch of the last device rotation, in either direction. The limit itself is excluded:
// 4.9 degrees gives 1, 5 degrees gives 0.
uint32_t tavrel_VeltiScope_getIsShootable(tavrel_VeltiScopeHandle handle, int32_t* out) {
  tavrel_VeltiScope* c = contextOf(handle);
  if (!c || !out) return TAV_E_INVALID_ARG;
  if (const uint32_t s = checkCall(c, TAV_IF_CALL_CAPTURE_QUERY)) return s;
  double t[9], yaw, pitch, roll;
  transpose9(t, c->preview.device_rotation);
  anglesOfRotation(c, t, &yaw, &pitch, &roll);
  *out = (pitch < 0 ? -pitch : pitch) < kShootablePitch - kPitchRounding ? 1 : 0;
  return TAV_OK;
}

uint32_t tavrel_VeltiScope_setUseReplayMode(tavrel_VeltiScopeHandle handle, uint32_t flag) {
  tavrel_VeltiScope* c = contextOf(handle);
  if (!c) return TAV_E_INVALID_ARG;
  if (const uint32_t s = checkCall(c, TAV_IF_CALL_CAPTURE_QUERY)) return s;
  // replay_mode doubles as the guard that keeps a second call from multiplying the threshold by
  // 1000 again. A flag of 0 changes nothing.
  if (flag && c->engine_version == 2 && c->replay_mode == 0) {
    c->replay_mode = flag;
    tav_Panorama4_setUseThreshold(&c->panorama, tav_Panorama4_useThreshold(&c->panorama) * 1000.0);
  }
  return TAV_OK;
}

}  // extern "C"
