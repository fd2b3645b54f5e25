#include "rawiohandler.h"

#include "imagefilelimits.h"

#include <QByteArrayView>
#include <QDebug>
#include <QIODevice>
#include <QImage>
#include <QTransform>
#include <QVariant>

#include <libraw.h>

#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>

namespace {

// LibRaw with a look at how it would unpack the embedded preview. Its own
// checks let a damaged preview directory write past the buffer it
// allocates for some preview kinds, so only the two plain kinds are handed
// to it, and only when the stored bytes match the declared size.
class PreviewCheckingLibRaw : public LibRaw {
public:
    PreviewCheckingLibRaw() : LibRaw(LIBRAW_OPTIONS_NONE) {}

    bool previewIsSafe()
    {
        if (thumb_load_raw || !thumbOK()) {
            return false;
        }
        if (write_thumb == &PreviewCheckingLibRaw::jpeg_thumb) {
            return true;
        }
        if (write_thumb != &PreviewCheckingLibRaw::ppm_thumb) {
            return false;
        }
        const unsigned misc = libraw_internal_data.unpacker_data.thumb_misc;
        const unsigned colors = (misc >> 5) & 7;
        const unsigned bits = misc & 31;
        const qint64 stored = qint64(imgdata.thumbnail.twidth) * imgdata.thumbnail.theight * colors;
        return bits == 8 && colors == 3 && stored > 0 && stored == qint64(imgdata.thumbnail.tlength);
    }
};

// LibRaw's input over a random-access device, read only where LibRaw
// looks. Identifying a file this way reads its header and a few tags, so a
// large file that is no camera RAW is refused without being read whole.
class DeviceDatastream : public LibRaw_abstract_datastream {
public:
    explicit DeviceDatastream(QIODevice *device) : m_device(device) {}

    int valid() override { return m_device && m_device->isOpen() ? 1 : 0; }
    int read(void *ptr, size_t size, size_t count) override
    {
        if (size == 0 || count == 0) {
            return 0;
        }
        const qint64 got = m_device->read(static_cast<char *>(ptr), qint64(size * count));
        return got <= 0 ? 0 : int(size_t(got) / size);
    }
    int seek(INT64 offset, int whence) override
    {
        qint64 target = offset;
        if (whence == SEEK_CUR) {
            target += m_device->pos();
        } else if (whence == SEEK_END) {
            target += m_device->size();
        }
        target = qBound<qint64>(0, target, m_device->size());
        return m_device->seek(target) ? 0 : -1;
    }
    INT64 tell() override { return m_device->pos(); }
    INT64 size() override { return m_device->size(); }
    int get_char() override
    {
        char c;
        return m_device->getChar(&c) ? int(uchar(c)) : -1;
    }
    char *gets(char *str, int sz) override
    {
        if (sz < 2) {
            return nullptr;
        }
        const qint64 got = m_device->readLine(str, sz);
        return got > 0 ? str : nullptr;
    }
    int scanf_one(const char *fmt, void *val) override
    {
        // One token, as the in-memory stream reads it.
        char token[32] = {};
        const qint64 start = m_device->pos();
        const qint64 got = m_device->peek(token, qint64(sizeof token) - 1);
        if (got <= 0) {
            return -1;
        }
        token[got] = 0;
        const int scanned = std::sscanf(token, fmt, val);
        if (scanned > 0) {
            qint64 at = 0;
            while (at < got) {
                ++at;
                const char c = token[at];
                if (c == 0 || c == ' ' || c == '\t' || c == '\n' || at > 24) {
                    break;
                }
            }
            m_device->seek(start + at);
        }
        return scanned;
    }
    int eof() override { return m_device->atEnd() ? 1 : 0; }
    void *make_jas_stream() override { return nullptr; }

private:
    QIODevice *m_device;
};

// LibRaw's development step shares state between the threads of its
// interpolation: two developments at once in one process crash inside it.
// Developments therefore run one at a time; everything else runs freely.
std::mutex &developmentMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Whether the embedded preview shows the image's aspect within a pixel; a
// preview of another aspect would come out stretched.
bool previewMatchesAspect(const libraw_data_t &data)
{
    const double w = data.sizes.width;
    const double h = data.sizes.height;
    const double tw = data.thumbnail.twidth;
    const double th = data.thumbnail.theight;
    if (w <= 0 || h <= 0 || tw <= 0 || th <= 0) {
        return false;
    }
    return std::abs(th - tw * h / w) <= 1.0 && std::abs(tw - th * w / h) <= 1.0;
}

// LibRaw reports failures as codes; anything it lets escape becomes one too.
template <typename Call>
int guarded(Call call)
{
    try {
        return call();
    } catch (const std::bad_alloc &) {
        return LIBRAW_UNSUFFICIENT_MEMORY;
    } catch (const std::exception &) {
        return LIBRAW_UNSPECIFIED_ERROR;
    }
}

struct ProcessedImageDeleter {
    void operator()(libraw_processed_image_t *p) const { LibRaw::dcraw_clear_mem(p); }
};
using ProcessedImage = std::unique_ptr<libraw_processed_image_t, ProcessedImageDeleter>;

// LibRaw turns developed images upright itself, never the embedded
// preview: the preview is turned here by the photo's orientation.
QImage turnedUpright(const QImage &image, int flip)
{
    qreal angle = 0;
    switch (flip) {
    case 3:
        angle = 180;
        break;
    case 5:
        angle = -90;
        break;
    case 6:
        angle = 90;
        break;
    default:
        return image;
    }
    return image.transformed(QTransform().rotate(angle), Qt::FastTransformation);
}

} // namespace

