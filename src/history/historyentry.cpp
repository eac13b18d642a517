/*
 * Turns print transports and states into the fixed texts that are stored, and back, by walking one
 * table per enum through two shared templates. A new enumerator needs a row here, or it is written
 * as an empty text.
 */
#include "historyentry.h"

#include <array>
#include <utility>

namespace {

// These texts are already in stored histories: changing one makes the old rows unreadable as that
// value.
const std::array<std::pair<PrintTransport, const char *>, 3> kTransports { {
    { PrintTransport::wifi, "wifi" },
    { PrintTransport::usb, "usb" },
    { PrintTransport::reprint, "reprint" },
} };

const std::array<std::pair<PrintState, const char *>, 6> kStates { {
    { PrintState::queued, "queued" },
    { PrintState::printing, "printing" },
    { PrintState::completed, "completed" },
    { PrintState::failed, "failed" },
    { PrintState::cancelled, "cancelled" },
    { PrintState::submitting, "submitting" },
} };

template<class Enum, std::size_t N>
QString textOf(const std::array<std::pair<Enum, const char *>, N> &table, Enum value)
{
    for (const auto &[entry, text] : table) {
        if (entry == value) {
            return QString::fromLatin1(text);
        }
    }
    return {};
}

// The match is exact and case-sensitive: "usb" gives usb, while "USB" gives nothing and leaves the
// fallback to the caller.
template<class Enum, std::size_t N>
std::optional<Enum> valueOf(const std::array<std::pair<Enum, const char *>, N> &table, const QString &text)
{
    for (const auto &[entry, name] : table) {
        if (text == QLatin1String(name)) {
            return entry;
        }
    }
    return std::nullopt;
}

} // namespace

QString storedText(PrintTransport transport)
{
    return textOf(kTransports, transport);
}

QString storedText(PrintState state)
{
    return textOf(kStates, state);
}

std::optional<PrintTransport> transportFromStoredText(const QString &text)
{
    return valueOf(kTransports, text);
}

std::optional<PrintState> stateFromStoredText(const QString &text)
{
    return valueOf(kStates, text);
}
