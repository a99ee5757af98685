// SPDX-License-Identifier: MIT
#pragma once

#include <concepts>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

namespace pexa::posix {

// How a step ended, said in its type: it succeeded, with the Value it gives
// (none for Result<void, Error>), or it failed for the reason in error(). The
// Error is what a person is shown or what names it: a std::error_code (see
// SystemResult.h), a std::system_error that also names the step, or a text
// for the console and standard error.
//
// It has no conversion to bool on purpose. A std::error_code or a reason in
// an optional is true on failure; code written for one, `if (auto error =
// save())`, would compile against a result that is true on success and mean
// the opposite.
template <typename Value, typename Error> class [[nodiscard]] Result
{
public:
    static Result success(Value value) { return Result(std::in_place_index<0>, std::move(value)); }
    static Result failure(Error why) { return Result(std::in_place_index<1>, std::move(why)); }
    static Result failure(std::errc why) requires std::same_as<Error, std::error_code>
    {
        return failure(std::make_error_code(why));
    }

    bool succeeded() const { return m_outcome.index() == 0; }
    // Only after success: asking a failure for its value is a bug.
    Value& value() { return *held<0>(this); }
    const Value& value() const { return *held<0>(this); }
    // Why it failed; only after a failure, likewise.
    const Error& error() const { return *held<1>(this); }

private:
    template <std::size_t Index, typename Given>
    Result(std::in_place_index_t<Index> index, Given&& given)
        : m_outcome(index, std::forward<Given>(given))
    {
    }

    template <std::size_t Index, typename Self> static auto* held(Self* self)
    {
        if (self->m_outcome.index() != Index)
            std::abort();
        return &std::get<Index>(self->m_outcome);
    }

    std::variant<Value, Error> m_outcome;
};

template <typename Error> class [[nodiscard]] Result<void, Error>
{
public:
    static Result success() { return Result(); }
    static Result failure(Error why) { return Result(std::move(why)); }
    static Result failure(std::errc why) requires std::same_as<Error, std::error_code>
    {
        return failure(std::make_error_code(why));
    }

    bool succeeded() const { return !m_failed; }
    // Why it failed; an empty Error on success.
    const Error& error() const { return m_error; }

private:
    Result() = default;
    explicit Result(Error why) : m_error(std::move(why)), m_failed(true) {}

    Error m_error{};
    bool m_failed = false;
};

// The value of a step its caller cannot go on without: a failure is thrown,
// as itself when it is an exception (a std::system_error), else as a
// std::runtime_error saying it.
template <typename Value, typename Error> Value valueOrThrow(Result<Value, Error> result)
{
    if (result.succeeded())
        return std::move(result.value());
    if constexpr (std::is_base_of_v<std::exception, Error>)
        throw result.error();
    else
        throw std::runtime_error(result.error());
}

} // namespace pexa::posix
