#pragma once

#include "error.h"

/// The errors of printing. Any failure of the print system, whatever its cause, is `unknown`. Any thread.
class PrintError
{
public:
    static constexpr const char *kDomain = "PrintErrorDomain";
    enum class Code
    {
        unknown = 0
    };

    /// Domain "PrintErrorDomain", code 0, "The print server generated an unknown error."
    static Error unknown();
};
