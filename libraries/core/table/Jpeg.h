#pragma once

// The JPEG table: per JPEG setting of the processing chains, the encoder codes of the
// luminance and chrominance quantisers and a complete JPEG header for images of that size.

#include "core/table/ProcessOutput.h"
#include "core/table/Table.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qov::table {

class Jpeg final : public Table {
public:
    /// Bytes per setting: 2 x 64 codes of 16 bits, then a 640-byte header.
    static constexpr std::size_t entrySize = 896;
    static constexpr std::size_t headerSize = 640;
    static constexpr std::size_t maxEntries = 8;

    std::uint64_t size() const override;
    const std::uint8_t* data() const override;
    /// Grows to exactly the end of the write.
    bool write(const void* source, std::uint64_t length, std::uint64_t offset) override;

    /// Replaces the contents with one entry per setting; more than 8 settings throw and
    /// leave the table empty.
    void build(const std::vector<JpegSetting>& settings);

private:
    std::vector<std::uint8_t> bytes_;
};

} // namespace qov::table
