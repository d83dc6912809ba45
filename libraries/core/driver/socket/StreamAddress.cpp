/*
 * Splits a reply at its line feeds, insists on two pieces and turns the second into a port number.
 * The number is read by hand in stages, syntax first, then the 32-bit range, then the 16-bit
 * range, and each stage throws its own message. The parser wraps those into one error that quotes
 * the whole reply.
 */
#include "core/driver/socket/StreamAddress.h"

#include <cctype>
#include <climits>
#include <stdexcept>
#include <vector>

namespace qov::driver {
namespace {

/// Every piece between line feeds, empty ones included.
std::vector<std::string> splitLines(const std::string& text) {
    // Starts with one empty piece, so back() is valid from the first character and an empty text
    // yields one piece.
    std::vector<std::string> pieces(1);
    for (const char c : text) {
        if (c == '\n') {
            pieces.emplace_back();
        } else {
            pieces.back().push_back(c);
        }
    }
    return pieces;
}

/// Leading blanks, a sign and digits; what follows the digits is ignored.
std::uint16_t readPort(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    if (at == text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) {
        throw std::invalid_argument("no digits in port text");
    }
    long long value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        value = value * 10 + (text[at] - '0');
        // Checking after each digit keeps a long run of digits from overflowing the accumulator.
        // The bound is one above INT_MAX so that "-2147483648" passes here; without the minus sign
        // the same digits are refused below.
        if (value > static_cast<long long>(INT_MAX) + 1) {
            throw std::out_of_range("port text outside the range of a 32-bit integer");
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > INT_MAX) {
        throw std::out_of_range("port text outside the range of a 32-bit integer");
    }
    if (value < 0) {
        throw std::range_error("bad numeric conversion: negative overflow");
    }
    if (value > 65535) {
        throw std::range_error("bad numeric conversion: positive overflow");
    }
    return static_cast<std::uint16_t>(value);
}

} // namespace

StreamAddress parseStreamAddress(const std::string& reply) {
    auto pieces = splitLines(reply);
    // A trailing line feed counts: "a\n5000\n" gives three pieces and is refused.
    if (pieces.size() != 2) {
        throw std::runtime_error("Cannot split " + reply + " into 2 parts");
    }
    StreamAddress result;
    try {
        result.port = readPort(pieces[1]);
    } catch (const std::exception& error) {
        throw std::runtime_error("Cannot parse port from " + reply + ": " + error.what());
    }
    result.address = std::move(pieces[0]);
    return result;
}

} // namespace qov::driver
