// Stub bodies; filled in next.
#include "foundation/tav_double.h"

extern "C" {

tav_Double tav_Int32ToDouble(int32_t i) { return 0; }
tav_Double tav_Uint32ToDouble(uint32_t u) { return 0; }
tav_Double tav_Int64ToDouble(int64_t i) { return 0; }
tav_Double tav_Uint64ToDouble(uint64_t u) { return 0; }
int32_t tav_DoubleToInt32(tav_Double d) { return 0; }
uint32_t tav_DoubleToUint32(tav_Double d) { return 0; }
int64_t tav_DoubleToInt64(tav_Double d) { return 0; }
uint64_t tav_DoubleToUint64(tav_Double d) { return 0; }
tav_Double tav_F32ToDouble(int32_t q) { return 0; }
int32_t tav_DoubleToF32(tav_Double d) { return 0; }
tav_Double tav_Double_add(tav_Double a, tav_Double b) { return 0; }
tav_Double tav_Double_sub(tav_Double a, tav_Double b) { return 0; }
tav_Double tav_Double_mul(tav_Double a, tav_Double b) { return 0; }
tav_Double tav_Double_div(tav_Double a, tav_Double b) { return 0; }
tav_Double tav_Double_mul2(tav_Double a, int32_t k) { return 0; }
int32_t tav_Double_isLessThan(tav_Double a, tav_Double b) { return 0; }
tav_Double tav_Double_sqrt(tav_Double a) { return 0; }
tav_Double tav_Double_cos(tav_Double x) { return 0; }
tav_Double tav_Double_sin(tav_Double x) { return 0; }
tav_Double tav_Double_exp(tav_Double x) { return 0; }
tav_Double tav_Double_log(tav_Double x) { return 0; }
tav_Double tav_Double_pow(tav_Double x, tav_Double y) { return 0; }

}  // extern "C"
