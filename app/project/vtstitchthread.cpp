#include "vtstitchthread.h"

#include "vtpanoramaproject.h"

VtStitchThread::VtStitchThread(VtPanoramaProject *project, const QStringList &paths)
    : m_project(project), m_paths(paths)
{
}

VtStitchThread::~VtStitchThread() = default;

void VtStitchThread::run()
{
    int errorCode = 0;
    RECT validArea = {0, 0, 0, 0};
    QImage image = m_project ? m_project->stitch(m_paths, &validArea, &errorCode) : QImage();
    if (!image.isNull()) {
        image = m_project->croppedResult();
    }
    emit threadFinished(image, errorCode);
}
