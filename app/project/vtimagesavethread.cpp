/*
 * Saves the image to the path with the chosen encoding through VtImageSaver on the worker thread,
 * then emits whether it worked and the saver's message.
 */
#include "vtimagesavethread.h"

#include "vtimagesaver.h"

VtImageSaveThread::VtImageSaveThread(const QImage &image, const QString &path, VtImageSaver::Encoding encoding)
    : m_image(image), m_path(path), m_encoding(encoding)
{
}

VtImageSaveThread::~VtImageSaveThread() = default;

void VtImageSaveThread::run()
{
    const VtImageSaver::Result result = VtImageSaver::save(m_image, m_path, m_encoding);
    emit saveFinished(result.saved, result.error);
}
