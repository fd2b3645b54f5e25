// The engine's kernel forms: the vector form is the best where the processor runs
// a vector form, and CpuWithoutAvx2 narrows what the dispatches see only
// while it lives (one that outlived its test would leave every later
// comparison on the SSE2 forms, the AVX2 ones untested).

#include "base/KernelForm.h"

#include <gtest/gtest.h>

TEST(KernelForm, TheVectorPathIsTheBestHere)
{
#if defined(__x86_64__)
    EXPECT_TRUE(kernels::HasSse2());
    EXPECT_EQ(kernels::Best(), kernels::Form::Vector);
#else
    GTEST_SKIP() << "no vector forms on this processor";
#endif
}

TEST(KernelForm, WithoutAvx2OnlyWhileItLives)
{
    const CpuFeatures before = TheCpu();
    {
        const CpuWithoutAvx2 limit;
        EXPECT_FALSE(TheCpu().bAvx2);
        EXPECT_FALSE(kernels::HasAvx2()) << "the AVX2-only comparisons skip";
        EXPECT_EQ(TheCpu().bSse2, before.bSse2);
        EXPECT_EQ(TheCpu().bSsse3, before.bSsse3);
        EXPECT_EQ(TheCpu().bPopcnt, before.bPopcnt);
        EXPECT_EQ(kernels::Best(), before.bSse2 ? kernels::Form::Vector : kernels::Form::Plain);
    }
    EXPECT_EQ(TheCpu().bAvx2, before.bAvx2);
    EXPECT_EQ(kernels::HasAvx2(), before.bAvx2);
    EXPECT_EQ(TheCpu().bSse2, before.bSse2);
}
