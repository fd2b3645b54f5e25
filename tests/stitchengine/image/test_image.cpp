// CImage: block layouts, ownership through the host callbacks, BMP files
// (round trips and refused files), resize and the plane operations.

#include "image/EngineGlobals.h"
#include "image/Image.h"

#include "support_fixtures.h"
#include "support_imagecompare.h"
#include "support_scratch.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// A host that counts its calls and can be told to fail. Installed for the
// duration of each test; the engine's defaults come back afterwards.
struct CountingHost {
    // Counters and switches live in static members because the engine calls the plain static
    // functions below. SetUp resets each of them, so no count carries over from one test into the
    // next.
    static inline int allocs = 0;
    static inline int frees = 0;
    static inline int locks = 0;
    static inline int unlocks = 0;
    static inline int loads = 0;
    static inline int freedImages = 0;
    // Recorded before the failure switch is checked, so a refused allocation still shows the size
    // that was asked for. The edge case at the end of the size test relies on this to see the
    // request without a real multi-gigabyte block.
    static inline uint64_t lastAllocSize = 0;
    static inline bool failAlloc = false;
    static inline bool failLock = false;
    // New blocks come filled with this byte instead of malloc's contents
    // (-1: left as malloc gives them).
    static inline int garbage = -1;
    // Handed back from every unlock. Only the low byte matters to the engine: 0x100 and 0 make it
    // forget its addresses, while 1, 0x201 and -1 (low byte 0xFF) keep them.
    static inline int32_t unlockResult = 1;
    // Every block handed out by alloc and not yet given to free. Tests compare its size with the
    // blocks they expect to still be alive.
    static inline std::set<void *> live;
    // What the JPEG loader hands out (null: fails).
    static inline std::function<STITCH_HANDLE()> loader;

    // A zero-byte request still gets a real one-byte block, so a 0 x 0 image has a distinct
    // non-null handle to insert into live. The memset then writes nothing.
    static STITCH_HANDLE alloc(uint32_t size)
    {
        ++allocs;
        lastAllocSize = size;
        if (failAlloc) {
            return nullptr;
        }
        void *p = std::malloc(size ? size : 1);
        if (garbage >= 0) {
            std::memset(p, garbage, size);
        }
        live.insert(p);
        return p;
    }
    // The handle is the block's address, so a successful lock just returns it. failLock turns
    // every lock into a null result without touching the block.
    static void *lock(STITCH_HANDLE h)
    {
        ++locks;
        return failLock ? nullptr : h;
    }
    static int32_t unlock(STITCH_HANDLE)
    {
        ++unlocks;
        return unlockResult;
    }
    // A null handle is ignored and not counted. Any other handle must be one this host allocated
    // and has not freed yet, or the EXPECT on erase reports it.
    static void free(STITCH_HANDLE h)
    {
        if (h) {
            ++frees;
            EXPECT_EQ(live.erase(h), 1u) << "freed a block the host did not allocate";
            std::free(h);
        }
    }
    // The user pointer must be the first field of the table installed in SetUp (&allocs). Returns
    // 0 when the loader produced a block and -3 when it did not, including when no loader is set.
    static int32_t loadImage(const QString *, STITCH_HANDLE *out, void *user)
    {
        EXPECT_EQ(user, &allocs);
        ++loads;
        *out = loader ? loader() : nullptr;
        return *out ? 0 : -3;
    }
    // Photo blocks come from malloc or calloc in the loaders below, so they go back through
    // std::free rather than through free(), and are never counted in frees. The slot is cleared so
    // the caller cannot keep the old address.
    static void freeImage(STITCH_HANDLE *slot, void *)
    {
        if (slot && *slot) {
            ++freedImages;
            std::free(*slot);
            *slot = nullptr;
        }
    }
};

// Installs CountingHost and captures assertions for each test, and gives each test its own
// temporary directory for files.
class ImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Chained assignment sets all four counters to 0.
        CountingHost::allocs = CountingHost::frees = CountingHost::locks = CountingHost::unlocks = 0;
        CountingHost::loads = CountingHost::freedImages = 0;
        CountingHost::failAlloc = CountingHost::failLock = false;
        CountingHost::garbage = -1;
        CountingHost::unlockResult = 1;
        CountingHost::live.clear();
        CountingHost::loader = nullptr;
        // Positional initialisation: the first field becomes the user pointer passed to loadImage,
        // and the order of the remaining fields must match StitchCallbacks.
        StitchCallbacks table = {&CountingHost::allocs,
                                 nullptr,
                                 CountingHost::loadImage,
                                 CountingHost::freeImage,
                                 nullptr,
                                 CountingHost::alloc,
                                 CountingHost::lock,
                                 CountingHost::unlock,
                                 CountingHost::free};
        InstallHostCallbacks(table);
        // The previous handler is kept so TearDown can put it back.
        m_previousHandler = StitchSetAssertHandler(&ImageTest::onAssert);
        s_asserts.clear();
        // The directory must exist before any test builds a path in it. A failed ASSERT here stops
        // the test before its body runs.
        ASSERT_TRUE(m_dir.isValid());
    }
    void TearDown() override
    {
        StitchSetAssertHandler(m_previousHandler);
        // A default-constructed table is installed after the handler is restored.
        InstallHostCallbacks(StitchCallbacks{});
    }
    // Stored as "unit: expression", for example "Image: false" for the unknown bit count test. The
    // line number is dropped, so the expected strings do not depend on it.
    static void onAssert(const char *expression, const char *unit, int)
    {
        s_asserts.push_back(std::string(unit) + ": " + expression);
    }
    QString path(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    // Static because onAssert is a plain function pointer with no access to the fixture object.
    static inline std::vector<std::string> s_asserts;
    QTemporaryDir m_dir;
    StitchAssertHandler m_previousHandler = nullptr;
};

using fixtures::readAll;
using fixtures::writeAll;

// A 24-bit image holding the fixture (top row of the fixture = last block row).
void fillFrom(CImage &image, const fixtures::Bgr24 &src)
{
    // Block rows run bottom-up, so fixture row 0 is copied into block row height - 1. ASSERT in a
    // void helper returns only from the helper.
    ASSERT_EQ(image.Create(src.width, src.height, 24), 0);
    ASSERT_EQ(image.Lock(), 0);
    for (int y = 0; y < src.height; ++y) {
        std::memcpy(image.Row(src.height - 1 - y), src.row(y), static_cast<size_t>(src.width) * 3);
    }
    image.Unlock();
}

