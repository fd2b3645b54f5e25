#pragma once
// ReadStop: tells a photo read in flight on another thread to stop. Whoever
// asked for the read (the photo grid's thumbnail reader, on a folder change)
// stops it from its own thread; the read checks it at each step its decoder
// lets it see (each block read from the file, each progress report of LibRaw
// or of the JPEG check) and ends early, leaving nothing of the photo. Copies
// share one flag; a ReadStop made by its default constructor is none at
// all: it never stops and counts nothing.
//
// Thread contract: stop(), stopped(), step() and the counts may be called
// from any thread at once (an atomic flag and atomic counts). watch() is
// called on the thread that reads, before it reads; the watcher runs there.

#include <QMetaType>
#include <QtGlobal>

#include <functional>
#include <memory>

class QIODevice;

namespace imageplugins {

class ReadStop {
public:
    // The steps at which a read checks its stop.
    enum class Step {
        BlockRead,     // a block read from the file's data
        DecoderReport, // a decoder's report of its progress
    };
    using Watcher = std::function<void(Step step, qint64 count)>;

    // No stop: never stopped, counts nothing.
    ReadStop() = default;
    // A stop of its own, not yet stopped.
    static ReadStop make();

    bool isNull() const { return !m_state; }
    // Tells the read to stop; it stays stopped.
    void stop() const;
    bool stopped() const;

    // The read notes a step and is told whether to stop there: true once
    // stop() was called.
    bool step(Step step) const;
    // The steps of a kind noted so far.
    qint64 steps(Step step) const;
    // Runs `watcher` at each step, before the stop is checked, with the
    // number of steps of its kind noted so far (the step's included).
    void watch(Watcher watcher) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// Hands a read's stop to the image readers of `device` (the RAW reader
// checks it at each of LibRaw's progress reports).
void setReadStop(QIODevice *device, const ReadStop &stop);
// The stop handed for `device`; no stop when none was.
ReadStop readStop(const QIODevice *device);

} // namespace imageplugins

Q_DECLARE_METATYPE(imageplugins::ReadStop)
