/*
 * Implements the shared test helpers. quadrantScene paints the four quadrant constants, and
 * nearestQuadrant and cornerQuadrants map pixels of a decoded image back to indices of those
 * constants. That is the form in which turnedScenes states what each orientation tag must produce.
 * MessageLog swaps Qt's process-wide message handler for its lifetime. The PNG and BMP builders
 * assemble files byte by byte, so a large declared size costs only a few bytes.
 */
#include "support_pluginfixtures.h"
#include "support_pngbytes.h"

#include <QFile>
#include <QMutexLocker>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace pluginfixtures {

QImage quadrantScene(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // For w = 5, w / 2 = 2: columns 0 and 1 are left and columns 2 to 4 are right.
            const bool left = x < w / 2;
            const bool top = y < h / 2;
            img.setPixel(x, y, top ? (left ? kTopLeft : kTopRight) : (left ? kBottomLeft : kBottomRight));
        }
    }
    return img;
}

::testing::AssertionResult colourNear(const QImage &image, int x, int y, QRgb expected, int tolerance)
{
    // Coordinates outside the image fail with the image's size instead of reading a pixel; alpha
    // is never compared.
    if (!image.valid(x, y)) {
        return ::testing::AssertionFailure() << "(" << x << ", " << y << ") lies outside the " << image.width() << " x "
                                             << image.height() << " image";
    }
    const QRgb got = image.pixel(x, y);
    const int dr = std::abs(qRed(got) - qRed(expected));
    const int dg = std::abs(qGreen(got) - qGreen(expected));
    const int db = std::abs(qBlue(got) - qBlue(expected));
    if (dr <= tolerance && dg <= tolerance && db <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is rgb(" << qRed(got) << ", "
                                         << qGreen(got) << ", " << qBlue(got) << "), expected rgb(" << qRed(expected)
                                         << ", " << qGreen(expected) << ", " << qBlue(expected) << ") within "
                                         << tolerance;
}

int nearestQuadrant(const QImage &image, int x, int y)
{
    const QRgb got = image.pixel(x, y);
    const QRgb colours[4] = {kTopLeft, kTopRight, kBottomLeft, kBottomRight};
    int best = 0;
    int bestDistance = INT32_MAX;
    for (int i = 0; i < 4; ++i) {
        // This is the sum of the per-channel distances: for rgb(120, 120, 120), grey scores 24 and
        // red scores 300. A tie keeps the lower index because the comparison is strict.
        const int d = std::abs(qRed(got) - qRed(colours[i])) + std::abs(qGreen(got) - qGreen(colours[i])) +
                      std::abs(qBlue(got) - qBlue(colours[i]));
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

std::vector<int> cornerQuadrants(const QImage &image)
{
    const int w = image.width();
    const int h = image.height();
    // The quarter points are the quadrant centres; for a 48 × 64 image they are (12, 16), (36,
    // 16), (12, 48) and (36, 48).
    return {nearestQuadrant(image, w / 4, h / 4), nearestQuadrant(image, 3 * w / 4, h / 4),
            nearestQuadrant(image, w / 4, 3 * h / 4), nearestQuadrant(image, 3 * w / 4, 3 * h / 4)};
}

const std::vector<TurnedScene> &turnedScenes()
{
    // Quarter turns swap the sides. With tag 6 the upright image's top-left corner shows the
    // scene's bottom-left (2), and with tag 8 it shows the scene's top-right (1).
    static const std::vector<TurnedScene> scenes = {
        {1, {64, 48}, {0, 1, 2, 3}},
        {3, {64, 48}, {3, 2, 1, 0}},
        {6, {48, 64}, {2, 0, 3, 1}}, // 90° clockwise
        {8, {48, 64}, {1, 3, 0, 2}}, // 90° counter-clockwise
    };
    return scenes;
}

namespace {
MessageLog *s_activeLog = nullptr;
}

MessageLog::MessageLog()
{
    // The static pointer is set before the handler is installed, so the first captured message
    // already finds this log.
    s_activeLog = this;
    m_previous = qInstallMessageHandler(&MessageLog::handler);
}

MessageLog::~MessageLog()
{
    qInstallMessageHandler(m_previous);
    s_activeLog = nullptr;
}

void MessageLog::handler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Messages are kept here and not passed on to m_previous. The lock lets other threads append
    // while contains() or messages() reads.
    if (MessageLog *log = s_activeLog) {
        QMutexLocker lock(&log->m_mutex);
        log->m_messages.append({type, message});
    }
}

bool MessageLog::contains(QtMsgType type, const QString &text) const
{
    QMutexLocker lock(&m_mutex);
    for (const auto &m : m_messages) {
        if (m.first == type && m.second == text) {
            return true;
        }
    }
    return false;
}

QStringList MessageLog::messages() const
{
    QMutexLocker lock(&m_mutex);
    QStringList out;
    for (const auto &m : m_messages) {
        out << m.second;
    }
    return out;
}

QString ScratchFiles::write(const QString &name, const QByteArray &data)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) {
        // The path is returned even after a failure, so the calling test keeps running.
        ADD_FAILURE() << "cannot write " << path.toStdString();
    }
    return path;
}

qint64 StreamDevice::readData(char *data, qint64 maxSize)
{
    // Copies what remains, up to maxSize; at the end n is 0.
    const qint64 n = std::min(maxSize, qint64(m_data.size()) - m_at);
    std::memcpy(data, m_data.constData() + m_at, size_t(n));
    m_at += n;
    return n;
}

QByteArray byteFlipped(const QByteArray &data, qsizetype offset)
{
    QByteArray copy = data;
    copy[offset] = char(~copy[offset]);
    return copy;
}

namespace {

void appendBe32(QByteArray &out, quint32 v)
{
    for (int i = 3; i >= 0; --i) {
        out.append(char(v >> (8 * i)));
    }
}

void appendLe(QByteArray &out, quint32 v, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.append(char(v >> (8 * i)));
    }
}

} // namespace

