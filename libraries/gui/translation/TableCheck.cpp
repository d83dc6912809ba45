#include "gui/translation/TableCheck.h"

#include <array>
#include <cstring>
#include <vector>

namespace qov::translation {

namespace {

// The table format that QTranslator reads: a magic, then blocks of a tag, a 32-bit length
// and the block's bytes; numbers are big-endian.
constexpr std::array<std::uint8_t, 16> magic{0x3c, 0xb8, 0x64, 0x18, 0xca, 0xef, 0x9c, 0x95,
                                             0xcd, 0x21, 0x1c, 0xbf, 0x60, 0xa1, 0xbd, 0xdd};

enum Block : std::uint8_t {
    contexts = 0x2f,
    hashes = 0x42,
    messages = 0x69,
    dependencies = 0x96,
};

enum Tag : std::uint8_t {
    tagEnd = 1,
    tagTranslation = 3,
    tagObsolete1 = 5,
    tagSourceText = 6,
    tagContext = 7,
    tagComment = 8,
};

struct Span {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

std::uint32_t read32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
           std::uint32_t{p[3]};
}

std::uint16_t read16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

/// Positions already known to lead, step by step, to a safe end.
class Walked {
public:
    explicit Walked(std::size_t size) : safe_(size + 1, false) {}
    bool known(std::size_t at) const { return safe_[at]; }
    void mark(const std::vector<std::size_t>& path) {
        for (const std::size_t at : path) {
            safe_[at] = true;
        }
    }

private:
    std::vector<bool> safe_;
};

/// The context names behind a hash slot: length bytes and names up to a zero length.
bool soundContextChain(const Span& block, std::size_t at, Walked& walked) {
    std::vector<std::size_t> path;
    for (;;) {
        if (at >= block.size) {
            return false;
        }
        if (walked.known(at)) {
            break;
        }
        path.push_back(at);
        const std::size_t length = block.data[at];
        if (length == 0) {
            break;
        }
        at += 1 + length;
    }
    walked.mark(path);
    return true;
}

bool soundContexts(const Span& block) {
    if (block.size == 0) {
        return true;
    }
    if (block.size < 2) {
        return false;
    }
    const std::size_t slotCount = read16(block.data);
    const std::size_t pool = 2 + 2 * slotCount;
    if (slotCount == 0 || pool > block.size) {
        return false;
    }
    Walked walked(block.size);
    for (std::size_t slot = 0; slot < slotCount; ++slot) {
        const std::size_t offset = read16(block.data + 2 + 2 * slot);
        if (offset != 0 && !soundContextChain(block, pool + 2 * offset, walked)) {
            return false;
        }
    }
    return true;
}

/// One message's tags as the lookup reads them: each read within the block, up to its end
/// tag, a tag the lookup stops at, or the block's end.
bool soundMessage(const Span& block, std::size_t at, Walked& walked) {
    std::vector<std::size_t> path;
    while (at < block.size && !walked.known(at)) {
        path.push_back(at);
        const std::uint8_t tag = block.data[at++];
        if (tag == tagEnd) {
            break;
        }
        if (tag == tagObsolete1) {
            if (block.size - at < 4) {
                return false;
            }
            at += 4;
            continue;
        }
        if (tag != tagTranslation && tag != tagSourceText && tag != tagContext &&
            tag != tagComment) {
            break; // the lookup gives up on the message here
        }
        if (block.size - at < 4) {
            return false;
        }
        const std::size_t length = read32(block.data + at);
        at += 4;
        // A comment's first byte is read even when it is empty.
        if (length > block.size - at || (tag == tagComment && at == block.size)) {
            return false;
        }
        at += length;
    }
    walked.mark(path);
    return true;
}

bool soundMessages(const Span& hashTable, const Span& block) {
    if (hashTable.size % 8 != 0) {
        return false;
    }
    Walked walked(block.size);
    for (std::size_t entry = 0; entry < hashTable.size; entry += 8) {
        const std::size_t offset = read32(hashTable.data + entry + 4);
        if (offset > block.size || !soundMessage(block, offset, walked)) {
            return false;
        }
    }
    return true;
}

} // namespace

bool isSoundTable(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size < magic.size() || size > maxTableSize ||
        std::memcmp(data, magic.data(), magic.size()) != 0) {
        return false;
    }
    Span contextBlock;
    Span hashBlock;
    Span messageBlock;
    // The blocks as the translator walks them: it stops at a zero tag or length.
    std::size_t at = magic.size();
    while (at + 5 < size) {
        const std::uint8_t tag = data[at];
        const std::size_t length = read32(data + at + 1);
        at += 5;
        if (tag == 0 || length == 0) {
            break;
        }
        if (length > size - at) {
            return false;
        }
        const Span block{data + at, length};
        switch (tag) {
        case contexts:
            contextBlock = block;
            break;
        case hashes:
            hashBlock = block;
            break;
        case messages:
            messageBlock = block;
            break;
        case dependencies:
            return false; // a table names no other file to load
        default:
            break;
        }
        at += length;
    }
    return soundContexts(contextBlock) && soundMessages(hashBlock, messageBlock);
}

} // namespace qov::translation
