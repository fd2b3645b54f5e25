#pragma once
// Size helpers of the older image frame and the photo-list thumbnails. All
// sizes are in pixels.

#include <QRect>
#include <QSize>

// The scale that fits `size` into `rect` (width right − left + 1, height
// bottom − top + 1), less 0.001, when the size is larger than the rectangle
// on either axis, and the fitted size in `outWidth` and `outHeight`;
// otherwise 1.0 and the size itself. Either out pointer may be null.
double fitScale(const QSize &size, const QRect &rect, double *outWidth = nullptr, double *outHeight = nullptr);

// Scales width × height so that it covers target width × height, rounding
// to whole pixels, and returns the scale. Returns 0 and leaves the size for
// an empty size; returns 1.0 and leaves it when covering would enlarge and
// enlarging is not allowed.
double scaleToFill(int &width, int &height, int targetWidth, int targetHeight, bool allowEnlarging);

// Scales width × height to fit inside target width × height (enlarging as
// well), rounding to whole pixels. An empty size stays as it is.
void scaleToFit(int &width, int &height, int targetWidth, int targetHeight);
