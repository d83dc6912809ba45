#pragma once

// A strict reader of the AVI files the tests write: every list's size must cover exactly
// the chunks inside it, and every chunk must end inside its list.

#include <cstdint>
#include <string>
#include <vector>

namespace qov::gwavi::test {

struct Chunk {
    std::string id;
    std::uint32_t size = 0;
    std::size_t at = 0; ///< file offset of the chunk's code
    std::size_t data() const { return at + 8; }
};

struct IndexEntry {
    std::string id;
    std::uint32_t flags = 0;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

struct Stream {
    Chunk header; ///< "strh"
    Chunk format; ///< "strf"
};

struct AviFile {
    std::vector<unsigned char> bytes;
    std::uint32_t riffSize = 0;
    std::size_t hdrlAt = 0;                ///< offset of the header list's "LIST"
    std::size_t moviSizeAt = 0;            ///< offset of the data list's size field
    std::vector<std::uint32_t> mainHeader; ///< the 14 fields of "avih"
    std::vector<Stream> streams;
    std::vector<Chunk> chunks; ///< of the "movi" list, in order
    std::vector<IndexEntry> index;

    std::uint32_t u32(std::size_t at) const;
    std::uint16_t u16(std::size_t at) const;
    std::string code(std::size_t at) const;
    /// Field `i` (0-based, after type and handler) of a stream header.
    std::uint32_t streamField(std::size_t stream, std::size_t i) const;
};

/// Throws std::runtime_error naming what does not fit.
AviFile readAvi(const std::string& path);

} // namespace qov::gwavi::test
