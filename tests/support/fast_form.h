#ifndef ZEVLIST_TESTS_FAST_FORM_H
#define ZEVLIST_TESTS_FAST_FORM_H

// Whether the core has a fast form beside its portable twin on this target,
// by the same test the core makes; where it has none, the two are one
// function and comparing them shows nothing.
#if defined(__SSE2__) || defined(_M_X64)
constexpr const char* NO_FAST_FORM = nullptr;
#else
constexpr const char* NO_FAST_FORM = "no fast form on this target: the portable code is the only one";
#endif

#endif
