#pragma once

#include <stdexcept>
#include <string>

namespace qov::test {

/// The message of the std::runtime_error that `f` throws, or "no error" when it throws none.
template <class F>
std::string errorOf(F&& f) {
    try {
        f();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no error";
}

} // namespace qov::test
