/*
 * Pins the script-facing names, positions, table sizes and error texts of the enum families for
 * inertial sensors, logging, needles, parameters, probes, sequences, tables, tests, windows and
 * event sections. For each type, checkMembers runs a generic round trip over its whole table,
 * knowing nothing but the type's bare name and size. What the round trip can't see is then spelled
 * out by hand: expectNames ties chosen texts to enumerators, expectRejected lists near misses that
 * must not be accepted, and literal numbers fix chosen positions. The tests share no state, so
 * they can run alone or in any order.
 */
#include "core/enums/Names.h"
#include "core/enums/types/EventConfigSectionEnums.h"
#include "core/enums/types/InertialEnums.h"
#include "core/enums/types/LogEnums.h"
#include "core/enums/types/NeedleEnums.h"
#include "core/enums/types/ParameterEnums.h"
#include "core/enums/types/ParserEnums.h"
#include "core/enums/types/ProbeEnums.h"
#include "core/enums/types/RawCompressionTypeEnums.h"
#include "core/enums/types/SequenceEnums.h"
#include "core/enums/types/TableEnums.h"
#include "core/enums/types/TestEnums.h"
#include "core/enums/types/WindowEnums.h"
#include "core/testsupport/ErrorOf.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace qov::enums {
namespace {

using qov::test::errorOf;

/// The number a text reads as, or -1 when it names nothing (keeps failures printable).
template <class E>
int numberOf(std::string_view text) {
    // Zero can't stand for "not found", because the first entry of each table has the value 0.
    // With -1, a missing name shows up as a plain integer mismatch such as "-1 vs 3".
    const auto value = tryFromString<E>(text);
    return value ? static_cast<int>(*value) : -1;
}

/// What a member of the family must look like from outside: its bare type name and size.
template <class E>
struct Member {
    // The name without its namespace, exactly as the error messages print it. It is typed by hand
    // next to E, so both have to be changed together when a type is renamed.
    std::string typeName;
    // The hand-written number of entries. Since values start at 0, it is also the first number
    // outside the table: for 7 entries the valid values are 0 to 6, and 7 must be refused.
    std::size_t count;
};

// Walks one table in both directions, value to name and name to value, then probes both sides of
// its range and an unknown name. It uses positions rather than enumerators, so two rows swapped in
// the table still pass here; the literal numbers in the tests below are what catch a reorder.
template <class E>
void checkMember(const Member<E>& expected) {
    // The same lines run for many types, so the type name is attached to each failure to tell them
    // apart.
    SCOPED_TRACE(expected.typeName);
    // A fatal check, because the steps below take the expected count as the first invalid value.
    // If the table had grown, that number would name a real entry. ASSERT leaves just this
    // function, so checkMembers still goes on to the next type.
    ASSERT_EQ(count<E>(), expected.count);

    // Values run 0..N-1 in table order; each name leads back to its own value, which also
    // catches a name written twice in one table.
    const auto all = values<E>();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto value = all[i];
        EXPECT_EQ(static_cast<std::size_t>(value), i);
        const std::string& name = toString(value);
        EXPECT_EQ(name, nameTable<E>()[i].name);
        // An empty name could make the round trip just as well as a real one, so it has to be
        // ruled out separately.
        EXPECT_FALSE(name.empty());
        // The throwing lookup and the optional one are both tried on the same name, so they can't
        // drift apart.
        EXPECT_EQ(static_cast<std::size_t>(fromString<E>(name)), i) << name;
        EXPECT_EQ(numberOf<E>(name), static_cast<int>(i)) << name;
    }

    // Kept signed and 32 bits wide so that it prints in the message as a plain decimal. For AOdr
    // with 7 entries the expected text is "Unrecognized AOdr: 7".
    const auto pastEnd = static_cast<std::int32_t>(expected.count);
    EXPECT_EQ(errorOf([&] { toString(static_cast<E>(pastEnd)); }),
              "Unrecognized " + expected.typeName + ": " + std::to_string(pastEnd));
    // The lower edge of the range. The message has to show -1, so the value must be printed as a
    // signed number and not wrapped to a large unsigned one.
    EXPECT_EQ(errorOf([] { toString(static_cast<E>(-1)); }),
              "Unrecognized " + expected.typeName + ": -1");
    // The non-throwing variant reports the same out-of-range value through an empty result instead
    // of an exception.
    EXPECT_FALSE(tryToString(static_cast<E>(pastEnd)));

