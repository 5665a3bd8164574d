#pragma once
// The few loops that carry the bulk of the samples are built twice on x86-64: for
// the baseline and for AVX2 with FMA, picked once when the library loads. (Not in
// sanitizer builds, whose run-times may not be ready when the choice is made.)
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define QORV_HOT_LOOP __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define QORV_HOT_LOOP
#endif
