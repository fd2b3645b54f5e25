#pragma once
// The messages the window shows for a failed stitch, translated in the main
// window's context; the test host prints the same ones.

#include "vtphotoreader.h"
#include "vtstitchtypes.h"

#include <QString>

namespace VtStitchMessages {

// The warning for a failed stitch: photos that do not overlap in the
// chosen stitch mode name the mode (and the two photos the engine could not
// join, when it named them), a photo refused for what it is or for its size
// is named with the reason, a scratch failure names the cache folder.
QString stitchErrorText(int errorCode, int stitchMode = -1, const VtStitchFailure &failure = VtStitchFailure());
// Why a photo was refused, as the end of "%1 cannot be read: %2.".
QString photoRefusalText(VtPhotoReader::Error error);

} // namespace VtStitchMessages