class RawIOHandlerPrivate {
public:
    // Declared in this order so that LibRaw goes first, then its stream,
    // then the bytes under both.
    QByteArray buffer;
    std::unique_ptr<LibRaw_buffer_datastream> stream;
    std::unique_ptr<PreviewCheckingLibRaw> rawProcessor;
    QSize defaultSize{-1, -1};
    QSize scaledSize{-1, -1};
    // LibRaw unpacks and develops once per opening: a second read opens
    // the bytes anew.
    bool developed = false;

    // Opens `buffer` in a new LibRaw object; LIBRAW_SUCCESS or LibRaw's code.
    int open();

    void close()
    {
        rawProcessor.reset();
        stream.reset();
        buffer.clear();
    }
};

int RawIOHandlerPrivate::open()
{
    rawProcessor.reset();
    stream = std::make_unique<LibRaw_buffer_datastream>(buffer.data(), size_t(buffer.size()));
    rawProcessor = std::make_unique<PreviewCheckingLibRaw>();
    libraw_output_params_t &params = rawProcessor->imgdata.params;
    params.four_color_rgb = 1;
    params.use_camera_wb = 1;
    params.use_camera_matrix = 1;
    params.output_color = 1;
    params.output_tiff = 0;
    params.use_fuji_rotate = 1;
    params.green_matching = 1;
    developed = false;
    PreviewCheckingLibRaw *raw = rawProcessor.get();
    LibRaw_buffer_datastream *input = stream.get();
    return guarded([&] { return raw->open_datastream(input); });
}

RawIOHandler::RawIOHandler() : d(std::make_unique<RawIOHandlerPrivate>()) {}

RawIOHandler::~RawIOHandler() = default;

bool RawIOHandler::identifies(QIODevice *device)
{
    // A file too large to be read whole later is no photo for this reader.
    if (device->size() > imageplugins::kMaxFileBytes) {
        return false;
    }
    DeviceDatastream input(device);
    PreviewCheckingLibRaw raw;
    return guarded([&] { return raw.open_datastream(&input); }) == LIBRAW_SUCCESS;
}

bool RawIOHandler::load(QIODevice *device) const
{
    if (!device || device->isSequential()) {
        return false;
    }
    const qint64 oldPos = device->pos();
    device->seek(0);
    if (d->rawProcessor) {
        return true;
    }

    // LibRaw tells from the file's own bytes whether it is a camera RAW;
    // only then is the file read whole for unpacking.
    if (!identifies(device)) {
        device->seek(oldPos);
        return false;
    }
    device->seek(0);
    if (imageplugins::readWholeDevice(device, &d->buffer) != imageplugins::ReadResult::Ok) {
        device->seek(oldPos);
        d->close();
        return false;
    }
    d->buffer.detach();
    if (d->open() != LIBRAW_SUCCESS) {
        device->seek(oldPos);
        d->close();
        return false;
    }
    const PreviewCheckingLibRaw *raw = d->rawProcessor.get();
    const libraw_image_sizes_t &sizes = raw->imgdata.sizes;
    d->defaultSize = QSize(sizes.width, sizes.height);
    if (sizes.flip == 5 || sizes.flip == 6) {
        d->defaultSize.transpose();
    }
    return true;
}

bool RawIOHandler::probe(QIODevice *device)
{
    if (!device) {
        return false;
    }
    if (device->isSequential()) {
        return false;
    }
    const qint64 pos = device->pos();
    device->seek(0);
    const bool opened = identifies(device);
    device->seek(pos);
    return opened;
}

bool RawIOHandler::canRead() const
{
    if (!device() || !probe(device())) {
        return false;
    }
    setFormat("raw");
    return true;
}

