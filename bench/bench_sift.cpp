// Scale-invariant features of one 1600 x 1080 photo of the "field-row8" set
// (the scale space, detection and descriptors), and the matching of two
// neighbouring photos' features (descriptor scan, Hough vote, affine
// RANSAC). Counters give the keypoints found and the pairs matched.

#include "SIFTAffine.h"
#include "SIFTObject.h"
#include "support_scratch.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QImage>

#include <memory>
#include <vector>

namespace {

struct ObjectDeleter {
    void operator()(SIFTObject *p) const { SIFT_Destroy(&p); }
};
using ObjectPtr = std::unique_ptr<SIFTObject, ObjectDeleter>;

// The top-left 1600 x 1080 pixels of one photo as 24-bit blue-green-red,
// or a null image when the set is not there.
QImage fieldPhoto(int index)
{
    const QString dir = fixtures::panoramaSet(QStringLiteral("field-row8"));
    if (dir.isEmpty()) {
        return QImage();
    }
    QImage img(QDir(dir).filePath(QStringLiteral("field%1.jpg").arg(index)));
    if (img.isNull()) {
        return img;
    }
    return img.copy(0, 0, 1600, 1080).convertToFormat(QImage::Format_BGR888);
}

SIFTImage siftImageOf(const QImage &img)
{
    return SIFTImage{0, img.width(), img.height(), static_cast<int32_t>(img.bytesPerLine()), img.constBits()};
}

ObjectPtr computedObject(const QImage &img)
{
    const SIFTImage si = siftImageOf(img);
    ObjectPtr obj(SIFT_Create(&si));
    SIFT_Compute(obj.get(), 0, 0, nullptr, nullptr);
    return obj;
}

void BM_SiftFeatures(benchmark::State &state)
{
    const QImage photo = fieldPhoto(1);
    if (photo.isNull()) {
        state.SkipWithError("field-row8 not found");
        return;
    }
    const SIFTImage si = siftImageOf(photo);
    size_t keypoints = 0;
    for (auto _ : state) {
        SIFTObject *obj = SIFT_Create(&si);
        SIFT_Compute(obj, 0, 0, nullptr, nullptr);
        keypoints = obj->keypoints.size();
        SIFT_Destroy(&obj);
    }
    state.counters["keypoints"] = static_cast<double>(keypoints);
    state.counters["Mpixel/s"] =
        benchmark::Counter(1600.0 * 1080.0 / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SiftFeatures)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SiftMatchNeighbours(benchmark::State &state)
{
    const QImage first = fieldPhoto(1);
    const QImage second = fieldPhoto(2);
    if (first.isNull() || second.isNull()) {
        state.SkipWithError("field-row8 not found");
        return;
    }
    ObjectPtr a = computedObject(first);
    ObjectPtr b = computedObject(second);
    std::vector<ControlPointPair> pairs;
    int matched = 0;
    for (auto _ : state) {
        matched = SIFT_Match(a.get(), b.get(), &pairs);
        benchmark::DoNotOptimize(pairs.data());
    }
    state.counters["keypointsA"] = static_cast<double>(a->keypoints.size());
    state.counters["keypointsB"] = static_cast<double>(b->keypoints.size());
    state.counters["pairs"] = matched;
}
BENCHMARK(BM_SiftMatchNeighbours)->Unit(benchmark::kMillisecond);

} // namespace
