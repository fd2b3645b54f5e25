/*
 * Reads and writes HEIF/HEIC images through libheif. Reading calls loadContext, which runs on the
 * first read, option query, image count or jump. It reads the whole device into a HeifReadState,
 * lets libheif parse those bytes in place, and starts at the primary image among the top-level
 * image IDs. read decodes the current image and wraps libheif's pixel plane in a QImage whose
 * clean-up releases it. write converts to RGBA8888, copies the rows into a libheif image, encodes
 * it with HEVC at m_quality and streams the file out through writeToDevice. Small owner structs
 * release libheif objects on every early return.
 */
#include "qheifhandler.h"

#include "imagefilelimits.h"

#include <QDebug>
#include <QIODevice>
#include <QImage>
#include <QSize>
#include <QVariant>

#include <libheif/heif.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

// Everything loadContext builds for reading; a handler holds it only once it is complete.
struct HeifReadState {
    // libheif parses these bytes in place: they outlive the context.
    QByteArray fileData;
    std::shared_ptr<heif_context> context;
    // The top-level image IDs in libheif's order; the handler's image count is their number.
    std::vector<heif_item_id> imageIds;
    // Index into imageIds of the image that read and option(Size) use. loadContext sets it to the
    // primary image and jumpToImage moves it.
    int currentIndex = 0;
};

