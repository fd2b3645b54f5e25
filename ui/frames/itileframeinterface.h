#pragma once
// What the main window asks a photo-selection frame for when it starts a
// stitch: the stitch mode, the output size option and the photos.

#include "vtstitchoptions.h"

#include <QStringList>

class ITileFrameInterface {
public:
    virtual VtStitch::Mode stitchMode() = 0;
    virtual int outputSizeIndex() = 0;
    virtual QStringList selectedFiles() = 0;

protected:
    ~ITileFrameInterface() = default;
};