    // This text must stay absent from every table checked here, or fromString would succeed and
    // there would be no message to inspect.
    const std::string message = errorOf([] { fromString<E>("no such name"); });
    const std::string prefix =
        "Unrecognized " + expected.typeName + ": 'no such name'; valid values are: '";
    // Just the start is compared, since the list of names that follows differs for each type. The
    // loop below checks that list without depending on its order.
    EXPECT_EQ(message.substr(0, prefix.size()), prefix);
    // The quotes around the name matter when one name is contained in another. In
    // RawCompressionType a bare "zip" would be found inside "7zip" and "bzip2", even if its own
    // entry were missing from the list.
    for (const auto& entry : table<E>()) {
        EXPECT_NE(message.find(std::string("'") + entry.name + "'"), std::string::npos)
            << entry.name;
    }
}

// Each argument brings its own enum type, deduced from Member<E>, so one call can cover unrelated
// enums. The comma fold runs the checks from left to right, in the order listed.
template <class... E>
void checkMembers(const Member<E>&... expected) {
    (checkMember(expected), ...);
}

/// Texts that must map to exactly these values.
template <class E>
void expectNames(std::initializer_list<std::pair<std::string_view, E>> rows) {
    // Both directions are needed: the first check shows that the text is accepted, the second that
    // it is also the spelling written back. A text that names nothing reads as -1 and fails with
    // the text printed.
    for (const auto& [text, value] : rows) {
        EXPECT_EQ(numberOf<E>(text), static_cast<int>(value)) << text;
        EXPECT_EQ(toString(value), text);
    }
}

/// Texts that look like names but are none.
template <class E>
void expectRejected(std::initializer_list<std::string_view> texts) {
    // A rejected text must give an empty optional from one lookup and a std::runtime_error from
    // the other, so callers of either kind see the miss.
    for (const auto text : texts) {
        EXPECT_FALSE(tryFromString<E>(text)) << text;
        EXPECT_THROW(fromString<E>(text), std::runtime_error) << text;
    }
}

// The sizes are literals on purpose: adding or removing an entry fails here until the number is
// updated, which prompts a look at the code that depends on the positions.
TEST(InertialEnums, AccelerometerGyroscopeAndCalibrationTablesRoundTrip) {
    using namespace qov::inertial;
    // AOdr and GOdr both have 7 entries but not the same ones, so equal sizes don't make two
    // tables interchangeable.
    checkMembers(Member<AOdr>{"AOdr", 7}, Member<AScale>{"AScale", 4}, Member<ALpf>{"ALpf", 5},
                 Member<ADcf>{"ADcf", 5}, Member<GOdr>{"GOdr", 7}, Member<GScale>{"GScale", 3},
                 Member<GLpf>{"GLpf", 4}, Member<GHpf>{"GHpf", 11},
                 Member<CalibrationType>{"CalibrationType", 4},
                 Member<CalibrationResult>{"CalibrationResult", 4});
}

TEST(InertialEnums, MagnetometerAndActionTablesRoundTrip) {
    using namespace qov::inertial;
    checkMembers(Member<MOdr>{"MOdr", 8}, Member<MScale>{"MScale", 4},
                 Member<MOperation>{"MOperation", 3}, Member<MPerf>{"MPerf", 4},
                 Member<Actions>{"Actions", 3});
}

