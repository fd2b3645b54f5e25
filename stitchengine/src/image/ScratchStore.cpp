#include "image/ScratchStore.h"

#include "base/Platform.h"
#include "image/Image.h"
#include "image/Mask.h"
#include "image/ScratchFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <memory>

int g_nNextScratchSlot = 0;

QString CScratchStore::GetSlotPath(int nSlot) const
{
    return m_strFolder + QStringLiteral("/Panorama") + QString::number(nSlot);
}

int ScratchFailureCode(int nErrno, const QString &strWhere)
{
    switch (nErrno) {
    case ENOSPC:
    case EDQUOT:
        return STITCH_E_SCRATCHFULL;
    case EROFS:
    case EACCES:
    case EPERM:
    case ENOENT:
    case ENOTDIR:
        return STITCH_E_SCRATCH;
    default:
        // The write did not say why: a file system with no room left is
        // the likely reason.
        return !strWhere.isEmpty() && ScratchVolumeFull(strWhere) ? STITCH_E_SCRATCHFULL : STITCH_E_SCRATCH;
    }
}

void CScratchStore::NoteFailure(int nErrno, const QString &strWhere)
{
    if (m_nFailure == 0) {
        m_nFailure = ScratchFailureCode(nErrno, strWhere.isEmpty() ? m_strFolder : strWhere);
    }
}

int CScratchStore::NewSlot()
{
    if (m_strFolder.isEmpty() || !QFileInfo(m_strFolder).isDir()) {
        NoteFailure(ENOENT);
        return -1;
    }
    int nFailed = 0;
    int n = g_nNextScratchSlot;
    for (;;) {
        if (n < 0) {
            // The counter ran past the largest int: nothing left to hand out.
            return -1;
        }
        QFile file(GetSlotPath(n));
        // NewOnly: the name must not exist yet, checked and created in one step.
        errno = 0;
        if (file.open(QIODevice::ReadWrite | QIODevice::NewOnly)) {
            file.close();
            g_nNextScratchSlot = n + 1;
            return n;
        }
        const int nErrno = errno;
        // A name left by an earlier process is skipped; a name that could not
        // be created counts towards giving up.
        if (!QFileInfo::exists(file.fileName()) && ++nFailed >= kMaxFailedCreations) {
            g_nNextScratchSlot = n + 1;
            NoteFailure(nErrno);
            return -1;
        }
        n = n + 1;
        g_nNextScratchSlot = n;
    }
}

bool CScratchStore::Written(int nSlot, bool bOk)
{
    // A slot of -1 stands for a NewSlot that failed and noted why.
    if (!bOk && nSlot >= 0) {
        const int nErrno = errno;
        NoteFailure(nErrno);
    }
    return bOk;
}

bool CScratchStore::Read(bool bOk)
{
    // A file gone with its folder: the folder was removed under the context.
    if (!bOk && !m_strFolder.isEmpty() && !QFileInfo(m_strFolder).isDir()) {
        NoteFailure(ENOENT);
    }
    return bOk;
}

bool CScratchStore::SaveImage(int nSlot, CImage &image)
{
    errno = 0;
    return Written(nSlot, nSlot >= 0 && image.Save(GetSlotPath(nSlot)) == 0);
}

bool CScratchStore::LoadImage(int nSlot, CImage &image)
{
    return Read(nSlot >= 0 && image.Load(GetSlotPath(nSlot)) == 0);
}

bool CScratchStore::SaveMask(int nSlot, const CMask &mask)
{
    errno = 0;
    return Written(nSlot, nSlot >= 0 && mask.Save(GetSlotPath(nSlot)));
}

bool CScratchStore::LoadMask(int nSlot, CMask &mask)
{
    return Read(nSlot >= 0 && mask.Load(GetSlotPath(nSlot)));
}

namespace {

struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

bool PlausibleSize(int32_t nWidth, int32_t nHeight)
{
    return nWidth > 0 && nHeight > 0 && nWidth <= CScratchStore::kMaxWordMapSide &&
           nHeight <= CScratchStore::kMaxWordMapSide;
}

} // namespace

bool CScratchStore::SaveWordMap(int nSlot, const uint16_t *pValues, int nWidth, int nHeight)
{
    if (nSlot < 0 || pValues == nullptr || !PlausibleSize(nWidth, nHeight)) {
        return false;
    }
    errno = 0;
    FilePtr file(std::fopen(GetSlotPath(nSlot).toUtf8().constData(), "wb"));
    if (!file) {
        return Written(nSlot, false);
    }
    uint8_t header[8];
    WriteLE32(header, static_cast<uint32_t>(nWidth));
    WriteLE32(header + 4, static_cast<uint32_t>(nHeight));
    const size_t nValues = size_t(nWidth) * size_t(nHeight);
    bool bOk = std::fwrite(header, 1, sizeof header, file.get()) == sizeof header;
    // The engine only runs on little-endian hosts, so the values go out as
    // they are held in memory.
    bOk = bOk && std::fwrite(pValues, sizeof(uint16_t), nValues, file.get()) == nValues;
    // fclose flushes: a failure there is a short write as well.
    bOk = (std::fclose(file.release()) == 0) && bOk;
    return Written(nSlot, bOk);
}

bool CScratchStore::LoadWordMap(int nSlot, uint16_t **ppValues, int *pnWidth, int *pnHeight)
{
    if (nSlot < 0 || ppValues == nullptr || pnWidth == nullptr || pnHeight == nullptr) {
        return false;
    }
    FilePtr file(std::fopen(GetSlotPath(nSlot).toUtf8().constData(), "rb"));
    if (!file) {
        return Read(false);
    }
    uint8_t header[8];
    if (std::fread(header, 1, sizeof header, file.get()) != sizeof header) {
        return false;
    }
    const int32_t nWidth = static_cast<int32_t>(ReadLE32(header));
    const int32_t nHeight = static_cast<int32_t>(ReadLE32(header + 4));
    if (!PlausibleSize(nWidth, nHeight)) {
        return false;
    }
    const size_t nValues = size_t(nWidth) * size_t(nHeight);
    if (std::fseek(file.get(), 0, SEEK_END) != 0) {
        return false;
    }
    const long nLength = std::ftell(file.get());
    if (nLength < 0 || uint64_t(nLength) != 8 + 2 * uint64_t(nValues) || std::fseek(file.get(), 8, SEEK_SET) != 0) {
        return false;
    }
    std::unique_ptr<uint16_t[]> values(new uint16_t[nValues]);
    if (std::fread(values.get(), sizeof(uint16_t), nValues, file.get()) != nValues) {
        return false;
    }
    *ppValues = values.release();
    *pnWidth = nWidth;
    *pnHeight = nHeight;
    return true;
}

bool RemoveFolderTree(const QString &strPath)
{
    const QFileInfo top(strPath);
    if (top.isSymLink() || !top.isDir()) {
        return !top.exists() && !top.isSymLink();
    }
    bool bOk = true;
    QDirIterator it(strPath, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        const QString strEntry = it.next();
        const QFileInfo info(strEntry);
        if (info.isSymLink() || !info.isDir()) {
            // A link is unlinked itself, never followed.
            bOk = QFile::remove(strEntry) && bOk;
        } else {
            bOk = RemoveFolderTree(strEntry) && bOk;
        }
    }
    return QDir().rmdir(strPath) && bOk;
}
