/*
 * Defines nested sample records for codec tests: Sample holds an Owner and a map of Block values,
 * next to plain numbers, text, lists and an optional. Each struct is paired with a qovFields
 * overload that lists its keys, members, units and limits.
 */
#pragma once

// A record family with every kind of field the codec reads and writes.

#include "core/meta/Fields.h"

#include <QDateTime>
#include <QUuid>

#include <boost/optional/optional.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qov::metatest {

// clang-format off
QOV_ENUM(Filter,
    ((none, "none"))
    ((low, "low pass"))
    ((high, "high pass")))
// clang-format on

/// One block of a block map, written on one line.
struct Block {
    // The range below, 1 to 128, is narrower than the type's 0 to 255, and the default lies inside
    // it.
    std::uint8_t decim = 1;
    double gain = 0;
    Filter filter = Filter::none;
};

// The unnamed pointer only selects the overload for the record type; no object is needed.
inline auto qovFields(const Block*) {
    using namespace qov::meta;
    return fields(field("decim", &Block::decim).range(1, 128),
                  field("gain", &Block::gain).required().unit(UnitType::dB),
                  field("filter", &Block::filter))
        .flow();
}

struct Owner {
    std::string name;
    QUuid id;
    QDateTime since;
};

inline auto qovFields(const Owner*) {
    using namespace qov::meta;
    return fields(field("name", &Owner::name).required(), field("id", &Owner::id).required(),
                  field("since", &Owner::since));
}

struct Sample {
    double depth = 40;
    // Streams treat an int8_t as a character, so a codec has to handle it as a number explicitly.
    std::int8_t offset = 0;
    Filter filter = Filter::low;
    bool enabled = true;
    std::string label;
    // Unlike the required gain of Block, this one can be absent, which differs from 0.
    boost::optional<double> gain;
    std::vector<std::uint16_t> taps;
    std::map<std::string, double> weights;
    Owner owner;
    QDateTime created;
    QUuid id;
    std::map<std::string, Block> a;
};

inline auto qovFields(const Sample*) {
    using namespace qov::meta;
    return fields(field("depth", &Sample::depth).unit(UnitType::mm).range(0, 300),
                  field("offset", &Sample::offset).range(-10, 10), field("filter", &Sample::filter),
                  field("enabled", &Sample::enabled), field("label", &Sample::label),
                  field("gain", &Sample::gain).unit(UnitType::dB), field("taps", &Sample::taps),
                  field("weights", &Sample::weights), field("owner", &Sample::owner).required(),
                  field("created", &Sample::created), field("id", &Sample::id),
                  field("a", &Sample::a));
}

} // namespace qov::metatest
