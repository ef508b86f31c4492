#ifndef ZEVLIST_SIMD_H
#define ZEVLIST_SIMD_H

// The core's one fast form: SSE2, wherever the compiler may use it (every
// x86-64, and x86 builds that ask for it). Elsewhere ZEVLIST_HAVE_SSE2 is 0
// and only the portable forms are built, so a test that compares a fast
// form with its portable twin has nothing to compare there.
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ZEVLIST_HAVE_SSE2 1
#else
#define ZEVLIST_HAVE_SSE2 0
#endif

#endif
