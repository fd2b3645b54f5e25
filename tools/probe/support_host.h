#pragma once
// The test host serves the engine exactly as the program does: its engine
// host is the facade's (photos read by the program's photo reader, kept by
// path and handed over as packed 24-bit DIBs; memory from the runtime
// allocator with handles that are plain addresses), under the names the
// probe's commands use.

#include "vtenginehost.h"

namespace probe {

class EngineHost : public VtEngineHost {
public:
    // Decodes the photo at `path` for the scale option (0 full, 1 half,
    // 2 quarter) and keeps it under exactly that path. False, with the
    // reason the photo was refused, when nothing could be read.
    bool decode(const QString &path, int scaleOption, QString *error = nullptr)
    {
        return decodePhoto(path, scaleOption, error);
    }
};

} // namespace probe
