#pragma once

#include "error.h"

/// The errors of printing. A failure of the print system while printing, whatever its cause, is `unknown`; a
/// print refused beforehand because its printer cannot print now is `printerUnavailable`. Any thread.
class PrintError
{
public:
    static constexpr const char *kDomain = "PrintErrorDomain";
    enum class Code
    {
        unknown = 0,
        printerUnavailable = 1,
        tooManyCopies = 2,
        diskAlmostFull = 3
    };

    /// Domain "PrintErrorDomain", code 0, "The print server generated an unknown error."
    static Error unknown();
    /// Domain "PrintErrorDomain", code 1, `reason` as the description: why the printer cannot print now, in
    /// English as the apps hear it ("The printer is out of paper."), and the same in the operator's language
    /// as its operator description when it differs.
    static Error printerUnavailable(const QString &reason, const QString &operatorReason = QString());
    /// Domain "PrintErrorDomain", code 2: `asked` copies of one photo are more than the operator allows
    /// (`most`).
    static Error tooManyCopies(quint64 asked, int most);
    /// Domain "PrintErrorDomain", code 3: a print is not saved into `folder`, where only `available` bytes
    /// are free and `floor` must stay free. Apps hear unknown()'s text; the folder and the space are the
    /// operator's description (Error::operatorDescription).
    static Error diskAlmostFull(const QString &folder, qint64 available, qint64 floor);
    /// unknown() for whoever else reads it; to the operator: no program opens the preview's PDF, which is
    /// kept at `path` to be opened otherwise.
    static Error noViewer(const QString &path);
};
