#pragma once

// Helpers of the wire tests: slot inspection of finished messages and error capture.

#include "core/testsupport/ErrorOf.h"
#include "core/wire/Convert.h"

#include <boost/optional/optional.hpp>
#include <flatbuffers/flatbuffers.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace boost {

/// Lets test failures show optional record fields.
template <class T>
void PrintTo(const optional<T>& value, std::ostream* out) {
    *out << (value ? ::testing::PrintToString(*value) : std::string("none"));
}

} // namespace boost

namespace qov::comm::testing {

using Bytes = std::vector<std::uint8_t>;

/// The slots that a table's vtable marks present.
inline std::vector<int> slotsOf(const void* table) {
    const auto* t = static_cast<const flatbuffers::Table*>(table);
    const auto size = flatbuffers::ReadScalar<flatbuffers::voffset_t>(t->GetVTable());
    std::vector<int> slots;
    for (int slot = 0; 4 + 2 * slot < size; ++slot) {
        if (t->CheckField(static_cast<flatbuffers::voffset_t>(4 + 2 * slot))) {
            slots.push_back(slot);
        }
    }
    return slots;
}

/// The slots present in a message's root table.
inline std::vector<int> rootSlots(const Bytes& message) {
    return slotsOf(flatbuffers::GetRoot<flatbuffers::Table>(message.data()));
}

template <class W>
const W* rootOf(const Bytes& message) {
    return flatbuffers::GetRoot<W>(message.data());
}

template <class W>
Bytes finish(flatbuffers::FlatBufferBuilder& fbb, flatbuffers::Offset<W> root) {
    fbb.Finish(root);
    return Bytes(fbb.GetBufferPointer(), fbb.GetBufferPointer() + fbb.GetSize());
}

using qov::test::errorOf;

template <class T>
T decode(const Bytes& bytes) {
    return fromBytes<T>(bytes.data(), bytes.size());
}

template <class T>
std::string decodeError(const Bytes& bytes) {
    return errorOf([&] { decode<T>(bytes); });
}

template <class T>
T roundTrip(const T& value) {
    return decode<T>(toBytes(value));
}

/// What the reader made of a run of damaged messages.
struct DamageCounts {
    int accepted = 0;
    int rejected = 0;
};

/// Reads 3000 damaged copies of a valid message (1 to 4 bytes changed, every fifth also cut
/// short). Each must fail with std::runtime_error or give a value that writes, and whose
/// writing reads back to the same bytes: the reader accepts nothing the writer cannot say.
template <class T>
DamageCounts damageAndRead(const Bytes& valid, unsigned seed) {
    std::mt19937 random(seed);
    DamageCounts counts;
    for (int round = 0; round < 3000; ++round) {
        Bytes damaged = valid;
        for (int i = 0; i <= round % 4; ++i) {
            damaged[random() % damaged.size()] = static_cast<std::uint8_t>(random());
        }
        if (round % 5 == 0) {
            damaged.resize(random() % damaged.size());
        }
        boost::optional<T> value;
        try {
            value = decode<T>(damaged);
        } catch (const std::runtime_error&) {
            ++counts.rejected;
            continue;
        }
        ++counts.accepted;
        Bytes written;
        try {
            written = toBytes(*value);
        } catch (const std::runtime_error& error) {
            ADD_FAILURE() << "round " << round << ": accepted but not written: " << error.what();
            continue;
        }
        EXPECT_EQ(toBytes(decode<T>(written)), written) << "round " << round;
    }
    return counts;
}

} // namespace qov::comm::testing
