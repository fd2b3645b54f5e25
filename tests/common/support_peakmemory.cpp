/*
 * Reads and resets the process's peak resident size through Linux's /proc/self files; where they
 * cannot be opened, the reader gives -1 and the reset gives false.
 */
#include "support_peakmemory.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace memorytesting {

qint64 peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            // A line "VmHWM:    1234 kB" becomes "1234 kB" after the label and the trim, and its
            // first word parses to 1234.
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

bool resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // Writing "5" to clear_refs sets the peak resident size back to the current one.
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace memorytesting