// Names that look like numbers are compared as text, and similar tables keep separate sets of
// names. The "v" in the enumerators is there because a C++ identifier can't start with a digit,
// and the underscore in v0_625 stands for the decimal point.
TEST(InertialEnums, FiguresAreTextsAndLookAlikeTablesDiffer) {
    using namespace qov::inertial;
    // The value is the position, never the figure.
    expectNames<AOdr>({{"off", AOdr::off},
                       {"10", AOdr::v10},
                       {"50", AOdr::v50},
                       {"119", AOdr::v119},
                       {"952", AOdr::v952}});
    expectNames<GOdr>({{"15", GOdr::v15}, {"60", GOdr::v60}, {"119", GOdr::v119}});
    expectNames<AScale>({{"2", AScale::v2}, {"16", AScale::v16}});
    expectNames<GScale>({{"245", GScale::v245}, {"2000", GScale::v2000}});
    expectNames<ALpf>({{"105", ALpf::v105}, {"408", ALpf::v408}});
    expectNames<MOdr>(
        {{"0.625", MOdr::v0_625}, {"1.25", MOdr::v1_25}, {"2.5", MOdr::v2_5}, {"80", MOdr::v80}});
    expectNames<MScale>({{"4", MScale::v4}, {"12", MScale::v12}, {"16", MScale::v16}});
    EXPECT_EQ(static_cast<int>(MOdr::v0_625), 0);
    // "16" is a scale figure, yet its value is 3, the last of the 4 positions. Code that needs the
    // figure can't get it by casting the enum.
    EXPECT_EQ(static_cast<int>(MScale::v16), 3);

    // "15" belongs to GOdr. The others show that there is no numeric comparison, trimming or case
    // folding: "119.0" equals 119 as a number but not as text, and "0" is neither an alias for
    // "off" nor accepted as a position.
    expectRejected<AOdr>({"15", "119.0", " 119", "119 ", "Off", "0"});
    // The reverse of the AOdr case: "10" and "50" are names there and must fail here, while "119"
    // is a name in both tables.
    expectRejected<GOdr>({"10", "50", "119.0", " 119", "119 "});
    expectRejected<GScale>({"1000", "250"});
    // One figure has one spelling. An extra trailing zero, a dropped leading zero or a decimal
    // comma makes the text unknown.
    expectRejected<MOdr>({"0.6250", ".625", "80.0", "0,625"});

    expectNames<ADcf>({{"odr9", ADcf::odr9}, {"odr400", ADcf::odr400}});
    expectRejected<ADcf>({"9", "ODR9", "odr 9"});

    // Low-pass and high-pass gyroscope steps share words but not tables.
    expectNames<GLpf>({{"low", GLpf::low}, {"medium", GLpf::medium}, {"highest", GLpf::highest}});
    // Both texts are valid in GHpf, so this would fail if the two filter tables were ever merged
    // or mixed up.
    expectRejected<GLpf>({"none", "medium1"});
    expectNames<GHpf>({{"none", GHpf::none},
                       {"lowest", GHpf::lowest},
                       {"lower", GHpf::lower},
                       {"medium1", GHpf::medium1},
                       {"medium3", GHpf::medium3},
                       {"higher", GHpf::higher},
                       {"maximum", GHpf::maximum}});
    // The plain "medium" belongs to GLpf; here the medium steps carry a number, and 4 is not among
    // them.
    expectRejected<GHpf>({"medium", "medium4"});

    expectNames<MOperation>({{"off", MOperation::off},
                             {"single", MOperation::single},
                             {"continuous", MOperation::continuous}});
    expectNames<MPerf>({{"medium", MPerf::medium}, {"ultra", MPerf::ultra}});
}

TEST(InertialEnums, SentencesMatchWhole) {
    using namespace qov::inertial;
    // These four rows are the whole table. The text can't be derived from the enumerator:
    // deleteCalibrationFile reads "delete the calibration file", and the version without "the" is
    // rejected below.
    expectNames<CalibrationType>(
        {{"stationary calibration", CalibrationType::stationaryCalibration},
         {"motion calibration", CalibrationType::motionCalibration},
         {"stop calibration", CalibrationType::stopCalibration},
         {"delete the calibration file", CalibrationType::deleteCalibrationFile}});
    expectRejected<CalibrationType>(
        {"Motion calibration", "motion  calibration", "motion", "delete calibration file"});
    expectNames<CalibrationResult>({{"calibration succeeded", CalibrationResult::succeeded},
                                    {"calibration failed", CalibrationResult::failed},
                                    {"calibration not valid", CalibrationResult::notValid},
                                    {"calibration in progress", CalibrationResult::inProgress}});
    expectNames<Actions>(
        {{"configure imu", Actions::configureImu},
         {"return orientation data", Actions::returnOrientationData},
         {"stop returning orientation data", Actions::stopReturningOrientationData}});
    // Covers a doubled space, a text cut short, a change of case and an underscore in place of the
    // space. No normalising or prefix matching may let them through.
    expectRejected<Actions>(
        {"return  orientation data", "return orientation", "configure IMU", "configure_imu"});
}

TEST(LogNeedleParameterParserEnums, EveryTableRoundTrips) {
    // Level, Context and Type are given without their namespaces, since that is how the messages
    // name them.
    checkMembers(Member<log::Level>{"Level", 8}, Member<NeedleType>{"NeedleType", 9},
                 Member<parameter::Context>{"Context", 3}, Member<parameter::Type>{"Type", 3},
                 Member<ParserSection>{"ParserSection", 5},
                 Member<parameter::ContextTransform>{"ContextTransform", 4},
                 Member<parameter::Param>{"Param", 2});
}

