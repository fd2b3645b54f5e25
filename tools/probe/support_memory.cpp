/*
 * Reads the peak resident size from the VmHWM line of /proc/self/status, in kB there, and falls
 * back to getrusage's ru_maxrss when the file cannot be opened or gives no number.
 */
#include "support_memory.h"

#include <QByteArray>
#include <QFile>

#include <sys/resource.h>

namespace probe {

double peakRssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:")) {
                bool ok = false;
                // mid(6) skips "VmHWM:", so "VmHWM:   204800 kB" gives 204800 and returns 200.0.
                const double kb = line.mid(6).trimmed().split(' ').value(0).toDouble(&ok);
                if (ok) {
                    return kb / 1024.0;
                }
            }
        }
    }
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

} // namespace probe
