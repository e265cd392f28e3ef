#pragma once

// The engine's loops whose samples are independent (the compressor's stages, the limiter's
// filters) are also built for AVX2 and AVX-512 on x86-64, chosen when the library loads; they run
// the same operations (no fused multiply-add) in wider vectors, so the output is the same bit for
// bit. The wider the vectors, the less these loops add to the compressor's envelope chain, the
// one stage that has to go sample by sample. Elsewhere the compiler's own vectors for the target
// (NEON on arm64) serve. Not in sanitizer builds: the
// loader runs the clone's resolver before the sanitizer's runtime is up, and the instrumented
// resolver crashes there. Nor on Windows, whose loader has no indirect functions to choose with.
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__) && ! defined(__SANITIZE_THREAD__) \
    && ! defined(__SANITIZE_ADDRESS__) && ! defined(_WIN32)
#define KELVO_WIDER_VECTORS [[gnu::target_clones ("avx512f", "avx2", "default")]]
#else
#define KELVO_WIDER_VECTORS
#endif
