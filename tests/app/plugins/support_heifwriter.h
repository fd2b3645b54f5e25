#pragma once
// HEIF fixtures written through libheif's own encoder (HEVC).

#include <QByteArray>
#include <QImage>

#include <vector>

namespace heiffixture {

struct HeifRecipe {
    // One top-level image each; an image with an alpha channel is written
    // with one.
    std::vector<QImage> images;
    // Index of the primary image in `images`.
    int primary = 0;
    // Orientation written for every image (1 upright, 6 turned 90°
    // clockwise, …, as libheif's heif_orientation).
    int orientation = 1;
    int quality = 90;
};

// The encoded file, or an empty array (with a test failure) on an error.
QByteArray encodeHeif(const HeifRecipe &recipe);
inline QByteArray encodeHeif(const QImage &image)
{
    HeifRecipe recipe;
    recipe.images = {image};
    return encodeHeif(recipe);
}

// A copy of a file with the first image's declared size ('ispe') replaced.
QByteArray withDeclaredSize(const QByteArray &file, quint32 width, quint32 height);

} // namespace heiffixture
