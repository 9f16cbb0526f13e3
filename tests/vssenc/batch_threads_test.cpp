// The threads of each file's encode in a batch: files are spread over the
// workers first, and only a batch of fewer files than the processors the
// process may run on gives each file more than one thread.
#include <gtest/gtest.h>

#include "tools/vssenc/job/batch_threads.h"

namespace {

TEST(BatchThreads, SpareProcessorsAreSharedAmongTheFilesEncodedAtOnce)
{
    struct Case {
        const char* what;
        size_t processors, inputs, toEncode;
        int jobs, requested;
        size_t filesAtOnce;
        int perFile;
        bool asked;
    };
    // jobs is what main passes: -j, or one per allowed processor.
    const Case cases[] = {
        {"taskset -c 0, one file", 1, 1, 1, 1, 0, 1, 1, false},
        {"taskset -c 0 with -j 4, one file", 1, 1, 1, 4, 0, 1, 1, false},
        {"one file on 8 processors", 8, 1, 1, 8, 0, 1, 8, false},
        {"one file on 15 processors", 15, 1, 1, 15, 0, 1, 15, false},
        {"one file on 200 processors: the module's most", 200, 1, 1, 200, 0, 1, 64, false},
        {"two files on 8", 8, 2, 2, 8, 0, 2, 4, false},
        {"three files on 8: the remainder unused", 8, 3, 3, 8, 0, 3, 2, false},
        {"seven files on 8", 8, 7, 7, 8, 0, 7, 1, false},
        {"as many files as processors", 8, 8, 8, 8, 0, 8, 1, false},
        {"16 files on 15 (one worker each by the quarter rule)", 15, 16, 16, 15, 0, 16, 1, false},
        {"100 files on 15", 15, 100, 100, 15, 0, 15, 1, false},
        {"-j 2 spreads first: 8 files on 15", 15, 8, 8, 2, 0, 2, 7, false},
        {"-j 1, four files on 8", 8, 4, 4, 1, 0, 1, 8, false},
        {"-j 4, five files on 8: five workers by the quarter rule", 8, 5, 5, 4, 0, 5, 1, false},
        {"20 inputs, 4 to encode (the rest kept), on 15", 15, 20, 4, 15, 0, 4, 3, false},
        {"every output kept", 8, 3, 0, 8, 0, 0, 1, false},
        {"--threads 3 with more files than processors", 4, 16, 16, 4, 3, 4, 3, true},
        {"--threads 64 under taskset -c 0", 1, 1, 1, 1, 64, 1, 64, true},
        {"--threads 1 on 15", 15, 1, 1, 15, 1, 1, 1, true},
    };
    for (const Case& c : cases) {
        const vssenc::BatchThreads plan =
            vssenc::PlanBatchThreads(c.processors, c.inputs, c.toEncode, c.jobs, c.requested, 64);
        EXPECT_EQ(plan.filesAtOnce, c.filesAtOnce) << c.what;
        EXPECT_EQ(plan.perFile, c.perFile) << c.what;
        EXPECT_EQ(plan.asked, c.asked) << c.what;
    }
}

}  // namespace
