#include "encoder/vorbis_api.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

// The libvorbis copy in use: on Windows the AVX2 one exactly when the CPU has
// AVX2 and FMA with the AVX state enabled (GCC's own CPU check) and
// ZUZUVEZI_SIMD does not ask for SSE2; Linux has one library.
TEST(VorbisApi, CopyFollowsCpuAndEnvironment)
{
#ifdef _WIN32
    const char* asked = std::getenv("ZUZUVEZI_SIMD");
    const bool sse2_forced = asked != nullptr && std::strcmp(asked, "sse2") == 0;
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    EXPECT_STREQ(Vorbis().name, !sse2_forced && avx2 ? "avx2+fma" : "sse2");
#else
    EXPECT_STREQ(Vorbis().name, "library");
#endif
}
