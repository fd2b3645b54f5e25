/*
 * Size arithmetic for fitting an image into a rectangle and for scaling thumbnails to cover or fit
 * a target. The scaling helpers round to whole pixels by adding 0.5 before truncating.
 */
#include "vtscalehelpers.h"

#include <algorithm>

double fitScale(const QSize &size, const QRect &rect, double *outWidth, double *outHeight)
{
    const double rw = rect.right() - rect.left() + 1;
    const double rh = rect.bottom() - rect.top() + 1;
    if (size.width() > rw || size.height() > rh) {
        // Example: 2000 × 1000 into a rectangle from (0,0) to (999,499) gives min(0.5, 0.5), a
        // fitted 1000 × 500 and a return value of 0.499. A size equal to the rectangle is not
        // larger, so it gets 1.0.
        const double s = std::min(rw / size.width(), rh / size.height());
        if (outWidth) {
            *outWidth = size.width() * s;
        }
        if (outHeight) {
            *outHeight = size.height() * s;
        }
        // Just below the exact fit, so that rounding never overflows the
        // rectangle.
        return s - 0.001;
    }
    if (outWidth) {
        *outWidth = size.width();
    }
    if (outHeight) {
        *outHeight = size.height();
    }
    return 1.0;
}

double scaleToFill(int &width, int &height, int targetWidth, int targetHeight, bool allowEnlarging)
{
    if (width == 0 || height == 0) {
        return 0.0;
    }
    // Covering takes the larger ratio: 400 × 300 onto 200 × 200 gives 0.667 and 267 × 200. A ratio
    // of exactly 1 also returns 1.0 unchanged when enlarging is off.
    const double s = std::max(double(targetWidth) / width, double(targetHeight) / height);
    if (s >= 1.0 && !allowEnlarging) {
        return 1.0;
    }
    width = int(width * s + 0.5);
    height = int(height * s + 0.5);
    return s;
}

void scaleToFit(int &width, int &height, int targetWidth, int targetHeight)
{
    if (width == 0 || height == 0) {
        return;
    }
    // Fitting takes the smaller ratio: 400 × 300 into 200 × 200 gives 0.5 and 200 × 150.
    const double s = std::min(double(targetWidth) / width, double(targetHeight) / height);
    width = int(width * s + 0.5);
    height = int(height * s + 0.5);
}
