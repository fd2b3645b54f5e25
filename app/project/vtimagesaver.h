#pragma once
// Writes a picture to an image file without ever destroying what was there.

#include <QImage>
#include <QString>

// The bytes go to a temporary file beside the target, which replaces the
// target only once the whole image has been written; on any failure an
// existing file stays byte for byte as it was. The format follows the
// target's suffix (case ignored): "png", "jpg", "bmp" and every other
// format the toolkit's writers know.
//
// Thread contract: a plain function of its arguments, safe on any thread;
// it blocks until the file is written or the write has failed.
class VtImageSaver {
public:
    enum class Encoding {
        // The writer's default settings.
        Plain,
        // Optimised and progressive-scan writing where the format offers it
        // (JPEG); other formats ignore both.
        OptimizedProgressive,
    };

    struct Result {
        bool saved = false;
        // Empty when saved; otherwise what went wrong, fit to show a user.
        QString error;
    };

    static Result save(const QImage &image, const QString &path, Encoding encoding = Encoding::Plain);

    // The writer format a target path asks for: its lower-case suffix, or
    // empty when no writer knows it.
    static QByteArray formatFor(const QString &path);
};
