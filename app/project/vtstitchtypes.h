#pragma once
// The plain records through which the window meets the panorama project: the
// toolkit's side of the engine's grid cell and blend-point edit, and the
// details of a failed stitch. The project converts them to the engine's
// records; no engine header here.

#include "vtphotoreader.h"

#include <QPoint>
#include <QSize>
#include <QString>

#include <cstdint>

// A cell of the photo grid. With a direction it names the neighbour pair of
// its photo and the photo to the right of it or below it.
struct VtGridCell {
    int32_t column = 0;
    int32_t row = 0;
};

// A dragged seam point and the two fixed seam points that bound the change,
// as offsets inside the pair's overlap rectangle with rows counted from its
// bottom; None for none.
struct VtBlendPointEdit {
    static constexpr QPoint None{-1, -1};
    QPoint dragged = None;
    QPoint fixedFirst = None;
    QPoint fixedSecond = None;
};

// Why the last stitch failed, beyond its code: the photo that could not be
// read or whose size was refused, the photos the engine could not join, or
// the folder scratch files go to.
struct VtStitchFailure {
    // The refused photo's path and the kind of refusal; empty path when no
    // photo was refused. A photo refused for its size (STITCH_E_TOOSMALL,
    // STITCH_E_SIZEDIFFER) has photoError None and its size in photoSize;
    // for a size that differs, otherPhoto and otherSize name the first
    // photo it was measured against.
    QString photo;
    VtPhotoReader::Error photoError = VtPhotoReader::Error::None;
    QSize photoSize;
    QString otherPhoto;
    QSize otherSize;
    // The link a refused layout (STITCH_E_NOLAYOUT) failed at, as the engine
    // named it: the two photos it could not join, in the order it tried
    // them. Empty when the engine named none.
    QString unjoinedPhoto;
    QString unjoinedNeighbour;
    // The folder under which the engine keeps its scratch files, for the
    // scratch failures (STITCH_E_SCRATCH, STITCH_E_SCRATCHFULL).
    QString scratchFolder;
};
