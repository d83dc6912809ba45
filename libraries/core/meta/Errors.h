#pragma once

// Error builders shared by every reader of the system (YAML, JSON, wire, parameters).

#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace qov {

namespace detail {

/// Characters print as numbers in messages: an 8-bit field holding 200 reads "200".
template <class T>
decltype(auto) printable(const T& value) {
    if constexpr (std::is_integral_v<T> && sizeof(T) == 1 && !std::is_same_v<T, bool>) {
        return static_cast<int>(value);
    } else {
        return (value);
    }
}

} // namespace detail

/// A runtime_error whose text is the arguments streamed in order, in the C locale so that
/// the application's locale never changes a message.
template <class... Args>
std::runtime_error makeRuntimeError(const Args&... args) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    (out << ... << args);
    return std::runtime_error(out.str());
}

template <class... Args>
std::runtime_error makeError(const Args&... args) {
    return makeRuntimeError(args...);
}

} // namespace qov

namespace qov::meta {

/// "Node '<key>': <inner>": the prefix each key level adds to an error raised below it.
std::runtime_error nodeError(std::string_view key, std::string_view inner);

/// "Missing node '<key>'".
[[noreturn]] void throwMissingNode(std::string_view key);

/// "Node '<key>': Unexpected node, valid tags are: '<tag>', '<tag>'...".
template <class Tags>
std::runtime_error unexpectedTagError(std::string_view key, const Tags& tags) {
    std::string text = "Node '";
    text.append(key).append("': Unexpected node, valid tags are: ");
    bool first = true;
    for (std::string_view tag : tags) {
        text.append(first ? "'" : ", '").append(tag).append("'");
        first = false;
    }
    return std::runtime_error(text);
}

template <class T>
std::runtime_error belowMinError(const T& value, std::string_view key, const T& min) {
    return makeRuntimeError("Value ", detail::printable(value), " for ", key,
                            " is less than min of ", detail::printable(min));
}

template <class T>
std::runtime_error aboveMaxError(const T& value, std::string_view key, const T& max) {
    return makeRuntimeError("Value ", detail::printable(value), " for ", key,
                            " is greater than max of ", detail::printable(max));
}

template <class T>
[[noreturn]] void throwBelowMin(const T& value, std::string_view key, const T& min) {
    throw belowMinError(value, key, min);
}

template <class T>
[[noreturn]] void throwAboveMax(const T& value, std::string_view key, const T& max) {
    throw aboveMaxError(value, key, max);
}

/// "Missing JSON value '<key>'": strict JSON readers' counterpart of throwMissingNode.
std::runtime_error missingJsonValueError(std::string_view key);
[[noreturn]] void throwMissingJsonValue(std::string_view key);

} // namespace qov::meta
