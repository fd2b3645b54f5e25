#include "rawiohandler.h"

#include "imagefilelimits.h"
#include "readstop.h"

#include <QBuffer>
#include <QByteArrayView>
#include <QDebug>
#include <QIODevice>
#include <QImage>
#include <QImageReader>
#include <QThread>
#include <QTransform>
#include <QVariant>

#include <libraw.h>

#include <algorithm>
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

    // Whether the embedded preview is a JPEG (else a bitmap).
    bool previewIsJpeg() const { return write_thumb == &PreviewCheckingLibRaw::jpeg_thumb; }

    // The size and kind of the JPEG stored as the preview, told by its own
    // frame header (the directory's sizes may differ): false when no frame
    // header is found in its first bytes.
    bool jpegPreviewFrame(QSize *size, bool *progressive)
    {
        LibRaw_abstract_datastream *input = libraw_internal_data.internal_data.input;
        const INT64 offset = libraw_internal_data.internal_data.toffset;
        const qint64 length = std::min<qint64>(imgdata.thumbnail.tlength, qint64(1) << 20);
        if (!input || offset <= 0 || length < 4) {
            return false;
        }
        QByteArray head(length, Qt::Uninitialized);
        const INT64 was = input->tell();
        const bool read = input->seek(offset, SEEK_SET) == 0 && input->read(head.data(), 1, size_t(length)) == length;
        input->seek(was, SEEK_SET);
        if (!read) {
            return false;
        }
        const auto *b = reinterpret_cast<const uchar *>(head.constData());
        qint64 p = 2;
        while (p + 9 <= length) {
            if (b[p] != 0xFF) {
                return false;
            }
            const uchar marker = b[p + 1];
            if (marker == 0xFF) {
                ++p;
                continue;
            }
            if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
                p += 2;
                continue;
            }
            const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
            if (frame) {
                *size = QSize(b[p + 7] << 8 | b[p + 8], b[p + 5] << 8 | b[p + 6]);
                *progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
                return true;
            }
            if (marker == 0xDA || marker == 0xD9) {
                return false;
            }
            p += 2 + (b[p + 2] << 8 | b[p + 3]);
        }
        return false;
    }

    // The size of the picture the embedded preview decodes to, unturned: a
    // bitmap's directory size (its stored bytes match it), a JPEG's own
    // frame size, whatever its directory claims; empty when a JPEG's frame
    // header is not found in its first bytes. With `progressive`, whether
    // that JPEG is progressive.
    QSize previewPicture(bool *progressive = nullptr)
    {
        if (!previewIsJpeg()) {
            if (progressive) {
                *progressive = false;
            }
            return QSize(imgdata.thumbnail.twidth, imgdata.thumbnail.theight);
        }
        if (!m_frameRead) {
            m_frameRead = true;
            if (!jpegPreviewFrame(&m_frame, &m_frameProgressive) || m_frame.isEmpty()) {
                m_frame = QSize();
                m_frameProgressive = true;
            }
        }
        if (progressive) {
            *progressive = m_frameProgressive;
        }
        return m_frame;
    }

    // Whether the embedded preview may stand for the image: safe to unpack,
    // the size of its picture known beforehand, and of the image's aspect
    // within a pixel (a preview of another aspect would come out stretched).
    bool previewUsable()
    {
        if (!previewIsSafe()) {
            return false;
        }
        const QSize picture = previewPicture();
        const double w = imgdata.sizes.width;
        const double h = imgdata.sizes.height;
        const double tw = picture.width();
        const double th = picture.height();
        if (w <= 0 || h <= 0 || tw <= 0 || th <= 0) {
            return false;
        }
        return std::abs(th - tw * h / w) <= 1.0 && std::abs(tw - th * w / h) <= 1.0;
    }

    // The size the preview is counted at: its directory's, or its JPEG
    // frame's where that is larger on either side; whether a JPEG one may be
    // progressive (also when its frame is not found in its first bytes).
    QSize previewSize(bool *progressive)
    {
        QSize size(imgdata.thumbnail.twidth, imgdata.thumbnail.theight);
        const QSize picture = previewPicture(progressive);
        return picture.isValid() ? size.expandedTo(picture) : size;
    }

    // What reading at `requested` (upright, positive) holds on each road,
    // and the road taken within `budget` (0: none): the preview where its
    // picture exceeds the request, else development in full, else LibRaw's
    // half-size development where the request is at most half the image,
    // else, for a reduced request, the preview enlarged to it. `fileBytes`
    // are the file's bytes held while LibRaw reads them; `preview` whether
    // the preview may be used at all. A preview that proves unreadable once
    // unpacked gives way to the road the read takes without it, where that
    // fits: the preview's roads are counted with it.
    RawReadPlan plan(QSize requested, qint64 fileBytes, qint64 budget, bool preview)
    {
        const libraw_image_sizes_t &sizes = imgdata.sizes;
        const QSize full = upright(QSize(sizes.width, sizes.height), sizes.flip);
        const qint64 handedOn = pixels(requested) * 4;
        const bool reduced = requested.width() <= full.width() && requested.height() <= full.height();

        struct Candidate {
            RawReadPlan::Road road;
            qint64 bytes;
        };
        std::vector<Candidate> roads;
        qint64 fromPreview = preview ? previewBytes(requested, fileBytes) : -1;
        if (fromPreview >= 0) {
            const RawReadPlan instead = plan(requested, fileBytes, budget, false);
            if (instead.road != RawReadPlan::Road::TooLarge) {
                fromPreview = std::max(fromPreview, instead.bytes);
            }
        }
        const QSize picture = fromPreview >= 0 ? upright(previewPicture(), sizes.flip) : QSize();
        const bool previewExceeds = picture.width() > requested.width() || picture.height() > requested.height();
        if (fromPreview >= 0 && previewExceeds) {
            roads.push_back({RawReadPlan::Road::Preview, fromPreview});
        }
        roads.push_back({RawReadPlan::Road::Developed, developmentBytes(false, requested, fileBytes)});
        // Half-size development takes one pixel of each 2 x 2 block of a
        // mosaic sensor; a Fuji sensor turned by 45 degrees is left whole.
        const bool mosaic = imgdata.idata.filters != 0 && libraw_internal_data.internal_output_params.fuji_width == 0;
        const QSize half = upright(QSize((sizes.width + 1) >> 1, (sizes.height + 1) >> 1), sizes.flip);
        if (mosaic && requested.width() <= half.width() && requested.height() <= half.height()) {
            roads.push_back({RawReadPlan::Road::HalfSize, developmentBytes(true, requested, fileBytes)});
        }
        if (fromPreview >= 0 && !previewExceeds && reduced && requested != full) {
            roads.push_back({RawReadPlan::Road::Preview, fromPreview});
        }
        RawReadPlan plan;
        plan.road = RawReadPlan::Road::TooLarge;
        plan.bytes = -1;
        for (const Candidate &candidate : roads) {
            const qint64 bytes = std::max(candidate.bytes, 2 * handedOn);
            if (budget <= 0 || bytes <= budget) {
                plan.road = candidate.road;
                plan.bytes = bytes;
                return plan;
            }
            plan.bytes = plan.bytes < 0 ? bytes : std::min(plan.bytes, bytes);
        }
        return plan;
    }

