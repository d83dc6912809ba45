#pragma once

// The processing table: one block per enabled imaging item, listing the image-processing
// steps that turn the item's raw data into its stream, each with its parameters.

#include "core/parameter/Map.h"
#include "core/table/ProcessOutput.h"
#include "core/table/SequenceOutput.h"
#include "core/table/Table.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qov {
struct Probe;
} // namespace qov

namespace qov::sequence {
struct Script;
} // namespace qov::sequence

namespace qov::table {

class Processor final : public Table {
public:
    static constexpr std::size_t blockSize = 8592;
    static constexpr std::size_t entrySize = 536;
    static constexpr std::size_t entryHeaderSize = 16;
    static constexpr std::size_t maxEntries = 16;
    /// Offsets inside a block.
    static constexpr std::size_t countOffset = 8576;
    static constexpr std::size_t eventCountOffset = 8580;
    static constexpr std::size_t durationOffset = 8584;

    std::uint64_t size() const override;
    const std::uint8_t* data() const override;
    /// Grows to whole blocks, new blocks zero.
    bool write(const void* source, std::uint64_t length, std::uint64_t offset) override;

    std::size_t blockCount() const;

    /// Rewrites the table for the script's enabled imaging items and returns their streams.
    ProcessOutput build(const sequence::Script& script, const Probe& probe, bool autoGainEnabled,
                        const parameter::Map& parameters,
                        const std::map<std::string, SequenceOutput>& sequenceOutputs);

private:
    std::vector<std::uint8_t> bytes_;
};

} // namespace qov::table
