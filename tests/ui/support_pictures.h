#pragma once
// Waiting in a frame test for the picture a frame makes on its worker.

#include "support_events.h"
#include "vtimageframev2.h"

namespace frametesting {

// Runs the event loop until `frame` shows the picture it is making (at
// once when it makes none); false after `ms` without it.
inline bool waitForPicture(VtImageFrameV2 *frame, int ms = 20000)
{
    return testsupport::waitUntil([frame] { return !frame->isPreparingImage(); }, ms);
}

} // namespace frametesting
