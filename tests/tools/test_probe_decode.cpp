// The probe's `decode` command: files read through the program's photo
// reader with the HEIF and RAW readers registered and the orientation
// applied, the reasons it gives for refused files, and the command line it
// refuses.

#include "support_dngwriter.h"
#include "support_heifwriter.h"
#include "support_pluginfixtures.h"

#include "support_probe.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using probetest::photosOf;
using probetest::ProbeRun;
using probetest::runProbe;

QString describe(const ProbeRun &run)
{
    // The compact JSON and standard error are joined into one line, so a failed expectation shows
    // both what the command printed and what it complained of.
    return QString::fromUtf8(QJsonDocument(run.json).toJson(QJsonDocument::Compact) + " " + run.errors.toUtf8());
}

} // namespace

TEST(ProbeDecode, ReadsHeifAndDngUprightAtTheRequestedSize)
{
    using dngfixture::Preview;
    pluginfixtures::ScratchFiles files;

    // A 40 × 24 scene stored turned by 90°: upright it is 24 × 40.
    heiffixture::HeifRecipe heif;
    heif.images = {pluginfixtures::quadrantScene(40, 24)};
    // Orientation 6 is the EXIF value for a picture to be turned 90° clockwise, so the upright
    // width and height are the stored ones swapped.
    heif.orientation = 6;
    const QString heifPath = files.write(QStringLiteral("turned.heic"), heiffixture::encodeHeif(heif));

    // A 64 × 48 sensor with a 32 × 24 JPEG preview, taken with the camera
    // turned: upright 48 × 64.
    dngfixture::DngRecipe dng;
    dng.scene = pluginfixtures::quadrantScene(64, 48);
    dng.previewImage = pluginfixtures::quadrantScene(32, 24);
    dng.preview = Preview::Jpeg;
    dng.orientation = 6;
    const QString dngPath = files.write(QStringLiteral("turned.dng"), dngfixture::writeDng(dng));

    struct Row {
        const char *name;
        QString path;
        QStringList extra;
        const char *format;
        int width;
        int height;
    };
    // Each "--scale" step halves the size: scale 1 takes the upright 24 × 40 to 12 × 20, and scale
    // 2 takes the upright 48 × 64 to a quarter, 12 × 16.
    const Row rows[] = {
        {"heif turned", heifPath, {}, "heic", 24, 40},
        {"heif at half size", heifPath, {QStringLiteral("--scale"), QStringLiteral("1")}, "heic", 12, 20},
        {"dng developed", dngPath, {}, "raw", 48, 64},
        {"dng from its preview", dngPath, {QStringLiteral("--scale"), QStringLiteral("2")}, "raw", 12, 16},
    };
    for (const Row &row : rows) {
        // The photo's path comes first and any options follow it.
        const ProbeRun run = runProbe("decode", QStringList{row.path} + row.extra);
        ASSERT_EQ(run.exitCode, 0) << row.name << ": " << describe(run).toStdString();
        EXPECT_TRUE(run.json.value(QStringLiteral("ok")).toBool()) << row.name << ": " << describe(run).toStdString();
        EXPECT_EQ(run.json.value(QStringLiteral("format")).toString(), QLatin1String(row.format)) << row.name;
        EXPECT_EQ(run.json.value(QStringLiteral("width")).toInt(), row.width) << row.name;
        EXPECT_EQ(run.json.value(QStringLiteral("height")).toInt(), row.height) << row.name;
    }
}

