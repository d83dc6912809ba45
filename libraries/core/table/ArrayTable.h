#pragma once

// The storage and write rules shared by every table kind: the contents are one vector of
// the kind's entry type. A fixed-size table refuses writes past its end; a growing one
// grows in whole units of `GrowBytes` (blocks, words or single bytes), new bytes zero.
// Writes never shrink a table.

#include "core/table/Table.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qov::table {

/// Copies `length` bytes from `source` to byte `offset` of `contents`. With `growBytes` 0
/// the contents keep their size and a write past the end returns false; otherwise they first
/// grow to the smallest multiple of `growBytes` that covers offset + length. Returns false,
/// having written nothing, for a null source with a non-zero length or a size that cannot be
/// held. Never throws.
bool writeBytes(void* contents, std::uint64_t size, const void* source, std::uint64_t length,
                std::uint64_t offset);

/// The number of entries of `entryBytes` bytes needed to hold offset + length bytes rounded
/// up to whole units of `growBytes`; 0 when that cannot be represented.
std::uint64_t grownEntries(std::uint64_t entryBytes, std::uint64_t growBytes, std::uint64_t length,
                           std::uint64_t offset);

template <typename T>
bool writeInto(std::vector<T>& contents, std::uint64_t growBytes, const void* source,
               std::uint64_t length, std::uint64_t offset) {
    const std::uint64_t size = contents.size() * sizeof(T);
    if (growBytes != 0 && (length > size || offset > size - length)) {
        if (length != 0 && source == nullptr) {
            return false;
        }
        const std::uint64_t entries = grownEntries(sizeof(T), growBytes, length, offset);
        if (entries == 0 || entries > contents.max_size()) {
            return false;
        }
        try {
            contents.resize(static_cast<std::size_t>(entries));
        } catch (...) {
            return false;
        }
    }
    return writeBytes(contents.data(), contents.size() * sizeof(T), source, length, offset);
}

/// A table whose contents are one vector of T: fixed-size when GrowBytes is 0, else growing
/// in units of GrowBytes (a multiple of the entry size).
template <typename T, std::uint64_t GrowBytes = 0>
class ArrayTable : public Table {
    static_assert(GrowBytes % sizeof(T) == 0, "a table grows by whole entries");

public:
    std::uint64_t size() const override { return contents_.size() * sizeof(T); }
    const std::uint8_t* data() const override {
        return contents_.empty() ? nullptr
                                 : reinterpret_cast<const std::uint8_t*>(contents_.data());
    }
    bool write(const void* source, std::uint64_t length, std::uint64_t offset) override {
        return writeInto(contents_, GrowBytes, source, length, offset);
    }

    /// The contents as entries.
    const std::vector<T>& entries() const { return contents_; }

protected:
    explicit ArrayTable(std::size_t count = 0) : contents_(count) {}

    std::vector<T> contents_;
};

template <typename T>
using FixedTable = ArrayTable<T, 0>;

} // namespace qov::table
