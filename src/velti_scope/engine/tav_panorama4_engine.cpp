// The motion-engine dispatcher: construction and release of the chosen engine
// version, and the operations of the panorama object forwarded through the
// version's table of 19 operations.
#include "velti_scope/engine/tav_panorama4_engine.h"

#include <cstring>

#include "foundation/tav_status.h"

// Builds, owns and releases one motion-engine implementation and passes calls on to it.
// Construction only prepares an empty dispatcher; init looks up the version, allocates and
// constructs its record, copies its operation table and starts it with the shared parameter
// record. After that each wrapper reaches its slot through one common helper, which refuses when
// there is no implementation or the slot is empty. Construct must come before init because init
// first releases any earlier implementation, and destruct ends the sequence.
uint32_t tav_construct_Panorama4Engine(tav_Panorama4Engine* engine, tav_Environment* heap) {
  if (!engine) return TAV_E_INVALID_ARG;
  std::memset(engine, 0, sizeof *engine);
  engine->heap = heap;
  engine->version = 2;
  return TAV_OK;
}

// Releases the implementation but keeps heap, version and parameters, so init can follow directly.
uint32_t tav_Panorama4Engine_memClear(tav_Panorama4Engine* engine) {
  if (!engine) return TAV_E_INVALID_ARG;
  uint32_t st = TAV_OK;
  if (engine->impl) {
    // The implementation's own destruct runs before its block is freed, as it works on that
    // record.
    if (engine->ops.destruct) st = engine->ops.destruct(engine->impl);
    tav_Heap2_free(engine->heap, engine->implBlock);
    // Clearing both pointers makes a second call skip the release, so the block is not freed
    // twice.
    engine->impl = engine->implBlock = nullptr;
  }
  // With the table empty, the wrappers answer TAV_E_INVALID_STATE.
  std::memset(&engine->ops, 0, sizeof engine->ops);
  engine->guideInfo = nullptr;
  return st;
}

uint32_t tav_destruct_Panorama4Engine(tav_Panorama4Engine* engine) {
  if (!engine) return TAV_E_INVALID_ARG;
  // This must come before the memset, which wipes the block's address and the heap needed to free
  // it. Afterwards the object has to be constructed again before init.
  const uint32_t st = tav_Panorama4Engine_memClear(engine);
  std::memset(engine, 0, sizeof *engine);
  return st;
}

uint32_t tav_Panorama4Engine_init(tav_Panorama4Engine* engine, int32_t width, int32_t height, uint32_t version,
                                  double angleOfViewDegrees) {
  if (!engine) return TAV_E_INVALID_ARG;
  // Any earlier engine is released before the version is checked, so a failed init leaves the
  // dispatcher empty. Parameters other than width, height and angle of view keep their values.
  uint32_t st = tav_Panorama4Engine_memClear(engine);
  if (version != 1 && version != 2) {
    // The requested version is recorded on failure too: asking for 3 leaves version at 3, with no
    // implementation, and returns TAV_E_INVALID_ARG.
    engine->version = version;
    return st | TAV_E_INVALID_ARG;
  }
  const tav_Panorama4EngineVersion* v = tav_Panorama4Engine_findVersion(version);
  if (!v) {
    engine->version = version;
    return st | TAV_E_UNSUPPORTED;
  }
  void* block = tav_Heap2_malloc(engine->heap, v->recordSize);
  if (!block) {
    engine->version = version;
    return st | TAV_E_NO_MEMORY;
  }
  // Version constructors are promised a zero-filled record.
  std::memset(block, 0, v->recordSize);
  st |= v->construct(block, engine->heap);
  // The block is attached even when construct reports an error, so a later memClear can still
  // destruct and free it.
  engine->impl = engine->implBlock = block;
  // The table is copied by value, so memClear can zero this copy without touching the version's
  // own table.
  engine->ops = *v->ops;
  engine->guideInfo = v->guideInfo;
  engine->param.width = width;
  engine->param.height = height;
  engine->param.angleOfView = angleOfViewDegrees;
  // The parameters are filled in before this call because the implementation receives the address
  // of the dispatcher's own record.
  if (engine->ops.init) st |= engine->ops.init(engine->impl, &engine->param);
  engine->version = version;
  return st;
}

namespace {

// Calls one slot with the implementation first; 0x80000002 without either.
template <typename Fn, typename... A>
uint32_t call(tav_Panorama4Engine* engine, Fn tav_Panorama4EngineOps::*slot, A... args) {
  if (!engine) return TAV_E_INVALID_ARG;
  // The member pointer picks the slot, and the argument types follow from the call. Reading the
  // slot before testing impl is fine, as the table lies inside the dispatcher.
  Fn f = engine->ops.*slot;
  if (!engine->impl || !f) return TAV_E_INVALID_STATE;
  return f(engine->impl, args...);
}

}  // namespace

