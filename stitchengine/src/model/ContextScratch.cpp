// The context's scratch folder and the scratch files of its records.

#include "model/StitchContext.h"

#include <QFile>

void CStitchContext::RemoveScratchFile(int nSlot)
{
    // A negative slot or an empty folder path means there is no file to remove. The result of
    // QFile::remove is ignored, so a file that is already gone is not an error.
    if (nSlot >= 0 && !m_scratch.m_strFolder.isEmpty()) {
        QFile::remove(m_scratch.GetSlotPath(nSlot));
    }
}

void CStitchContext::RemoveSlotFiles(const ComposeSlots &composeSlots)
{
    composeSlots.ForEach([this](int32_t nSlot) {
        // -1 marks a slot with no scratch file.
        if (nSlot != -1) {
            RemoveScratchFile(nSlot);
        }
    });
}

void CStitchContext::RemoveRecordScratch(CStitchImage &record)
{
    RemoveSlotFiles(record.m_slots);
    // The slots are cleared only after their files are removed, so the record never keeps a slot
    // whose file is gone.
    record.m_slots.Clear();
}

void CStitchContext::RemoveAllScratch()
{
    // Every allocated record is walked, not only those in use or inside the grid's shape.
    for (int i = 0; i < m_grid.m_nCapacity; ++i) {
        RemoveRecordScratch(m_grid.m_pRecords[i]);
    }
}

bool CStitchContext::EnsureTempFolder()
{
    int nErrno = 0;
    // On failure the scratch folder is set empty, so later RemoveScratchFile calls do nothing.
    if (!m_tempFolder.Make(&nErrno)) {
        m_strTempFolder.clear();
        m_scratch.SetFolder(QString());
        m_scratch.NoteFailure(nErrno, CScratchFolder::Root());
        return false;
    }
    m_strTempFolder = m_tempFolder.Path();
    m_scratch.SetFolder(m_strTempFolder);
    return true;
}

void CStitchContext::RemoveTempFolder()
{
    m_tempFolder.Remove();
    m_strTempFolder.clear();
    m_scratch.SetFolder(QString());
}