// The inverse of fillFrom. It uses EXPECT because gtest's ASSERT cannot return from a function
// that returns a value.
fixtures::Bgr24 toFixture(CImage &image)
{
    EXPECT_EQ(image.Lock(), 0);
    EXPECT_EQ(image.BitCount(), 24);
    fixtures::Bgr24 out(image.Width(), image.Height());
    for (int y = 0; y < out.height; ++y) {
        std::memcpy(out.row(y), image.Row(out.height - 1 - y), static_cast<size_t>(out.width) * 3);
    }
    image.Unlock();
    return out;
}

// Reads a little-endian 32-bit value at a byte offset into the saved file, such as the file size
// at 2 or the rows offset at 10.
uint32_t le32(const QByteArray &b, int at)
{
    return ReadLE32(reinterpret_cast<const uint8_t *>(b.constData()) + at);
}

void putLe32(QByteArray &b, int at, uint32_t v)
{
    WriteLE32(reinterpret_cast<uint8_t *>(b.data()) + at, v);
}

void putLe16(QByteArray &b, int at, uint16_t v)
{
    WriteLE16(reinterpret_cast<uint8_t *>(b.data()) + at, v);
}

} // namespace

// Create pads rows to a multiple of 4 bytes and places them after the 40-byte header and the
// palette. For example, 33 x 2 x 1 has 33 bits, which is 5 bytes, padded to 8; its offset is 40 +
// 2 entries x 4 = 48. For 5 x 3 x 8 the offset is 40 + 256 x 4 = 1064.
TEST_F(ImageTest, CreateLaysOutHeaderPaletteAndZeroedRows)
{
    struct Case {
        int width, height;
        WORD bits;
        int stride;
        uint32_t offset;
        uint32_t palette;
    };
    const Case cases[] = {
        {3, 2, 24, 12, 40, 0}, {5, 3, 8, 8, 1064, 256}, {33, 2, 1, 8, 48, 2},
        {3, 1, 32, 12, 40, 0}, {1, 1, 24, 4, 40, 0},    {0, 0, 24, 0, 40, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.bits));
        CImage image;
        ASSERT_EQ(image.Create(c.width, c.height, c.bits), 0);
        EXPECT_FALSE(image.IsNull());
        EXPECT_FALSE(image.IsAttached());
        // The host sees one request for header, palette and rows together. For 5 x 3 x 8 that is
        // 1064 + 8 x 3 = 1088, and for 0 x 0 it is just the 40 header bytes.
        EXPECT_EQ(CountingHost::lastAllocSize, c.offset + uint64_t(c.stride) * c.height);
        ASSERT_EQ(image.Lock(), 0);
        const BITMAPINFOHEADER *h = image.Header();
        EXPECT_EQ(h->biSize, 40u);
        EXPECT_EQ(h->biWidth, c.width);
        EXPECT_EQ(h->biHeight, c.height);
        EXPECT_EQ(h->biPlanes, 1);
        EXPECT_EQ(h->biBitCount, c.bits);
        EXPECT_EQ(h->biCompression, 0u);
        EXPECT_EQ(h->biSizeImage, uint32_t(c.stride * c.height));
        EXPECT_EQ(h->biXPelsPerMeter, 0);
        EXPECT_EQ(h->biClrUsed, c.palette);
        EXPECT_EQ(image.Stride(), c.stride);
        EXPECT_EQ(image.Bits(), reinterpret_cast<const BYTE *>(h) + c.offset);
        const BYTE *palette = reinterpret_cast<const BYTE *>(h) + 40;
        for (uint32_t i = 0; i < c.palette; ++i) {
            // The 1-bit palette holds black then white (0 and 255). The 8-bit palette holds entry
            // i as grey level i. The fourth byte of each entry is 0.
            const BYTE grey = c.bits == 1 ? BYTE(i * 255) : BYTE(i);
            ASSERT_EQ(palette[4 * i], grey);
            ASSERT_EQ(palette[4 * i + 1], grey);
            ASSERT_EQ(palette[4 * i + 2], grey);
            ASSERT_EQ(palette[4 * i + 3], 0);
        }
        // Every byte of the rows is zero, padding included, not only the pixel bytes.
        for (int i = 0; i < c.stride * c.height; ++i) {
            ASSERT_EQ(image.Bits()[i], 0) << "byte " << i;
        }
        image.Unlock();
    }
    EXPECT_TRUE(s_asserts.empty());
    // Each image created in the loop was freed at the end of its iteration, through the host.
    EXPECT_EQ(CountingHost::frees, CountingHost::allocs);
}

// The whole block (header, palette, rows with their padding) as bytes.
std::vector<BYTE> blockBytes(CImage &image)
{
    // n covers header, palette and every row with its padding. BitsOffset gives the start of the
    // rows for the bit count, as in the Create test.
    EXPECT_EQ(image.Lock(), 0);
    const BYTE *p = reinterpret_cast<const BYTE *>(image.Header());
    const size_t n = CImage::BitsOffset(image.BitCount()) + size_t(image.Stride()) * size_t(image.Height());
    std::vector<BYTE> bytes(p, p + n);
    image.Unlock();
    return bytes;
}