private:
    static QSize upright(QSize size, int flip) { return flip == 5 || flip == 6 ? size.transposed() : size; }
    static qint64 pixels(QSize size) { return qint64(std::max(size.width(), 0)) * std::max(size.height(), 0); }

    // Development: the file's bytes and the raw plane while LibRaw makes
    // its image (four 16-bit samples a pixel, at half the sides for
    // half-size), then a second image (green matching copies it whole;
    // turning a Fuji sensor upright or stretching pixels that are not
    // square makes it anew), the interpolation's rows, then the processed
    // output of three bytes a pixel; once that is made LibRaw lets go of
    // everything, and the output is turned into the 32-bit picture and
    // that reduced to the request.
    qint64 developmentBytes(bool halfSize, QSize requested, qint64 fileBytes)
    {
        const libraw_image_sizes_t &sizes = imgdata.sizes;
        const int shrink = halfSize ? 1 : 0;
        const qint64 width = (qint64(sizes.width) + shrink) >> shrink;
        const qint64 height = (qint64(sizes.height) + shrink) >> shrink;
        const bool oneSample = imgdata.idata.filters != 0 || imgdata.idata.colors == 1;
        const qint64 rawPlane = qint64(sizes.raw_width) * (qint64(sizes.raw_height) + 8) * (oneSample ? 2 : 8);
        const qint64 image = width * height * 8;
        qint64 outWidth = width;
        qint64 outHeight = height;
        const unsigned fujiWidth = libraw_internal_data.internal_output_params.fuji_width;
        if (fujiWidth) {
            const qint64 turned = (qint64(fujiWidth) - 1 + shrink) >> shrink;
            outWidth = qint64(double(turned) / std::sqrt(0.5));
            outHeight = qint64(double(height - turned) / std::sqrt(0.5));
        } else if (sizes.pixel_aspect < 0.995 && sizes.pixel_aspect > 0) {
            outHeight = qint64(double(height) / sizes.pixel_aspect + 0.5);
        } else if (sizes.pixel_aspect > 1.005) {
            outWidth = qint64(double(width) * sizes.pixel_aspect + 0.5);
        }
        outWidth = std::max<qint64>(outWidth, 1);
        outHeight = std::max<qint64>(outHeight, 1);
        const qint64 outImage = outWidth * outHeight * 8;
        const qint64 remade = outWidth == width && outHeight == height ? 0 : outImage;
        // Adaptive homogeneity-directed interpolation works in tiles of
        // 512 x 512 pixels, 26 bytes each, on every thread.
        const qint64 interpolation = halfSize ? 0 : qint64(26) * 512 * 512 * std::max(1, QThread::idealThreadCount());
        const qint64 tables = qint64(4) << 20;
        const qint64 developing =
            fileBytes + rawPlane + image + std::max({halfSize ? 0 : image, remade, interpolation}) + tables;
        const qint64 output = outWidth * outHeight * 3 + qint64(sizeof(libraw_processed_image_t));
        const qint64 made = fileBytes + rawPlane + (remade ? outImage : image) + output;
        const qint64 picture = outWidth * outHeight * 4;
        const QSize developed(int(std::min<qint64>(outWidth, INT_MAX)), int(std::min<qint64>(outHeight, INT_MAX)));
        const qint64 reducing = upright(developed, sizes.flip) == requested ? 0 : picture + pixels(requested) * 4;
        return std::max({developing, made, output + picture, reducing});
    }

    // The preview: the file's bytes with LibRaw's copy of the preview and
    // the processed record made from it; then the picture decoded from it
    // (a progressive JPEG keeps its coefficients while it decodes, up to six
    // bytes a pixel), a copy turned upright, and the picture reduced or
    // enlarged to the request. -1 when the preview's size is unknown.
    qint64 previewBytes(QSize requested, qint64 fileBytes)
    {
        bool progressive = false;
        const QSize size = previewSize(&progressive);
        qint64 stored = 0;
        qint64 coefficients = 0;
        if (previewIsJpeg()) {
            stored = imgdata.thumbnail.tlength;
            coefficients = progressive ? pixels(size) * 6 : 0;
        } else {
            stored = pixels(size) * 3;
        }
        if (size.isEmpty()) {
            return -1;
        }
        const qint64 record = stored + qint64(sizeof(libraw_processed_image_t));
        const qint64 picture = pixels(size) * 4;
        const qint64 unpacking = fileBytes + stored + record;
        const qint64 decoding = record + picture + coefficients;
        const qint64 turning = 2 * picture;
        const qint64 resizing = picture + pixels(requested) * 4;
        return std::max({unpacking, decoding, turning, resizing});
    }

    // The preview JPEG's frame, read once.
    bool m_frameRead = false;
    QSize m_frame;
    bool m_frameProgressive = true;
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

