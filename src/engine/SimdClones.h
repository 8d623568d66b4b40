#pragma once

// HL72_SIMD_CLONES before a function definition compiles that function twice, for the baseline
// x86-64 instruction set and for AVX2, and the loader picks the version the processor can run.
// It marks the engine's hot block loops: their vectorised passes run twice as wide with AVX2.
// FMA stays off in both versions (AVX2 does not imply it), so a multiply and an add are never
// fused and both versions give the same results, to the bit, on every machine.
// The versions are chosen through an indirect function, which needs an ELF platform; elsewhere,
// and in sanitizer builds (HL72_NO_SIMD_CLONES), the macro is empty and the baseline is built.
#if defined(__x86_64__) && defined(__ELF__) && defined(__GNUC__) && !defined(__clang__) &&                   \
    !defined(HL72_NO_SIMD_CLONES)
#define HL72_SIMD_CLONES __attribute__((target_clones("avx2", "default")))
#define HL72_HAS_SIMD_CLONES 1
#else
#define HL72_SIMD_CLONES
#define HL72_HAS_SIMD_CLONES 0
#endif

// A helper of a cloned loop that must be compiled into each version: the compiler does not inline
// an ordinary function into a clone by itself, so the clone would call the baseline version.
#define HL72_INLINE_IN_CLONES inline __attribute__((always_inline))