// The creations that skip the zero-fill give the bytes of Create followed
// by what the caller writes, whatever the allocator's block held before:
// each is made from a block full of garbage and compared byte for byte,
// padding included, with Create on a clean block.
TEST_F(ImageTest, CreationsWithoutTheZeroFillMatchCreateOnGarbageBlocks)
{
    struct Case {
        int width, height;
        WORD bits;
    };
    // Widths with 0 to 3 bytes of row padding, a single row and an empty image.
    const Case cases[] = {{4, 3, 24}, {5, 3, 24}, {6, 2, 24}, {7, 4, 24}, {1, 1, 24}, {9, 1, 24},
                          {0, 0, 24}, {3, 5, 8},  {8, 2, 8},  {13, 3, 1}, {2, 2, 32}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.bits));
        // Each creation is tried on blocks pre-filled with 0x00, 0xA5 and 0xFF. Any byte the
        // creation does not write would then differ from the reference built by Create.
        for (const int garbage : {0x00, 0xA5, 0xFF}) {
            SCOPED_TRACE("garbage " + std::to_string(garbage));
            // Every pixel byte of the rows (not the padding) written by the caller.
            const auto writeRows = [&](CImage &image) {
                ASSERT_EQ(image.Lock(), 0);
                // Pixel bytes per row, rounded up: 13 pixels at 1 bit gives 2 bytes, and 7 x 24
                // gives 21 bytes of a 24-byte stride. The padding is left for the creation itself
                // to have cleared.
                const int nUsed = (c.bits * c.width + 7) / 8;
                for (int y = 0; y < c.height; ++y) {
                    for (int i = 0; i < nUsed; ++i) {
                        image.Row(y)[i] = BYTE(7 * y + 3 * i + 1);
                    }
                }
                image.Unlock();
            };
            // The reference comes from an unfilled block, because Create zeroes everything itself.
            CountingHost::garbage = -1;
            CImage reference;
            ASSERT_EQ(reference.Create(c.width, c.height, c.bits), 0);
            writeRows(reference);
            CountingHost::garbage = garbage;
            CImage rows;
            ASSERT_EQ(rows.CreateForRows(c.width, c.height, c.bits), 0);
            writeRows(rows);
            EXPECT_EQ(blockBytes(rows), blockBytes(reference));

            // CreateFilled takes only a colour, so it is compared only with a 24-bit Create
            // followed by Fill.
            if (c.bits == 24) {
                CountingHost::garbage = -1;
                CImage filledReference;
                ASSERT_EQ(filledReference.Create(c.width, c.height, 24), 0);
                filledReference.Fill(0x00C0FFEE);
                CountingHost::garbage = garbage;
                CImage filled;
                ASSERT_EQ(filled.CreateFilled(c.width, c.height, 0x00C0FFEE), 0);
                EXPECT_EQ(blockBytes(filled), blockBytes(filledReference));
            }
        }
    }
    // Host failures behave as Create's.
    CImage image(2, 2, 24);
    const STITCH_HANDLE before = image.Handle();
    CountingHost::failAlloc = true;
    EXPECT_EQ(image.CreateFilled(3, 3, 0), STITCH_E_MEMORY);
    EXPECT_EQ(image.CreateForRows(3, 3, 24), STITCH_E_MEMORY);
    EXPECT_EQ(image.Handle(), before);
    CountingHost::failAlloc = false;
    // Only the 2 x 2 block is still alive: neither refused creation left anything allocated.
    EXPECT_EQ(CountingHost::live.size(), 1u);
}

// Bit count 16 is not one Create supports. It still succeeds, raises exactly one assertion and
// builds a 24-bit image of the same size.
TEST_F(ImageTest, CreateWithAnUnknownBitCountAssertsAndMakes24Bits)
{
    CImage image;
    EXPECT_EQ(image.Create(4, 4, 16), 0);
    ASSERT_EQ(s_asserts.size(), 1u);
    EXPECT_EQ(s_asserts[0], "Image: false");
    ASSERT_EQ(image.Lock(), 0);
    EXPECT_EQ(image.BitCount(), 24);
}

TEST_F(ImageTest, SizesBeyondThe32BitFieldsFailCleanlyWithoutReachingTheHost)
{
    struct Case {
        int width, height;
        WORD bits;
    };
    // 70000 x 3 = 210000-byte rows x 70000 rows is far past 4 GiB. 65536 x 65536 x 8 bits is
    // exactly 2^32 bytes, one past what a 32-bit size can hold. Negative sizes are refused the
    // same way.
    const Case cases[] = {
        {70000, 70000, 24},  // 14.7e9 bytes of rows
        {0x7FFFFFFF, 1, 32}, // one row wider than any stride field
        {65536, 65536, 8},   // exactly 4 GiB of rows
        {-1, 5, 24},         {5, -1, 24},
    };
    for (const Case &c : cases) {
        CImage image(2, 2, 24);
        const STITCH_HANDLE before = image.Handle();
        const int allocs = CountingHost::allocs;
        EXPECT_EQ(image.Create(c.width, c.height, c.bits), STITCH_E_MEMORY) << c.width << "x" << c.height;
        // The overflow is caught before the host is asked. A size wrapped into 32 bits is never
        // requested.
        EXPECT_EQ(CountingHost::allocs, allocs) << "no short block is ever requested";
        EXPECT_EQ(image.Handle(), before) << "the image keeps what it held";
    }
    // The largest block the header can describe still goes to the host.
    CImage edge;
    CountingHost::failAlloc = true;
    // 16383 x 4 = 65532-byte rows x 65535 rows + 40 = 4294639660, just under 2^32. The request
    // reaches the host, and the failAlloc switch keeps it from being allocated.
    EXPECT_EQ(edge.Create(16383, 65535, 32), STITCH_E_MEMORY);
    EXPECT_EQ(CountingHost::lastAllocSize, 40u + 65532ull * 65535);
}

// A refused allocation and a refused lock of the new block both return STITCH_E_MEMORY and leave
// the old handle in place.
TEST_F(ImageTest, HostFailuresLeaveTheImageAsItWas)
{
    CImage image(2, 2, 24);
    const STITCH_HANDLE before = image.Handle();
    CountingHost::failAlloc = true;
    EXPECT_EQ(image.Create(3, 3, 24), STITCH_E_MEMORY);
    EXPECT_EQ(image.Handle(), before);
    CountingHost::failAlloc = false;
    CountingHost::failLock = true;
    EXPECT_EQ(image.Create(3, 3, 24), STITCH_E_MEMORY);
    EXPECT_EQ(image.Handle(), before);
    // failLock is still set, so locking the kept block fails too. A failed Lock leaves Header
    // null.
    EXPECT_EQ(image.Lock(), STITCH_E_MEMORY);
    EXPECT_EQ(image.Header(), nullptr);
    CountingHost::failLock = false;
    // The new block of the failed lock was handed back to the host, so only the original block is
    // still alive.
    EXPECT_EQ(CountingHost::live.size(), 1u) << "the new block of a failed lock was freed";
}

// Detach hands the block out, so the destructor of maker frees nothing. Attach then Release, and
// Attach then destruction, only forget the block.
TEST_F(ImageTest, OwnedBlocksAreFreedAttachedOnesOnlyForgotten)
{
    STITCH_HANDLE foreign = nullptr;
    {
        CImage maker(4, 3, 24);
        foreign = maker.Detach();
        EXPECT_TRUE(maker.IsNull());
    }
    EXPECT_EQ(CountingHost::frees, 0) << "a detached block belongs to whoever took it";
    {
        CImage view;
        ASSERT_EQ(view.Attach(foreign), 0);
        EXPECT_TRUE(view.IsAttached());
        view.Release();
        EXPECT_TRUE(view.IsNull());
        ASSERT_EQ(view.Attach(foreign), 0);
    }
    EXPECT_EQ(CountingHost::frees, 0);
    {
        CImage owner(2, 2, 8);
        owner.Release();
        EXPECT_EQ(CountingHost::frees, 1);
        // After Release an owned image has no block, and Lock reports STITCH_E_MEMORY.
        EXPECT_EQ(owner.Lock(), STITCH_E_MEMORY);
    }
    // The detached block goes back through the engine's free pointer. live becoming empty shows
    // that this reached CountingHost::free.
    g_pfnFree(foreign);
    EXPECT_TRUE(CountingHost::live.empty());
}