// LibRaw's progress report: a read told to stop ends there (LibRaw then
// gives LIBRAW_CANCELLED_BY_CALLBACK).
int stopAtReport(void *data, enum LibRaw_progress, int, int)
{
    return static_cast<const imageplugins::ReadStop *>(data)->step(imageplugins::ReadStop::Step::DecoderReport) ? 1 : 0;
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

// LibRaw's bitmap output (a developed image or a bitmap preview) as a
// 32-bit picture; null when its record is inconsistent or too large.
QImage bitmapPicture(const libraw_processed_image_t &record)
{
    const int sampleBytes = record.bits / 8;
    const qint64 pixelBytes = qint64(record.colors) * sampleBytes;
    const qint64 needed = qint64(record.width) * record.height * pixelBytes;
    if (sampleBytes < 1 || record.colors < 1 || qint64(record.data_size) < needed) {
        qDebug("RawIOHandler::read() inconsistent bitmap: %d x %d, %d colours of %d bits, %u bytes", record.width,
               record.height, record.colors, record.bits, record.data_size);
        return {};
    }
    if (!imageplugins::imageSizeAllowed(record.width, record.height, 4)) {
        return {};
    }
    QImage picture(record.width, record.height, QImage::Format_RGB32);
    if (picture.isNull()) {
        return {};
    }
    const uchar *src = record.data;
    for (int y = 0; y < record.height; ++y) {
        auto *dst = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < record.width; ++x, src += pixelBytes) {
            dst[x] = record.colors == 3 ? qRgb(src[0], src[sampleBytes], src[2 * sampleBytes])
                                        : qRgb(src[0], src[0], src[0]);
        }
    }
    return picture;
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

    // Opens `buffer` in a new LibRaw object; LIBRAW_SUCCESS or LibRaw's code.
    int open();

    // Lets go of LibRaw, its planes and the file's bytes. A read ends with
    // it once LibRaw has made its output; the next read loads the file anew.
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
    // LibRaw only reads the bytes: the stream goes over them as they are,
    // also when they are shared with the caller's buffer.
    stream = std::make_unique<LibRaw_buffer_datastream>(const_cast<char *>(buffer.constData()), size_t(buffer.size()));
    rawProcessor = std::make_unique<PreviewCheckingLibRaw>();
    libraw_output_params_t &params = rawProcessor->imgdata.params;
    params.four_color_rgb = 1;
    params.use_camera_wb = 1;
    params.use_camera_matrix = 1;
    params.output_color = 1;
    params.output_tiff = 0;
    params.use_fuji_rotate = 1;
    params.green_matching = 1;
    PreviewCheckingLibRaw *raw = rawProcessor.get();
    LibRaw_buffer_datastream *input = stream.get();
    return guarded([&] { return raw->open_datastream(input); });
}