TEST(LogNeedleParameterParserEnums, ExactNames) {
    expectNames<log::Level>({{"fatal", log::Level::fatal},
                             {"warn", log::Level::warn},
                             {"realtime", log::Level::realtime},
                             {"monitor", log::Level::monitor}});
    expectRejected<log::Level>({"warning", "Error", "WARN"});

    expectNames<NeedleType>({{"none", NeedleType::none},
                             {"other", NeedleType::other},
                             {"dovenna14", NeedleType::dovenna14},
                             {"murela12", NeedleType::murela12},
                             {"ulvo091220", NeedleType::ulvo091220},
                             {"ulvo090920", NeedleType::ulvo090920},
                             {"ulvo120920", NeedleType::ulvo120920}});
    // Several needle names differ by just a few digits, so the position is fixed as a number too.
    // An entry inserted ahead of this one would shift it from 5 to 6.
    EXPECT_EQ(static_cast<int>(NeedleType::ulvo091220), 5);
    // The display text is not the name.
    expectRejected<NeedleType>({"ULVO 0912-20", "None", "ulvo0912-20"});

    expectNames<parameter::Context>(
        {{"main", parameter::Context::main}, {"review video", parameter::Context::reviewVideo}});
    expectRejected<parameter::Context>({"reviewvideo", "review_video", "review  video"});

    expectNames<parameter::ContextTransform>(
        {{"viewport to scan convert", parameter::ContextTransform::viewportToScanConvert},
         {"prescan to sequence", parameter::ContextTransform::prescanToSequence},
         {"metrics to roi", parameter::ContextTransform::metricsToRoi},
         {"decimation to sampling rate", parameter::ContextTransform::decimationToSamplingRate}});
    expectRejected<parameter::ContextTransform>({"metrics to ROI", "metrics_to_roi"});

    expectNames<parameter::Type>({{"string", parameter::Type::string},
                                  {"quantity", parameter::Type::quantity},
                                  {"boolean", parameter::Type::boolean}});
    // "bool" is not accepted as a short form of "boolean", and "empty" is not a parameter type at
    // all.
    expectRejected<parameter::Type>({"empty", "bool"});
    expectNames<parameter::Param>(
        {{"vibro", parameter::Param::vibro}, {"shutdown", parameter::Param::shutdown}});
    expectNames<ParserSection>({{"blocks", ParserSection::blocks},
                                {"sequences", ParserSection::sequences},
                                {"script", ParserSection::script},
                                {"probe", ParserSection::probe},
                                {"parameters", ParserSection::parameters}});
}

// Uses 3 for both enums because it lies outside both: parameter::Type has values 0 to 2 and
// probe::Type 0 and 1. A new entry in parameter::Type would make 3 valid, and this test would need
// a higher number.
TEST(LogNeedleParameterParserEnums, EqualBareNamesGiveEqualMessages) {
    // Both read "Type": the message alone does not tell which enum failed.
    const auto parameterType = errorOf([] { toString(static_cast<parameter::Type>(3)); });
    EXPECT_EQ(parameterType, "Unrecognized Type: 3");
    EXPECT_EQ(errorOf([] { toString(static_cast<probe::Type>(3)); }), parameterType);
}

TEST(ProbeAndCompressionEnums, EveryTableRoundTrips) {
    checkMembers(Member<probe::AdapterType>{"AdapterType", 2},
                 Member<probe::BoardRevision>{"BoardRevision", 7}, Member<probe::Type>{"Type", 2},
                 Member<RawCompressionType>{"RawCompressionType", 4});
}