TEST_F(ImageTest, AttachRecomputesTheSizeAndRefusesUnusableBlocks)
{
    // A host block with a wrong biSizeImage: the engine writes its own.
    std::vector<uint8_t> block(40 + 8 * 2, 0);
    // Fields in order are biSize, width, height, planes, bit count, compression, biSizeImage and
    // the rest. The 2-pixel 24-bit row is 6 bytes, padded to 8, so 16 bytes of rows, while the
    // header claims 12345.
    BITMAPINFOHEADER h = {40, 2, 2, 1, 24, 0, 12345, 72, 72, 0, 0};
    WriteInfoHeader(block.data(), h);
    CImage image;
    // A null block is reported as STITCH_E_FILE, not as a format error.
    EXPECT_EQ(image.Attach(nullptr), STITCH_E_FILE);
    ASSERT_EQ(image.Attach(block.data()), 0);
    // Attach overwrites biSizeImage in the caller's block with stride x height = 8 x 2.
    EXPECT_EQ(ReadInfoHeader(block.data()).biSizeImage, 16u);
    ASSERT_EQ(image.Lock(), 0);
    EXPECT_EQ(image.Stride(), 8);
    EXPECT_EQ(image.Bits(), block.data() + 40);
    image.Unlock();

    struct Case {
        const char *name;
        int32_t width, height;
        uint16_t bits;
        int expected;
        bool asserts;
    };
    // Unsupported bit counts raise an assertion. Top-down rows and a negative width are refused
    // quietly. A size past 32 bits gives STITCH_E_MEMORY instead of STITCH_E_FORMAT.
    const Case bad[] = {
        {"16 bits", 2, 2, 16, STITCH_E_FORMAT, true},
        {"4 bits", 2, 2, 4, STITCH_E_FORMAT, true},
        {"0 bits", 2, 2, 0, STITCH_E_FORMAT, true},
        {"top-down rows", 2, -2, 24, STITCH_E_FORMAT, false},
        {"negative width", -2, 2, 24, STITCH_E_FORMAT, false},
        {"rows beyond 32 bits", 0x7FFFFFFF, 0x7FFFFFFF, 24, STITCH_E_MEMORY, false},
    };
    for (const Case &c : bad) {
        s_asserts.clear();
        h.biWidth = c.width;
        h.biHeight = c.height;
        h.biBitCount = c.bits;
        // 77 marks the header, so the check below can show that a refused Attach never rewrites
        // the block.
        h.biSizeImage = 77;
        WriteInfoHeader(block.data(), h);
        CImage other(1, 1, 24);
        // other held its own 1 x 1 block before. After the refused Attach it is null, not back to
        // the old block.
        EXPECT_EQ(other.Attach(block.data()), c.expected) << c.name;
        EXPECT_TRUE(other.IsNull()) << c.name;
        EXPECT_EQ(ReadInfoHeader(block.data()).biSizeImage, 77u) << c.name << ": the block is left alone";
        EXPECT_EQ(s_asserts.size(), c.asserts ? 1u : 0u) << c.name;
    }
    // Attach locks the block to read its header and unlocks it on every path, success and refusal
    // alike.
    EXPECT_EQ(CountingHost::locks, CountingHost::unlocks) << "every lock of Attach is matched";
    image.Detach();
}

// Lock checks the bit count each time, not only at Create.
TEST_F(ImageTest, LockRefusesABlockWithAnUnsupportedBitCount)
{
    CImage image(4, 4, 24);
    ASSERT_EQ(image.Lock(), 0);
    image.Header()->biBitCount = 16; // someone damaged the header
    image.Unlock();
    // The header now says 16 bits, so Lock returns STITCH_E_FORMAT, clears both addresses and
    // raises one assertion.
    EXPECT_EQ(image.Lock(), STITCH_E_FORMAT);
    EXPECT_EQ(image.Bits(), nullptr);
    EXPECT_EQ(image.Header(), nullptr);
    EXPECT_EQ(s_asserts.size(), 1u);
}

TEST_F(ImageTest, UnlockForgetsTheAddressWhenTheLowByteIsZero)
{
    struct Case {
        int32_t result;
        bool keeps;
    };
    // Results 1, 0x201 and -1 have a non-zero low byte and keep the addresses. 0x100 and 0 have a
    // zero low byte and clear them.
    for (const Case &c : {Case{1, true}, Case{0x100, false}, Case{0, false}, Case{0x201, true}, Case{-1, true}}) {
        CountingHost::unlockResult = c.result;
        CImage image(2, 2, 24);
        ASSERT_EQ(image.Lock(), 0);
        image.Unlock();
        EXPECT_EQ(image.Header() != nullptr, c.keeps) << c.result;
        EXPECT_EQ(image.Bits() != nullptr, c.keeps) << c.result;
    }
}

// 3 x 2 x 24 has 9-byte rows padded to 12, so 24 bytes of rows. With the 14-byte file header and
// the 40-byte info header the file is 78 bytes, and the rows start at 54.
TEST_F(ImageTest, SaveWritesTheFixedLayout)
{
    CImage image(3, 2, 24);
    image.Fill(0x00332211);
    const QString file = path("small.jpg"); // the suffix is not consulted
    ASSERT_EQ(image.Save(file), 0);
    const QByteArray bytes = readAll(file);
    ASSERT_EQ(bytes.size(), 78);
    EXPECT_EQ(bytes.left(2), QByteArray("BM"));
    EXPECT_EQ(le32(bytes, 2), 78u);
    EXPECT_EQ(le32(bytes, 10), 54u);
    EXPECT_EQ(le32(bytes, 14), 40u);
    // Offset 14 + 20 is biSizeImage, the 24 bytes of rows.
    EXPECT_EQ(le32(bytes, 14 + 20), 24u);
    // 0x00BBGGRR lands as blue, green, red in each pixel.
    EXPECT_EQ(uint8_t(bytes[54]), 0x33);
    EXPECT_EQ(uint8_t(bytes[55]), 0x22);
    EXPECT_EQ(uint8_t(bytes[56]), 0x11);

    // 5 x 1 x 8 has 5 bytes padded to 8. The 256-entry palette moves the rows to 14 + 40 + 1024 =
    // 1078, and palette entry 200 is grey 200.
    CImage eight(5, 1, 8);
    ASSERT_EQ(eight.Save(path("grey.bmp")), 0);
    const QByteArray grey = readAll(path("grey.bmp"));
    EXPECT_EQ(grey.size(), 14 + 40 + 1024 + 8);
    EXPECT_EQ(le32(grey, 10), 1078u);
    EXPECT_EQ(uint8_t(grey[54 + 4 * 200]), 200);

    CImage none;
    // A null image, an empty path and a folder that does not exist each give STITCH_E_FILE.
    EXPECT_EQ(none.Save(path("none.bmp")), STITCH_E_FILE);
    EXPECT_EQ(image.Save(QString()), STITCH_E_FILE);
    EXPECT_EQ(image.Save(m_dir.path() + "/missing/folder/x.bmp"), STITCH_E_FILE);
}

