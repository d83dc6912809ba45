#pragma once

// Stands in for the script in the tests of its processing sections: each section under its
// key, read and written by the same codec, none of them required.

#include "core/sequence/ColourDoppler.h"
#include "core/sequence/ElementTestInfo.h"
#include "core/sequence/ImageBufferInfo.h"
#include "core/sequence/NeedleInfo.h"
#include "core/sequence/PluginInfo.h"
#include "core/sequence/ProcessInfo.h"
#include "core/sequence/PulsedWave.h"
#include "core/sequence/SpatialProcInfo.h"
#include "core/sequence/StrainProcInfo.h"
#include "core/sequence/VibroProcInfo.h"
#include "core/testsupport/YamlRecords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qov::sequence::processing {

struct ProcessingDocument {
    CfiLfSection cfilf;
    CfiWfAcSection cfiwfac;
    CfiProcSection cfiproc;
    PwWfSection pwwf;
    PwFftSection pwfft;
    NeedleSection needle;
    VibroProcSection vibro;
    StrainProcSection strain;
    SpatialProcSection spatialfilter;
    ImageBufferSection imagebuffer;
    InjectSection inject;
    MatchSection match;
    ElementTestSection elements;
    NoiseSection noise;
    PluginSection plugin;
    SendStreamSection stream;
    ProcessSection imageprocessing;
    ImagingSection imaging;
};

inline auto qovFields(const ProcessingDocument*) {
    using namespace meta;
    using R = ProcessingDocument;
    return fields(
        field("cfilf", &R::cfilf), field("cfiwfac", &R::cfiwfac), field("cfiproc", &R::cfiproc),
        field("pwwf", &R::pwwf), field("pwfft", &R::pwfft), field("needle", &R::needle),
        field("vibro", &R::vibro), field("strain", &R::strain),
        field("spatialfilter", &R::spatialfilter), field("imagebuffer", &R::imagebuffer),
        field("inject", &R::inject), field("match", &R::match), field("elements", &R::elements),
        field("noise", &R::noise), field("plugin", &R::plugin), field("stream", &R::stream),
        field("imageprocessing", &R::imageprocessing), field("imaging", &R::imaging));
}

QOV_RECORD_EQUALITY(ProcessingDocument)

inline ProcessingDocument read(const std::string& text) {
    return qov::test::decodeYaml<ProcessingDocument>(text);
}

/// The message of the error that reading the text raises, or "" when it reads.
inline std::string processingReadError(const std::string& text) {
    return qov::test::decodeError<ProcessingDocument>(text);
}

inline meta::Producer<ProcessingDocument> parse(const std::string& text) {
    return meta::makeProducer<ProcessingDocument>(YAML::Load(text));
}

/// The message of the error that parsing the text with a walker tree raises, or "".
inline std::string processingParseError(const std::string& text) {
    try {
        parse(text);
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

inline std::string write(const ProcessingDocument& document,
                         const meta::FetchNode* tree = nullptr) {
    return qov::test::encodeYaml(document, tree);
}

/// The producer's document written with its equations.
inline std::string rewrite(const meta::Producer<ProcessingDocument>& producer) {
    return write(producer.value, producer.tree.get());
}

/// A case of a table: the YAML text and the error it must raise ("" when it reads).
struct ErrorCase {
    std::string text;
    std::string error;
};

/// Reads a table of cases, each with the error it must raise ("" when it reads).
inline void expectCases(const std::vector<ErrorCase>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(processingReadError(c.text), c.error) << c.text;
    }
}

/// The keys of a YAML map, in document order.
inline std::vector<std::string> keysOf(const YAML::Node& node) {
    std::vector<std::string> keys;
    for (const auto& entry : node) {
        keys.push_back(entry.first.as<std::string>());
    }
    return keys;
}

/// The keys that a block of `section` is written with.
template <class Info>
std::vector<std::string> writtenKeys(const Info& block, const meta::FetchNode* tree = nullptr) {
    YAML::Node node;
    meta::encodeRecord(node, block, tree);
    return keysOf(node);
}

} // namespace qov::sequence::processing
