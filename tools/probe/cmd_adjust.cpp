// skylace-probe adjust: runs the adjusting processor on an image file with
// settings filled from the options (the others at their defaults) and
// writes the result as PNG.

#include "probe.h"

#include "VtAdjustingProcessor.h"

#include <QImage>
#include <QJsonObject>

#include <optional>

namespace {

// Reads an integer option; empty when absent, an error text when malformed.
std::optional<int> intOption(probe::Options &options, const QString &name, int fallback, QString *error)
{
    // An absent option gives the fallback. Only text that is not an integer gives nullopt and sets
    // the error text.
    const QString text = options.take(name);
    if (text.isNull()) {
        return fallback;
    }
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok) {
        *error = QStringLiteral("%1 needs an integer, not '%2'").arg(name, text);
        return std::nullopt;
    }
    return value;
}

struct Toning {
    int blue = 255;
    int green = 255;
    int red = 255;
    // Used unchanged when --toning is absent.
    int strength = 50;
};

int runAdjust(const QStringList &args)
{
    probe::Options options(args);
    QString error;
    const auto contrast = intOption(options, QStringLiteral("--contrast"), 0, &error);
    const auto saturation = intOption(options, QStringLiteral("--saturation"), 0, &error);
    const auto brightness = intOption(options, QStringLiteral("--brightness"), 0, &error);
    const auto sharpness = intOption(options, QStringLiteral("--sharpness"), 0, &error);
    const auto temperature = intOption(options, QStringLiteral("--temperature"), 5000, &error);
    const auto tint = intOption(options, QStringLiteral("--tint"), 10, &error);
    const auto look = intOption(options, QStringLiteral("--look"), 0, &error);
    // All seven options are read before this check, so if several are malformed only the last is
    // named. Passing it means none of them holds nullopt, which the dereferences below rely on.
    if (!error.isEmpty()) {
        return probe::fail(error);
    }
    Toning toning;
    const QString toningText = options.take(QStringLiteral("--toning"));
    if (!toningText.isNull()) {
        const QStringList parts = toningText.split(QLatin1Char(','));
        // Exactly four parts are needed. The loop stops at the first part that is not an integer,
        // and spaces around the numbers are trimmed, so " 10, 20 ,30,40" is accepted.
        bool ok = parts.size() == 4;
        int values[4] = {};
        for (int i = 0; ok && i < 4; ++i) {
            values[i] = parts.at(i).trimmed().toInt(&ok);
        }
        if (!ok) {
            return probe::fail(QStringLiteral("--toning needs B,G,R,STRENGTH, not '%1'").arg(toningText));
        }
        toning = Toning{values[0], values[1], values[2], values[3]};
    }
    // Checked only after every known option has been taken.
    if (!options.unknownOption().isEmpty()) {
        return probe::fail(QStringLiteral("unknown or incomplete option %1").arg(options.unknownOption()));
    }
    // Exactly the input and output paths must remain as positional arguments.
    if (options.positional().size() != 2) {
        return probe::fail(QStringLiteral("usage: adjust IN OUT [options]"));
    }
    const QString in = options.positional().at(0);
    const QString out = options.positional().at(1);

    QImage image(in);
    if (image.isNull()) {
        return probe::fail(QStringLiteral("cannot read %1").arg(in));
    }
    // Top-down rows of blue, green, red bytes, each padded to 4 bytes.
    image = image.convertToFormat(QImage::Format_BGR888);
    uint8_t *bgr = image.bits();
    const int width = image.width();
    const int height = image.height();
    // Rows can be longer than width × 3. A 3-pixel-wide row has 9 bytes of pixels in 12, so the
    // processor gets the stride separately.
    const auto stride = static_cast<int>(image.bytesPerLine());

    VtAdjustingSettings settings;
    settings.contrast = *contrast;
    settings.saturation = *saturation;
    settings.brightness = *brightness;
    settings.sharpness = *sharpness;
    settings.temperature = *temperature;
    settings.tint = *tint;
    settings.lookMode = *look;
    settings.toneColorB = toning.blue;
    settings.toneColorG = toning.green;
    settings.toneColorR = toning.red;
    settings.toneStrength = toning.strength;
    VtAdjustingProcessor processor(width, height);
    processor.setSettings(settings);
    // Works on the image's own bytes, so the save below writes the adjusted pixels.
    processor.process(bgr, width, height, stride);

    if (!image.save(out, "PNG")) {
        return probe::fail(QStringLiteral("cannot write %1").arg(out));
    }
    // On success the size of the written image is printed as JSON.
    probe::printJson(QJsonObject{{QStringLiteral("width"), width}, {QStringLiteral("height"), height}});
    return 0;
}

} // namespace

// Registers the handler under the name "adjust" with its usage text.
SKYLACE_PROBE_COMMAND("adjust",
                      "adjust IN OUT [--brightness N] [--contrast N] [--saturation N] [--sharpness N] "
                      "[--temperature K] [--tint T] [--look N] [--toning B,G,R,STRENGTH]",
                      runAdjust);
