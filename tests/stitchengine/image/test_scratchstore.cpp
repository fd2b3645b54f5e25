// Scratch slots: numbering, the word-map file, guards against bad files and
// a missing folder, and the removal of a record's slot files.

#include "image/Image.h"
#include "image/Mask.h"
#include "image/ScratchStore.h"
#include "model/StitchContext.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstring>
#include <vector>

namespace {

class ScratchStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // QTemporaryDir can fail to create its folder. Without a folder, every slot path would
        // point nowhere, and later expectations would fail for an unrelated reason.
        ASSERT_TRUE(m_dir.isValid());
        m_store.SetFolder(m_dir.path());
        // Slot numbers are process-wide; each test starts from 0 here.
        g_nNextScratchSlot = 0;
    }

    // Lists only regular files, sorted by name, so comparing the result with a QStringList does
    // not depend on directory order.
    QStringList Files() const { return QDir(m_dir.path()).entryList(QDir::Files, QDir::Name); }

    // Returns an empty array both for an empty file and for a file that cannot be opened, so
    // callers cannot tell these two cases apart.
    QByteArray Bytes(int slot) const
    {
        QFile f(m_store.GetSlotPath(slot));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Writes raw bytes to a slot's file and truncates any earlier content. A fatal assertion
    // inside this void helper ends only the helper, not the test that called it.
    void Write(int slot, const QByteArray &bytes)
    {
        QFile f(m_store.GetSlotPath(slot));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    QTemporaryDir m_dir;
    CScratchStore m_store;
};

TEST_F(ScratchStore, NumbersSlotsAndReservesTheirFiles)
{
    // A slot path is the folder, a slash, "Panorama" and the decimal slot number. The file does
    // not need to exist.
    EXPECT_EQ(m_store.GetSlotPath(17), m_dir.path() + "/Panorama17");
    EXPECT_EQ(m_store.NewSlot(), 0);
    EXPECT_EQ(m_store.NewSlot(), 1);
    EXPECT_EQ(m_store.NewSlot(), 2);
    // NewSlot creates an empty file for each number it hands out, so each name is taken on disk as
    // soon as it is given.
    EXPECT_EQ(Files(), (QStringList{"Panorama0", "Panorama1", "Panorama2"}));
    EXPECT_TRUE(Bytes(1).isEmpty());

    // A second store (another context) goes on where the first stopped, even
    // after the files were deleted.
    QFile::remove(m_store.GetSlotPath(2));
    CScratchStore other;
    other.SetFolder(m_dir.path());
    // Numbering continues from the shared counter, not from the files present. Slot 2's file was
    // deleted, yet the next number is 3.
    EXPECT_EQ(other.NewSlot(), 3);
}

TEST_F(ScratchStore, SkipsNamesLeftByAnEarlierProcess)
{
    // Panorama0 and Panorama1 exist before any NewSlot call. The store must step past them and
    // leave their contents alone.
    Write(0, "old");
    Write(1, "old");
    EXPECT_EQ(m_store.NewSlot(), 2);
    EXPECT_EQ(Bytes(0), "old");
}

TEST_F(ScratchStore, GivesUpWithoutAFolder)
{
    CScratchStore gone;
    gone.SetFolder(m_dir.path() + "/missing");
    // A folder that does not exist and a store whose folder was never set both give -1 instead of
    // a slot.
    EXPECT_EQ(gone.NewSlot(), -1);
    CScratchStore empty;
    EXPECT_EQ(empty.NewSlot(), -1);

    // A folder in which no file can be created (even by root): a bounded
    // number of tries, then -1.
    if (QFileInfo("/proc").isDir()) {
        CScratchStore readOnly;
        readOnly.SetFolder("/proc");
        EXPECT_EQ(readOnly.NewSlot(), -1);
    }
}

TEST_F(ScratchStore, SlotMinusOneIsNeverWritten)
{
    // -1 means "no slot". Saving and loading must both fail for it without creating any file.
    const uint16_t values[] = {1, 2};
    EXPECT_FALSE(m_store.SaveWordMap(-1, values, 2, 1));
    uint16_t *pValues = nullptr;
    int w = 0;
    int h = 0;
    EXPECT_FALSE(m_store.LoadWordMap(-1, &pValues, &w, &h));
    EXPECT_TRUE(Files().isEmpty());
}

TEST_F(ScratchStore, WordMapRoundTripsInItsFileLayout)
{
    // Six values form a 3 x 2 map. The file holds an int32 width, an int32 height, then two bytes
    // per value: 4 + 4 + 6 * 2 = 20 bytes.
    const std::vector<uint16_t> values = {0, 1, 0x1234, 0xFFFF, 7, 0x8000};
    const int slot = m_store.NewSlot();
    ASSERT_TRUE(m_store.SaveWordMap(slot, values.data(), 3, 2));

    const QByteArray bytes = Bytes(slot);
    ASSERT_EQ(bytes.size(), 20);
    // The first 14 bytes are width 3, height 2, then the values 0, 1 and 0x1234, each stored low
    // byte first (0x34, 0x12).
    const char header[] = {3, 0, 0, 0, 2, 0, 0, 0, 0, 0, 1, 0, 0x34, 0x12};
    EXPECT_EQ(std::memcmp(bytes.constData(), header, sizeof header), 0);

    uint16_t *pValues = nullptr;
    int w = 0;
    int h = 0;
    ASSERT_TRUE(m_store.LoadWordMap(slot, &pValues, &w, &h));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(std::vector<uint16_t>(pValues, pValues + 6), values);
    // LoadWordMap allocates the returned array, and the caller frees it with delete[].
    delete[] pValues;
}

TEST_F(ScratchStore, WordMapRejectsBadFilesBeforeAllocating)
{
    // Builds an 8-byte header from the native int32 width and height, in the same layout checked
    // by the round-trip test.
    auto header = [](int32_t w, int32_t h) {
        QByteArray b(8, 0);
        std::memcpy(b.data(), &w, 4);
        std::memcpy(b.data() + 4, &h, 4);
        return b;
    };
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // Each case fails a different check. Some are too short for the header. Two have the wrong
    // number of value bytes: 3 * 2 * 2 = 12 expected, 11 and 14 given. Others have a zero or
    // negative side, or an oversized map. The last is 65536 * 65536, whose product wraps to 0 in
    // 32 bits and so would match an 8-byte file.
    const Case cases[] = {
        {"empty file", QByteArray()},
        {"short header", QByteArray(5, 1)},
        {"values cut short", header(3, 2) + QByteArray(11, 0)},
        {"values too long", header(3, 2) + QByteArray(14, 0)},
        {"zero width", header(0, 2)},
        {"negative height", header(3, -2) + QByteArray(12, 0)},
        {"implausible size", header(0x40000000, 0x40000000) + QByteArray(4, 0)},
        {"product wraps to the file size", header(65536, 65536)},
    };
    for (const Case &c : cases) {
        Write(5, c.bytes);
        // The pointer and width start at sentinel values. A rejected file must leave them
        // unchanged, showing that nothing was allocated or stored.
        uint16_t sentinel = 0;
        uint16_t *pValues = &sentinel;
        int w = -7;
        int h = -7;
        EXPECT_FALSE(m_store.LoadWordMap(5, &pValues, &w, &h)) << c.name;
        EXPECT_EQ(pValues, &sentinel) << c.name;
        EXPECT_EQ(w, -7) << c.name;
    }
    uint16_t *pValues = nullptr;
    int w = 0;
    int h = 0;
    // Slot 99 has no file at all.
    EXPECT_FALSE(m_store.LoadWordMap(99, &pValues, &w, &h)) << "missing file";
}

TEST_F(ScratchStore, WordMapSaveRefusesAnEmptyMap)
{
    const uint16_t v = 0;
    // A zero side and a null value pointer are both refused.
    EXPECT_FALSE(m_store.SaveWordMap(0, &v, 0, 1));
    EXPECT_FALSE(m_store.SaveWordMap(0, nullptr, 1, 1));
}

TEST_F(ScratchStore, WordMapSaveReportsAFullDisk)
{
    // Writes to /dev/full fail with "no space left", which stands in for a full disk. The test is
    // skipped where the device is absent.
    if (!QFile::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    // Slot 0 of a store whose folder holds a link to the full device.
    QFile::link("/dev/full", m_dir.path() + "/Panorama0");
    std::vector<uint16_t> values(64 * 1024, 1);
    EXPECT_FALSE(m_store.SaveWordMap(0, values.data(), 256, 256));
}

TEST_F(ScratchStore, ImagesGoThroughTheirSlotFiles)
{
    CImage image;
    // Create returns 0 on success. At 24 bits per pixel, each pixel takes 3 bytes of a row.
    ASSERT_EQ(image.Create(3, 2, 24), 0);
    image.Fill(0x00112233);
    EXPECT_FALSE(m_store.SaveImage(-1, image));
    EXPECT_TRUE(Files().isEmpty());
    const int slot = m_store.NewSlot();
    ASSERT_TRUE(m_store.SaveImage(slot, image));
    CImage back;
    ASSERT_TRUE(m_store.LoadImage(slot, back));
    ASSERT_EQ(back.Lock(), 0);
    EXPECT_EQ(back.Width(), 3);
    // Bytes 6 and 8 of row 1 are the first and last byte of pixel 2. They show the byte order in
    // which Fill lays out its value.
    EXPECT_EQ(back.Row(1)[6], 0x11); // blue first
    EXPECT_EQ(back.Row(1)[8], 0x33);
    back.Unlock();
    EXPECT_FALSE(m_store.LoadImage(-1, back));
    // Slot + 1 was never created, so loading it fails.
    EXPECT_FALSE(m_store.LoadImage(slot + 1, back));
}

TEST_F(ScratchStore, MasksGoThroughTheirSlotFiles)
{
    // In a 13 x 3 mask, the first argument of SetBit and GetBit is the row, so (2, 12) is the last
    // column of the last row.
    CMask mask(13, 3);
    mask.SetBit(2, 12, true);
    mask.SetBit(0, 0, true);
    EXPECT_FALSE(m_store.SaveMask(-1, mask));
    EXPECT_TRUE(Files().isEmpty());
    const int slot = m_store.NewSlot();
    ASSERT_TRUE(m_store.SaveMask(slot, mask));
    CMask back;
    ASSERT_TRUE(m_store.LoadMask(slot, back));
    EXPECT_EQ(back.Width(), 13u);
    EXPECT_EQ(back.Height(), 3u);
    EXPECT_EQ(back.GetBit(2, 12), 1);
    EXPECT_EQ(back.GetBit(0, 0), 1);
    EXPECT_EQ(back.GetBit(1, 5), 0);
    EXPECT_FALSE(m_store.LoadMask(-1, back));
    EXPECT_FALSE(m_store.LoadMask(slot + 1, back));
}

TEST_F(ScratchStore, RecordScratchIsRemovedOnce)
{
    // The context owns a scratch store. Pointing that store at the temporary folder lets the test
    // see which files are deleted.
    CStitchContext ctx;
    ctx.m_scratch.SetFolder(m_dir.path());
    CStitchImage record;
    // Nothing to do for a record without slots.
    ctx.RemoveRecordScratch(record);
    EXPECT_EQ(record.m_nSlotImage, -1);

    record.m_nSlotImage = ctx.m_scratch.NewSlot();
    record.m_nSlotMapBelow = ctx.m_scratch.NewSlot();
    record.m_nSlotWrapMask = ctx.m_scratch.NewSlot();
    // A fourth slot that the record does not own must survive the removal.
    const int keep = ctx.m_scratch.NewSlot();
    ASSERT_EQ(Files().size(), 4);
    ctx.RemoveRecordScratch(record);
    // Only the record's three slot files are deleted, and each slot field goes back to -1, so a
    // second removal has nothing left to delete.
    EXPECT_EQ(Files(), QStringList{QStringLiteral("Panorama%1").arg(keep)});
    EXPECT_EQ(record.m_nSlotImage, -1);
    EXPECT_EQ(record.m_nSlotMapBelow, -1);
    EXPECT_EQ(record.m_nSlotWrapMask, -1);

    ctx.RemoveScratchFile(keep);
    EXPECT_TRUE(Files().isEmpty());
    // Removing a slot whose file is already gone must neither fail loudly nor touch other files.
    ctx.RemoveScratchFile(keep); // already gone: ignored
}

} // namespace