TEST(ProbeDecode, DamagedFilesReadAsNotOkAndTheCommandStillAnswers)
{
    pluginfixtures::ScratchFiles files;
    const QByteArray heif = heiffixture::encodeHeif(pluginfixtures::quadrantScene(32, 32));
    dngfixture::DngRecipe recipe;
    recipe.scene = pluginfixtures::quadrantScene(32, 32);
    const QByteArray dng = dngfixture::writeDng(recipe);
    ASSERT_FALSE(heif.isEmpty());
    ASSERT_FALSE(dng.isEmpty());

    // Writing an empty x.png yields both the "empty file" case and the scratch folder, which the
    // "folder" case reads as a path.
    const QString folder = QFileInfo(files.write(QStringLiteral("x.png"), QByteArray())).absolutePath();
    const QString link = folder + QStringLiteral("/dangling.jpg");
    // The link points at a file that is never created, so following it finds nothing; the link's
    // own name still exists.
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/nothing-here.jpg"), link));

    struct Row {
        const char *name;
        QString path;
        const char *refused;
    };
    const Row rows[] = {
        {"heif cut to its header", files.write(QStringLiteral("cut.heic"), heif.left(40)), "damaged"},
        {"heif cut in half", files.write(QStringLiteral("half.heic"), heif.left(heif.size() / 2)), "damaged"},
        {"dng cut to its header", files.write(QStringLiteral("cut.dng"), dng.left(16)), "damaged"},
        {"not a photo", files.write(QStringLiteral("text.dng"), QByteArrayLiteral("plain text, no picture")),
         "damaged"},
        {"empty file", folder + QStringLiteral("/x.png"), "damaged"},
        {"missing file", folder + QStringLiteral("/x.png.gone"), "missing"},
        {"dangling link", link, "missing"},
        {"folder", folder, "not a regular file"},
    };
    for (const Row &row : rows) {
        const ProbeRun run = runProbe("decode", {row.path});
        // A refused photo is still an answer: the command exits with 0 and reports the refusal in
        // its JSON.
        ASSERT_EQ(run.exitCode, 0) << row.name << ": " << describe(run).toStdString();
        // The default of true makes a missing "ok" key fail the test rather than pass it; the
        // default of -2 for "width" below does the same.
        EXPECT_FALSE(run.json.value(QStringLiteral("ok")).toBool(true))
            << row.name << ": " << describe(run).toStdString();
        EXPECT_EQ(run.json.value(QStringLiteral("width")).toInt(-2), 0) << row.name;
        EXPECT_EQ(run.json.value(QStringLiteral("refused")).toString(), QLatin1String(row.refused)) << row.name;
        // The error text must begin with the same reason word that "refused" names, e.g. "missing"
        // or "damaged".
        EXPECT_TRUE(run.json.value(QStringLiteral("error")).toString().startsWith(QLatin1String(row.refused)))
            << row.name << ": " << describe(run).toStdString();
    }
}

TEST(ProbeDecode, RefusesABadCommandLine)
{
    pluginfixtures::ScratchFiles files;
    const QString path =
        files.write(QStringLiteral("scene.heic"), heiffixture::encodeHeif(pluginfixtures::quadrantScene(16, 16)));
    // These are, in turn: no path, two paths, a scale out of range, a scale that is not a number,
    // and an unknown option.
    const QStringList rows[] = {
        {},
        {path, path},
        {path, QStringLiteral("--scale"), QStringLiteral("3")},
        {path, QStringLiteral("--scale"), QStringLiteral("half")},
        {path, QStringLiteral("--sideways")},
    };
    for (const QStringList &args : rows) {
        const ProbeRun run = runProbe("decode", args);
        EXPECT_GT(run.exitCode, 0) << args.join(QLatin1Char(' ')).toStdString();
        // A refused command line prints no JSON object at all, unlike a refused photo.
        EXPECT_TRUE(run.json.isEmpty()) << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(run.errors.isEmpty()) << args.join(QLatin1Char(' ')).toStdString();
    }
}

