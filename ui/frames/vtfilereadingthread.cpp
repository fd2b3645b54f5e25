#include "vtfilereadingthread.h"

#include "vtphotoreader.h"

#include <QPainter>

#include <algorithm>

namespace {

std::atomic<int> s_live{0};

// The photo's upright size from its header, through the photo reader's
// gate; invalid when unknown or refused (the tile then shows no picture).
QSize declaredSize(const QString &path)
{
    return VtPhotoReader::declared(path, 0).full;
}

} // namespace

VtFileReadingThread::VtFileReadingThread(const QString &path, int index)
    : QThread(nullptr), m_path(path), m_index(index)
{
    setAutoDelete(true);
    ++s_live;
}

VtFileReadingThread::~VtFileReadingThread()
{
    --s_live;
}

int VtFileReadingThread::liveCount()
{
    return s_live.load();
}

void VtFileReadingThread::abort()
{
    m_aborted = true;
}

QImage VtFileReadingThread::paintTile(const QImage &image, double ratio)
{
    const int side = int(TileSide * ratio);
    const int margin = int(TileMargin * ratio);
    const int pictureSide = int(PictureSide * ratio);
    QImage tile(side, side, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::transparent);
    if (!image.isNull()) {
        QSize size = image.size();
        if (size.width() > pictureSide || size.height() > pictureSide) {
            size.scale(pictureSide, pictureSide, Qt::KeepAspectRatio);
        }
        // Centred; an odd half pixel goes to the right and bottom.
        const QRect target(
            QPoint(margin + (pictureSide - size.width()) / 2, margin + (pictureSide - size.height()) / 2), size);
        QPainter painter(&tile);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image);
    }
    tile.setDevicePixelRatio(ratio);
    return tile;
}

void VtFileReadingThread::read()
{
    if (m_aborted) {
        return;
    }
    const QSize full = declaredSize(m_path);
    const int box = int(TileSide * m_ratio);
    // Decode at the smallest of full, half and quarter size that still
    // fills the box.
    int shift = 0;
    if (full.isValid()) {
        const int longest = std::max(full.width(), full.height());
        while (shift < 2 && (longest >> (shift + 1)) >= box) {
            ++shift;
        }
    }
    QImage image = VtPhotoReader::read(m_path, shift).image;
    if (!image.isNull() && (image.width() > box || image.height() > box)) {
        const double k = std::min(double(box) / image.width(), double(box) / image.height());
        image = image.scaled(QSize(int(image.width() * k), int(image.height() * k)), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    }
    if (m_aborted) {
        return;
    }
    emit readFinished(paintTile(image, m_ratio), m_index, full);
}

void VtFileReadingThread::run()
{
    read();
    // A copy on the stack: once the handler has run, the owner may delete
    // this reader.
    const std::function<void(VtFileReadingThread *)> ended = m_ended;
    if (ended) {
        ended(this);
    }
}
