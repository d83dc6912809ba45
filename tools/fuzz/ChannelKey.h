#pragma once

// The channel key under which the Bluetooth fuzz target decrypts and its seeds encrypt, so
// that the decrypting paths are reached: the key of the scripted scanner.

#include <string>

namespace qov::fuzz {

inline const std::string channelKey = "0123456789abcdef";

} // namespace qov::fuzz