TEST(ProbeAndCompressionEnums, ExactNames) {
    // One name, a different value in each enum.
    EXPECT_EQ(numberOf<probe::Type>("linear"), 1);
    // A cast between the two enums would change the meaning: probe::Type::linear is 1, and 1 in
    // AdapterType is phased. Converting has to go by name or an explicit mapping.
    EXPECT_EQ(numberOf<probe::AdapterType>("linear"), 0);
    expectNames<probe::Type>({{"curved", probe::Type::curved}});
    expectNames<probe::AdapterType>({{"phased", probe::AdapterType::phased}});
    expectRejected<probe::Type>({"phased", "Curved"});

    expectNames<probe::BoardRevision>({{"0.9.0", probe::BoardRevision::v0_9_0},
                                       {"1.1.0", probe::BoardRevision::v1_1_0},
                                       {"1.1.1", probe::BoardRevision::v1_1_1},
                                       {"1.2.0", probe::BoardRevision::v1_2_0},
                                       {"2.1.0", probe::BoardRevision::v2_1_0}});
    // The digits of a revision say nothing about its value: "1.1.1" is 3 because of its place in
    // the table.
    EXPECT_EQ(static_cast<int>(probe::BoardRevision::v1_1_1), 3);
    // Revisions are whole texts and not parsed versions, so "1.1" doesn't stand for "1.1.0", and
    // the "v" of the enumerator is not part of the name.
    expectRejected<probe::BoardRevision>({"1.1", "1.1.0.0", "110", "v1.1.0", "1.1.0 "});

    expectNames<RawCompressionType>({{"bzip2", RawCompressionType::bzip2},
                                     {"lzop", RawCompressionType::lzop},
                                     {"7zip", RawCompressionType::sevenZip},
                                     {"zip", RawCompressionType::zip}});
    // The name starts with a digit, so the enumerator has to be spelled out as sevenZip; the text
    // stays "7zip".
    EXPECT_EQ(static_cast<int>(RawCompressionType::sevenZip), 2);
    expectRejected<RawCompressionType>({"7z", "7-zip", "ZIP", "bzip"});
}

TEST(SequenceEnums, EveryTableRoundTrips) {
    using namespace qov::sequence;
    checkMembers(Member<ApodizationType>{"ApodizationType", 6}, Member<DuplexMode>{"DuplexMode", 3},
                 Member<FocusType>{"FocusType", 3}, Member<IoType>{"IoType", 7},
                 Member<OutputType>{"OutputType", 2}, Member<ProcessType>{"ProcessType", 33},
                 Member<SpatialDataType>{"SpatialDataType", 2},
                 Member<SpatialFilterType>{"SpatialFilterType", 6},
                 Member<VibroMode>{"VibroMode", 3});
}

// Fixes positions as literal numbers. Entries swapped in a table would still pass the round trip,
// and the name checks too, because text and enumerator move together; these lines are what would
// fail.
TEST(SequenceEnums, ExactNamesAndNumbers) {
    using namespace qov::sequence;
    // The table builders write these numbers into scanner memory.
    EXPECT_EQ(static_cast<int>(ApodizationType::zero), 3);
    EXPECT_EQ(static_cast<int>(ApodizationType::ones), 4);
    // "none" is the last of the 7 entries, not the first, so an IoType set to zero does not mean
    // "none".
    EXPECT_EQ(static_cast<int>(IoType::none), 6);
    EXPECT_EQ(static_cast<int>(ProcessType::stream), 10);
    EXPECT_EQ(static_cast<int>(ProcessType::flashsuppress), 15);
    EXPECT_EQ(static_cast<int>(ProcessType::cfienhance), 19);
    EXPECT_EQ(static_cast<int>(ProcessType::needle), 25);
    // With 33 entries this is the last position. An entry inserted before it shifts this number,
    // and one added after it changes the count in the round-trip test.
    EXPECT_EQ(static_cast<int>(ProcessType::plugin), 32);

    expectNames<ApodizationType>({{"hamming", ApodizationType::hamming},
                                  {"hanning", ApodizationType::hanning},
                                  {"rectangular", ApodizationType::rectangular},
                                  {"triangular", ApodizationType::triangular}});
    expectNames<DuplexMode>({{"bimage", DuplexMode::bimage}});
    expectNames<FocusType>({{"none", FocusType::none}, {"fixed", FocusType::fixed}});
    expectNames<IoType>({{"iq16env8", IoType::iq16env8},
                         {"rf32rf16", IoType::rf32rf16},
                         {"iq16iq16", IoType::iq16iq16},
                         {"env8env8", IoType::env8env8},
                         {"none", IoType::none}});
    // The texts are upper case while the enumerators are lower case, so a name can't be rebuilt
    // from the identifier. IoType, by contrast, writes "iq" and "rf" in lower case.
    expectNames<OutputType>({{"IQ", OutputType::iq}, {"RF", OutputType::rf}});
    expectRejected<OutputType>({"iq", "rf", "Iq"});

    expectNames<ProcessType>({{"lineformation", ProcessType::lineformation},
                              {"envlog", ProcessType::envlog},
                              {"scurve", ProcessType::scurve},
                              {"autohr", ProcessType::autohr},
                              {"flashsuppress", ProcessType::flashsuppress},
                              {"cfilf", ProcessType::cfilf},
                              {"cfiwfac", ProcessType::cfiwfac},
                              {"spatialfilter", ProcessType::spatialfilter},
                              {"imagebuffer", ProcessType::imagebuffer},
                              {"elements", ProcessType::elements}});
    // "flash" is the key of the section that holds flash-suppression blocks, not a type.
    expectRejected<ProcessType>({"flash", "lineFormation", "element"});

    expectNames<SpatialDataType>({{"gray", SpatialDataType::gray}});
    expectRejected<SpatialDataType>({"grey"});
    // The mixed case of "LoG" is significant: neither "log" nor "LOG" may select the filter.
    expectNames<SpatialFilterType>({{"LoG", SpatialFilterType::laplacianOfGaussian},
                                    {"lineToLine", SpatialFilterType::lineToLine},
                                    {"unsharp", SpatialFilterType::unsharp}});
    expectRejected<SpatialFilterType>({"log", "LOG", "linetoline"});
    expectNames<VibroMode>({{"spectrum", VibroMode::spectrum}, {"wave", VibroMode::wave}});
}

