#pragma once
// Opening an engine context over photo files for the registration commands.

#include "support_host.h"

#include "model/StitchContext.h"

#include <QString>
#include <QStringList>

namespace probe {

// Decodes the photos at full size into `host`, creates a context of the
// layout (and creation mode) and hands it the photos. Null with a message in
// `error` on failure; the caller destroys the context.
CStitchContext *openRegistrationContext(EngineHost &host, int layout, const QStringList &paths, QString *error,
                                        int creationMode = 0);

} // namespace probe
