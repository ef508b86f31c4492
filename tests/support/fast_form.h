#ifndef ZEVLIST_TESTS_FAST_FORM_H
#define ZEVLIST_TESTS_FAST_FORM_H

#include "simd.h"

// Why comparing a fast form with its portable twin shows nothing on this
// target, or nullptr where the core builds one (src/simd.h says which): the
// record reading has an SSE2 form and a WebAssembly SIMD one, the trimmer
// also a string-scan form on other x86.
constexpr const char* NO_FAST_RECORD_READING = ZEVLIST_HAVE_SSE2 || ZEVLIST_HAVE_SIMD128
    ? nullptr
    : "no fast record reading on this target: the portable code is the only one";
constexpr const char* NO_FAST_TRIMMER
    = ZEVLIST_HAVE_FAST_FORM ? nullptr : "no fast trimmer on this target: the portable code is the only one";

#endif
