#pragma once

// Requests for raw data and buffered images kept on the scanner.

#include "core/enums/types/ImageEnums.h"
#include "core/enums/types/RawCompressionTypeEnums.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qov {

/// The frames from `start` to `end` (time stamps in nanoseconds) and their packing.
struct RawDataRequestInfo {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    RawCompressionType compression = RawCompressionType::lzop;
};

/// The package that the scanner prepared; nothing is fetched when `available` is false.
struct RawDataResponseInfo {
    bool available = false;
    /// Carried as the raw byte.
    std::uint8_t count = 0;
    /// Bytes to read from the scanner; a negative size is the consumer's to refuse.
    std::int32_t size = 0;
    std::string fileName;
};

struct BufferedImageRequestInfo {
    DataType dataType = static_cast<DataType>(-1);
    /// The flags and values are carried unchanged. The native default of `secondFlag`
    /// differs from the wire's: a message without it reads false.
    bool firstFlag = false;
    bool secondFlag = true;
    std::vector<std::uint64_t> values;
};

bool operator==(const RawDataRequestInfo& a, const RawDataRequestInfo& b);
bool operator!=(const RawDataRequestInfo& a, const RawDataRequestInfo& b);
bool operator==(const RawDataResponseInfo& a, const RawDataResponseInfo& b);
bool operator!=(const RawDataResponseInfo& a, const RawDataResponseInfo& b);
bool operator==(const BufferedImageRequestInfo& a, const BufferedImageRequestInfo& b);
bool operator!=(const BufferedImageRequestInfo& a, const BufferedImageRequestInfo& b);

} // namespace qov
