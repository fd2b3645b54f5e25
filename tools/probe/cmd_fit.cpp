// skylace-probe fit: robust pair fit of a list of point pairs, as the
// registration runs it on one refined neighbour pair.

#include "probe.h"

#include "base/Platform.h"
#include "image/EngineGlobals.h"
#include "model/StitchContext.h"
#include "registration/MatchRansac.h"
#include "registration/ModelFitter.h"

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTextStream>

#include <vector>

namespace {

// Reads "x1 y1 x2 y2" per line (blank lines and lines starting with '#' are
// skipped). False with a message on a malformed line.
bool readPairs(const QString &path, std::vector<ControlPointPair> &pairs, QString &error)
{
    // Fails before any line is read when the file cannot be opened as text; `pairs` is left as it
    // was.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    QTextStream in(&file);
    int lineNumber = 0;
    while (!in.atEnd()) {
        // Trimming first means an indented '#' still marks a comment line. The line number counts
        // skipped lines too, so messages point at the file's own line.
        const QString line = in.readLine().trimmed();
        ++lineNumber;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        // Splits on any run of whitespace or commas, so "10, 20 30,40" and "10 20 30 40" both give
        // four fields.
        const QStringList fields = line.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
        int32_t values[4] = {0, 0, 0, 0};
        // `ok` starts false when the count is not four, so the loop is skipped. Otherwise the loop
        // stops at the first field that is not an integer.
        bool ok = fields.size() == 4;
        for (int i = 0; ok && i < 4; ++i) {
            values[i] = fields.at(i).toInt(&ok);
        }
        if (!ok) {
            error = QStringLiteral("%1:%2: expected four integers x1 y1 x2 y2").arg(path).arg(lineNumber);
            return false;
        }
        // Pairs are appended in file order. On a failing line, the pairs read before it stay in
        // `pairs`.
        pairs.push_back(ControlPointPair{POINT{values[0], values[1]}, POINT{values[2], values[3]}});
    }
    return true;
}

// Cofactor expansion along m[0..2]. The value is the same whether m is stored by rows or by
// columns, since a matrix and its transpose share their determinant.
double determinant(const CMatrix3 &R)
{
    const double *m = R.m;
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
}

int runFit(const QStringList &args)
{
    probe::Options options(args);
    const QString model = options.take(QStringLiteral("--model"), QStringLiteral("rotation"));
    const QString focalText = options.take(QStringLiteral("--focal"));
    const QString sizeText = options.take(QStringLiteral("--size"));
    if (!options.unknownOption().isEmpty()) {
        return probe::fail(QStringLiteral("unknown option %1").arg(options.unknownOption()));
    }
    if (options.positional().size() != 1) {
        return probe::fail(QStringLiteral("expected one file of point pairs"));
    }
    if (model != QLatin1String("rotation") && model != QLatin1String("planar")) {
        return probe::fail(QStringLiteral("--model must be rotation or planar"));
    }
    bool ok = false;
    const double focal = focalText.toDouble(&ok);
    if (!ok || !(focal > 0.0)) {
        return probe::fail(QStringLiteral("--focal needs a positive focal length in pixels"));
    }
    // "640x480" splits into "640" and "480". Here `ok` still holds the focal check's success, so
    // the size.size() test below is what rejects text without exactly one 'x'.
    const QStringList size = sizeText.split(QLatin1Char('x'));
    int width = 0;
    int height = 0;
    if (size.size() == 2) {
        width = size.at(0).toInt(&ok);
        if (ok) {
            height = size.at(1).toInt(&ok);
        }
    }
    if (!ok || size.size() != 2 || width <= 0 || height <= 0) {
        return probe::fail(QStringLiteral("--size needs WxH with positive numbers"));
    }

    std::vector<ControlPointPair> pairs;
    QString error;
    if (!readPairs(options.positional().at(0), pairs, error)) {
        return probe::fail(error);
    }
    // Checked here because every pair may be copied into the record's point array further down.
    if (pairs.size() > static_cast<size_t>(kMaxPairPoints)) {
        return probe::fail(QStringLiteral("a pair holds at most %1 point pairs").arg(kMaxPairPoints));
    }
    const int n = static_cast<int>(pairs.size());
    const bool planar = model == QLatin1String("planar");

    // Both photos have the given size; the pairs are level-0 pixels.
    const double centreX = (width - 1) / 2.0;
    // The centre of a pixel grid: a width of 640 gives 319.5. Both photos share it, so RANSAC gets
    // the same centre twice.
    const double centreY = (height - 1) / 2.0;
    // The model choice is a global that RANSAC and the fit read; it is put back once the fit has
    // returned.
    const bool savedAffine = g_bAffineModel;
    g_bAffineModel = planar;

    // RANSAC gets pointers into copies, so `pairs` keeps the values as read and is what `kept` is
    // filled from.
    std::vector<ControlPointPair> copies = pairs;
    std::vector<ControlPointPair *> samples;
    for (ControlPointPair &p : copies) {
        samples.push_back(&p);
    }
    CMatchRansac ransac(centreX, centreY, centreX, centreY, focal);
    // A fixed seed makes repeated runs draw the same samples and so report the same inliers.
    StitchSeedRandom(2003);
    const bool found = ransac.Run(n, samples.data(), 16.0, 0.99, 500);
    QJsonArray inliers;
    std::vector<ControlPointPair> kept;
    for (int i = 0; i < n; ++i) {
        inliers.append(ransac.IsInlier(i) ? 1 : 0);
        if (ransac.IsInlier(i)) {
            kept.push_back(pairs[static_cast<size_t>(i)]);
        }
    }
    // Without a consistent subset the fit takes every pair.
    if (!found || kept.size() <= 2) {
        // With two or fewer inliers the fit also falls back to every pair, not only when RANSAC
        // found nothing.
        kept = pairs;
    }

    // A stand-alone context with two photo records, so that record 0's right-hand link can carry
    // the pair for the fitter.
    CStitchContext context;
    context.m_nModel = planar ? MODEL_AFFINE : MODEL_ROTATION;
    context.m_dFocal = focal;
    context.m_grid.Allocate(2);
    context.m_grid.m_nLayout = 0;
    if (!context.m_grid.SetShape(2, 1, 2)) {
        return probe::fail(QStringLiteral("fit: the pair's records could not be made"));
    }
    for (int i = 0; i < 2; ++i) {
        context.m_grid.m_pRecords[i].m_photo.nWidth = width;
        context.m_grid.m_pRecords[i].m_photo.nHeight = height;
    }
    CStitchImage &record = context.m_grid.m_pRecords[0];
    record.m_right.points.nCount = static_cast<int32_t>(kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        record.m_right.points.pairs[i] = kept[i];
    }
    // Fit writes its result into record 0's right link: the transform and the residual printed
    // below.
    const int result = CModelFitter(&context).Fit(0, context.m_dFocal);
    g_bAffineModel = savedAffine;
    if (result != 0) {
        return probe::fail(QStringLiteral("the fit failed with %1").arg(result));
    }

    QJsonArray matrix;
    for (double d : record.m_right.transform.m) {
        matrix.append(d);
    }
    QJsonObject out;
    out.insert(QStringLiteral("matrix"), matrix);
    out.insert(QStringLiteral("det"), determinant(record.m_right.transform));
    // The RANSAC verdicts are printed even when the fit used every pair instead.
    out.insert(QStringLiteral("inliers"), inliers);
    out.insert(QStringLiteral("residual"), record.m_right.dResidual);
    probe::printJson(out);
    return 0;
}

} // namespace

SKYLACE_PROBE_COMMAND("fit", "fit --model rotation|planar --focal F --size WxH PAIRS", runFit);
