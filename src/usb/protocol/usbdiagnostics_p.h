#pragma once

#include <QString>

/// Writes one line to standard output in a single write, so that lines from different threads never
/// interleave. The USB transport's only logging: a channel that ended with an error, and a reply that could
/// not be serialized.
void writeUSBDiagnosticLine(const QString &line);
