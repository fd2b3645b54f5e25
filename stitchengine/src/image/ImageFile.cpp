// Reading and writing image files: JPEG through the host, BMP here.

#include "image/Image.h"
#include "image/ImageInternal.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

// Loads and saves images as files, choosing the reader by suffix. The suffix is compared
// upper-cased, so "jpg" or "Jpeg" goes to the host's load callback, whose handle is attached; any
// other name, including one with no suffix, is parsed here as an uncompressed BMP. The BMP reader
// checks both headers against one fixed layout before it allocates a host block. That block holds
// the info header, the palette and the rows, with no file header, and is handed to the image;
// 8-bit data is then widened to 24 bits. Saving locks the image for the whole write and rebuilds
// both headers so the file's palette size, offset and colour count are ones the reader accepts.
// The file name is stored only once the image holds the data.
int CImage::Load(const QString &strPath)
{
    if (strPath.isEmpty()) {
        return STITCH_E_FILE;
    }
    const QString suffix = QFileInfo(strPath).suffix().toUpper();
    if (suffix != QLatin1String("JPG") && suffix != QLatin1String("JPEG")) {
        return LoadBmp(strPath);
    }
    if (!g_pfnLoadImage) {
        return STITCH_E_FILE;
    }
    STITCH_HANDLE h = nullptr;
    if (g_pfnLoadImage(&strPath, &h, g_pHostUser) != 0 || !h) {
        return STITCH_E_FILE;
    }
    const int code = Attach(h);
    if (code != STITCH_OK) {
        // The block stays the host's: give it back rather than leak it.
        if (g_pfnFreeImage) {
            g_pfnFreeImage(&h, g_pHostUser);
        }
        return code;
    }
    m_strFileName = strPath;
    return STITCH_OK;
}

int CImage::LoadBmp(const QString &strPath)
{
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return STITCH_E_FILE;
    }
    uint8_t fileBytes[kFileHeaderSize];
    uint8_t infoBytes[kInfoHeaderSize];
    // A short read of either header means the file is too small to be a bitmap, so it counts as a
    // format error rather than a file error.
    if (file.read(reinterpret_cast<char *>(fileBytes), kFileHeaderSize) != static_cast<qint64>(kFileHeaderSize)) {
        return STITCH_E_FORMAT;
    }
    const BITMAPFILEHEADER fh = ReadFileHeader(fileBytes);
    if (fh.bfType != kBmpSignature) {
        return STITCH_E_FORMAT;
    }
    if (file.read(reinterpret_cast<char *>(infoBytes), kInfoHeaderSize) != static_cast<qint64>(kInfoHeaderSize)) {
        return STITCH_E_FORMAT;
    }
    const BITMAPINFOHEADER ih = ReadInfoHeader(infoBytes);
    // Every offset below assumes the info header is exactly kInfoHeaderSize bytes, so header
    // variants of any other size are refused.
    if (ih.biSize != kInfoHeaderSize) {
        return STITCH_E_FORMAT;
    }
    // Only the fixed layout is read: uncompressed rows of 1, 8, 24 or 32
    // bits, bottom-up, right after the palette the bit count implies.
    const WORD wBitCount = ih.biBitCount;
    if (!SupportedBitCount(wBitCount) || ih.biCompression != 0 || ih.biWidth <= 0 || ih.biHeight <= 0) {
        return STITCH_E_FORMAT;
    }
    const uint32_t paletteCount = FixedPaletteCount(wBitCount);
    // A colour count of 0 stands for the full fixed palette, and any other count must equal it.
    // Either way, the palette read is always the fixed size for the bit count.
    if (ih.biClrUsed != 0 && ih.biClrUsed != paletteCount) {
        return STITCH_E_FORMAT;
    }
    const uint64_t headerBytes = kFileHeaderSize + kInfoHeaderSize + 4ull * paletteCount;
    if (fh.bfOffBits != headerBytes) {
        return STITCH_E_FORMAT;
    }
    const uint64_t fileLength = static_cast<uint64_t>(file.size());
    if (fh.bfSize < fh.bfOffBits || fh.bfSize > fileLength) {
        return STITCH_E_FORMAT;
    }
    const uint64_t stride = static_cast<uint64_t>(StrideOf(ih.biWidth, wBitCount));
    const uint64_t rowBytes = stride * static_cast<uint64_t>(ih.biHeight);
    // The larger of the declared pixel size and the computed row total is used, so the block
    // always holds every row even when bfSize understates them. Both values fit 32 bits: bfSize is
    // a 32-bit field, and rowBytes is limited just below.
    const uint64_t pixelBytes = std::max<uint64_t>(fh.bfSize - fh.bfOffBits, rowBytes);
    // A file that ends before its rows do is refused before anything is
    // allocated for it.
    if (headerBytes + pixelBytes > fileLength) {
        return STITCH_E_FORMAT;
    }
    // Rows are addressed with a 32-bit signed stride and biSizeImage is a 32-bit field, so larger
    // images are refused as allocation failures.
    if (stride > static_cast<uint64_t>(kMaxI32) || rowBytes > kMaxU32) {
        return STITCH_E_MEMORY;
    }
    const uint64_t paletteBytes = 4ull * paletteCount;
    STITCH_HANDLE h = nullptr;
    BYTE *p = static_cast<BYTE *>(HostAllocLocked(kInfoHeaderSize + paletteBytes + pixelBytes, &h));
    if (!p) {
        return STITCH_E_MEMORY;
    }
    std::memcpy(p, infoBytes, kInfoHeaderSize);
    const bool complete = file.read(reinterpret_cast<char *>(p + kInfoHeaderSize), static_cast<qint64>(paletteBytes)) ==
                              static_cast<qint64>(paletteBytes) &&
                          file.read(reinterpret_cast<char *>(p + kInfoHeaderSize + paletteBytes),
                                    static_cast<qint64>(pixelBytes)) == static_cast<qint64>(pixelBytes);
    if (!complete) {
        g_pfnUnlock(h);
        g_pfnFree(h);
        return STITCH_E_FORMAT;
    }
    // biSizeImage is overwritten with the byte count actually read, so it matches the block
    // whatever the file declared.
    reinterpret_cast<BITMAPINFOHEADER *>(p)->biSizeImage = static_cast<uint32_t>(pixelBytes);
    g_pfnUnlock(h);
    TakeOwned(h, int64_t(stride));
    m_strFileName = strPath;
    // An 8-bit file is widened to 24 bits at once. Its error is returned after the image already
    // holds the block and the file name.
    if (wBitCount == 8) {
        return GreyTo24();
    }
    return STITCH_OK;
}

