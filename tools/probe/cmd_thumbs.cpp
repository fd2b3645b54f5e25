// skylace-probe thumbs DIR [--size WxH] [--grab OUT.png] [--from OLD]: lists
// DIR in the photo-selection grid offscreen, scrolls through it until every
// thumbnail has been read, and prints each file with its state ("thumbnail"
// with the photo's size, or "error") and the process's peak memory; the
// grab shows the grid from the top. With --from, the grid shows OLD first
// and changes to DIR once OLD's first thumbnail read has begun, as a user
// changing folders does; "changeMs" tells how long after the change DIR's
// first thumbnails were all placed.

#include "probe.h"
#include "support_memory.h"
#include "support_widgets.h"

#include "folderthumbsviewer.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QRegularExpression>
#include <QScrollBar>

#include <atomic>
#include <memory>

namespace {

int thumbsCommand(const QStringList &all)
{
    probe::WidgetApplication app(all);

    probe::Options options(all.mid(2));
    const QString size = options.take(QStringLiteral("--size"), QStringLiteral("900x700"));
    const QString grab = options.take(QStringLiteral("--grab"));
    const QString from = options.take(QStringLiteral("--from"));
    if (!options.unknownOption().isEmpty()) {
        return probe::fail(QStringLiteral("thumbs: unknown option %1").arg(options.unknownOption()));
    }
    if (options.positional().size() != 1) {
        return probe::fail(QStringLiteral("thumbs: expected one folder"));
    }
    static const QRegularExpression sizePattern(QStringLiteral("^(\\d+)x(\\d+)$"));
    const QRegularExpressionMatch match = sizePattern.match(size);
    if (!match.hasMatch() || match.captured(1).toInt() < 100 || match.captured(2).toInt() < 100) {
        return probe::fail(QStringLiteral("thumbs: --size wants WxH of at least 100x100, not %1").arg(size));
    }

    FolderThumbsViewer grid;
    grid.resize(match.captured(1).toInt(), match.captured(2).toInt());
    grid.show();
    // The thumbnails are read on the grid's reader and placed as they come.
    const auto placed = [&grid] { probe::waitUntil([&grid] { return !grid.isLoading(); }, 120000); };
    qint64 changeMs = -1;
    if (!from.isEmpty()) {
        auto begun = std::make_shared<std::atomic<bool>>(false);
        grid.setThumbRead([begun](const QString &path, QSize box, QSize &size, VtPhotoReader::Error *error,
                                  const imageplugins::ReadStop &stop) {
            begun->store(true);
            return FolderThumbsViewer::readScaledImage(path, box, size, error, stop);
        });
        grid.setFolderPath(from);
        grid.reloadThumbs();
        probe::waitUntil([&begun] { return begun->load(); }, 120000);
        grid.setThumbRead(FolderThumbsViewer::ThumbRead());
        QElapsedTimer change;
        change.start();
        grid.setFolderPath(options.positional().first());
        grid.reloadThumbs();
        placed();
        changeMs = change.elapsed();
    } else {
        grid.setFolderPath(options.positional().first());
        grid.reloadThumbs();
        placed();
    }
    // Page through the folder: each scroll loads the rows it shows.
    QScrollBar *bar = grid.verticalScrollBar();
    while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + std::max(1, bar->pageStep()));
        QCoreApplication::processEvents();
        placed();
    }
    bar->setValue(0);
    QCoreApplication::processEvents();
    placed();

    static const QRegularExpression sizeText(QStringLiteral("\\r\\n(\\d+) x (\\d+) Pix$"));
    QJsonArray files;
    int thumbnails = 0;
    QStandardItemModel *model = grid.thumbsModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QStandardItem *item = model->item(row);
        QJsonObject file;
        file.insert(QStringLiteral("name"), item->text());
        const QRegularExpressionMatch read = sizeText.match(item->toolTip());
        if (!item->data(FolderThumbsViewer::LoadedRole).toBool()) {
            file.insert(QStringLiteral("state"), QStringLiteral("pending"));
        } else if (read.hasMatch()) {
            ++thumbnails;
            file.insert(QStringLiteral("state"), QStringLiteral("thumbnail"));
            file.insert(QStringLiteral("width"), read.captured(1).toInt());
            file.insert(QStringLiteral("height"), read.captured(2).toInt());
        } else {
            file.insert(QStringLiteral("state"), QStringLiteral("error"));
        }
        files.append(file);
    }

    QJsonObject out;
    out.insert(QStringLiteral("folder"), grid.folderPath());
    out.insert(QStringLiteral("count"), model->rowCount());
    out.insert(QStringLiteral("thumbnails"), thumbnails);
    out.insert(QStringLiteral("errors"), model->rowCount() - thumbnails);
    if (changeMs >= 0) {
        out.insert(QStringLiteral("changeMs"), changeMs);
    }
    out.insert(QStringLiteral("files"), files);
    if (!grab.isEmpty()) {
        const bool saved = grid.grab().save(grab);
        out.insert(QStringLiteral("grab"), saved);
        if (!saved) {
            return probe::fail(QStringLiteral("thumbs: cannot write %1").arg(grab));
        }
    }
    out.insert(QStringLiteral("peakMemoryMiB"), probe::peakRssMb());
    probe::printJson(out);
    return 0;
}

} // namespace

SKYLACE_PROBE_COMMAND_OWNING_APP("thumbs", "thumbs DIR [--size WxH] [--grab OUT.png] [--from OLD]", thumbsCommand);
