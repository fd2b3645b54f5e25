#include "vtfinetunethread.h"

VtFinetuneThread::VtFinetuneThread(VtPanoramaProject *project, const VtFinetuneArea &area)
    : m_project(project), m_area(area)
{
}

VtFinetuneThread::~VtFinetuneThread() = default;

void VtFinetuneThread::run()
{
    const bool refitted = m_project && m_project->finetune(m_area);
    const QImage image = refitted ? m_project->croppedResult() : QImage();
    // A failed refit shows only as a null image.
    emit threadFinished(image, 0);
}
