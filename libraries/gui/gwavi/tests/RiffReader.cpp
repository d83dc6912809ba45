/*
 * Loads a whole AVI file into memory and walks its nested chunks, throwing on the first thing that
 * does not fit. readAvi checks the outer RIFF size, splits the file into its three top-level
 * chunks, then descends into the headers, the frame data and the index. The bounds-checked
 * accessors do all the decoding, and a Chunk holds only offsets, so its content is read from the
 * bytes of the same AviFile.
 */
#include "RiffReader.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace qov::gwavi::test {

namespace {

void require(bool ok, const std::string& what) {
    if (!ok) {
        throw std::runtime_error(what);
    }
}

} // namespace

std::uint32_t AviFile::u32(std::size_t at) const {
    require(at + 4 <= bytes.size(), "read past the end at " + std::to_string(at));
    // Little-endian: bytes 10 01 00 00 (hex) give 0x110. Each byte is widened before its shift,
    // because a byte of 0x80 or more shifted by 24 would not fit a signed int.
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
           std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
}

std::uint16_t AviFile::u16(std::size_t at) const {
    require(at + 2 <= bytes.size(), "read past the end at " + std::to_string(at));
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::string AviFile::code(std::size_t at) const {
    require(at + 4 <= bytes.size(), "read past the end at " + std::to_string(at));
    return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + 4));
}

std::uint32_t AviFile::streamField(std::size_t stream, std::size_t i) const {
    // The 8 bytes skipped are the type and handler codes, so field 0 lies at data() + 8 and field
    // 3 at data() + 20.
    return u32(streams.at(stream).header.data() + 8 + 4 * i);
}

AviFile readAvi(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    require(in.good(), "cannot open " + path);
    AviFile f;
    f.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());

    const auto chunkAt = [&f](std::size_t at, std::size_t end) {
        Chunk c{f.code(at), f.u32(at + 4), at};
        require(c.data() + c.size <= end,
                "chunk " + c.id + " at " + std::to_string(at) + " runs past its list");
        return c;
    };
    // The chunks of a list whose type code sits at `at`, up to `end`.
    const auto children = [&](std::size_t at, std::size_t end) {
        std::vector<Chunk> out;
        // Chunks must follow each other without a gap. Even an empty chunk advances p by its 8
        // header bytes, and none may pass `end`, so the loop finishes exactly at `end` or throws.
        for (std::size_t p = at + 4; p < end;) {
            out.push_back(chunkAt(p, end));
            p = out.back().data() + out.back().size;
        }
        return out;
    };

    require(f.code(0) == "RIFF" && f.code(8) == "AVI ", "not an AVI file");
    f.riffSize = f.u32(4);
    // The RIFF size leaves out its own code and size field: a 1000-byte file must say 992.
    require(std::size_t{f.riffSize} + 8 == f.bytes.size(), "RIFF size differs from the file");
    // Offset 8 holds the "AVI " code, which takes the place of a list's type code, so the first
    // chunk is read at 12.
    const std::vector<Chunk> top = children(8, f.bytes.size());
    require(top.size() == 3 && top[0].id == "LIST" && top[1].id == "LIST" && top[2].id == "idx1",
            "expected hdrl, movi and idx1");
    const Chunk& hdrl = top[0];
    const Chunk& movi = top[1];
    require(f.code(hdrl.data()) == "hdrl" && f.code(movi.data()) == "movi", "list types");
    f.hdrlAt = hdrl.at;
    f.moviSizeAt = movi.at + 4;

    const std::vector<Chunk> headers = children(hdrl.data(), hdrl.data() + hdrl.size);
    require(!headers.empty() && headers[0].id == "avih" && headers[0].size == 56, "avih");
    for (std::size_t i = 0; i < 14; ++i) {
        f.mainHeader.push_back(f.u32(headers[0].data() + 4 * i));
    }
    for (std::size_t i = 1; i < headers.size(); ++i) {
        const Chunk& l = headers[i];
        require(l.id == "LIST" && f.code(l.data()) == "strl", "stream list");
        const std::vector<Chunk> s = children(l.data(), l.data() + l.size);
        require(s.size() == 2 && s[0].id == "strh" && s[1].id == "strf", "strh and strf");
        f.streams.push_back({s[0], s[1]});
    }

    f.chunks = children(movi.data(), movi.data() + movi.size);
    const Chunk& idx1 = top[2];
    require(idx1.size % 16 == 0, "index size");
    // An entry is a code and three 32-bit numbers, 16 bytes in all: an index of 48 bytes yields 3
    // entries.
    for (std::size_t p = idx1.data(); p < idx1.data() + idx1.size; p += 16) {
        f.index.push_back({f.code(p), f.u32(p + 4), f.u32(p + 8), f.u32(p + 12)});
    }
    return f;
}

} // namespace qov::gwavi::test
