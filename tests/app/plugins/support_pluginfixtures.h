#pragma once
// Shared pieces of the image-reader tests: a scene with known colours, a
// tolerant colour check, a log of the toolkit's messages, and files in a
// scratch folder.

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QMutex>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace pluginfixtures {

// The quadrants' colours, sRGB: red and green on top, blue and grey below.
constexpr QRgb kTopLeft = qRgb(220, 20, 20);
constexpr QRgb kTopRight = qRgb(20, 220, 20);
constexpr QRgb kBottomLeft = qRgb(20, 20, 220);
constexpr QRgb kBottomRight = qRgb(128, 128, 128);

// Four solid quadrants of the colours above, w × h.
QImage quadrantScene(int w, int h);

// Passes when every channel of the pixel at (x, y) is within `tolerance` of
// `expected`; the message names the pixel and both colours.
::testing::AssertionResult colourNear(const QImage &image, int x, int y, QRgb expected, int tolerance);

// Which quadrant colour is nearest to the pixel: 0 top-left, 1 top-right,
// 2 bottom-left, 3 bottom-right (of the unturned scene).
int nearestQuadrant(const QImage &image, int x, int y);

// Which scene quadrant each corner region of `image` shows: top-left,
// top-right, bottom-left, bottom-right.
std::vector<int> cornerQuadrants(const QImage &image);

// A 64 × 48 quadrant scene stored with an orientation tag, as a reader that
// turns it upright gives it back: its size and cornerQuadrants().
struct TurnedScene {
    int orientation;
    QSize size;
    std::vector<int> corners;
};
// The tags 1 (upright), 3 (half turn), 6 and 8 (quarter turns).
const std::vector<TurnedScene> &turnedScenes();

// Collects the toolkit's log messages while it lives.
class MessageLog {
public:
    MessageLog();
    ~MessageLog();
    MessageLog(const MessageLog &) = delete;
    MessageLog &operator=(const MessageLog &) = delete;

    bool contains(QtMsgType type, const QString &text) const;
    QStringList messages() const;

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);
    mutable QMutex m_mutex;
    QList<QPair<QtMsgType, QString>> m_messages;
    QtMessageHandler m_previous = nullptr;
};

// A scratch folder to write fixtures into.
class ScratchFiles {
public:
    // Writes `data` as `name` and returns the full path.
    QString write(const QString &name, const QByteArray &data);

private:
    QTemporaryDir m_dir;
};

// A read-only stream over a byte array: sequential, so no seeking, no
// size, and every read consumes.
class StreamDevice : public QIODevice {
public:
    explicit StreamDevice(QByteArray data) : m_data(std::move(data)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_data.size() - m_at + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_at = 0;
};

// A copy of `data` cut to its first `length` bytes.
inline QByteArray truncated(const QByteArray &data, qsizetype length)
{
    return data.left(length);
}
// A copy of `data` with the byte at `offset` inverted.
QByteArray byteFlipped(const QByteArray &data, qsizetype offset);

// A valid one-bit grey PNG of w × h pixels, all black: a few kilobytes
// even for sides far beyond what may be decoded.
QByteArray blackMonoPng(int w, int h);

// A valid run-length (RLE8) BMP of w × h pixels in palette colour 1: a
// two-colour palette, each row as runs of at most 255 pixels and an
// end-of-line, then the end-of-bitmap code. A few bytes per 255 pixels.
QByteArray rle8Bmp(int w, int h);

} // namespace pluginfixtures
