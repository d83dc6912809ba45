#pragma once

// One scanner memory image. The contents are laid out exactly as the scanner expects them,
// multi-byte entries in host order. Tables live by value inside their owner and are copied
// when a build is tried on a copy, so the base is never used to destroy one.

#include "core/enums/types/TableEnums.h"

#include <cstdint>

namespace qov::table {

class Table {
public:
    /// Number of bytes of the contents.
    virtual std::uint64_t size() const = 0;
    /// The first byte of the contents; may be null while a growing table is empty.
    virtual const std::uint8_t* data() const = 0;
    /// Copies `length` bytes from `source` to byte `offset`. A fixed-size table refuses a
    /// write past its end (false, nothing written); a growing table grows to cover it.
    /// Never throws.
    virtual bool write(const void* source, std::uint64_t length, std::uint64_t offset) = 0;

protected:
    Table() = default;
    Table(const Table&) = default;
    Table(Table&&) = default;
    Table& operator=(const Table&) = default;
    Table& operator=(Table&&) = default;
    ~Table() = default;
};

} // namespace qov::table