QByteArray blackMonoPng(int w, int h)
{
    QByteArray header;
    appendBe32(header, quint32(w));
    appendBe32(header, quint32(h));
    header += QByteArray::fromHex("0100000000"); // depth 1, grey, deflate, no filter, no interlace
    // Each row: filter type 0 and (w + 7) / 8 zero bytes.
    const QByteArray rows(qsizetype(h) * (1 + (qsizetype(w) + 7) / 8), '\0');
    // qCompress puts a 4-byte length before the zlib stream, and IDAT takes the stream alone. For
    // w = 10 and h = 2 the rows are 2 × (1 + 2) = 6 zero bytes.
    const QByteArray stream = qCompress(rows, 9).mid(4); // a zlib stream without Qt's length prefix
    return QByteArray::fromHex("89504e470d0a1a0a") + pngbytes::chunk("IHDR", header) + pngbytes::chunk("IDAT", stream) +
           pngbytes::chunk("IEND", QByteArray());
}

QByteArray rle8Bmp(int w, int h)
{
    QByteArray pixels;
    for (int y = 0; y < h; ++y) {
        // A width of 600 gives runs of 255, 255 and 90 pixels of index 1, then the end-of-line
        // pair 0, 0.
        for (int left = w; left > 0; left -= 255) {
            pixels.append(char(std::min(left, 255))).append(char(1));
        }
        pixels.append('\0').append('\0');
    }
    pixels.append('\0').append(char(1));
    // The file header, the info header and two 4-byte palette entries make 62 bytes before the
    // pixel data, which is the offset written below.
    constexpr int headers = 14 + 40 + 2 * 4;
    QByteArray bmp("BM");
    appendLe(bmp, quint32(headers + pixels.size()), 4);
    appendLe(bmp, 0, 4);
    appendLe(bmp, headers, 4);
    appendLe(bmp, 40, 4);
    appendLe(bmp, quint32(w), 4);
    appendLe(bmp, quint32(h), 4);
    appendLe(bmp, 1, 2); // planes
    appendLe(bmp, 8, 2); // bits
    appendLe(bmp, 1, 4); // run-length, 8 bits
    appendLe(bmp, quint32(pixels.size()), 4);
    appendLe(bmp, 2835, 4);
    appendLe(bmp, 2835, 4);
    appendLe(bmp, 2, 4); // colours used
    appendLe(bmp, 0, 4);
    appendLe(bmp, 0x00000000, 4); // black
    appendLe(bmp, 0x00F0A030, 4); // colour 1: r 240, g 160, b 48
    return bmp + pixels;
}

} // namespace pluginfixtures