// Like the other wrappers, this checks the dispatcher but not its arguments; a null frame is
// passed on to the implementation.
uint32_t tav_Panorama4Engine_detectMotion(tav_Panorama4Engine* e, const tav_Image* frame) {
  return call(e, &tav_Panorama4EngineOps::detectMotion, frame);
}
uint32_t tav_Panorama4Engine_outputMvec(tav_Panorama4Engine* e, tav_Mvec8Real* out) {
  return call(e, &tav_Panorama4EngineOps::outputMvec, out);
}
uint32_t tav_Panorama4Engine_getCurMotionId(tav_Panorama4Engine* e, tav_Panorama4MotionId* id) {
  return call(e, &tav_Panorama4EngineOps::getCurMotionId, id);
}
uint32_t tav_Panorama4Engine_getMotion(tav_Panorama4Engine* e, tav_Mvec8Real* out, const tav_Panorama4MotionId* id) {
  return call(e, &tav_Panorama4EngineOps::getMotion, out, id);
}
// This slot has the same function type as destruct and memClear, so the compiler would not notice
// if the wrong one were named.
uint32_t tav_Panorama4Engine_end(tav_Panorama4Engine* e) { return call(e, &tav_Panorama4EngineOps::end); }
uint32_t tav_Panorama4Engine_acceptSGAddImageResult(tav_Panorama4Engine* e, const tav_Panorama4MTTask* r) {
  return call(e, &tav_Panorama4EngineOps::acceptSGAddImageResult, r);
}
// It shares its function type with acceptSGAddImageResult, so only the slot name keeps the two
// kinds of result apart.
uint32_t tav_Panorama4Engine_acceptSolveMiLsmResult(tav_Panorama4Engine* e, const tav_Panorama4MTTask* r) {
  return call(e, &tav_Panorama4EngineOps::acceptSolveMiLsmResult, r);
}
uint32_t tav_Panorama4Engine_perturbStart(tav_Panorama4Engine* e, int32_t width, int32_t height, int32_t count,
                                          double aov) {
  return call(e, &tav_Panorama4EngineOps::perturbStart, width, height, count, aov);
}
uint32_t tav_Panorama4Engine_perturbAddImage(tav_Panorama4Engine* e, const tav_Image* frame,
                                             const tav_Mvec8Real* motion, int32_t index) {
  return call(e, &tav_Panorama4EngineOps::perturbAddImage, frame, motion, index);
}
uint32_t tav_Panorama4Engine_perturbEnd(tav_Panorama4Engine* e, tav_Mvec8Real* motions) {
  return call(e, &tav_Panorama4EngineOps::perturbEnd, motions);
}
uint32_t tav_Panorama4Engine_getVelocity(tav_Panorama4Engine* e, int32_t* out) {
  return call(e, &tav_Panorama4EngineOps::getVelocity, out);
}
// The same holds here: getVelocity and getSensorVelocity differ only in the slot named.
uint32_t tav_Panorama4Engine_getSensorVelocity(tav_Panorama4Engine* e, int32_t* out) {
  return call(e, &tav_Panorama4EngineOps::getSensorVelocity, out);
}
uint32_t tav_Panorama4Engine_getGuideRotationMatrix(tav_Panorama4Engine* e, int32_t* count, double* matrices,
                                                    int32_t max) {
  return call(e, &tav_Panorama4EngineOps::getGuideRotationMatrix, count, matrices, max);
}
uint32_t tav_Panorama4Engine_outputSensorMvec(tav_Panorama4Engine* e, tav_Mvec8Real* out, int32_t slot,
                                              int32_t set) {
  return call(e, &tav_Panorama4EngineOps::outputSensorMvec, out, slot, set);
}
uint32_t tav_Panorama4Engine_setSensorRotationMatrix(tav_Panorama4Engine* e, const double* rotation, int32_t slot) {
  return call(e, &tav_Panorama4EngineOps::setSensorRotationMatrix, rotation, slot);
}
uint32_t tav_Panorama4Engine_getSoftGyro(tav_Panorama4Engine* e, tav_SoftGyro** out) {
  return call(e, &tav_Panorama4EngineOps::getSoftGyro, out);
}

// This does not use the common helper, because guideInfo lies outside the operation table and its
// absence is a normal answer: TAV_OK with no rows. The row count is set to 0 before the
// implementation is checked, so it is valid on that error too, while pitches and counts stay
// unwritten.
uint32_t tav_Panorama4Engine_getGuideInfo(tav_Panorama4Engine* engine, int32_t* rows, int32_t* pitches,
                                          int32_t* counts) {
  if (!engine || !rows || !pitches || !counts) return TAV_E_INVALID_ARG;
  *rows = 0;
  if (!engine->impl) return TAV_E_INVALID_STATE;
  return engine->guideInfo ? engine->guideInfo(engine->impl, rows, pitches, counts) : TAV_OK;
}
