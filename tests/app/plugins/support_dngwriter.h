#pragma once
// A small writer of TIFF-based DNG files for the RAW reader's tests: one
// uncompressed 16-bit RGGB mosaic of a given scene, optionally with an
// embedded preview (baseline JPEG or 8-bit RGB strip) and an orientation,
// in either byte order.
//
// The camera space of these files is linear sRGB (the colour matrix is the
// XYZ → linear sRGB one and the as-shot neutral is 1, 1, 1), so a developed
// image shows the scene's own colours, apart from the tone curve.

#include <QByteArray>
#include <QImage>

namespace dngfixture {

enum class Preview { None, Jpeg, Bitmap };

struct DngRecipe {
    // The scene the sensor saw, one colour per sensor pixel; its size is the
    // sensor size (both sides at least 22, the smallest image LibRaw takes).
    QImage scene;
    // TIFF orientation tag value (1 upright, 3 turned 180°, 6 and 8 turned
    // by 90°).
    int orientation = 1;
    Preview preview = Preview::None;
    // The preview's pixels, stored as they are (unrotated, like a camera
    // stores them). A Format_Grayscale8 image makes a one-sample bitmap
    // preview.
    QImage previewImage;
    // When not empty, the bytes stored as the preview's strip in place of
    // the encoded preview (a broken JPEG, say).
    QByteArray previewBytes;
    // When non-zero, the sensor size written in the header in place of the
    // scene's (the strip still holds only the scene's pixels).
    int declaredWidth = 0;
    int declaredHeight = 0;
    // Big-endian ("MM") rather than little-endian ("II"): the header, every
    // tag value and the mosaic's 16-bit samples.
    bool bigEndian = false;
};

QByteArray writeDng(const DngRecipe &recipe);

} // namespace dngfixture
