// Helpers shared by the panorama object's sources.
#pragma once
#include <cstdint>

#include "velti_scope/tav_panorama4.h"

namespace tav_p4obj {

inline int32_t shotCount(const tav_Panorama4* o) { return o->imageIdList.size; }
inline int32_t* ids(const tav_Panorama4* o) { return static_cast<int32_t*>(o->imageIdList.data); }
inline int32_t* states(const tav_Panorama4* o) { return static_cast<int32_t*>(o->imageStateList.data); }
inline int32_t* uses(const tav_Panorama4* o) { return static_cast<int32_t*>(o->imageUseList.data); }
inline tav_Panorama4MotionId* motionIds(const tav_Panorama4* o) {
  return static_cast<tav_Panorama4MotionId*>(o->motionIdList.data);
}
inline int32_t indexOf(const tav_Panorama4* o, int32_t id) {
  for (int32_t k = 0; k < shotCount(o); ++k)
    if (ids(o)[k] == id) return k;
  return -1;
}
inline bool flag0(const tav_Panorama4* o, uint8_t bit) { return (o->flags[0] & bit) != 0; }
inline bool flag1(const tav_Panorama4* o, uint8_t bit) { return (o->flags[1] & bit) != 0; }

// The spin lock shared with the preview thread.
inline void lockPreview(tav_Panorama4* o) {
  while (!tav_AtomicInt32_compareAndSet(&o->previewLock, 0, 1)) {
  }
}
inline void unlockPreview(tav_Panorama4* o) { tav_AtomicInt32_compareAndSet(&o->previewLock, 1, 0); }

// m (frame scale) brought to canvas scale.
uint32_t toCanvasScale(const tav_Panorama4* o, tav_Mvec8Real* out, const tav_Mvec8Real* m);
// The worker and both queues are released (after a flush).
uint32_t releaseWorker(tav_Panorama4* o);
// The motion model of the tracking soft gyro (4 when there is none).
uint32_t trackingModel(tav_Panorama4* o);

}  // namespace tav_p4obj