TEST(TableTestWindowEnums, EveryTableRoundTrips) {
    checkMembers(Member<table::TableType>{"TableType", 9}, Member<test::Status>{"Status", 4},
                 Member<test::Type>{"Type", 20}, Member<WindowType>{"WindowType", 9});
}

TEST(TableTestWindowEnums, ExactNames) {
    expectNames<table::TableType>({{"apod", table::TableType::apod},
                                   {"proc", table::TableType::proc},
                                   {"dtgc", table::TableType::dtgc},
                                   {"wf", table::TableType::wf},
                                   {"jpeg", table::TableType::jpeg}});
    // The last of 9 positions, so an entry inserted anywhere before it shows up here.
    EXPECT_EQ(static_cast<int>(table::TableType::jpeg), 8);

    expectNames<test::Status>({{"passed", test::Status::passed}, {"user", test::Status::user}});
    expectNames<test::Type>({{"voltage", test::Type::voltage},
                             {"thermistor", test::Type::thermistor},
                             {"msp", test::Type::msp},
                             {"burnin", test::Type::burnin},
                             {"imaging", test::Type::imaging},
                             {"inactive", test::Type::inactive}});
    // Searching backwards from position 0 can match at the very start or not at all, which makes
    // this a "starts with" test. The names after the colon are left out, so new test types don't
    // break it.
    EXPECT_EQ(errorOf([] {
                  fromString<test::Type>("psu");
              }).rfind("Unrecognized Type: 'psu'; valid values are: ", 0),
              0u);

    expectNames<WindowType>({{"flatTop", WindowType::flatTop},
                             {"blackmanHarris", WindowType::blackmanHarris},
                             {"blackmanNuttal", WindowType::blackmanNuttal},
                             {"nuttal", WindowType::nuttal},
                             {"rectangle", WindowType::rectangle}});
    // Case, a trailing space and the doubled letter in "nuttall" each make a text unknown.
    // "rectangular" is the name ApodizationType uses; the window is called "rectangle", so the two
    // tables can't share their texts.
    expectRejected<WindowType>(
        {"Hamming", "hamming ", "flattop", "blackmanNuttall", "nuttall", "rectangular"});
}

// Lists all six sections by name.
TEST(EventConfigSectionEnum, RoundTripsInLayoutOrder) {
    checkMembers(Member<EventConfigSection>{"EventConfigSection", 6});
    expectNames<EventConfigSection>({{"tx", EventConfigSection::tx},
                                     {"mux", EventConfigSection::mux},
                                     {"tgc", EventConfigSection::tgc},
                                     {"rx", EventConfigSection::rx},
                                     {"mbf", EventConfigSection::mbf},
                                     {"event timer", EventConfigSection::eventTimer}});
    // Position 5 is the last of six, so a section inserted ahead of the event timer would fail
    // here as well as in the count.
    EXPECT_EQ(static_cast<int>(EventConfigSection::eventTimer), 5);
    // The space in "event timer" must be exactly one plain space; joining the words, an underscore
    // or a second space gives an unknown name.
    expectRejected<EventConfigSection>({"eventtimer", "event_timer", "event  timer", "TX"});
}

} // namespace
} // namespace qov::enums