TEST_F(ImageTest, BmpRoundTripsKeepEveryPixel)
{
    struct Case {
        int width, height;
        WORD bits;
    };
    // Widths chosen so rows need padding.
    const Case cases[] = {{3, 2, 24}, {7, 5, 24}, {1, 9, 24}, {5, 3, 32}, {37, 3, 1}, {1, 1, 1}};
    fixtures::Rng rng(7);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.bits));
        CImage image(c.width, c.height, c.bits);
        ASSERT_EQ(image.Lock(), 0);
        const int stride = image.Stride();
        const uint32_t bytes = image.Header()->biSizeImage;
        // Random bytes go into every row byte, padding included, so the memcmp below also shows
        // that Save and Load keep the padding.
        for (uint32_t i = 0; i < bytes; ++i) {
            image.Bits()[i] = static_cast<BYTE>(rng.next());
        }
        const std::vector<BYTE> original(image.Bits(), image.Bits() + bytes);
        image.Unlock();
        ASSERT_EQ(image.Save(path("round.bmp")), 0);

        CImage back;
        ASSERT_EQ(back.Load(path("round.bmp")), 0);
        // A BMP load gives an owned block, unlike the JPEG path, which attaches.
        EXPECT_FALSE(back.IsAttached());
        EXPECT_EQ(back.FileName(), path("round.bmp"));
        ASSERT_EQ(back.Lock(), 0);
        EXPECT_EQ(back.Width(), c.width);
        EXPECT_EQ(back.Height(), c.height);
        EXPECT_EQ(back.BitCount(), c.bits);
        EXPECT_EQ(back.Stride(), stride);
        EXPECT_EQ(back.Header()->biSizeImage, bytes);
        EXPECT_EQ(std::memcmp(back.Bits(), original.data(), bytes), 0);
        if (c.bits == 1) {
            const BYTE *palette = reinterpret_cast<const BYTE *>(back.Header()) + 40;
            // The reloaded 1-bit palette holds black at entry 0 and white at entry 1.
            EXPECT_EQ(palette[4], 255);
            EXPECT_EQ(palette[0], 0);
        }
        back.Unlock();
    }
}

// An 8-bit file comes back as 24 bits. Each pixel's index is copied into blue, green and red, and
// the palette is not consulted.
TEST_F(ImageTest, EightBitFilesLoadAsGreyFromTheIndexWhateverThePaletteSays)
{
    CImage image(3, 2, 8);
    ASSERT_EQ(image.Lock(), 0);
    const BYTE values[2][3] = {{0, 17, 255}, {128, 3, 64}};
    for (int y = 0; y < 2; ++y) {
        std::memcpy(image.Row(y), values[y], 3);
    }
    // A palette that is not grey at all.
    BYTE *palette = reinterpret_cast<BYTE *>(image.Header()) + 40;
    for (int i = 0; i < 256; ++i) {
        palette[4 * i] = 255 - i;
        palette[4 * i + 1] = 9;
    }
    image.Unlock();
    ASSERT_EQ(image.Save(path("grey.bmp")), 0);
    CImage back;
    ASSERT_EQ(back.Load(path("grey.bmp")), 0);
    ASSERT_EQ(back.Lock(), 0);
    EXPECT_EQ(back.BitCount(), 24);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            const BYTE *p = back.Row(y) + 3 * x;
            EXPECT_EQ(p[0], values[y][x]);
            EXPECT_EQ(p[1], values[y][x]);
            EXPECT_EQ(p[2], values[y][x]);
        }
    }
    back.Unlock();
    back.Release();
    // Only the first image's block is still alive, so the 8-bit block read from the file was freed
    // when it was converted, and Release freed the 24-bit one.
    EXPECT_TRUE(CountingHost::live.size() == 1u) << "the 8-bit block was freed on conversion";
}

// Eight extra bytes after the rows, with the file size raised to match, are loaded as part of the
// rows.
TEST_F(ImageTest, TrailingPixelBytesInsideTheFileSizeAreKept)
{
    CImage image(3, 2, 24);
    image.Fill(0x00102030);
    ASSERT_EQ(image.Save(path("a.bmp")), 0);
    QByteArray bytes = readAll(path("a.bmp"));
    bytes.append(QByteArray(8, '\x7f'));
    putLe32(bytes, 2, uint32_t(bytes.size()));
    ASSERT_TRUE(writeAll(path("a.bmp"), bytes));
    CImage back;
    ASSERT_EQ(back.Load(path("a.bmp")), 0);
    // 40 header bytes + 24 row bytes + 8 extra. biSizeImage becomes 32, and the last of the extra
    // bytes is readable.
    EXPECT_EQ(CountingHost::lastAllocSize, 40u + 24 + 8);
    ASSERT_EQ(back.Lock(), 0);
    EXPECT_EQ(back.Header()->biSizeImage, 32u);
    EXPECT_EQ(back.Bits()[31], 0x7f);
    back.Unlock();
}

