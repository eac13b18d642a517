#pragma once

#include <QtGlobal>

#include <type_traits>
#include <utility>
#include <variant>

/// A value of type T, or the error of type E that prevented it (parsers and decoders return one). A value
/// type; copies may travel between threads. Asking a result for the alternative it does not hold is a
/// programmer error and stops the process.
template<class T, class E> class Result
{
    static_assert(!std::is_same_v<T, E>, "a result's value and error must be of different types");

public:
    Result(T value)
        : m_content(std::in_place_index<0>, std::move(value))
    { }
    Result(E error)
        : m_content(std::in_place_index<1>, std::move(error))
    { }

    bool hasValue() const { return m_content.index() == 0; }

    const T &value() const { return *held<0>(); }
    T &value() { return *held<0>(); }
    const E &error() const { return *held<1>(); }

private:
    template<std::size_t Index> auto held() const
    {
        auto *alternative = std::get_if<Index>(&m_content);
        if (alternative == nullptr) {
            qFatal(Index == 0 ? "Result::value() called on an error" : "Result::error() called on a value");
        }
        return alternative;
    }
    template<std::size_t Index> auto held()
    {
        return const_cast<std::variant_alternative_t<Index, std::variant<T, E>> *>(
            std::as_const(*this).template held<Index>());
    }

    std::variant<T, E> m_content;
};
