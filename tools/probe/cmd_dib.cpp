// skylace-probe dib IN OUT.bmp: decodes IN as the application does, builds
// the packed 24-bit DIB its photo loader hands the engine, and writes it with
// the engine's BMP writer.

#include "probe.h"
#include "support_host.h"

#include "image/EngineGlobals.h"
#include "image/Image.h"

#include <QFileInfo>

// Decodes IN in the host at original scale and installs the host callbacks. It then loads the DIB
// through the host's own pfnLoadImage and writes it with CImage::Save. The DIB is released through
// pfnFreeImage whatever the write did.
static int dibCommand(const QStringList &args)
{
    probe::Options options(args);
    if (!options.unknownOption().isEmpty()) {
        return probe::fail(QStringLiteral("dib: unknown option %1").arg(options.unknownOption()));
    }
    if (options.positional().size() != 2) {
        return probe::fail(QStringLiteral("dib: expected IN and OUT.bmp"));
    }
    const QString in = options.positional().at(0);
    const QString out = options.positional().at(1);

    probe::EngineHost host;
    QString error;
    if (!host.decode(in, SCALE_ORIGINAL, &error)) {
        return probe::fail(QStringLiteral("dib: cannot read %1: %2").arg(in, error));
    }
    // The callbacks are installed globally before the loader and CImage run, so both work with the
    // same host.
    InstallHostCallbacks(host.callbacks());
    const StitchCallbacks &cb = host.callbacks();
    STITCH_HANDLE dib = nullptr;
    const int32_t loaded = cb.pfnLoadImage(&in, &dib, cb.pUser);
    if (loaded != 0) {
        return probe::fail(QStringLiteral("dib: the photo loader failed with %1").arg(loaded));
    }
    int width = 0;
    int height = 0;
    int code = 0;
    {
        // The CImage lives in its own block so it is gone before pfnFreeImage releases the DIB it
        // attached to.
        CImage image;
        code = image.Attach(dib);
        // The first nonzero code from Attach, Lock or Save is kept. The lock is held only to read
        // the size and is released before Save.
        if (code == 0 && (code = image.Lock()) == 0) {
            width = image.Width();
            height = image.Height();
            image.Unlock();
            code = image.Save(out);
        }
    }
    cb.pfnFreeImage(&dib, cb.pUser);
    if (code != 0) {
        return probe::fail(QStringLiteral("dib: writing %1 failed with %2").arg(out).arg(code));
    }
    QJsonObject json;
    json.insert(QStringLiteral("width"), width);
    json.insert(QStringLiteral("height"), height);
    // The byte count is read back from the written file on disk.
    json.insert(QStringLiteral("bytes"), static_cast<qint64>(QFileInfo(out).size()));
    probe::printJson(json);
    return 0;
}

SKYLACE_PROBE_COMMAND("dib", "dib IN OUT.bmp   decode IN as the host does and write its packed DIB as BMP", dibCommand);
