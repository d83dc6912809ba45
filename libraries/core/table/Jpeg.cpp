/*
 * Builds the bytes of the JPEG table and lets them be overwritten in place. For each setting the
 * quality becomes a scale, the scale turns two base matrices into quantisers, and these become
 * encoder codes, luminance first, followed by a header padded to a fixed length. The header
 * describes a single-component image, so it carries the luminance quantisers only, while the
 * chrominance ones exist just as codes. Codes are stored low byte first, header words high byte
 * first.
 */
#include "core/table/Jpeg.h"

#include "core/meta/Errors.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qov::table {

namespace {

using Block = std::array<std::uint16_t, 64>;

// Natural (row by row) order unless named otherwise.
constexpr Block luminanceBase{16,  11,  10,  16,  24, 40, 51,  61,  12,  12,  14,  19,  26,
                              58,  60,  55,  14,  13, 16, 24,  40,  57,  69,  56,  14,  17,
                              22,  29,  51,  87,  80, 62, 18,  22,  37,  56,  68,  109, 103,
                              77,  24,  35,  55,  64, 81, 104, 113, 92,  49,  64,  78,  87,
                              103, 121, 120, 101, 72, 92, 95,  98,  112, 100, 103, 99};
// Reaches the encoder codes only; no quantisation segment is written for it.
constexpr Block chrominanceBase{17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
// Lower bounds of the quantisers. They keep numerator / quantiser within ten bits: at index 36,
// 4095 / 4 = 1023, where a quantiser of 3 would give 1365 and spill into the position code above
// it.
constexpr Block minimum{4, 2, 2, 2, 2, 2, 2, 3, 2, 2, 2, 2, 3, 2, 2, 3, 2, 2, 3, 3, 4, 3,
                        3, 4, 2, 2, 3, 3, 3, 3, 2, 3, 2, 3, 4, 3, 4, 3, 3, 5, 2, 2, 3, 3,
                        3, 3, 2, 3, 2, 2, 3, 2, 3, 2, 2, 3, 3, 3, 4, 3, 5, 3, 3, 5};
// Dividends of the encoder codes: the encoder gets a scaled reciprocal of each quantiser instead
// of the quantiser itself.
constexpr Block numerator{
    1023, 1023, 1567, 1448, 2047, 1448, 1337, 2047, 1023, 1024, 1567, 1448, 2047, 1448, 1337, 2048,
    1567, 1567, 2399, 2216, 3134, 2216, 2048, 3134, 1448, 1448, 2216, 2048, 2896, 2048, 1892, 2896,
    2047, 2047, 3134, 2896, 4095, 2896, 2675, 4095, 1448, 1448, 2216, 2048, 2896, 2048, 1892, 2896,
    1337, 1337, 2048, 1892, 2675, 1892, 1748, 2675, 2047, 2048, 3134, 2896, 4095, 2896, 2675, 4096};
/// By zigzag position.
constexpr Block positionCode{0,  56, 7,  3,  63, 24, 32, 31, 59, 4,  2,  60, 27, 39, 16, 40,
                             23, 35, 28, 58, 5,  1,  61, 26, 36, 19, 47, 8,  48, 15, 43, 20,
                             34, 29, 57, 6,  62, 25, 37, 18, 44, 11, 55, 51, 12, 42, 21, 33,
                             30, 38, 17, 45, 10, 52, 50, 13, 41, 22, 46, 9,  53, 49, 14, 54};
/// Natural index of each zigzag position.
constexpr Block zigzagOrder{0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                            12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                            35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                            58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The typical Huffman tables: class and id, code counts per length, then the values.
struct Huffman {
    // Table class in the high nibble (0 for DC, 1 for AC), table id in the low one.
    std::uint8_t classAndId;
    // Entry i counts the codes of i + 1 bits. The sum has to equal the number of values, since a
    // decoder derives the length of the value list from it.
    std::array<std::uint8_t, 16> counts;
    std::vector<std::uint8_t> values;
};

// Built on the first call and shared afterwards; the vectors inside keep the tables from being
// compile-time constants.
const std::array<Huffman, 4>& huffmanTables() {
    static const std::array<Huffman, 4> tables{{
        {0x00,
         {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {0x10,
         {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
         {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
          0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52,
          0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25,
          0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45,
          0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64,
          0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
          0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
          0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6,
          0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3,
          0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8,
          0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}},
        {0x01,
         {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {0x11,
         {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},
         {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61,
          0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33,
          0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18,
          0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44,
          0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63,
          0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
          0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
          0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4,
          0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca,
          0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7,
          0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}},
    }};
    return tables;
}

/// Appends big-endian marker segments.
class SegmentWriter {
public:
    explicit SegmentWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    void byte(std::uint8_t value) { out_.push_back(value); }
    // Writes the low 16 bits only; higher bits of the value are dropped.
    void word(std::uint32_t value) {
        byte(static_cast<std::uint8_t>(value >> 8));
        byte(static_cast<std::uint8_t>(value));
    }
    void marker(std::uint8_t code) {
        byte(0xFF);
        byte(code);
    }

private:
    std::vector<std::uint8_t>& out_;
};

// Maps quality to a factor in 1/256 steps: 75 gives 25 * 1024 / 100 = 256, which leaves the base
// matrix unchanged, 50 gives 512 and 0 gives 1024. Quality above 100 counts as 100, whose result
// of 0 is raised to 1.
std::uint16_t scaleOf(std::uint8_t quality) {
    const int q = std::min<int>(quality, 100);
    const int s = std::min((100 - q) * 1024 / 100, 1024);
    return static_cast<std::uint16_t>(s == 0 ? 1 : s);
}

/// Quantisers are 8-bit: a quotient that reaches 256 is held at 255.
Block quantisers(const Block& base, std::uint16_t scale) {
    Block q{};
    for (std::size_t k = 0; k < 64; ++k) {
        // At scale 512 a base of 16 becomes 32; at scale 1024 a base of 99 would become 396 and is
        // held at 255. At scale 1 the division yields 0, and the minimum on the next line takes
        // over, so the result can be divided by.
        const std::uint32_t scaled = std::min<std::uint32_t>(scale * base[k] / 256u, 255u);
        q[k] = static_cast<std::uint16_t>(std::max<std::uint32_t>(minimum[k], scaled));
    }
    return q;
}

// Writes 64 codes in zigzag order. The quantisers stay in natural order, so each position is
// translated before the lookup.
void appendCodes(std::vector<std::uint8_t>& out, const Block& q) {
    std::array<std::uint16_t, 64> codes{};
    for (std::size_t z = 0; z < 64; ++z) {
        const std::size_t k = zigzagOrder[z];
        // The position code fills the top six bits, the quotient the low ten. With a luminance
        // quantiser of 11 at zigzag position 1 this is 56 * 1024 + 1023 / 11 = 57437. The largest
        // possible sum, 63 * 1024 + 1023, just fits 16 bits.
        codes[z] = static_cast<std::uint16_t>(positionCode[z] * 1024u + numerator[k] / q[k]);
    }
    for (const std::uint16_t code : codes) {
        // Low byte first, unlike the header segments: 57437 is stored as 0x5D, 0xE0.
        out.push_back(static_cast<std::uint8_t>(code));
        out.push_back(static_cast<std::uint8_t>(code >> 8));
    }
}

void appendHeader(std::vector<std::uint8_t>& out, const JpegSetting& setting, const Block& luma) {
    // The buffer already holds earlier entries and this entry's codes, so header lengths are
    // measured from here.
    const std::size_t start = out.size();
    SegmentWriter w(out);
    w.marker(0xD8);

    w.marker(0xDB);
    // A segment length counts its own two bytes but not the marker.
    w.word(2 + 1 + 64);
    w.byte(0x00);
    for (std::size_t z = 0; z < 64; ++z) {
        w.byte(static_cast<std::uint8_t>(luma[zigzagOrder[z]]));
    }

    // Baseline frame: 8-bit samples, height before width, then one component with id 1, 1x1
    // sampling and quantisation table 0.
    w.marker(0xC0);
    w.word(11);
    w.byte(8);
    w.word(setting.numberOfLines & 0xFFFF);
    w.word(setting.samplesPerLine & 0xFFFF);
    w.byte(1);
    w.byte(1);
    w.byte(0x11);
    w.byte(0);

    for (const Huffman& table : huffmanTables()) {
        w.marker(0xC4);
        w.word(static_cast<std::uint32_t>(2 + 1 + 16 + table.values.size()));
        w.byte(table.classAndId);
        for (const std::uint8_t count : table.counts) {
            w.byte(count);
        }
        for (const std::uint8_t value : table.values) {
            w.byte(value);
        }
    }

    // Padding that puts the scan header at a fixed place.
    constexpr std::size_t scanStart = Jpeg::headerSize - 10;
    // The segments so far take 2 + 69 + 13 + 432 = 516 bytes, so 630 - 516 = 114 remain. The
    // filler needs at least 4 bytes for its marker and length, so longer segments above must leave
    // that much or the subtractions wrap.
    const std::size_t padding = scanStart - (out.size() - start);
    w.marker(0xEF);
    w.word(static_cast<std::uint32_t>(padding - 2));
    // Marker and length are already written, hence 4 bytes less than the padding.
    out.resize(out.size() + padding - 4, 0);

    // The scan segment takes the last 10 bytes of the header, so compressed data can follow it
    // directly. It uses Huffman tables 0 and covers coefficients 0 to 63.
    w.marker(0xDA);
    w.word(8);
    w.byte(1);
    w.byte(1);
    w.byte(0x00);
    w.byte(0x00);
    w.byte(0x3F);
    w.byte(0x00);
}

} // namespace

std::uint64_t Jpeg::size() const {
    return bytes_.size();
}

const std::uint8_t* Jpeg::data() const {
    return bytes_.data();
}

bool Jpeg::write(const void* source, std::uint64_t length, std::uint64_t offset) {
    // Growing fills a gap before the offset with zeros and may move the storage, which invalidates
    // pointers obtained from data() earlier.
    if (offset + length > bytes_.size()) {
        bytes_.resize(offset + length, 0);
    }
    // With nothing to copy the source is not touched, so it may be null then.
    if (length != 0) {
        std::memcpy(bytes_.data() + offset, source, length);
    }
    return true;
}

void Jpeg::build(const std::vector<JpegSetting>& settings) {
    bytes_.clear();
    if (settings.size() > maxEntries) {
        throw makeError("Jpeg table would require ", settings.size(), " entries but only ",
                        maxEntries, " will fit");
    }
    // Reserves the final size at once, so appending the entries does not reallocate.
    bytes_.reserve(settings.size() * entrySize);
    for (const JpegSetting& setting : settings) {
        const std::uint16_t scale = scaleOf(setting.quality);
        const Block luma = quantisers(luminanceBase, scale);
        // Within an entry the luminance codes start at byte 0, the chrominance codes at 128 and
        // the header at 256; the order of these calls fixes that.
        appendCodes(bytes_, luma);
        appendCodes(bytes_, quantisers(chrominanceBase, scale));
        appendHeader(bytes_, setting, luma);
    }
}

} // namespace qov::table