RawIOHandler::RawIOHandler() : d(std::make_unique<RawIOHandlerPrivate>()) {}

RawIOHandler::~RawIOHandler() = default;

bool RawIOHandler::identifies(QIODevice *device, QSize *size)
{
    // A file too large to be read whole later is no photo for this reader.
    if (device->size() > imageplugins::kMaxFileBytes) {
        return false;
    }
    DeviceDatastream input(device);
    PreviewCheckingLibRaw raw;
    if (guarded([&] { return raw.open_datastream(&input); }) != LIBRAW_SUCCESS) {
        return false;
    }
    if (size) {
        const libraw_image_sizes_t &sizes = raw.imgdata.sizes;
        *size = QSize(sizes.width, sizes.height);
        if (sizes.flip == 5 || sizes.flip == 6) {
            size->transpose();
        }
    }
    return true;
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
    // The bytes of a buffer device are taken as they are, not copied (an
    // owned array is shared, and stays as it is for LibRaw whatever its
    // owner does with it); anything else is read into a copy of its own.
    QByteArray shared;
    if (const auto *memory = qobject_cast<const QBuffer *>(device)) {
        shared = memory->buffer();
    }
    if (shared.data_ptr().d_ptr() && !shared.isEmpty()) {
        d->buffer = shared;
        device->seek(device->size());
    } else {
        if (imageplugins::readWholeDevice(device, &d->buffer) != imageplugins::ReadResult::Ok) {
            device->seek(oldPos);
            d->close();
            return false;
        }
        d->buffer.detach();
    }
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

RawReadPlan RawIOHandler::plan(QIODevice *device, QSize requested, qint64 budget)
{
    RawReadPlan plan;
    if (!device || device->isSequential() || device->size() > imageplugins::kMaxFileBytes) {
        return plan;
    }
    const qint64 pos = device->pos();
    device->seek(0);
    DeviceDatastream input(device);
    PreviewCheckingLibRaw raw;
    if (guarded([&] { return raw.open_datastream(&input); }) == LIBRAW_SUCCESS) {
        const libraw_image_sizes_t &sizes = raw.imgdata.sizes;
        QSize full(sizes.width, sizes.height);
        if (sizes.flip == 5 || sizes.flip == 6) {
            full.transpose();
        }
        const QSize request = requested.width() >= 0 && requested.height() >= 0 ? requested : full;
        plan = raw.plan(request, device->size(), budget, raw.previewUsable());
    }
    device->seek(pos);
    return plan;
}

bool RawIOHandler::read(QImage *image)
{
    if (!image || !load(device())) {
        return false;
    }
    PreviewCheckingLibRaw *raw = d->rawProcessor.get();
    // A read told to stop ends at LibRaw's next progress report: between
    // its stages, and within the long ones.
    const imageplugins::ReadStop stop = imageplugins::readStop(device());
    if (!stop.isNull()) {
        raw->set_progress_handler(&stopAtReport, const_cast<imageplugins::ReadStop *>(&stop));
    }
    const QSize requested = d->scaledSize.width() >= 0 && d->scaledSize.height() >= 0 ? d->scaledSize : d->defaultSize;

    const bool preview = raw->previewUsable();
    if (!preview &&
        (raw->imgdata.thumbnail.twidth > requested.width() || raw->imgdata.thumbnail.theight > requested.height())) {
        qDebug("RawIOHandler::read() the embedded preview is damaged, of an unusual kind or of another aspect than "
               "the image: developing instead");
    }
    // What the read holds is counted before LibRaw unpacks anything.
    const qint64 budget = imageplugins::decodeBudget(device());
    RawReadPlan plan = raw->plan(requested, d->buffer.size(), budget, preview);
    raw = nullptr;
    if (plan.road == RawReadPlan::Road::TooLarge) {
        qDebug("RawIOHandler::read() image too large: %d x %d would hold %lld MiB, above the %lld MiB limit",
               requested.width(), requested.height(), (plan.bytes + (1 << 20) - 1) >> 20, budget >> 20);
        d->close();
        return false;
    }
    QImage decoded;
    if (plan.road == RawReadPlan::Road::Preview) {
        decoded = readPreview();
        if (decoded.isNull()) {
            // The file is read again and taken as one without a preview,
            // on the road its count allowed for.
            if (!load(device())) {
                return false;
            }
            plan = d->rawProcessor->plan(requested, d->buffer.size(), budget, false);
            if (plan.road == RawReadPlan::Road::TooLarge) {
                qDebug("RawIOHandler::read() the embedded preview cannot be read and developing %d x %d would hold "
                       "%lld MiB, above the %lld MiB limit",
                       requested.width(), requested.height(), (plan.bytes + (1 << 20) - 1) >> 20, budget >> 20);
                d->close();
                return false;
            }
            qDebug("RawIOHandler::read() the embedded preview cannot be read: developing instead");
        }
    }
    if (decoded.isNull()) {
        decoded = develop(plan.road == RawReadPlan::Road::HalfSize);
        if (decoded.isNull()) {
            return false;
        }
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

QImage RawIOHandler::readPreview()
{
    PreviewCheckingLibRaw *raw = d->rawProcessor.get();
    const int flip = raw->imgdata.sizes.flip;
    const QSize expected = raw->previewPicture();
    qDebug("Using thumbnail");
    int rc = guarded([&] { return raw->unpack_thumb(); });
    if (rc != LIBRAW_SUCCESS) {
        qDebug("RawIOHandler::read() failed to unpack the preview: %s", libraw_strerror(rc));
        d->close();
        return {};
    }
    ProcessedImage processed(raw->dcraw_make_mem_thumb(&rc));
    // LibRaw's planes and the file's bytes are not needed past its output.
    d->close();
    raw = nullptr;
    if (!processed) {
        qDebug("RawIOHandler::read() failed to make the preview: %s", libraw_strerror(rc));
        return {};
    }

    // The preview stands for the image only at the size it was counted and
    // chosen at: a picture of another size (a directory larger than its
    // JPEG, a frame header LibRaw's copy does not bear out) is not used.
    QImage decoded;
    const libraw_processed_image_t &record = *processed;
    if (record.type == LIBRAW_IMAGE_JPEG) {
        QByteArray jpeg =
            QByteArray::fromRawData(reinterpret_cast<const char *>(record.data), qsizetype(record.data_size));
        QBuffer jpegDevice(&jpeg);
        jpegDevice.open(QIODevice::ReadOnly);
        const QSize frame = QImageReader(&jpegDevice, "jpeg").size();
        if (frame != expected) {
            qDebug("RawIOHandler::read() the embedded preview is %d x %d, not the %d x %d it was taken for",
                   frame.width(), frame.height(), expected.width(), expected.height());
            return {};
        }
        decoded = QImage::fromData(QByteArrayView(record.data, qsizetype(record.data_size)), "JPEG");
    } else if (record.type == LIBRAW_IMAGE_BITMAP && QSize(record.width, record.height) == expected) {
        decoded = bitmapPicture(record);
    }
    processed.reset();
    if (decoded.isNull()) {
        qDebug("RawIOHandler::read() the embedded preview could not be decoded");
        return {};
    }
    return turnedUpright(decoded, flip);
}

QImage RawIOHandler::develop(bool halfSize)
{
    PreviewCheckingLibRaw *raw = d->rawProcessor.get();
    qDebug("Decoding raw data");
    // Development allocates several images of the sensor's size: refuse
    // sizes that cannot be held before LibRaw asks for them.
    const QSize developed =
        halfSize ? QSize((d->defaultSize.width() + 1) >> 1, (d->defaultSize.height() + 1) >> 1) : d->defaultSize;
    if (!imageplugins::imageSizeAllowed(developed.width(), developed.height(), 4)) {
        qDebug("RawIOHandler::read() image too large: %d x %d", developed.width(), developed.height());
        d->close();
        return {};
    }
    if (halfSize) {
        qDebug("RawIOHandler::read() developing at half size");
        raw->imgdata.params.half_size = 1;
    }
    int rc = guarded([&] { return raw->unpack(); });
    if (rc != LIBRAW_SUCCESS) {
        qDebug("RawIOHandler::read() failed to unpack the raw data: %s", libraw_strerror(rc));
        d->close();
        return {};
    }
    {
        const std::lock_guard<std::mutex> lock(developmentMutex());
        rc = guarded([&] { return raw->dcraw_process(); });
    }
    if (rc != LIBRAW_SUCCESS) {
        qDebug("RawIOHandler::read() failed to develop the raw data: %s", libraw_strerror(rc));
        d->close();
        return {};
    }
    ProcessedImage processed(raw->dcraw_make_mem_image(&rc));
    // LibRaw's planes and the file's bytes are not needed past its output.
    d->close();
    raw = nullptr;
    if (!processed || processed->type != LIBRAW_IMAGE_BITMAP) {
        qDebug("RawIOHandler::read() failed to make the image: %s", libraw_strerror(rc));
        return {};
    }
    return bitmapPicture(*processed);
}

QVariant RawIOHandler::option(ImageOption option) const
{
    switch (option) {
    case Size:
        // Told by what LibRaw reads to identify the file: the file is read
        // whole only to be unpacked.
        if (!d->rawProcessor && device() && !device()->isSequential()) {
            const qint64 pos = device()->pos();
            device()->seek(0);
            QSize size(-1, -1);
            if (identifies(device(), &size)) {
                d->defaultSize = size;
            }
            device()->seek(pos);
        }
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
