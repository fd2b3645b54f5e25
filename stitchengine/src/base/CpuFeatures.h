#pragma once
// What the processor offers the engine's vector forms, asked once per
// process. Every vector form is chosen at run time from these and has a plain
// form beside it that gives the same bytes; where the engine is built for
// another processor family every answer is no.

struct CpuFeatures {
    bool bSse2;
    bool bSsse3;
    bool bAvx2;
    bool bPopcnt;
};

inline const CpuFeatures &TheCpu()
{
#if defined(__x86_64__) || defined(__i386__)
    static const CpuFeatures features = {__builtin_cpu_supports("sse2") != 0, __builtin_cpu_supports("ssse3") != 0,
                                         __builtin_cpu_supports("avx2") != 0, __builtin_cpu_supports("popcnt") != 0};
#else
    static const CpuFeatures features = {false, false, false, false};
#endif
    return features;
}
