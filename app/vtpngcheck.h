#pragma once
// What is wrong with a PNG the toolkit's reader refused. The toolkit's
// reader says only "Unable to read image data", whatever the PNG decoder
// found; this check runs the same decoder over the data once more, one row
// at a time, and keeps its own words and what kind of fault they name: data
// that ends early, damaged data, or a kind of picture the decoder cannot
// read. It runs only after a refusal, so whole photos never pay for it.
//
// Thread contract: reentrant; each call has its own decoder.

#include <QString>

class QIODevice;

namespace VtPngCheck {

struct Problem {
    enum class Kind { None, CutShort, Damaged, Unsupported };
    Kind kind = Kind::None;
    QString reason; // the decoder's own words, or where the data ends
};

// Reads the PNG `device` holds from its start to its end chunk. Kind::None
// when the decoder finds nothing wrong.
Problem diagnose(QIODevice *device);

} // namespace VtPngCheck
