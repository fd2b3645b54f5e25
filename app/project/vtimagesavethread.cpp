#include "vtimagesavethread.h"

#include "vtimagesaver.h"

VtImageSaveThread::VtImageSaveThread(const QImage &image, const QString &path) : m_image(image), m_path(path) {}

VtImageSaveThread::~VtImageSaveThread() = default;

void VtImageSaveThread::run()
{
    const VtImageSaver::Result result = VtImageSaver::save(m_image, m_path);
    emit saveFinished(result.saved, result.error);
}
