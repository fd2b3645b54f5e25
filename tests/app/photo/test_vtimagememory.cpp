// The process's heap settings: every thread allocates from one heap, blocks
// below a mebibyte come from it from the start, and
// freed heap goes back to the system when asked, at once or on the thread
// that gives it back for the window's thread. Each case runs in a
// process of its own (a death-test child that runs only it), so that no
// thread of another test has a heap of its own yet.

#include "vtimagememory.h"

#include <QByteArray>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

// The heaps the C library keeps.
int heapCount()
{
    char *xml = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&xml, &size);
    if (!stream) {
        return -1;
    }
    malloc_info(0, stream);
    std::fclose(stream);
    const int count = int(QByteArray(xml, qsizetype(size)).count("<heap nr="));
    std::free(xml);
    return count;
}

long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLong();
        }
    }
    return -1;
}

// Threads that allocate at the same time, as photo decoders do, share the
// one heap: none keeps a heap of its own after it has gone.
[[noreturn]] void threadsShareOneHeap()
{
    VtImageMemory::shareOneHeap();
    constexpr int threads = 4;
    std::atomic<int> ready{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&ready] {
            ++ready;
            while (ready.load() < threads) {
            }
            void *block = std::malloc(1 << 20);
            std::memset(block, 1, 1 << 20);
            std::free(block);
        });
    }
    for (std::thread &worker : workers) {
        worker.join();
    }
    std::exit(heapCount() == 1 ? 0 : 1);
}

// How the heap is asked to give its free memory back.
enum class Release { Now, OnItsThread };

// Freed heap below a block still in use goes back to the system when asked:
// at once, or on the release thread once it has run.
[[noreturn]] void freedHeapGoesBack(Release release)
{
    VtImageMemory::shareOneHeap();
    // 200 MiB in blocks small enough to come from the heap.
    constexpr size_t blockBytes = 64 << 10;
    std::vector<void *> blocks;
    for (int i = 0; i < 3200; ++i) {
        blocks.push_back(std::malloc(blockBytes));
        std::memset(blocks.back(), 1, blockBytes);
    }
    // Holds the heap's top, so that the freed blocks lie below it.
    void *top = std::malloc(64);
    for (void *block : blocks) {
        std::free(block);
    }
    const long before = residentKb();
    if (release == Release::Now) {
        VtImageMemory::releaseFreeMemory();
    } else {
        VtImageMemory::releaseFreeMemoryLater();
        VtImageMemory::waitForReleasedMemory();
    }
    const long after = residentKb();
    std::fprintf(stderr, "resident %ld kB before, %ld kB after\n", before, after);
    std::free(top);
    // Most of the 200 MiB was still resident, and then most of it is gone.
    std::exit(before > 100 * 1024 && after < before / 2 ? 0 : 1);
}

// Blocks below the primed threshold come from the heap from the start: one
// of half a mebibyte, freed, is taken again at the same place, with no
// mapping of its own either time.
[[noreturn]] void smallBlocksComeFromTheHeap()
{
    VtImageMemory::shareOneHeap();
    constexpr size_t blockBytes = VtImageMemory::kPrimedThreshold / 2;
    const int mappedBefore = mallinfo2().hblks;
    void *first = std::malloc(blockBytes);
    std::memset(first, 1, blockBytes);
    const int mappedWith = mallinfo2().hblks;
    std::free(first);
    void *again = std::malloc(blockBytes);
    const bool same = again == first;
    std::free(again);
    std::fprintf(stderr, "mappings %d before, %d with the block; taken again at the same place: %d\n", mappedBefore,
                 mappedWith, int(same));
    std::exit(mappedWith == mappedBefore && same ? 0 : 1);
}

TEST(ImageMemory, BlocksBelowAMebibyteComeFromTheHeap)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(smallBlocksComeFromTheHeap(), ::testing::ExitedWithCode(0), "");
}

TEST(ImageMemory, ThreadsShareOneHeapAndFreedHeapGoesBack)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(threadsShareOneHeap(), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(freedHeapGoesBack(Release::Now), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(freedHeapGoesBack(Release::OnItsThread), ::testing::ExitedWithCode(0), "");
}

#endif

} // namespace