TEST_F(ImageTest, BmpReaderRefusesFilesThatDoNotFitTheLayout)
{
    // A valid 5 x 3 24-bit file to mutate (stride 16, 48 bytes of rows).
    CImage image(5, 3, 24);
    image.Fill(0x00ABCDEF);
    ASSERT_EQ(image.Save(path("good.bmp")), 0);
    const QByteArray good = readAll(path("good.bmp"));
    // 5 x 3 = 15 bytes padded to 16, x 3 rows = 48 bytes after the 54 header bytes.
    ASSERT_EQ(good.size(), 54 + 48);

    struct Case {
        const char *name;
        std::function<void(QByteArray &)> mutate;
        int expected;
    };
    // The offsets edited below: 2 file size, 10 rows offset, 14 biSize, 18 width, 22 height, 28
    // bit count, 30 compression, 14 + 32 palette count.
    const Case cases[] = {
        {"empty file", [](QByteArray &b) { b.clear(); }, STITCH_E_FORMAT},
        {"ten bytes", [](QByteArray &b) { b.truncate(10); }, STITCH_E_FORMAT},
        {"header cut short", [](QByteArray &b) { b.truncate(40); }, STITCH_E_FORMAT},
        {"rows cut short",
         [](QByteArray &b) {
             b.chop(1);
             putLe32(b, 2, uint32_t(b.size()));
         },
         STITCH_E_FORMAT},
        {"file size beyond the file", [](QByteArray &b) { putLe32(b, 2, uint32_t(b.size() + 1)); }, STITCH_E_FORMAT},
        {"file size before the rows", [](QByteArray &b) { putLe32(b, 2, 50); }, STITCH_E_FORMAT},
        {"wrong signature", [](QByteArray &b) { b[1] = 'A'; }, STITCH_E_FORMAT},
        {"biSize 12", [](QByteArray &b) { putLe32(b, 14, 12); }, STITCH_E_FORMAT},
        {"biSize 124", [](QByteArray &b) { putLe32(b, 14, 124); }, STITCH_E_FORMAT},
        {"24 bits with a palette", [](QByteArray &b) { putLe32(b, 14 + 32, 1); }, STITCH_E_FORMAT},
        {"zero width", [](QByteArray &b) { putLe32(b, 18, 0); }, STITCH_E_FORMAT},
        {"negative width", [](QByteArray &b) { putLe32(b, 18, uint32_t(-5)); }, STITCH_E_FORMAT},
        {"zero height", [](QByteArray &b) { putLe32(b, 22, 0); }, STITCH_E_FORMAT},
        {"top-down rows", [](QByteArray &b) { putLe32(b, 22, uint32_t(-3)); }, STITCH_E_FORMAT},
        {"16 bits", [](QByteArray &b) { putLe16(b, 28, 16); }, STITCH_E_FORMAT},
        {"compressed", [](QByteArray &b) { putLe32(b, 30, 1); }, STITCH_E_FORMAT},
        {"rows elsewhere", [](QByteArray &b) { putLe32(b, 10, 60); }, STITCH_E_FORMAT},
        {"rows offset beyond the file", [](QByteArray &b) { putLe32(b, 10, 0xFFFFFF00u); }, STITCH_E_FORMAT},
        {"huge size in a small file",
         [](QByteArray &b) {
             // 60000 x 60000 at 24 bits needs about 10.8e9 bytes of rows, far more than the file
             // holds.
             putLe32(b, 18, 60000);
             putLe32(b, 22, 60000);
         },
         STITCH_E_FORMAT},
    };
    for (const Case &c : cases) {
        QByteArray bytes = good;
        c.mutate(bytes);
        ASSERT_TRUE(writeAll(path("bad.bmp"), bytes));
        CImage target(2, 2, 24);
        const STITCH_HANDLE before = target.Handle();
        const int allocs = CountingHost::allocs;
        EXPECT_EQ(target.Load(path("bad.bmp")), c.expected) << c.name;
        EXPECT_EQ(target.Handle(), before) << c.name << ": the image is unchanged";
        // Every case is refused from the file header alone: the host's allocator is never called.
        EXPECT_EQ(CountingHost::allocs, allocs) << c.name << ": refused before allocating";
    }
    // Palette counts of the other bit counts: 8 bits take 0 or 256, 1 bit 0 or 2.
    struct PaletteCase {
        WORD bits;
        uint32_t clrUsed;
        int expected;
    };
    // 32-bit files may carry no palette at all.
    const PaletteCase palettes[] = {{8, 0, 0},
                                    {8, 256, 0},
                                    {8, 16, STITCH_E_FORMAT},
                                    {8, 257, STITCH_E_FORMAT},
                                    {1, 0, 0},
                                    {1, 2, 0},
                                    {1, 1, STITCH_E_FORMAT},
                                    {1, 256, STITCH_E_FORMAT},
                                    {32, 0, 0},
                                    {32, 3, STITCH_E_FORMAT}};
    for (const PaletteCase &p : palettes) {
        CImage src(9, 2, p.bits);
        // The 9 x 2 source is saved with its normal palette, then only the count field is
        // rewritten.
        ASSERT_EQ(src.Save(path("pal.bmp")), 0);
        QByteArray bytes = readAll(path("pal.bmp"));
        putLe32(bytes, 14 + 32, p.clrUsed);
        ASSERT_TRUE(writeAll(path("pal.bmp"), bytes));
        CImage back;
        EXPECT_EQ(back.Load(path("pal.bmp")), p.expected) << p.bits << " bits, " << p.clrUsed << " entries";
    }
    CImage missing;
    EXPECT_EQ(missing.Load(path("does-not-exist.bmp")), STITCH_E_FILE);
    EXPECT_EQ(missing.Load(QString()), STITCH_E_FILE);
    CountingHost::failAlloc = true;
    // A good file with a refused allocation gives STITCH_E_MEMORY, not a format error.
    EXPECT_EQ(missing.Load(path("good.bmp")), STITCH_E_MEMORY);
}

TEST_F(ImageTest, JpegPathsGoToTheHostLoaderAndStayTheHosts)
{
    // A 2 x 1 x 24 block with an 8-byte row whose first byte is 9, so the test can see the
    // loader's pixels through the image.
    CountingHost::loader = [] {
        // The host's own block, not from pfnAlloc.
        auto *p = static_cast<uint8_t *>(std::malloc(40 + 8));
        std::memset(p, 0, 48);
        WriteInfoHeader(p, BITMAPINFOHEADER{40, 2, 1, 1, 24, 0, 8, 72, 72, 0, 0});
        p[40] = 9;
        return static_cast<STITCH_HANDLE>(p);
    };
    // The suffix check ignores case, and both .jpg and .jpeg reach the loader.
    for (const char *name : {"photo.jpg", "photo.JPG", "photo.jpeg", "photo.JpEg"}) {
        const int loads = CountingHost::loads;
        STITCH_HANDLE h = nullptr;
        {
            CImage image;
            ASSERT_EQ(image.Load(path(name)), 0) << name;
            EXPECT_EQ(CountingHost::loads, loads + 1);
            // A JPEG load attaches the host's block instead of copying it into one from alloc.
            EXPECT_TRUE(image.IsAttached());
            EXPECT_EQ(image.FileName(), path(name));
            ASSERT_EQ(image.Lock(), 0);
            EXPECT_EQ(image.Bits()[0], 9);
            image.Unlock();
            h = image.Handle();
        }
        EXPECT_EQ(CountingHost::frees, 0) << "the engine never frees the host's photo";
        // The block came from std::malloc in the loader and was never in live, so the test returns
        // it itself.
        std::free(h);
    }
    // Not a JPEG suffix: read as BMP, the loader is not asked.
    CImage other;
    // The suffix .jpgx is not a JPEG one, so the file is read as a BMP. The file does not exist,
    // which gives STITCH_E_FILE, and the load count stays at 4.
    EXPECT_EQ(other.Load(path("photo.jpgx")), STITCH_E_FILE);
    EXPECT_EQ(CountingHost::loads, 4);

    CountingHost::loader = nullptr;
    // Without a loader, loadImage returns -3, and Load reports STITCH_E_FILE.
    EXPECT_EQ(other.Load(path("x.jpg")), STITCH_E_FILE);

    // A photo block the engine cannot use is given back to the host.
    CountingHost::loader = [] {
        auto *p = static_cast<uint8_t *>(std::calloc(1, 64));
        WriteInfoHeader(p, BITMAPINFOHEADER{40, 2, 1, 1, 16, 0, 8, 72, 72, 0, 0});
        return static_cast<STITCH_HANDLE>(p);
    };
    // A 16-bit photo block is refused with STITCH_E_FORMAT, given back once through freeImage, and
    // the image is left null.
    EXPECT_EQ(other.Load(path("x.jpg")), STITCH_E_FORMAT);
    EXPECT_EQ(CountingHost::freedImages, 1);
    EXPECT_TRUE(other.IsNull());
}

