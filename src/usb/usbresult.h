/*
 * Holds either a T or an Error; the implicit constructors let a function return either one
 * directly.
 */
#pragma once

#include "error.h"

#include <optional>
#include <utility>

/// A value, or the error that prevented it. Any thread.
template<class T> class USBResult
{
public:
    USBResult(T value)
        : m_value(std::move(value))
    { }
    USBResult(Error error)
        : m_error(std::move(error))
    { }

    bool hasValue() const { return m_value.has_value(); }
    // Requires hasValue(): dereferencing an empty optional is undefined behaviour.
    const T &value() const { return *m_value; }
    T &value() { return *m_value; }
    const Error &error() const { return *m_error; }

private:
    std::optional<T> m_value;
    std::optional<Error> m_error;
};
