// skylace-probe decode FILE [--scale 0|1|2]: reads FILE through the
// program's photo reader (the HEIF and RAW readers registered, automatic
// orientation, the allocation limit, odd and damaged files refused) at the
// scale option, and prints the format (told by the content), the size and
// whether it read; a refused file names the reason.

#include "probe.h"

#include "importimageplugins.h"
#include "vtphotoreader.h"

#include <QImage>
#include <QImageReader>

static int decodeCommand(const QStringList &args)
{
    probe::Options options(args);
    const QString scale = options.take(QStringLiteral("--scale"), QStringLiteral("0"));
    if (!options.unknownOption().isEmpty()) {
        return probe::fail(QStringLiteral("decode: unknown option %1").arg(options.unknownOption()));
    }
    if (options.positional().size() != 1) {
        return probe::fail(QStringLiteral("decode: expected one file"));
    }
    if (scale != QLatin1String("0") && scale != QLatin1String("1") && scale != QLatin1String("2")) {
        return probe::fail(QStringLiteral("decode: --scale wants 0, 1 or 2, not %1").arg(scale));
    }
    const QString path = options.positional().first();
    const VtPhotoReader::Result result = VtPhotoReader::read(path, scale.toInt());

    QJsonObject out;
    // The file is opened again only once it has proved a readable photo.
    // The toolkit names the format by the suffix's reader; a photo whose
    // suffix names another format gets the name of the one its content was
    // read as, and so does a camera RAW file in a TIFF container, which the
    // RAW reader takes whatever its name.
    QByteArray format;
    if (!result.image.isNull()) {
        format = result.format == "raw" ? result.format : QImageReader::imageFormat(path);
        if (format.isEmpty()) {
            format = result.format;
        }
    }
    out.insert(QStringLiteral("format"), QString::fromLatin1(format));
    out.insert(QStringLiteral("width"), result.image.width());
    out.insert(QStringLiteral("height"), result.image.height());
    out.insert(QStringLiteral("ok"), !result.image.isNull());
    if (result.image.isNull()) {
        out.insert(QStringLiteral("refused"), VtPhotoReader::errorText(result.error));
        out.insert(QStringLiteral("error"), result.reason);
    }
    probe::printJson(out);
    return 0;
}

SKYLACE_PROBE_COMMAND("decode", "decode FILE [--scale 0|1|2]", decodeCommand);
