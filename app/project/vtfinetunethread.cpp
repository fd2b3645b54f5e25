#include "vtfinetunethread.h"

VtFinetuneThread::VtFinetuneThread(VtPanoramaProject *project, const VtFinetuneArea &area)
    : m_project(project), m_area(area)
{
}

VtFinetuneThread::~VtFinetuneThread() = default;

void VtFinetuneThread::run()
{
    QImage image = m_project ? m_project->finetune(m_area) : QImage();
    if (!image.isNull()) {
        image = m_project->croppedResult();
    }
    // A failed refit shows only as a null image.
    emit threadFinished(image, 0);
}
