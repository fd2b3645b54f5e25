#include "vtstitchthread.h"

#include "StitchEngine.h"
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
    // The panorama is cut to its valid rectangle straight from the
    // engine's bitmap; the uncropped picture is never converted here.
    const bool stitched = m_project && m_project->stitch(m_paths, &validArea, &errorCode);
    const QImage image = stitched ? m_project->croppedResult() : QImage();
    emit threadFinished(image, errorCode);
}
