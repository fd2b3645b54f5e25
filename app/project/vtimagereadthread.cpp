/*
 * Reads the stored path through VtPhotoReader with option 0 and emits the picture converted to
 * ARGB32, or a null image when none came back.
 */
#include "vtimagereadthread.h"

#include "vtphotoreader.h"

VtImageReadThread::VtImageReadThread(const QString &path) : m_path(path) {}

VtImageReadThread::~VtImageReadThread() = default;

void VtImageReadThread::run()
{
    const VtPhotoReader::Result result = VtPhotoReader::read(m_path, 0);
    emit readFinished(result.image.isNull() ? QImage() : result.image.convertToFormat(QImage::Format_ARGB32));
}