// A photo is read by its content: a PNG saved as .jpg and a JPEG named .png
// read as when named right, and the format printed is the one read.
TEST(ProbeDecode, PhotosWhoseSuffixNamesAnotherFormatReadByTheirContent)
{
    pluginfixtures::ScratchFiles files;
    const QImage scene = pluginfixtures::quadrantScene(64, 48);
    struct Row {
        const char *name;
        const char *writeAs;
        QString wrong;
        const char *format;
    };
    const Row rows[] = {
        {"PNG saved as .jpg", "png", QStringLiteral("w.jpg"), "png"},
        {"JPEG named .png", "jpg", QStringLiteral("w.png"), "jpeg"},
    };
    for (const Row &row : rows) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // The format names are Qt's writer format names; the same bytes are then saved under the
        // right suffix and under the wrong one.
        ASSERT_TRUE(scene.save(&buffer, row.writeAs));
        const QString right = files.write(QStringLiteral("right.") + QLatin1String(row.writeAs), bytes);
        const QString wrong = files.write(row.wrong, bytes);
        // Scale 0 reads at full size and scale 1 at half, so the content-based reading is checked
        // along both paths.
        for (const QString &scale : {QStringLiteral("0"), QStringLiteral("1")}) {
            SCOPED_TRACE(testing::Message() << row.name << " at scale " << scale.toStdString());
            const ProbeRun named = runProbe("decode", {right, QStringLiteral("--scale"), scale});
            const ProbeRun misnamed = runProbe("decode", {wrong, QStringLiteral("--scale"), scale});
            ASSERT_EQ(misnamed.exitCode, 0) << describe(misnamed).toStdString();
            EXPECT_TRUE(misnamed.json.value(QStringLiteral("ok")).toBool()) << describe(misnamed).toStdString();
            EXPECT_EQ(misnamed.json.value(QStringLiteral("format")).toString(), QLatin1String(row.format));
            EXPECT_EQ(misnamed.json.value(QStringLiteral("width")), named.json.value(QStringLiteral("width")));
            EXPECT_EQ(misnamed.json.value(QStringLiteral("height")), named.json.value(QStringLiteral("height")));
        }
    }
}

// A DNG in either byte order named .jpg or .tif is read by the RAW reader,
// which the printed format names, at the size it has when named .dng.
TEST(ProbeDecode, CameraRawNamedAsAnotherFormatPrintsRaw)
{
    pluginfixtures::ScratchFiles files;
    // A DNG is a TIFF file, which can be stored in either byte order; both orders must be
    // recognised.
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        dngfixture::DngRecipe dng;
        dng.scene = pluginfixtures::quadrantScene(64, 48);
        dng.previewImage = pluginfixtures::quadrantScene(32, 24);
        dng.preview = dngfixture::Preview::Jpeg;
        dng.bigEndian = bigEndian;
        const QByteArray bytes = dngfixture::writeDng(dng);
        const ProbeRun named = runProbe("decode", {files.write(QStringLiteral("d.dng"), bytes)});
        ASSERT_TRUE(named.json.value(QStringLiteral("ok")).toBool()) << describe(named).toStdString();
        // A width of 64 shows that the 64 × 48 sensor data was developed; the preview would have
        // given 32.
        EXPECT_EQ(named.json.value(QStringLiteral("width")).toInt(), 64) << "the mosaic, not the preview";
        for (const QString &name : {QStringLiteral("d.jpg"), QStringLiteral("d.tif")}) {
            SCOPED_TRACE(name.toStdString());
            const ProbeRun misnamed = runProbe("decode", {files.write(name, bytes)});
            ASSERT_TRUE(misnamed.json.value(QStringLiteral("ok")).toBool()) << describe(misnamed).toStdString();
            // The format printed is "raw" even though the suffix names a JPEG or TIFF.
            EXPECT_EQ(misnamed.json.value(QStringLiteral("format")).toString(), QStringLiteral("raw"));
            EXPECT_EQ(misnamed.json.value(QStringLiteral("width")), named.json.value(QStringLiteral("width")));
            EXPECT_EQ(misnamed.json.value(QStringLiteral("height")), named.json.value(QStringLiteral("height")));
        }
    }
}
