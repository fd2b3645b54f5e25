#pragma once
// What the processor offers the engine's vector forms, asked once per
// process. Only the dispatches of base/KernelForm.h's pairs read it; where the
// engine is built for another processor family every answer is no.

struct CpuFeatures {
    bool bSse2;
    bool bSsse3;
    bool bAvx2;
    bool bPopcnt;
};

// The features the dispatches go by: the processor's, less what a
// CpuWithoutAvx2 takes away while it lives.
inline CpuFeatures &CpuFeaturesInUse()
{
#if defined(__x86_64__) || defined(__i386__)
    static CpuFeatures features = {__builtin_cpu_supports("sse2") != 0, __builtin_cpu_supports("ssse3") != 0,
                                   __builtin_cpu_supports("avx2") != 0, __builtin_cpu_supports("popcnt") != 0};
#else
    static CpuFeatures features = {false, false, false, false};
#endif
    return features;
}

inline const CpuFeatures &TheCpu()
{
    return CpuFeaturesInUse();
}

// While one lives, the dispatches see the processor without AVX2, so that
// the vector form runs its SSE2 bodies: tests and benchmarks hold those
// against the plain form on a processor that runs both. Never in the
// engine; one thread, as the engine itself.
class CpuWithoutAvx2 {
public:
    CpuWithoutAvx2() : m_saved(TheCpu()) { CpuFeaturesInUse().bAvx2 = false; }
    ~CpuWithoutAvx2() { CpuFeaturesInUse() = m_saved; }
    CpuWithoutAvx2(const CpuWithoutAvx2 &) = delete;
    CpuWithoutAvx2 &operator=(const CpuWithoutAvx2 &) = delete;

private:
    CpuFeatures m_saved;
};