TEST_F(ImageTest, FillWritesBlueGreenRed)
{
    CImage image(5, 3, 24);
    // 0x00FF0000 sets only the third-lowest byte, which lands in byte 0 of each pixel.
    image.Fill(0x00FF0000);
    ASSERT_EQ(image.Lock(), 0);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            const BYTE *p = image.Row(y) + 3 * x;
            EXPECT_EQ(p[0], 255);
            EXPECT_EQ(p[1], 0);
            EXPECT_EQ(p[2], 0);
        }
        // 5 pixels x 3 = 15 bytes, so byte 15 is the first padding byte of the 16-byte stride.
        EXPECT_EQ(image.Row(y)[15], 0) << "padding is left alone";
    }
    // ClearBits sets every row byte, including the last padding byte at biSizeImage - 1.
    image.ClearBits(0x5A);
    EXPECT_EQ(image.Bits()[image.Header()->biSizeImage - 1], 0x5A);
    image.Unlock();
}

TEST_F(ImageTest, FormatComparisonsAndCopy)
{
    CImage a(4, 3, 24);
    CImage b(4, 3, 24);
    CImage c(4, 3, 8);
    CImage d(3, 4, 24);
    CImage empty;
    // Identical requires the same width, height and bit count. SameSize ignores the bit count, so
    // 4 x 3 x 24 matches 4 x 3 x 8. A null image matches nothing.
    EXPECT_TRUE(Identical(&a, &b));
    EXPECT_FALSE(Identical(&a, &c));
    EXPECT_FALSE(Identical(&a, &d));
    EXPECT_FALSE(Identical(&a, &empty));
    EXPECT_TRUE(a.SameFormat(&b));
    EXPECT_FALSE(empty.SameFormat(&a));
    EXPECT_TRUE(a.SameSize(&c));
    EXPECT_FALSE(a.SameSize(&d));

    a.Fill(0x00123456);
    EXPECT_EQ(a.CopyTo(&b), 0);
    EXPECT_TRUE(fixtures::sameBgr(toFixture(a), toFixture(b)));
    EXPECT_TRUE(s_asserts.empty());
    // A mismatched destination and a null source are each refused with one assertion. The first
    // assertion is the Identical check of CopyTo.
    EXPECT_EQ(a.CopyTo(&d), STITCH_E_FORMAT);
    EXPECT_EQ(empty.CopyTo(&a), STITCH_E_FORMAT);
    ASSERT_EQ(s_asserts.size(), 2u);
    EXPECT_EQ(s_asserts[0], "Image: Identical(this, pDestImage)");

    const STITCH_HANDLE kept = a.Handle();
    // Asking for the current format keeps the same block. A different bit count gives a 32-bit
    // image.
    EXPECT_EQ(a.EnsureFormat(4, 3, 24), 0);
    EXPECT_EQ(a.Handle(), kept);
    EXPECT_EQ(a.EnsureFormat(4, 3, 32), 0);
    ASSERT_EQ(a.Lock(), 0);
    EXPECT_EQ(a.BitCount(), 32);
    a.Unlock();
}

TEST_F(ImageTest, ResizeWorkedExampleAndInvariants)
{
    // 2 x 1 with bytes 0 and 255 in one channel, to 4 x 1.
    CImage src(2, 1, 24);
    ASSERT_EQ(src.Lock(), 0);
    // Only the green byte of each pixel is set: byte 1 of pixel 0 and byte 1 of pixel 3 bytes
    // later.
    src.Bits()[1] = 0;
    src.Bits()[4] = 255;
    src.Unlock();
    CImage dst;
    ASSERT_EQ(CImage::Resize(&src, &dst, 4, 1), 0);
    ASSERT_EQ(dst.Lock(), 0);
    // Column 1 falls halfway between the two source pixels and gets 127. Columns 2 and 3 take 255,
    // the last source pixel.
    const int expected[4] = {0, 127, 255, 255};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dst.Bits()[3 * i + 1], expected[i]) << "column " << i;
    }
    dst.Unlock();

    const fixtures::Bgr24 scene = fixtures::noise(37, 23, 11);
    CImage image;
    fillFrom(image, scene);
    // Same size is the identity.
    CImage same;
    ASSERT_EQ(CImage::Resize(&image, &same, 37, 23), 0);
    EXPECT_TRUE(fixtures::sameBgr(toFixture(same), scene));
    // Halving an even-sized image picks every other pixel exactly.
    const fixtures::Bgr24 even = fixtures::noise(40, 30, 12);
    fillFrom(image, even);
    CImage half;
    ASSERT_EQ(CImage::Resize(&image, &half, 20, 15), 0);
    const fixtures::Bgr24 halved = toFixture(half);
    fixtures::Bgr24 picked(20, 15);
    for (int y = 0; y < 15; ++y) {
        for (int x = 0; x < 20; ++x) {
            // Block row 2j is fixture row (30 - 1 - 2j); half row j is fixture row 14 - j.
            const uint8_t *p = even.at(2 * x, 29 - 2 * (14 - y));
            picked.set(x, y, p[0], p[1], p[2]);
        }
    }
    EXPECT_TRUE(fixtures::sameBgr(halved, picked));
    // A constant image stays constant at any size, 8 and 32 bits too.
    for (WORD bits : {WORD(8), WORD(24), WORD(32)}) {
        CImage flat(13, 7, bits);
        ASSERT_EQ(flat.Lock(), 0);
        flat.ClearBits(201);
        flat.Unlock();
        CImage big;
        ASSERT_EQ(CImage::Resize(&flat, &big, 29, 3), 0) << bits;
        ASSERT_EQ(big.Lock(), 0);
        EXPECT_EQ(big.BitCount(), bits);
        for (int y = 0; y < 3; ++y) {
            // Pixel bytes per row: 29 at 8 bits, 87 at 24 and 116 at 32. The padding is not
            // checked.
            for (int x = 0; x < 29 * bits / 8; ++x) {
                ASSERT_EQ(big.Row(y)[x], 201) << bits << " bits, byte " << x << " row " << y;
            }
        }
        big.Unlock();
    }
    // No whole bytes per pixel, or nothing to sample.
    CImage mono(40, 4, 1);
    CImage out(3, 3, 24);
    // A 1-bit source has no whole bytes per pixel and gives STITCH_E_FORMAT. A null source gives
    // STITCH_E_MEMORY, and a 0 x 0 source gives STITCH_E_FORMAT.
    EXPECT_EQ(CImage::Resize(&mono, &out, 10, 1), STITCH_E_FORMAT);
    CImage none;
    EXPECT_EQ(CImage::Resize(&none, &out, 10, 1), STITCH_E_MEMORY);
    CImage zero(0, 0, 24);
    EXPECT_EQ(CImage::Resize(&zero, &out, 10, 1), STITCH_E_FORMAT);
}

