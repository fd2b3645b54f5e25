#pragma once
// VtFileReadingThread: reads the thumbnail tile of one photo. It is queued
// as a runnable on the photo-list frame's thread pool (auto-delete off) and
// runs once on a pool thread: it reads the photo through VtPhotoReader (the
// finite allocation limit, damaged files refused), paints it centred into a
// transparent square QImage and reports the tile with the photo's full size
// through readFinished, queued to the frame. The GUI thread makes the icon.
//
// abort() may be called from the GUI thread at any time; a reader that sees
// the flag before it reports does not report. As the last thing it does,
// run() calls the ended handler, after which it touches nothing of the
// reader, so the owner may then delete it on its own thread.

#include <QImage>
#include <QRunnable>
#include <QSize>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

class VtFileReadingThread : public QThread, public QRunnable {
    Q_OBJECT
public:
    VtFileReadingThread(const QString &path, int index);
    ~VtFileReadingThread() override;

    // Side of the square tile in logical pixels, the margin around the
    // picture and the side of the picture's square.
    static constexpr int TileSide = 120;
    static constexpr int TileMargin = 5;
    static constexpr int PictureSide = 110;

    QString path() const { return m_path; }
    int index() const { return m_index; }
    bool isAborted() const { return m_aborted.load(); }
    // The ratio the tile is painted for; set by the owner before starting.
    void setDevicePixelRatio(double ratio) { m_ratio = ratio; }
    // Called on the pool thread as the very last step of run().
    void setEndedHandler(std::function<void(VtFileReadingThread *)> handler) { m_ended = std::move(handler); }

    // Readers alive in the process, for leak checks.
    static int liveCount();

    // The tile of `image` (may be null: the tile stays transparent) for the
    // device pixel ratio `ratio`: a square of trunc(120 × ratio) pixels with
    // the picture scaled down (never up) into the square of side
    // trunc(110 × ratio) at trunc(5 × ratio), centred.
    static QImage paintTile(const QImage &image, double ratio);

    void run() override;

public slots:
    void abort();

signals:
    void readFinished(QImage tile, int index, QSize originalSize);

private:
    void read();

    QString m_path;
    int m_index = 0;
    std::atomic<bool> m_aborted{false};
    double m_ratio = 1.0;
    std::function<void(VtFileReadingThread *)> m_ended;
};
