// skylace-probe decode FILE [--scaled WxH]: reads FILE through the toolkit's
// image reader, with the HEIF and RAW readers registered and automatic
// orientation on, and prints the format, the size and whether it read.

#include "probe.h"

#include "importimageplugins.h"

#include <QImage>
#include <QImageReader>
#include <QRegularExpression>

static int decodeCommand(const QStringList &args)
{
    probe::Options options(args);
    const QString scaled = options.take(QStringLiteral("--scaled"));
    if (!options.unknownOption().isEmpty()) {
        return probe::fail(QStringLiteral("decode: unknown option %1").arg(options.unknownOption()));
    }
    if (options.positional().size() != 1) {
        return probe::fail(QStringLiteral("decode: expected one file"));
    }

    QImageReader reader(options.positional().first());
    reader.setAutoTransform(true);
    if (!scaled.isEmpty()) {
        static const QRegularExpression sizePattern(QStringLiteral("^(\\d+)x(\\d+)$"));
        const QRegularExpressionMatch m = sizePattern.match(scaled);
        if (!m.hasMatch()) {
            return probe::fail(QStringLiteral("decode: --scaled wants WxH, not %1").arg(scaled));
        }
        reader.setScaledSize(QSize(m.captured(1).toInt(), m.captured(2).toInt()));
    }
    // Asked before reading: a reader that has consumed its file can no
    // longer tell what it was.
    const QByteArray format = reader.format();
    const QImage image = reader.read();

    QJsonObject out;
    out.insert(QStringLiteral("format"), QString::fromLatin1(format));
    out.insert(QStringLiteral("width"), image.width());
    out.insert(QStringLiteral("height"), image.height());
    out.insert(QStringLiteral("ok"), !image.isNull());
    if (image.isNull()) {
        out.insert(QStringLiteral("error"), reader.errorString());
    }
    probe::printJson(out);
    return 0;
}

SKYLACE_PROBE_COMMAND("decode", "decode FILE [--scaled WxH]", decodeCommand);