namespace {

// Owners that release what libheif handed out when the scope ends.
struct HandleOwner {
    heif_image_handle *p = nullptr;
    ~HandleOwner()
    {
        if (p) {
            heif_image_handle_release(p);
        }
    }
};
struct ImageOwner {
    heif_image *p = nullptr;
    ~ImageOwner()
    {
        if (p) {
            heif_image_release(p);
        }
    }
    // Gives up ownership without releasing, once the QImage's clean-up has taken the image over.
    heif_image *take()
    {
        heif_image *t = p;
        p = nullptr;
        return t;
    }
};
struct EncoderOwner {
    heif_encoder *p = nullptr;
    ~EncoderOwner()
    {
        if (p) {
            heif_encoder_release(p);
        }
    }
};
struct ContextOwner {
    heif_context *p = nullptr;
    ~ContextOwner()
    {
        if (p) {
            heif_context_free(p);
        }
    }
};

// libheif's writer callback. userdata is the device given to heif_context_write. The size check
// keeps the cast to qint64 from turning negative. A short write becomes an error, so write()
// fails.
heif_error writeToDevice(heif_context *, const void *data, size_t size, void *userdata)
{
    if (size > size_t(std::numeric_limits<qint64>::max())) {
        return {heif_error_Encoding_error, heif_suberror_Cannot_write_output_data, "size too big"};
    }
    auto *device = static_cast<QIODevice *>(userdata);
    const qint64 written = device->write(static_cast<const char *>(data), qint64(size));
    if (written != qint64(size)) {
        return {heif_error_Encoding_error, heif_suberror_Cannot_write_output_data, "not all data written"};
    }
    return {heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// Clean-up for the QImage built in read: `info` is the heif_image whose plane the QImage points
// into.
void releaseDecodedImage(void *info)
{
    heif_image_release(static_cast<heif_image *>(info));
}

} // namespace

QHeifHandler::QHeifHandler() = default;
QHeifHandler::~QHeifHandler() = default;

// An ISO base-media file opens with a box whose type, at bytes 4 to 7, is "ftyp" and whose major
// brand is at bytes 8 to 11. Only that brand is checked: "....ftypheic" gives "heic", and a file
// naming HEIF only among its compatible brands gives empty.
QByteArray QHeifHandler::sniffFormat(QIODevice *device)
{
    if (!device) {
        return {};
    }
    const QByteArray head = device->peek(12);
    if (head.size() < 12 || head.mid(4, 4) != "ftyp") {
        return {};
    }
    const QByteArray brand = head.mid(8, 4);
    if (brand == "mif1") {
        return "heif";
    }
    if (brand == "msf1") {
        return "heifs";
    }
    if (brand == "heic" || brand == "heix") {
        return "heic";
    }
    if (brand == "hevc" || brand == "hevx") {
        return "heics";
    }
    return {};
}

// Besides answering, records the sniffed format on the handler.
bool QHeifHandler::canRead() const
{
    const QByteArray sniffed = sniffFormat(device());
    if (sniffed.isEmpty()) {
        return false;
    }
    setFormat(sniffed);
    return true;
}

// Builds the read state at most once. Each failure returns before m_readState is set, and the
// partly built state is freed, so callers must test m_readState after calling.
void QHeifHandler::loadContext() const
{
    QIODevice *dev = device();
    if (!dev) {
        return;
    }
    // Later calls keep the first load: one handler reads one file.
    if (m_readState) {
        qDebug() << "QHeifHandler::loadContext() fcontext already loaded";
        return;
    }

    auto state = std::make_unique<HeifReadState>();
    switch (imageplugins::readWholeDevice(dev, &state->fileData)) {
    case imageplugins::ReadResult::Ok:
        break;
    case imageplugins::ReadResult::Empty:
        qDebug("QHeifHandler::loadContext() failed to read file data");
        return;
    case imageplugins::ReadResult::TooLarge:
        qDebug("QHeifHandler::loadContext() file larger than %lld bytes", imageplugins::kMaxFileBytes);
        return;
    }

    // The shared_ptr's deleter frees the context with heif_context_free.
    state->context.reset(heif_context_alloc(), heif_context_free);
    if (!state->context) {
        qDebug("QHeifHandler::loadContext() failed to alloc context");
        return;
    }
    // libheif keeps pointers into fileData instead of copying it, which is why both live in one
    // state.
    heif_error err = heif_context_read_from_memory_without_copy(state->context.get(), state->fileData.constData(),
                                                                size_t(state->fileData.size()), nullptr);
    if (err.code != heif_error_Ok) {
        qDebug("QHeifHandler::loadContext() failed to read context: %s", err.message);
        return;
    }

    const int count = heif_context_get_number_of_top_level_images(state->context.get());
    // A negative count is taken as zero. With no IDs, the primary is not found below and loading
    // fails, so read and option never index an empty list.
    state->imageIds.assign(size_t(std::max(count, 0)), 0);
    if (count > 0) {
        heif_context_get_list_of_top_level_image_IDs(state->context.get(), state->imageIds.data(), count);
    }

    heif_item_id primary = 0;
    err = heif_context_get_primary_image_ID(state->context.get(), &primary);
    if (err.code != heif_error_Ok) {
        qDebug("QHeifHandler::loadContext() failed to get primary ID: %s", err.message);
        return;
    }
    // Reading starts at the primary image, not the first listed: IDs {7, 3, 9} with primary 3 give
    // currentIndex 1.
    const auto it = std::find(state->imageIds.begin(), state->imageIds.end(), primary);
    if (it == state->imageIds.end()) {
        qDebug("QHeifHandler::loadContext() primary image not found in id list");
        return;
    }
    state->currentIndex = int(it - state->imageIds.begin());
    m_readState = std::move(state);
}

bool QHeifHandler::read(QImage *image)
{
    if (!image) {
        qWarning("QHeifHandler::read() QImage to read into is null");
        return false;
    }
    loadContext();
    if (!m_readState) {
        qWarning("QHeifHandler::read() failed to create context");
        return false;
    }

    // HandleOwner releases the handle on every return below.
    HandleOwner handle;
    const heif_item_id id = m_readState->imageIds[size_t(m_readState->currentIndex)];
    heif_error err = heif_context_get_image_handle(m_readState->context.get(), id, &handle.p);
    if (err.code != heif_error_Ok || !handle.p) {
        qDebug("QHeifHandler::read() failed to get image handle: %s", err.message);
        return false;
    }

    // The declared size decides the decoder's allocations: refuse sizes
    // that cannot be held before asking for them.
    const int declaredWidth = heif_image_handle_get_width(handle.p);
    const int declaredHeight = heif_image_handle_get_height(handle.p);
    // Four bytes a pixel matches the interleaved RGBA that the decode below asks for.
    if (!imageplugins::imageSizeAllowed(declaredWidth, declaredHeight, 4)) {
        qWarning("QHeifHandler::read() image too large: %d x %d", declaredWidth, declaredHeight);
        return false;
    }

    ImageOwner decoded;
    // An allocation failure inside the decoder becomes a libheif error, so read returns false
    // instead of throwing to the caller.
    try {
        err = heif_decode_image(handle.p, &decoded.p, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr);
    } catch (const std::bad_alloc &) {
        err = {heif_error_Memory_allocation_error, heif_suberror_Unspecified, "out of memory"};
    }
    if (err.code != heif_error_Ok || !decoded.p) {
        qDebug("QHeifHandler::read() failed to decode image: %s", err.message);
        return false;
    }

    const int width = heif_image_get_width(decoded.p, heif_channel_interleaved);
    const int height = heif_image_get_height(decoded.p, heif_channel_interleaved);
    if (width <= 0 || height <= 0) {
        qWarning("QHeifHandler::read() invalid image size: %d x %d", width, height);
        return false;
    }
    // A declared size the coded image does not have is a damaged file:
    // callers size their reads by the declared one.
    if (width != declaredWidth || height != declaredHeight) {
        qWarning("QHeifHandler::read() decoded size %d x %d differs from the declared %d x %d", width, height,
                 declaredWidth, declaredHeight);
        return false;
    }
    int stride = 0;
    const uint8_t *pixels = heif_image_get_plane_readonly(decoded.p, heif_channel_interleaved, &stride);
    if (!pixels) {
        qWarning("QHeifHandler::read() pixel data not found");
        return false;
    }
    if (stride <= 0) {
        qWarning("QHeifHandler::read() invalid stride: %d", stride);
        return false;
    }
    // The QImage format follows the chroma the decoded image reports: interleaved RGB becomes the
    // three-byte RGB888, and anything else is read as four-byte RGBA8888.
    const QImage::Format format = heif_image_get_chroma_format(decoded.p) == heif_chroma_interleaved_RGB
                                      ? QImage::Format_RGB888
                                      : QImage::Format_RGBA8888;

    // The toolkit image keeps the decoded libheif image alive and releases
    // it with its last copy.
    heif_image *owned = decoded.p;
    // No pixels are copied: the QImage reads libheif's plane with libheif's row stride.
    QImage result(pixels, width, height, qsizetype(stride), format, releaseDecodedImage, owned);
    if (result.isNull()) {
        // No image was made, so its clean-up will not run; `decoded` still
        // releases the libheif image.
        return false;
    }
    // Ownership passes to the QImage only once it exists; without take(), ImageOwner would release
    // the image the QImage still points at.
    decoded.take();
    *image = std::move(result);
    return true;
}

// Writing needs no read state. It encodes one image at the quality last set through setOption, 50
// by default.
bool QHeifHandler::write(const QImage &image)
{
    QIODevice *dev = device();
    if (!dev) {
        qWarning("QHeifHandler::write() device null before write");
        return false;
    }
    if (image.isNull()) {
        qWarning("QHeifHandler::write() source image is null");
        return false;
    }
    // RGBA8888 stores R, G, B, A bytes in that order, matching the interleaved RGBA plane libheif
    // is given.
    const QImage source = image.convertToFormat(QImage::Format_RGBA8888);
    if (source.isNull() || source.width() < 0 || source.height() < 0) {
        qWarning("QHeifHandler::write() source image format conversion failed");
        return false;
    }
    const int width = source.width();
    const int height = source.height();

    ImageOwner dest;
    heif_error err = heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, &dest.p);
    if (err.code != heif_error_Ok || !dest.p) {
        qWarning("QHeifHandler::write() dest image creation failed: %s", err.message);
        return false;
    }
    err = heif_image_add_plane(dest.p, heif_channel_interleaved, width, height, 32);
    if (err.code != heif_error_Ok) {
        qDebug("QHeifHandler::write() failed to add image plane: %s", err.message);
        return false;
    }
    int destStride = 0;
    uint8_t *destBits = heif_image_get_plane(dest.p, heif_channel_interleaved, &destStride);
    if (!destBits) {
        qWarning("QHeifHandler::write() could not get libheif image plane");
        return false;
    }
    if (destStride < 1) {
        qWarning("QHeifHandler::write() invalid destination stride: %d", destStride);
        return false;
    }
    const uchar *sourceBits = source.constBits();
    const qsizetype sourceStride = source.bytesPerLine();
    if (!sourceBits) {
        qWarning("QHeifHandler::write() source image data is null");
        return false;
    }
    if (sourceStride < 1) {
        qWarning("QHeifHandler::write() invalid source image stride: %lld", qlonglong(sourceStride));
        return false;
    }
    // Each source row is copied whole, so a destination row must be at least as long. For example,
    // a width of 3 gives 12-byte source rows.
    if (destStride < sourceStride) {
        qWarning("QHeifHandler::write() source line larger than destination");
        return false;
    }
    for (int y = 0; y < height; ++y) {
        std::memcpy(destBits + qsizetype(y) * destStride, sourceBits + qsizetype(y) * sourceStride,
                    size_t(sourceStride));
    }

    EncoderOwner encoder;
    // With no context given, libheif hands out its default HEVC encoder; EncoderOwner releases it.
    err = heif_context_get_encoder_for_format(nullptr, heif_compression_HEVC, &encoder.p);
    if (err.code != heif_error_Ok || !encoder.p) {
        qWarning("QHeifHandler::write() failed to get encoder: %s", err.message);
        return false;
    }
    err = heif_encoder_set_lossy_quality(encoder.p, m_quality);
    if (err.code != heif_error_Ok) {
        qWarning("QHeifHandler::write() failed to set quality: %s", err.message);
        return false;
    }
    // A fresh context only for writing: encoding adds the image to it, and heif_context_write
    // serialises it.
    ContextOwner context;
    context.p = heif_context_alloc();
    if (!context.p) {
        qWarning("QHeifHandler::write() failed to alloc context");
        return false;
    }
    HandleOwner handle;
    err = heif_context_encode_image(context.p, dest.p, encoder.p, nullptr, &handle.p);
    if (err.code != heif_error_Ok || !handle.p) {
        qWarning("QHeifHandler::write() failed to encode image: %s", err.message);
        return false;
    }
    // Version 1 of the writer interface; dev reaches writeToDevice as userdata.
    heif_writer writer;
    writer.writer_api_version = 1;
    writer.write = writeToDevice;
    err = heif_context_write(context.p, &writer, dev);
    if (err.code != heif_error_Ok) {
        qWarning("QHeifHandler::write() failed to write image: %s", err.message);
        return false;
    }
    return true;
}

// Animation is claimed for any device, Size and Quality only for random-access ones.
bool QHeifHandler::supportsOption(ImageOption option) const
{
    switch (option) {
    case Animation:
        return true;
    case Size:
    case Quality:
        return device() && !device()->isSequential();
    default:
        return false;
    }
}

// Only Size gives a value: the current image's declared size, read from its handle without
// decoding. Any supported option still loads the whole file first.
QVariant QHeifHandler::option(ImageOption option) const
{
    if (!supportsOption(option)) {
        return {};
    }
    loadContext();
    if (!m_readState) {
        qDebug("QHeifHandler::read() failed to create context");
        return {};
    }
    if (option != Size) {
        return {};
    }
    HandleOwner handle;
    const heif_item_id id = m_readState->imageIds[size_t(m_readState->currentIndex)];
    const heif_error err = heif_context_get_image_handle(m_readState->context.get(), id, &handle.p);
    if (err.code != heif_error_Ok || !handle.p) {
        qDebug("QHeifHandler::read() failed to get image handle: %s", err.message);
        return {};
    }
    return QSize(heif_image_handle_get_width(handle.p), heif_image_handle_get_height(handle.p));
}

// Non-integers and values outside 0 to 100 are ignored, keeping the previous quality.
void QHeifHandler::setOption(ImageOption option, const QVariant &value)
{
    if (option != Quality) {
        return;
    }
    bool ok = false;
    const int quality = value.toInt(&ok);
    if (ok && quality >= 0 && quality <= 100) {
        m_quality = quality;
    }
}

// Loads the file if needed; 0 when it cannot be loaded.
int QHeifHandler::imageCount() const
{
    loadContext();
    if (!m_readState) {
        qDebug() << "QHeifHandler::imageCount() error";
        return 0;
    }
    return int(m_readState->imageIds.size());
}

// Does not load: -1 until something else has loaded the file.
int QHeifHandler::currentImageNumber() const
{
    if (!m_readState) {
        qDebug() << "QHeifHandler::currentImageNumber() error";
        return -1;
    }
    return m_readState->currentIndex;
}

// A number outside the list returns false and leaves the current image as it was.
bool QHeifHandler::jumpToImage(int imageNumber)
{
    loadContext();
    if (!m_readState) {
        qDebug() << "QHeifHandler::jumpToImage() failed to create context";
        return false;
    }
    if (imageNumber >= 0 && imageNumber < int(m_readState->imageIds.size())) {
        m_readState->currentIndex = imageNumber;
        return true;
    }
    qDebug() << "QHeifHandler::jumpToImage() error" << imageNumber;
    return false;
}

// Works only after a load. Past the last image, jumpToImage refuses and the index stays.
bool QHeifHandler::jumpToNextImage()
{
    if (!m_readState) {
        qDebug() << "QHeifHandler::jumpToNextImage() failed to create context";
        return false;
    }
    return jumpToImage(m_readState->currentIndex + 1);
}

// A fixed answer, not read from the file; -1 tells the toolkit to loop without end.
int QHeifHandler::loopCount() const
{
    return -1;
}

// A fixed 100 milliseconds between frames, whatever the file holds.
int QHeifHandler::nextImageDelay() const
{
    return 100;
}
