#pragma once

#include "printinfo.h"
#include "printtype.h"

#include <QList>
#include <QString>

#include <utility>

namespace relaytest {
/// The relay's preferences file under `configHome` (its XDG_CONFIG_HOME).
QString settingsFile(const QString &configHome);

/// Writes the page setups of the kinds in `setups` into the preferences file under `configHome`, as the
/// relay stores them (the print info and its printer's name); true when the file was written.
bool storePrintSetups(const QString &configHome, const QList<std::pair<PrintType, PrintInfo>> &setups);

} // namespace relaytest
