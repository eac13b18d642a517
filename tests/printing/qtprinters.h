#pragma once

#include "printinfo.h"

#include <QString>
#include <QUrl>

#include <ostream>

// Readable failure messages for the Qt and printing values the tests compare (found by GoogleTest through
// ADL).

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QUrl &url, std::ostream *out)
{
    *out << url.toString().toStdString();
}

inline void PrintTo(const PrintInfo &info, std::ostream *out)
{
    *out << info.toJson().toStdString();
}
