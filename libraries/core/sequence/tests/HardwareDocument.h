#pragma once

// Stands in for the script in the tests of its hardware sections: each section under its
// key, read and written by the same codec, none of them required.

#include "core/sequence/AfeInfo.h"
#include "core/sequence/ApodizationInfo.h"
#include "core/sequence/GainCurves.h"
#include "core/sequence/LineFormationInfo.h"
#include "core/sequence/PowerSupplyInfo.h"
#include "core/sequence/SasbInfo.h"
#include "core/sequence/SetupInfo.h"
#include "core/testsupport/YamlRecords.h"

#include <string>
#include <vector>

namespace qov::test {}

namespace qov::sequence::test {

// The shared helpers of qov::test stay reachable as test:: beside this area's own.
using namespace ::qov::test;

struct HardwareDocument {
    SetupInfo setup;
    AfeInfo afe;
    PowerSupplyInfo power;
    NetworkInfo network;
    TgcSection tgc;
    TgcSection dtgc;
    LateralGainSection lgc;
    TgcMaxSection tgcmax;
    std::vector<std::string> autoGainSel;
    std::vector<std::string> sliderTgcSel;
    ApodizationSection apod;
    LineFormationSection lineformation;
    SasbSection sasb;
};

inline auto qovFields(const HardwareDocument*) {
    using namespace meta;
    using R = HardwareDocument;
    return fields(field("setup", &R::setup), field("afe", &R::afe), field("power", &R::power),
                  field("network", &R::network), field("tgc", &R::tgc), field("dtgc", &R::dtgc),
                  field("lgc", &R::lgc), field("tgcmax", &R::tgcmax),
                  field("autoGainSel", &R::autoGainSel), field("sliderTgcSel", &R::sliderTgcSel),
                  field("apod", &R::apod), field("lineformation", &R::lineformation),
                  field("sasb", &R::sasb));
}

inline HardwareDocument read(const std::string& text) {
    return qov::test::decodeYaml<HardwareDocument>(text);
}

/// The message of the error that reading the text raises, or "" when it reads.
inline std::string hardwareReadError(const std::string& text) {
    return qov::test::decodeError<HardwareDocument>(text);
}

inline meta::Producer<HardwareDocument> parse(const std::string& text) {
    return meta::makeProducer<HardwareDocument>(YAML::Load(text));
}

/// The message of the error that parsing the text with a walker tree raises, or "".
inline std::string hardwareParseError(const std::string& text) {
    try {
        parse(text);
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

/// The sections written with the equations of the tree, one line per key where flow style
/// allows.
inline std::string write(const HardwareDocument& document, const meta::FetchNode* tree = nullptr) {
    return qov::test::encodeYaml(document, tree);
}

/// A case of a table: the YAML text and the error it must raise ("" when it reads).
struct ErrorCase {
    std::string text;
    std::string error;
};

} // namespace qov::sequence::test