TEST_F(ImageTest, PlanesRoundTrip)
{
    const int w = 5;
    const int h = 3;
    std::vector<BYTE> red(w * h), green(w * h), blue(w * h);
    for (int i = 0; i < w * h; ++i) {
        red[i] = BYTE(i);
        green[i] = BYTE(100 + i);
        blue[i] = BYTE(200 + i);
    }
    CImage image;
    // The planes are read row-major, top row first, as red, green and blue, w x h bytes each.
    ASSERT_EQ(image.FromPlanes(red.data(), green.data(), blue.data(), w, h), 0);
    ASSERT_EQ(image.Lock(), 0);
    // Plane row 0 (top) is the last block row.
    const BYTE *top = image.Row(h - 1);
    // The first plane pixel holds blue 200, green 100 and red 0, stored in byte order blue, green,
    // red.
    EXPECT_EQ(top[0], 200);
    EXPECT_EQ(top[1], 100);
    EXPECT_EQ(top[2], 0);
    image.Unlock();

    CImage p1(w, h, 8), p2(w, h, 8), p3(w, h, 8);
    ASSERT_EQ(image.SplitPlanes(&p1, &p2, &p3), 0);
    ASSERT_EQ(p1.Lock(), 0);
    // SplitPlanes fills p1 with red, p2 with green and p3 with blue, with the same top-row-last
    // layout. Top-row pixel 4 has red value 4.
    EXPECT_EQ(p1.Row(h - 1)[4], 4) << "plane 1 holds red";
    p1.Unlock();
    CImage merged(w, h, 24);
    ASSERT_EQ(merged.MergePlanes(&p1, &p2, &p3), 0);
    EXPECT_TRUE(fixtures::sameBgr(toFixture(merged), toFixture(image)));

    CImage wrong(w + 1, h, 8);
    // All three planes must match the image's size, none may be null, and the image must be 24 or
    // 32 bits. MergePlanes into a 32-bit image is refused.
    EXPECT_EQ(image.SplitPlanes(&p1, &wrong, &p3), STITCH_E_FORMAT);
    EXPECT_EQ(merged.MergePlanes(&p1, &p2, nullptr), STITCH_E_FORMAT);
    EXPECT_EQ(p1.SplitPlanes(&p1, &p2, &p3), STITCH_E_FORMAT) << "8-bit images have no planes";
    CImage thirtyTwo(w, h, 32);
    EXPECT_EQ(thirtyTwo.MergePlanes(&p1, &p2, &p3), STITCH_E_FORMAT);
    // 32-bit pixels are four bytes apart; the fourth byte is not a colour.
    ASSERT_EQ(thirtyTwo.Lock(), 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            BYTE *px = thirtyTwo.Row(y) + 4 * x;
            px[0] = BYTE(10 * x + y); // blue
            px[1] = BYTE(60 + x);     // green
            px[2] = BYTE(120 + y);    // red
            px[3] = 255;
        }
    }
    thirtyTwo.Unlock();
    EXPECT_EQ(thirtyTwo.SplitPlanes(&p1, &p2, &p3), 0);
    ASSERT_EQ(p1.Lock(), 0);
    ASSERT_EQ(p2.Lock(), 0);
    ASSERT_EQ(p3.Lock(), 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The fourth byte of each 32-bit pixel (255) appears in none of the planes.
            EXPECT_EQ(p3.Row(y)[x], BYTE(10 * x + y)) << x << "," << y;
            EXPECT_EQ(p2.Row(y)[x], BYTE(60 + x)) << x << "," << y;
            EXPECT_EQ(p1.Row(y)[x], BYTE(120 + y)) << x << "," << y;
        }
    }
    p1.Unlock();
    p2.Unlock();
    p3.Unlock();
    // A null plane pointer is reported as STITCH_E_INVALIDARG, not STITCH_E_FORMAT.
    EXPECT_EQ(image.FromPlanes(nullptr, green.data(), blue.data(), w, h), STITCH_E_INVALIDARG);
}

TEST_F(ImageTest, GreyTo24KeepsOwnershipRules)
{
    // An attached 8-bit block: conversion must not free the other owner's block.
    CImage owner(3, 2, 8);
    ASSERT_EQ(owner.Lock(), 0);
    owner.Bits()[0] = 42;
    owner.Unlock();
    CImage view;
    ASSERT_EQ(view.Attach(owner.Handle()), 0);
    const int frees = CountingHost::frees;
    // The view gets a new owned 24-bit block. The owner's 8-bit block is not freed, and the grey
    // value 42 is copied into all three bytes of the pixel.
    ASSERT_EQ(view.GreyTo24(), 0);
    EXPECT_EQ(CountingHost::frees, frees);
    EXPECT_FALSE(view.IsAttached());
    ASSERT_EQ(view.Lock(), 0);
    EXPECT_EQ(view.Bits()[0], 42);
    EXPECT_EQ(view.Bits()[2], 42);
    view.Unlock();
    // A 24-bit image has nothing to convert, so a second call is refused with STITCH_E_FORMAT.
    EXPECT_EQ(view.GreyTo24(), STITCH_E_FORMAT);
}
