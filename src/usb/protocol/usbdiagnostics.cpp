/*
 * Writes a line to stdout in the local encoding, flushed immediately.
 */
#include "usbdiagnostics_p.h"

#include <cstdio>

void writeUSBDiagnosticLine(const QString &line)
{
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}