bool RawIOHandler::read(QImage *image)
{
    if (!image || !load(device())) {
        return false;
    }
    if (d->developed && d->open() != LIBRAW_SUCCESS) {
        d->close();
        return false;
    }
    d->developed = true;
    PreviewCheckingLibRaw *raw = d->rawProcessor.get();
    const QSize requested = d->scaledSize.width() >= 0 && d->scaledSize.height() >= 0 ? d->scaledSize : d->defaultSize;

    bool fromPreview =
        raw->imgdata.thumbnail.twidth > requested.width() || raw->imgdata.thumbnail.theight > requested.height();
    if (fromPreview && !previewMatchesAspect(raw->imgdata)) {
        qDebug("RawIOHandler::read() the embedded preview has another aspect than the image: developing instead");
        fromPreview = false;
    }
    if (fromPreview && !raw->previewIsSafe()) {
        qDebug("RawIOHandler::read() the embedded preview is damaged or of an unusual kind: developing instead");
        fromPreview = false;
    }
    ProcessedImage processed;
    int rc = LIBRAW_SUCCESS;
    if (fromPreview) {
        qDebug("Using thumbnail");
        rc = guarded([&] { return raw->unpack_thumb(); });
        if (rc != LIBRAW_SUCCESS) {
            qDebug("RawIOHandler::read() failed to unpack the preview: %s", libraw_strerror(rc));
            return false;
        }
        processed.reset(raw->dcraw_make_mem_thumb(&rc));
    } else {
        qDebug("Decoding raw data");
        // Development allocates several images of the sensor's size: refuse
        // sizes that cannot be held before LibRaw asks for them.
        if (!imageplugins::imageSizeAllowed(d->defaultSize.width(), d->defaultSize.height(), 4)) {
            qDebug("RawIOHandler::read() image too large: %d x %d", d->defaultSize.width(), d->defaultSize.height());
            return false;
        }
        rc = guarded([&] { return raw->unpack(); });
        if (rc != LIBRAW_SUCCESS) {
            qDebug("RawIOHandler::read() failed to unpack the raw data: %s", libraw_strerror(rc));
            return false;
        }
        {
            const std::lock_guard<std::mutex> lock(developmentMutex());
            rc = guarded([&] { return raw->dcraw_process(); });
        }
        if (rc != LIBRAW_SUCCESS) {
            qDebug("RawIOHandler::read() failed to develop the raw data: %s", libraw_strerror(rc));
            return false;
        }
        processed.reset(raw->dcraw_make_mem_image(&rc));
    }
    if (!processed) {
        qDebug("RawIOHandler::read() failed to make the image: %s", libraw_strerror(rc));
        return false;
    }

    QImage decoded;
    const libraw_processed_image_t &record = *processed;
    if (record.type == LIBRAW_IMAGE_JPEG) {
        decoded = QImage::fromData(QByteArrayView(record.data, qsizetype(record.data_size)), "JPEG");
    } else if (record.type == LIBRAW_IMAGE_BITMAP) {
        const int sampleBytes = record.bits / 8;
        const qint64 pixelBytes = qint64(record.colors) * sampleBytes;
        const qint64 needed = qint64(record.width) * record.height * pixelBytes;
        if (sampleBytes < 1 || record.colors < 1 || qint64(record.data_size) < needed) {
            qDebug("RawIOHandler::read() inconsistent bitmap: %d x %d, %d colours of %d bits, %u bytes", record.width,
                   record.height, record.colors, record.bits, record.data_size);
            return false;
        }
        if (!allocateImage(QSize(record.width, record.height), QImage::Format_RGB32, &decoded)) {
            return false;
        }
        const uchar *src = record.data;
        for (int y = 0; y < record.height; ++y) {
            auto *dst = reinterpret_cast<QRgb *>(decoded.scanLine(y));
            for (int x = 0; x < record.width; ++x, src += pixelBytes) {
                dst[x] = record.colors == 3 ? qRgb(src[0], src[sampleBytes], src[2 * sampleBytes])
                                            : qRgb(src[0], src[0], src[0]);
            }
        }
    }
    processed.reset();

    if (fromPreview) {
        decoded = turnedUpright(decoded, raw->imgdata.sizes.flip);
    }
    if (decoded.isNull()) {
        qDebug("RawIOHandler::read() no image decoded");
        return false;
    }
    if (decoded.size() != requested) {
        if (!imageplugins::imageSizeAllowed(requested.width(), requested.height(), 4)) {
            return false;
        }
        decoded = decoded.scaled(requested, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (decoded.isNull()) {
            return false;
        }
    }
    *image = std::move(decoded);
    return true;
}

QVariant RawIOHandler::option(ImageOption option) const
{
    switch (option) {
    case Size:
        load(device());
        return d->defaultSize;
    case ScaledSize:
        return d->scaledSize;
    case ImageFormat:
        return int(QImage::Format_RGB32);
    default:
        return {};
    }
}

void RawIOHandler::setOption(ImageOption option, const QVariant &value)
{
    if (option == ScaledSize) {
        d->scaledSize = value.toSize();
    }
}

bool RawIOHandler::supportsOption(ImageOption option) const
{
    return option == Size || option == ScaledSize || option == ImageFormat;
}
