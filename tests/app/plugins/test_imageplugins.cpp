// Both readers are registered as static plug-ins: every QImageReader and
// QImageWriter of the process sees them by name and by content.

#include "importimageplugins.h"

#include "support_dngwriter.h"
#include "support_heifwriter.h"
#include "support_pluginfixtures.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonArray>
#include <QPluginLoader>

using namespace pluginfixtures;

namespace {

// Returns the metadata of the first registered static plug-in whose className matches, or an empty
// object when none does; the tests read an empty object as not registered.
QJsonObject staticPluginMetaData(const char *className)
{
    for (const QStaticPlugin &plugin : QPluginLoader::staticPlugins()) {
        const QJsonObject meta = plugin.metaData();
        if (meta.value(QStringLiteral("className")).toString() == QLatin1String(className)) {
            return meta;
        }
    }
    return {};
}

// A non-array value gives an empty list, and a non-string element gives an empty string.
QStringList strings(const QJsonValue &value)
{
    QStringList out;
    for (const QJsonValue &v : value.toArray()) {
        out << v.toString();
    }
    return out;
}

} // namespace

TEST(ImagePlugins, MetadataNamesEveryFormatAndMediaTypeInOrder)
{
    const QJsonObject heif = staticPluginMetaData("QHeifPlugin");
    ASSERT_FALSE(heif.isEmpty()) << "the HEIF plug-in is not registered";
    EXPECT_EQ(heif.value(QStringLiteral("IID")).toString(),
              QStringLiteral("org.qt-project.Qt.QImageIOHandlerFactoryInterface"));
    const QJsonObject heifData = heif.value(QStringLiteral("MetaData")).toObject();
    // Whole lists are compared, so the order of the keys and media types counts as well as their
    // presence.
    EXPECT_EQ(strings(heifData.value(QStringLiteral("Keys"))), (QStringList{"heic", "heif", "heics", "heifs"}));
    EXPECT_EQ(strings(heifData.value(QStringLiteral("MimeTypes"))),
              (QStringList{"image/heic", "image/heif", "image/heic-sequence", "image/heif-sequence"}));

    const QJsonObject raw = staticPluginMetaData("QRawPlugin");
    ASSERT_FALSE(raw.isEmpty()) << "the RAW plug-in is not registered";
    const QJsonObject rawData = raw.value(QStringLiteral("MetaData")).toObject();
    const QStringList keys = strings(rawData.value(QStringLiteral("Keys")));
    const QStringList types = strings(rawData.value(QStringLiteral("MimeTypes")));
    EXPECT_EQ(keys, (QStringList{"crw", "cr2", "cr3", "arw", "sr2", "srf", "orf", "nef", "nrw", "dng", "rw2", "raw",
                                 "pef", "mrw", "raf"}));
    // Keys and media types pair by position. The lookups below read a key's media type at that
    // key's index in the other list, which needs both lists to be the same length.
    ASSERT_EQ(types.size(), keys.size()) << "one media type per key";
    EXPECT_EQ(types.at(keys.indexOf("dng")), QStringLiteral("image/x-adobe-dng"));
    EXPECT_EQ(types.at(keys.indexOf("raf")), QStringLiteral("image/x-fuji-raf"));
}

TEST(ImagePlugins, ReadersAndWritersSeeThem)
{
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    // This is a sample across both plug-ins; the names are the lower-case keys checked above.
    for (const char *f : {"heic", "heif", "heics", "heifs", "dng", "nef", "cr2", "arw", "raf"}) {
        EXPECT_TRUE(readable.contains(f)) << f;
    }
    EXPECT_TRUE(QImageReader::supportedMimeTypes().contains("image/heic"));
    EXPECT_TRUE(QImageReader::supportedMimeTypes().contains("image/x-adobe-dng"));

    const QList<QByteArray> writable = QImageWriter::supportedImageFormats();
    EXPECT_TRUE(writable.contains("heic"));
    // The RAW plug-in only reads, so dng must be missing from the writable formats even though the
    // readers list it.
    EXPECT_FALSE(writable.contains("dng")) << "the RAW reader never writes";
}

// A file whose name says nothing is still read by its content.
TEST(ImagePlugins, HeifIsFoundByContentWithoutASuffix)
{
    ScratchFiles files;
    // The .bin suffix names no format, so format() has to come from the file's bytes; a libheif
    // HEVC file is expected to sniff as heic.
    QImageReader reader(files.write("photo.bin", heiffixture::encodeHeif(quadrantScene(64, 48))));
    EXPECT_EQ(reader.format(), QByteArray("heic"));
    EXPECT_EQ(reader.read().size(), QSize(64, 48)) << reader.errorString().toStdString();
}

// A RAW file is found by its suffix, in any letter case, or by the format
// a caller names.
TEST(ImagePlugins, RawIsFoundBySuffixOrFormatName)
{
    ScratchFiles files;
    dngfixture::DngRecipe dng;
    dng.scene = quadrantScene(64, 48);
    const QByteArray data = dngfixture::writeDng(dng);
    // The upper-case name checks that suffix matching ignores letter case.
    for (const char *name : {"photo.dng", "PHOTO.DNG"}) {
        QImageReader reader(files.write(name, data));
        EXPECT_EQ(reader.read().size(), QSize(64, 48)) << name << ": " << reader.errorString().toStdString();
    }
    // With the .bin suffix, only the format argument can select the RAW reader.
    QImageReader named(files.write("photo.bin", data), "dng");
    EXPECT_EQ(named.read().size(), QSize(64, 48)) << named.errorString().toStdString();
}
