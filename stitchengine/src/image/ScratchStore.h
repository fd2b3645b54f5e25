#pragma once
// Numbered scratch files in the context's temporary folder. Each slot is one
// file "<folder>/Panorama<n>" holding a BMP file, a mask file or a word map
// (a grid of 16-bit values), written once and read back whole.

#include <QString>

#include <cstdint>

class CImage;
class CMask;

// The next slot number to try. Process-wide and never reset, so numbers are
// not reused within a process even after their files are deleted.
extern int g_nNextScratchSlot;

class CScratchStore {
public:
    // Absolute path of the context's temporary folder; empty until the
    // context gives it one.
    QString m_strFolder;

    void SetFolder(const QString &strFolder) { m_strFolder = strFolder; }

    // The first failure to make or write a scratch file since the last
    // ClearFailure: 0, STITCH_E_SCRATCH (the folder cannot be made or
    // written) or STITCH_E_SCRATCHFULL (its file system has no room left).
    // Entry points that fail after such a failure report it instead of
    // what the failed write led to.
    int Failure() const { return m_nFailure; }
    void ClearFailure() { m_nFailure = 0; }
    // Records a failure to make or write a file in `strWhere` (the folder
    // when empty) with the system's errno (0 when unknown), unless one is
    // recorded already.
    void NoteFailure(int nErrno, const QString &strWhere = QString());

    // folder + "/Panorama<slot>".
    QString GetSlotPath(int nSlot) const;

    // Reserves a new slot by creating its empty file and returns its number,
    // or -1 when no file can be created: at once when the folder is missing,
    // otherwise after a bounded number of failed creations.
    int NewSlot();

    // The save and load operations fail for slot -1 (or any negative slot);
    // they never create a file for it.
    bool SaveImage(int nSlot, CImage &image);
    bool LoadImage(int nSlot, CImage &image);
    bool SaveMask(int nSlot, const CMask &mask);
    bool LoadMask(int nSlot, CMask &mask);

    // Word map: width (i32), height (i32), then width x height u16 values,
    // little-endian. A short write is a failure.
    bool SaveWordMap(int nSlot, const uint16_t *pValues, int nWidth, int nHeight);
    // Reads a word map into a new array (delete[] by the caller). A header
    // with a width or height <= 0, an implausible size, or one that does not
    // match the file's length is rejected before anything is allocated; a
    // short read is a failure. On failure the out values are untouched.
    bool LoadWordMap(int nSlot, uint16_t **ppValues, int *pnWidth, int *pnHeight);

    // Largest width or height a word map may declare.
    static constexpr int kMaxWordMapSide = 1 << 20;
    // Failed file creations after which NewSlot gives up.
    static constexpr int kMaxFailedCreations = 64;

private:
    // Passes bOk on, noting a failed write (with errno as the write left it)
    // or a failed read whose folder is gone.
    bool Written(int nSlot, bool bOk);
    bool Read(bool bOk);

    int m_nFailure = 0;
};

// The failure code of a scratch write that failed with `nErrno` (0 when
// unknown) in a folder on the file system of `strWhere`.
int ScratchFailureCode(int nErrno, const QString &strWhere);

// Removes a folder and everything in it without following symbolic links:
// a link is removed as a link. A folder path that is itself a link is left
// alone. True when nothing is left.
bool RemoveFolderTree(const QString &strPath);
