#pragma once

// The scanner script: the YAML description of how a scanner is programmed for one imaging
// application, as one record of 48 sections. Equations in it are kept on the walker tree
// of its producer and evaluated later against the imaging parameters.
//
//   auto producer = parseScriptFile(path);       // record + pending equations
//   Script script = producer.produce(inputs);    // equations evaluated and checked

#include "core/meta/Producer.h"
#include "core/sequence/AfeInfo.h"
#include "core/sequence/ApodizationInfo.h"
#include "core/sequence/AutoContactInfo.h"
#include "core/sequence/AutoGainInfo.h"
#include "core/sequence/AutoHeartRateInfo.h"
#include "core/sequence/AutoMotionInfo.h"
#include "core/sequence/ColourDoppler.h"
#include "core/sequence/EdgeInfo.h"
#include "core/sequence/ElementTestInfo.h"
#include "core/sequence/EnhanceInfo.h"
#include "core/sequence/EnvLogInfo.h"
#include "core/sequence/GainCurves.h"
#include "core/sequence/GammaInfo.h"
#include "core/sequence/ImageBufferInfo.h"
#include "core/sequence/InertialInfo.h"
#include "core/sequence/JpegInfo.h"
#include "core/sequence/LineFormationInfo.h"
#include "core/sequence/NeedleInfo.h"
#include "core/sequence/PersistInfo.h"
#include "core/sequence/PluginInfo.h"
#include "core/sequence/PowerSupplyInfo.h"
#include "core/sequence/ProcessInfo.h"
#include "core/sequence/PulsedWave.h"
#include "core/sequence/RawDataInfo.h"
#include "core/sequence/SCurveInfo.h"
#include "core/sequence/SasbInfo.h"
#include "core/sequence/SetupInfo.h"
#include "core/sequence/SpatialProcInfo.h"
#include "core/sequence/StrainProcInfo.h"
#include "core/sequence/VibroProcInfo.h"

#include <string>
#include <vector>

namespace YAML {
class Node;
} // namespace YAML

namespace qov::sequence {

/// The sections in key order. A default Script (the start of every parse) names no stimulus
/// and no front-end setting, so it cannot be written until they are set.
struct Script {
    // Copies, moves and destruction walk every section's map: compiled once, in Script.cpp.
    Script() = default;
    Script(const Script& other);
    Script(Script&& other) noexcept;
    Script& operator=(const Script& other);
    Script& operator=(Script&& other) noexcept;
    ~Script();

    int version = 0;
    SetupInfo setup;
    AfeInfo afe;
    PowerSupplyInfo power;
    NetworkInfo network;
    TgcSection tgc;
    TgcSection dtgc;
    LateralGainSection lgc;
    TgcMaxSection tgcmax;
    std::vector<std::string> autoGainSel;  ///< "tgc" curves the automatic gain replaces
    std::vector<std::string> sliderTgcSel; ///< "dtgc" curves the TGC sliders apply to
    ApodizationSection apod;
    LineFormationSection lineformation;
    SasbSection sasb;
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
    CfiLfSection cfilf;
    CfiWfAcSection cfiwfac;
    CfiProcSection cfiproc;
    PwWfSection pwwf;
    PwFftSection pwfft;
    EnhanceSection cfienhance;
    NeedleSection needle;
    VibroProcSection vibro;
    StrainProcSection strain;
    SpatialProcSection spatialfilter;
    RawDataSection rawdata;
    ImageBufferSection imagebuffer;
    InjectSection inject;
    MatchSection match;
    ElementTestSection elements;
    NoiseSection noise;
    PluginSection plugin;
    SendStreamSection stream;
    ProcessSection imageprocessing;
    ImagingSection imaging;
    InertialInfo inertial;
};

inline auto qovFields(const Script*) {
    using namespace meta;
    using R = Script;
    return fields(
        field("version", &R::version).required(), field("setup", &R::setup).required(),
        field("afe", &R::afe).required(), field("power", &R::power).required(),
        field("network", &R::network).required(), field("tgc", &R::tgc), field("dtgc", &R::dtgc),
        field("lgc", &R::lgc), field("tgcmax", &R::tgcmax), field("autoGainSel", &R::autoGainSel),
        field("sliderTgcSel", &R::sliderTgcSel), field("apod", &R::apod),
        field("lineformation", &R::lineformation), field("sasb", &R::sasb),
        field("envlog", &R::envlog), field("enhance", &R::enhance), field("edge", &R::edge),
        field("gamma", &R::gamma), field("scurve", &R::scurve), field("scale", &R::scale),
        field("persist", &R::persist), field("compress", &R::compress),
        field("autogain", &R::autogain), field("autocontact", &R::autocontact),
        field("automotion", &R::automotion), field("autohr", &R::autohr), field("flash", &R::flash),
        field("cfilf", &R::cfilf), field("cfiwfac", &R::cfiwfac), field("cfiproc", &R::cfiproc),
        field("pwwf", &R::pwwf), field("pwfft", &R::pwfft), field("cfienhance", &R::cfienhance),
        field("needle", &R::needle), field("vibro", &R::vibro), field("strain", &R::strain),
        field("spatialfilter", &R::spatialfilter), field("rawdata", &R::rawdata),
        field("imagebuffer", &R::imagebuffer), field("inject", &R::inject),
        field("match", &R::match), field("elements", &R::elements), field("noise", &R::noise),
        field("plugin", &R::plugin), field("stream", &R::stream),
        field("imageprocessing", &R::imageprocessing), field("imaging", &R::imaging),
        field("inertial", &R::inertial).required());
}

/// Every section compared; a changed script is told by it.
bool operator==(const Script& a, const Script& b);
bool operator!=(const Script& a, const Script& b);

using ScriptProducer = meta::Producer<Script>;

/// Decodes a whole (merged) script: the record and the pruned tree of its equations. Every
/// failure throws std::runtime_error naming the path of keys, and nothing is returned.
ScriptProducer parseScript(const YAML::Node& node);
/// A null text throws std::invalid_argument.
ScriptProducer parseScript(const char* text);
ScriptProducer parseScript(const std::string& text);
ScriptProducer parseScriptFile(const std::string& path);

/// Writes the sections in key order into `target`, leaving empty ones out; with a walker
/// tree, fields that hold equations are written as their texts.
void encodeScript(const Script& script, YAML::Node& target, const meta::FetchNode* walker);

/// Replaces the file with the script, its equation fields written with the values they hold.
/// The script is encoded before the file is touched, so a failure keeps the old file.
void saveScript(const Script& script, const std::string& path);

} // namespace qov::sequence

QOV_META_EXTERN_RECORD(qov::sequence::Script);
