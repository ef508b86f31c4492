#ifndef ZEVLIST_SIMD_H
#define ZEVLIST_SIMD_H

// The core's fast forms. SSE2, wherever the compiler may use it (every
// x86-64, and x86 builds that ask for it); WebAssembly's 128-bit SIMD, the
// same 16 bytes a step, where the module is built for it (-msimd128). On
// other x86, the 386 of the DOS build included, the string instructions
// scan a word a step for the trimmer. ZEVLIST_HAVE_FAST_FORM tells whether
// any is built: where none is, a test that compares a fast form with its
// portable twin has nothing to compare.
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ZEVLIST_HAVE_SSE2 1
#define ZEVLIST_HAVE_SIMD128 0
#define ZEVLIST_HAVE_STRING_SCAN 0
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define ZEVLIST_HAVE_SSE2 0
#define ZEVLIST_HAVE_SIMD128 1
#define ZEVLIST_HAVE_STRING_SCAN 0
#elif defined(__i386__)
#define ZEVLIST_HAVE_SSE2 0
#define ZEVLIST_HAVE_SIMD128 0
#define ZEVLIST_HAVE_STRING_SCAN 1
#else
#define ZEVLIST_HAVE_SSE2 0
#define ZEVLIST_HAVE_SIMD128 0
#define ZEVLIST_HAVE_STRING_SCAN 0
#endif
#define ZEVLIST_HAVE_FAST_FORM (ZEVLIST_HAVE_SSE2 || ZEVLIST_HAVE_SIMD128 || ZEVLIST_HAVE_STRING_SCAN)

#endif
