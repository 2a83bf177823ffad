#pragma once
// SSE2 code beside plain code: KORV_SSE2 is defined where the compiler can
// build SSE2 functions (marked KORV_SSE2_CODE); HaveSse2() says whether this
// processor runs them.
#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#define KORV_SSE2 1
// 32-bit Windows keeps the stack only 4-byte aligned; the vector code spills
// to 16-byte aligned stack slots.
#define KORV_SSE2_CODE __attribute__((target("sse2"), force_align_arg_pointer))
#endif

namespace korv {

inline bool HaveSse2() {
#if defined(__x86_64__)
  return true;
#elif defined(KORV_SSE2)
  return __builtin_cpu_supports("sse2");
#else
  return false;
#endif
}

}  // namespace korv
