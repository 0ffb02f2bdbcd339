#include "foundation/tav_array_list.h"

extern "C" {

uint32_t tav_construct_ArrayList(tav_ArrayList* list, tav_Environment* heap, uint32_t elementSize) {
  return TAV_E_INVALID_ARG;
}
uint32_t tav_destruct_ArrayList(tav_ArrayList* list) { return TAV_E_INVALID_ARG; }
uint32_t tav_ArrayList_setElementFunc(tav_ArrayList* list, void* context, tav_ElementConstructFunc construct,
                                      tav_ElementDestructFunc destruct, tav_ElementCopyFunc copy) {
  return TAV_E_INVALID_ARG;
}
uint32_t tav_ArrayList_clear(tav_ArrayList* list) { return TAV_E_INVALID_ARG; }
uint32_t tav_ArrayList_resize(tav_ArrayList* list, int32_t n) { return TAV_E_INVALID_ARG; }
uint32_t tav_ArrayList_copy(tav_ArrayList* dst, const tav_ArrayList* src) { return TAV_E_INVALID_ARG; }
uint32_t tav_ArrayList_add(tav_ArrayList* list, const void* element) { return TAV_E_INVALID_ARG; }
uint32_t tav_ArrayList_insert(tav_ArrayList* list, int32_t index, const void* element) {
  return TAV_E_INVALID_ARG;
}
uint32_t tav_ArrayList_erase(tav_ArrayList* list, int32_t index) { return TAV_E_INVALID_ARG; }

}  // extern "C"
