// skylace-probe facade --mode 0|1|2|3 --scale 0|1|2 [--out FILE] IMG...:
// drives the panorama project and its engine facade as the stitch worker
// does, writes the cropped result and prints the code, the result's size,
// the valid rectangle, the engine's order, the overlaps and each overlap's
// control-point record. A refused stitch prints the window's message and
// the photo it names (with its refusal and size where it has them), and a
// refused layout the two photos the engine could not join ("failed_link",
// when it named them).

#include "probe.h"

#include "vtpanoramaengine.h"
#include "vtpanoramaproject.h"
#include "vtphotoreader.h"
#include "vtstitchmessages.h"

#include <QImageWriter>
#include <QJsonArray>

namespace {

// Gives the rectangle as [x, y, width, height].
QJsonArray rectJson(const QRect &rect)
{
    return QJsonArray{rect.x(), rect.y(), rect.width(), rect.height()};
}

QJsonArray sizeJson(const QSize &size)
{
    return QJsonArray{size.width(), size.height()};
}

// Uses the project singleton for the whole run: newEngine, stitch, report, then deleteEngine
// before printing. The exit status is 0 even for a refused stitch. The outcome is carried by
// "code" and, when refused, "message".
int facadeCommand(const QStringList &args)
{
    probe::Options options(args);
    int mode = STITCH_HORIZONTAL;
    int scale = SCALE_ORIGINAL;
    // Values outside 0..3 for --mode or 0..2 for --scale fail the command before any engine
    // exists.
    if (!options.takeInt(QStringLiteral("--mode"), 0, 3, &mode)) {
        return probe::fail(QStringLiteral("facade: --mode wants 0, 1, 2 or 3"));
    }
    if (!options.takeInt(QStringLiteral("--scale"), 0, 2, &scale)) {
        return probe::fail(QStringLiteral("facade: --scale wants 0, 1 or 2"));
    }
    const QString out = options.take(QStringLiteral("--out"));
    if (!options.unknownOption().isEmpty()) {
        return probe::fail(QStringLiteral("facade: unknown option %1").arg(options.unknownOption()));
    }
    if (options.positional().isEmpty()) {
        return probe::fail(QStringLiteral("facade: expected the photos"));
    }
    // The limit is installed before stitch, so every photo read inside it runs under that limit.
    VtPhotoReader::installAllocationLimit();

    VtPanoramaProject &project = VtPanoramaProject::instance();
    project.newEngine(static_cast<VtStitch::Mode>(mode), static_cast<VtStitch::Scale>(scale));
    RECT valid = {0, 0, 0, 0};
    int code = STITCH_OK;
    // The printed "valid" rectangle comes from project.validRect(), not from this RECT.
    const bool stitched = project.stitch(options.positional(), &valid, &code);

    QJsonObject json;
    json.insert(QStringLiteral("code"), code);
    json.insert(QStringLiteral("mode"), mode);
    json.insert(QStringLiteral("scale"), scale);
    if (!stitched) {
        // The "photo" object appears only when the failure names a photo. Its refusal, size and
        // comparison photo are each added only when set.
        const VtStitchFailure failure = project.stitchFailure();
        json.insert(QStringLiteral("message"), VtStitchMessages::stitchErrorText(code, mode, failure));
        if (!failure.photo.isEmpty()) {
            QJsonObject photo;
            photo.insert(QStringLiteral("path"), failure.photo);
            if (failure.photoError != VtPhotoReader::Error::None) {
                photo.insert(QStringLiteral("refused"), VtPhotoReader::errorText(failure.photoError));
            }
            if (failure.photoSize.isValid()) {
                photo.insert(QStringLiteral("size"), sizeJson(failure.photoSize));
            }
            if (!failure.otherPhoto.isEmpty()) {
                photo.insert(QStringLiteral("comparedWith"), failure.otherPhoto);
            }
            json.insert(QStringLiteral("photo"), photo);
        }
        // "failed_link" is independent of "photo" and appears whenever the failure names the
        // unjoined photo.
        if (!failure.unjoinedPhoto.isEmpty()) {
            json.insert(QStringLiteral("failed_link"), QJsonArray{failure.unjoinedPhoto, failure.unjoinedNeighbour});
        }
    }
    if (stitched) {
        json.insert(QStringLiteral("size"), sizeJson(project.resultSize()));
        json.insert(QStringLiteral("valid"), rectJson(project.validRect()));
        json.insert(QStringLiteral("grid"), QJsonArray{project.engine()->gridColumns(), project.engine()->gridRows()});
        json.insert(QStringLiteral("order"), QJsonArray::fromStringList(project.orderedPaths()));
        QJsonArray areas;
        // Every overlap is listed with its rectangle and recordStatus. The cell, paths and sizes
        // of its control-point record are added only when finetuneArea returns STITCH_OK.
        for (int i = 0; i < project.areas().size(); ++i) {
            const VtOverlapArea &area = project.areas().at(i);
            QJsonObject a;
            a.insert(QStringLiteral("rect"), rectJson(area.rect));
            a.insert(QStringLiteral("vertical"), area.vertical);
            a.insert(QStringLiteral("controlPoints"), area.hasControlPoints);
            VtFinetuneArea record;
            const int status = project.finetuneArea(i, &record);
            a.insert(QStringLiteral("recordStatus"), status);
            if (status == STITCH_OK) {
                a.insert(QStringLiteral("cell"), QJsonArray{record.column, record.row});
                a.insert(QStringLiteral("photoA"), record.pathA);
                a.insert(QStringLiteral("photoB"), record.pathB);
                a.insert(QStringLiteral("sizeA"), sizeJson(record.sizeA));
                a.insert(QStringLiteral("sizeB"), sizeJson(record.sizeB));
            }
            areas.append(a);
        }
        json.insert(QStringLiteral("areas"), areas);
        // Only the number of seam outlines is reported, not their shapes.
        json.insert(QStringLiteral("seams"), static_cast<int>(project.seamOutlines().size()));
        if (!out.isEmpty()) {
            QImageWriter writer(out);
            // QImageWriter picks the format from the suffix of out. A failed write is reported in
            // the JSON but does not change the exit status.
            const bool written = writer.write(project.croppedResult());
            json.insert(QStringLiteral("written"), written);
            if (!written) {
                json.insert(QStringLiteral("writeError"), writer.errorString());
            }
        }
    }
    // The engine is deleted on both the stitched and refused paths, so the singleton holds no
    // engine afterwards.
    project.deleteEngine();
    probe::printJson(json);
    return 0;
}

} // namespace

SKYLACE_PROBE_COMMAND("facade",
                      "facade --mode 0|1|2|3 --scale 0|1|2 [--out FILE] IMG...   stitch through the project and "
                      "its engine facade",
                      facadeCommand);