int CImage::Save(const QString &strPath)
{
    if (IsNull() || strPath.isEmpty()) {
        return STITCH_E_FILE;
    }
    QFile file(strPath);
    // The file is truncated when opened, so a save that stops part way leaves a shortened file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return STITCH_E_FILE;
    }
    LockGuard lock(this);
    if (!lock.ok()) {
        return lock.code();
    }
    // The palette written is the one the fixed layout holds for the bit
    // count, so the file never takes bytes from beyond the block's palette.
    const uint32_t paletteCount = FixedPaletteCount(BitCount());
    const uint64_t headerBytes = kInfoHeaderSize + 4ull * paletteCount;
    // A negative height counts as zero rows, which leaves only the headers to write.
    const uint64_t pixelBytes = static_cast<uint64_t>(m_nStride) * static_cast<uint64_t>(std::max(Height(), 0));
    const uint64_t fileSize = kFileHeaderSize + headerBytes + pixelBytes;
    if (fileSize > kMaxU32) {
        return STITCH_E_MEMORY;
    }
    uint8_t fileBytes[kFileHeaderSize];
    WriteFileHeader(fileBytes, BITMAPFILEHEADER{kBmpSignature, static_cast<uint32_t>(fileSize), 0, 0,
                                                static_cast<uint32_t>(kFileHeaderSize + headerBytes)});
    BITMAPINFOHEADER info = *m_pHeader;
    // A count of 0 is kept and any other count becomes the fixed one; these are the two forms
    // LoadBmp accepts.
    if (info.biClrUsed != 0) {
        info.biClrUsed = paletteCount;
    }
    uint8_t infoBytes[kInfoHeaderSize];
    WriteInfoHeader(infoBytes, info);
    const BYTE *palette = reinterpret_cast<const BYTE *>(m_pHeader) + kInfoHeaderSize;
    const qint64 paletteBytes = static_cast<qint64>(4ull * paletteCount);
    const bool written = file.write(reinterpret_cast<const char *>(fileBytes), kFileHeaderSize) ==
                             static_cast<qint64>(kFileHeaderSize) &&
                         file.write(reinterpret_cast<const char *>(infoBytes), kInfoHeaderSize) ==
                             static_cast<qint64>(kInfoHeaderSize) &&
                         file.write(reinterpret_cast<const char *>(palette), paletteBytes) == paletteBytes &&
                         file.write(reinterpret_cast<const char *>(m_pBits), static_cast<qint64>(pixelBytes)) ==
                             static_cast<qint64>(pixelBytes) &&
                         file.flush();
    file.close();
    return written && file.error() == QFileDevice::NoError ? STITCH_OK : STITCH_E_FILE;
}
