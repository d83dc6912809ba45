#pragma once

// A stand-in for the script in tests of the B-mode processing sections: each section under
// its key, read and written by the same codec.

#include "core/meta/Codec.h"
#include "core/sequence/AutoContactInfo.h"
#include "core/sequence/AutoGainInfo.h"
#include "core/sequence/AutoHeartRateInfo.h"
#include "core/sequence/AutoMotionInfo.h"
#include "core/sequence/EdgeInfo.h"
#include "core/sequence/EnhanceInfo.h"
#include "core/sequence/EnvLogInfo.h"
#include "core/sequence/GammaInfo.h"
#include "core/sequence/JpegInfo.h"
#include "core/sequence/PersistInfo.h"
#include "core/sequence/SCurveInfo.h"

#include <yaml-cpp/yaml.h>

#include <string>

namespace qov::test {}

namespace qov::sequence::test {

// The shared helpers of qov::test stay reachable as test:: beside this area's own.
using namespace ::qov::test;

struct BModeDocument {
    EnvLogSection envlog;
    EnhanceSection enhance;
    EdgeSection edge;
    GammaSection gamma;
    SCurveSection scurve;
    ScaleSection scale;
    PersistSection persist;
    JpegSection compress;
    AutoGainSection autogain;
    AutoContactSection autocontact;
    AutoMotionSection automotion;
    AutoHeartRateSection autohr;
    FlashSuppressSection flash;
    EnhanceSection cfienhance;
};

inline auto qovFields(const BModeDocument*) {
    using namespace meta;
    using D = BModeDocument;
    return fields(field("envlog", &D::envlog), field("enhance", &D::enhance),
                  field("edge", &D::edge), field("gamma", &D::gamma), field("scurve", &D::scurve),
                  field("scale", &D::scale), field("persist", &D::persist),
                  field("compress", &D::compress), field("autogain", &D::autogain),
                  field("autocontact", &D::autocontact), field("automotion", &D::automotion),
                  field("autohr", &D::autohr), field("flash", &D::flash),
                  field("cfienhance", &D::cfienhance));
}

QOV_RECORD_EQUALITY(BModeDocument)

/// The document with its tree of equations.
inline meta::Producer<BModeDocument> readDocument(const std::string& text) {
    return meta::makeProducer<BModeDocument>(YAML::Load(text));
}

/// The message of the error that reading raises, or "" when the text reads.
inline std::string bModeReadError(const std::string& text) {
    try {
        readDocument(text);
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

/// One block "1" of a section, given as the text of its map.
inline std::string oneBlock(const std::string& section, const std::string& block) {
    return section + ":\n  '1': " + block + "\n";
}

/// The document written as YAML, with the equations of the tree when one is given.
inline YAML::Node writeDocument(const BModeDocument& document,
                                const meta::FetchNode* tree = nullptr) {
    YAML::Node node;
    meta::encodeRecord(node, document, tree);
    return node;
}

inline std::string emitted(const YAML::Node& node) {
    YAML::Emitter out;
    out << node;
    return out.c_str();
}

/// Reads block "1" of the section with a tree and writes it back with that tree.
inline std::string rewrittenBlock(const std::string& section, const std::string& block) {
    const auto producer = readDocument(oneBlock(section, block));
    return emitted(writeDocument(producer.value, producer.tree.get())[section]["1"]);
}

/// The message of the error that evaluating the equations raises, or "" when they evaluate.
inline std::string evaluationError(const meta::Producer<BModeDocument>& producer,
                                   const meta::Inputs& inputs) {
    try {
        producer.produce(inputs);
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

} // namespace qov::sequence::test
