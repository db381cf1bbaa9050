// Whether this build carries the eight-lane code. It is compiled for AVX2
// function by function (a target attribute, never a whole file or program:
// an inline function from a shared header stays plain x86-64 code, whoever
// the linker keeps), so one binary runs on any x86-64 and picks the path at
// run time. Never FMA: it would round differently. Not in Windows builds:
// their compiler does not align the stack for wide spills.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#define QUILLMOOR_AVX2_BUILT 1
#define AVX2_CODE __attribute__((target("avx2")))
#else
#define QUILLMOOR_AVX2_BUILT 0
#endif
