// The single-record hardware sections: setup, network, afe and power.

#include "HardwareDocument.h"

#include "core/testsupport/ErrorOf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qov::sequence::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Holds the ten keys that have no default here, leaving out the flags. Every line starts with two
// spaces and ends with a newline; afeWith relies on both to find and replace a line.
const std::string fullAfe = "afe:\n"
                            "  vcapower: normal\n"
                            "  pgaclamp: '0'\n"
                            "  pgagain: high\n"
                            "  activeterm: disabled\n"
                            "  activetermval: ultra\n"
                            "  lnaclamp: auto\n"
                            "  lnagain: med\n"
                            "  lnahpf: low\n"
                            "  lpf: ultra\n"
                            "  digihpf: off\n";

// Returns fullAfe with one key changed, or with the key appended as a last line if it is not
// there. An empty value leaves the key with a YAML null, which the tests use for "present but
// blank".
std::string afeWith(const std::string& key, const std::string& value) {
    std::string text = fullAfe;
    // The leading spaces and the colon make the match exact: searching for activeterm cannot stop
    // at activetermval.
    const auto at = text.find("  " + key + ":");
    if (at == std::string::npos) {
        return text + "  " + key + ": " + value + "\n";
    }
    // The newline itself stays outside the replaced range, so the next key keeps its own line.
    const auto end = text.find('\n', at);
    return text.replace(at, end - at, "  " + key + ": " + value);
}

// Reads each text and compares the whole error. An empty expected error marks a text that must be
// accepted.
void expectCases(const std::vector<ErrorCase>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(hardwareReadError(c.text), c.error) << c.text;
    }
}

TEST(SetupSection, StimulusIsRequiredAndVsoundDefaults) {
    const auto doc = read("setup: {stimulus: none}");
    EXPECT_EQ(doc.setup.stimulus, driver::Stimulus::none);
    EXPECT_EQ(doc.setup.vsound, 1540.0);
    // 154000 cm/s is 1540 m/s, so the explicit speed ends up equal to the default.
    EXPECT_EQ(read("setup: {stimulus: afeconst, vsound: 154000 cm/s}").setup,
              (SetupInfo{driver::Stimulus::afeConst, 1540.0}));
    EXPECT_EQ(read("setup: {stimulus: pulse, vsound: 1480mps}").setup.vsound, 1480.0);

    // A null stimulus counts as a missing one. A speed needs a unit of the right kind: a bare
    // number and a length both fail, with different source units in the message.
    expectCases({
        {"setup: {vsound: 1540 m/s}", "Node 'setup': Node 'stimulus': Missing node 'stimulus'"},
        {"setup: {stimulus: ~}", "Node 'setup': Node 'stimulus': Missing node 'stimulus'"},
        {"setup: {stimulus: none, vsound: 1540}",
         "Node 'setup': Node 'vsound': Cannot convert from unitless to m/s"},
        {"setup: {stimulus: none, vsound: 5 mm}",
         "Node 'setup': Node 'vsound': Cannot convert from mm to m/s"},
        {"setup: {stimulus: none, foo: 1}",
         "Node 'setup': Node 'foo': Unexpected node, valid tags are: 'stimulus', 'vsound'"},
    });
    // Names are matched with their case, so 'None' is not 'none'. The list of valid names that
    // follows is left unpinned.
    EXPECT_THAT(hardwareReadError("setup: {stimulus: None}"),
                StartsWith("Node 'setup': Node 'stimulus': Unrecognized Stimulus: 'None'; valid "
                           "values are: "));
    // A map where a name is due reads as the empty name.
    EXPECT_THAT(hardwareReadError("setup: {stimulus: {a: 1}}"),
                StartsWith("Node 'setup': Node 'stimulus': Unrecognized Stimulus: ''"));
}

TEST(SetupSection, EquationsWaitForEvaluation) {
    const auto producer = parse("setup: {stimulus: '{stim}', vsound: '{vsound}'}");
    // Until evaluation the fields keep their starting values: -1 for the required enumeration and
    // the default speed for vsound.
    EXPECT_EQ(static_cast<int>(producer.value.setup.stimulus), -1);
    EXPECT_EQ(producer.value.setup.vsound, 1540.0);
    // The tree has one child for the section that contains equations, and below it one child for
    // each of its two equations.
    ASSERT_EQ(producer.tree->children.size(), 1u);
    EXPECT_EQ(producer.tree->children[0]->children.size(), 2u);

    // An enumeration equation takes text, which is looked up like a name in the document, while a
    // measured field takes a quantity that is converted: 150000 cm/s gives 1500 m/s.
    const auto made = producer.produce(
        {{"stim", std::string("pulsesync")}, {"vsound", Quantity(150000, UnitType::cmPerS)}});
    EXPECT_EQ(made.setup.stimulus, driver::Stimulus::pulseSync);
    EXPECT_DOUBLE_EQ(made.setup.vsound, 1500.0);
    // A number for stim fails on its type before any name lookup.
    EXPECT_THAT(qov::test::produceError(
                    producer, {{"stim", Quantity(1)}, {"vsound", Quantity(1540, UnitType::mPerS)}}),
                StartsWith("Attempt to retrieve parameter 'equation' as type string when type is"));
}

TEST(NetworkSection, LimitsAreInclusiveAndUnitsForced) {
    // The rate is held in kbps, so 40 Mbps is stored as 40000.
    const auto doc = read("network: {maxDataRate: 40Mbps, packetSize: 16384 bytes}");
    EXPECT_EQ(doc.network.maxDataRate, 40000.0);
    EXPECT_EQ(doc.network.packetSize, 16384u);

    const auto network = [](const std::string& rate, const std::string& size) {
        return "network: {maxDataRate: " + rate + ", packetSize: " + size + "}";
    };
    // Rates run from 1 kbps to 1 Gbps, both included, so 999 bps fails as 0.999. The packet size
    // is a 16-bit integer: 127 is caught by the minimum, but 65536 and -1 already fail in the
    // conversion, before the limits are looked at. A size without a unit also gives a different
    // error from a rate without one.
    expectCases({
        {network("1kbps", "128 bytes"), ""},
        {network("1Gbps", "65535 bytes"), ""},
        {network("999bps", "128 bytes"),
         "Node 'network': Node 'maxDataRate': Value 0.999 for maxDataRate is less than min of 1"},
        {network("1.5Gbps", "128 bytes"), "Node 'network': Node 'maxDataRate': Value 1.5e+06 for "
                                          "maxDataRate is greater than max of 1e+06"},
        {network("40", "128 bytes"),
         "Node 'network': Node 'maxDataRate': Cannot convert from unitless to kbps"},
        {network("40Mbps", "127 bytes"),
         "Node 'network': Node 'packetSize': Value 127 for packetSize is less than min of 128"},
        {network("40Mbps", "65536 bytes"), "Node 'network': Node 'packetSize': Failed to convert "
                                           "65536 to uint16: bad numeric conversion: positive "
                                           "overflow"},
        {network("40Mbps", "-1 bytes"), "Node 'network': Node 'packetSize': Failed to convert -1 "
                                        "to uint16: bad numeric conversion: negative overflow"},
        {network("40Mbps", "16384"),
         "Node 'network': Node 'packetSize': Could not parse constant value: '16384'"},
        {"network: {packetSize: 128 bytes}",
         "Node 'network': Node 'maxDataRate': Missing node 'maxDataRate'"},
        {"network: {maxDataRate: 1Mbps}",
         "Node 'network': Node 'packetSize': Missing node 'packetSize'"},
    });
    EXPECT_EQ(hardwareReadError("network: {maxDataRate: 40Mbps, packetSize: 128 bytes, mtu: 1}"),
              "Node 'network': Node 'mtu': Unexpected node, valid tags are: 'maxDataRate', "
              "'packetSize'");
}

TEST(NetworkSection, ConstantBesideAnEquationIsCheckedWhenRead) {
    // This parses without producing, so the error shows that an equation in one field does not
    // postpone the check of a constant in another.
    EXPECT_EQ(
        hardwareParseError("network: {maxDataRate: '{rate}', packetSize: 100 bytes}"),
        "Node 'network': Node 'packetSize': Value 100 for packetSize is less than min of 128");

    const auto producer = parse("network: {maxDataRate: '{rate}', packetSize: 128 bytes}");
    EXPECT_EQ(producer.produce({{"rate", Quantity(40, UnitType::Mbps)}}).network.maxDataRate,
              40000.0);
    // The value is compared after conversion, 2 Gbps being 2e+06 kbps, while the list of inputs
    // repeats the quantity as it was given.
    EXPECT_EQ(qov::test::produceError(producer, {{"rate", Quantity(2, UnitType::Gbps)}}),
              "Value 2e+06 for maxDataRate is greater than max of 1e+06 when evaluating equation "
              "'{rate}' with inputs: 'rate' -> 2 Gbps");
}

TEST(AfeSection, NamesAreExactAndFlagsDefaultToFalse) {
    const auto afe = read(fullAfe).afe;
    EXPECT_EQ(afe.vcapower, afe::VcaPower::normal);
    // The names '0' and 'auto' cannot be C++ identifiers, hence the enumerators zero and
    // automatic. The text '0' is a name and not a number: its enumerator has the value 2.
    EXPECT_EQ(afe.pgaclamp, afe::PgaClamp::zero);
    EXPECT_EQ(static_cast<int>(afe.pgaclamp), 2);
    EXPECT_EQ(static_cast<int>(afe.activeterm), 1);
    EXPECT_EQ(afe.lnaclamp, afe::LnaClamp::automatic);
    EXPECT_EQ(afe.digihpf, afe::DigiHpf::off);
    EXPECT_FALSE(afe.chopper || afe.dither || afe.disableLna || afe.disableVca || afe.res12bits ||
                 afe.averageChannels);

    EXPECT_EQ(read(afeWith("pgaclamp", "m2")).afe.pgaclamp, afe::PgaClamp::m2);
    EXPECT_EQ(read(afeWith("activeterm", "enabled")).afe.activeterm, afe::AcTerm::enabled);
    // A blank flag counts as absent and keeps its default, false for this one.
    EXPECT_FALSE(read(afeWith("chopper", "")).afe.chopper);
    // Flags accept the YAML spellings of a boolean such as yes and ON, but not the digit 1, which
    // is refused at the end of this test.
    EXPECT_TRUE(read(afeWith("dither", "yes")).afe.dither);
    EXPECT_TRUE(read(afeWith("dither", "ON")).afe.dither);
    EXPECT_TRUE(read(afeWith("averageChannels", "true")).afe.averageChannels);

    EXPECT_THAT(hardwareReadError(afeWith("pgaclamp", "-2")),
                StartsWith("Node 'afe': Node 'pgaclamp': Unrecognized PgaClamp: '-2'; valid values "
                           "are: "));
    EXPECT_THAT(hardwareReadError(afeWith("vcapower", "Low")),
                StartsWith("Node 'afe': Node 'vcapower': Unrecognized VcaPower: 'Low'"));
    EXPECT_THAT(hardwareReadError(afeWith("lnagain", "medium")),
                StartsWith("Node 'afe': Node 'lnagain': Unrecognized LnaGain: 'medium'"));
    // Blank means absent here too, but this key has no default, so it becomes a missing node.
    EXPECT_EQ(hardwareReadError(afeWith("vcapower", "")),
              "Node 'afe': Node 'vcapower': Missing node 'vcapower'");
    EXPECT_EQ(hardwareReadError(afeWith("dither", "1")),
              "Node 'afe': Node 'dither': Cannot parse '1' as equation or boolean");
}

TEST(AfeSection, MissingKeyIsReportedBeforeAnUnexpectedOne) {
    // The text gets two faults, an unknown key at the end and a removed required key, to show
    // which of them is reported.
    std::string text = afeWith("foo", "1");
    text.erase(text.find("  vcapower: normal\n"), std::string("  vcapower: normal\n").size());
    EXPECT_EQ(hardwareReadError(text), "Node 'afe': Node 'vcapower': Missing node 'vcapower'");
    // Keys are matched with their case: disableLNA is unknown although disableLna is valid. The
    // message lists the valid keys in field order.
    EXPECT_EQ(hardwareReadError(afeWith("disableLNA", "true")),
              "Node 'afe': Node 'disableLNA': Unexpected node, valid tags are: 'vcapower', "
              "'pgaclamp', 'pgagain', 'activeterm', 'activetermval', 'lnaclamp', 'lnagain', "
              "'lnahpf', 'lpf', 'digihpf', 'chopper', 'dither', 'disableLna', 'disableVca', "
              "'res12bits', 'averageChannels'");
}

TEST(AfeSection, EnumerationEquationTakesATextResult) {
    // The inner single quotes become part of the YAML text and keep the braces from being read as
    // a map.
    const auto producer = parse(afeWith("lnagain", "'{lna_gain}'"));
    EXPECT_EQ(static_cast<int>(producer.value.afe.lnagain), -1);
    EXPECT_EQ(producer.produce({{"lna_gain", std::string("high")}}).afe.lnagain,
              afe::LnaGain::high);
    // An unknown name found during evaluation is reported without the section and field path that
    // parsing puts in front.
    EXPECT_THAT(qov::test::produceError(producer, {{"lna_gain", std::string("loud")}}),
                StartsWith("Unrecognized LnaGain: 'loud'"));
    // With the tree the equation is written in place of the field, which still holds -1 at this
    // point.
    EXPECT_THAT(write(producer.value, producer.tree.get()), HasSubstr("lnagain: \"{lna_gain}\""));
}

TEST(PowerSection, DefaultsUnitsAndLimits) {
    // An empty section is valid, as none of its keys is required.
    EXPECT_EQ(read("power: {}").power, PowerSupplyInfo{});
    const auto power = read("power: {vpp: 30 V, vnn: 40V, powerSyncFreq0: 1 MHz, powerSyncFreq1: "
                            "400kHz, powerSyncFreq2: 0 kHz, freqOffset: -9%, disablePowerBuf: "
                            "false}")
                           .power;
    EXPECT_EQ(power, (PowerSupplyInfo{30, 40, 1000, 400, 0, -9, false}));
    // The default of this flag is true, so a blank value reads as true, unlike the afe flags.
    EXPECT_TRUE(read("power: {disablePowerBuf: }").power.disablePowerBuf);

    const auto one = [](const std::string& key, const std::string& value) {
        return "power: {" + key + ": " + value + "}";
    };
    // Limits are inclusive and apply after conversion, so 45000 mV is refused as 45 V. The sync
    // frequencies are whole kHz: a constant of 300.5kHz is refused outright, and 70000 kHz exceeds
    // the 16-bit range (65535) before the maximum of 750 is compared.
    expectCases({
        {one("vpp", "40 V"), ""},
        {one("vpp", "10 V"), ""},
        {one("vpp", "40.5 V"),
         "Node 'power': Node 'vpp': Value 40.5 for vpp is greater than max of 40"},
        {one("vpp", "9.99 V"),
         "Node 'power': Node 'vpp': Value 9.99 for vpp is less than min of 10"},
        {one("vpp", "45000 mV"),
         "Node 'power': Node 'vpp': Value 45 for vpp is greater than max of 40"},
        {one("vnn", "20"), "Node 'power': Node 'vnn': Cannot convert from unitless to V"},
        {one("vnn", "20 kHz"), "Node 'power': Node 'vnn': Cannot convert from kHz to V"},
        {one("freqOffset", "9.33%"), ""},
        {one("freqOffset", "-10.67%"), ""},
        {one("freqOffset", "-11%"),
         "Node 'power': Node 'freqOffset': Value -11 for freqOffset is less than min of -10.67"},
        {one("freqOffset", "-9"),
         "Node 'power': Node 'freqOffset': Cannot convert from unitless to %"},
        {one("powerSyncFreq0", "1200kHz"), ""},
        {one("powerSyncFreq0", "1201kHz"),
         "Node 'power': Node 'powerSyncFreq0': Value 1201 for powerSyncFreq0 is greater than max "
         "of 1200"},
        {one("powerSyncFreq1", "401 kHz"),
         "Node 'power': Node 'powerSyncFreq1': Value 401 for powerSyncFreq1 is greater than max "
         "of 400"},
        {one("powerSyncFreq2", "751kHz"),
         "Node 'power': Node 'powerSyncFreq2': Value 751 for powerSyncFreq2 is greater than max "
         "of 750"},
        {one("powerSyncFreq2", "300.5kHz"),
         "Node 'power': Node 'powerSyncFreq2': Could not parse constant value: '300.5kHz'"},
        {one("powerSyncFreq0", "300"),
         "Node 'power': Node 'powerSyncFreq0': Could not parse constant value: '300'"},
        {one("powerSyncFreq2", "70000 kHz"),
         "Node 'power': Node 'powerSyncFreq2': Failed to convert 70000 to uint16: bad numeric "
         "conversion: positive overflow"},
        {one("disablePowerBuf", "maybe"),
         "Node 'power': Node 'disablePowerBuf': Cannot parse 'maybe' as equation or boolean"},
        {one("vPP", "10 V"),
         "Node 'power': Node 'vPP': Unexpected node, valid tags are: 'vpp', 'vnn', "
         "'powerSyncFreq0', 'powerSyncFreq1', 'powerSyncFreq2', 'freqOffset', 'disablePowerBuf'"},
    });
}

TEST(PowerSection, EquationResultsAreCheckedEachTime) {
    // A constant after an equation in the same section is still checked when read.
    EXPECT_EQ(
        hardwareParseError("power: {vpp: '{vpp}', freqOffset: 12%}"),
        "Node 'power': Node 'freqOffset': Value 12 for freqOffset is greater than max of 9.33");

    const auto producer = parse("power: {vpp: '{vpp}', powerSyncFreq1: '{sync}'}");
    // Builds both inputs with the proper units, so the failures that use it come from the limits
    // and not from a unit.
    const auto inputs = [](double volts, double kilohertz) {
        return meta::Inputs{{"vpp", Quantity(volts, UnitType::V)},
                            {"sync", Quantity(kilohertz, UnitType::kHz)}};
    };
    const auto made = producer.produce(inputs(35, 250.7));
    EXPECT_EQ(made.power.vpp, 35.0);
    // A computed frequency loses its fraction, 250.7 giving 250, whereas a constant with a
    // fraction is refused when read.
    EXPECT_EQ(made.power.powerSyncFreq1, 250u);
    EXPECT_THAT(qov::test::produceError(producer, inputs(45, 300)),
                StartsWith("Value 45 for vpp is greater than max of 40 when evaluating equation "
                           "'{vpp}'"));
    EXPECT_THAT(qov::test::produceError(producer, inputs(30, 401)),
                StartsWith("Value 401 for powerSyncFreq1 is greater than max of 400"));
    // Units are enforced on evaluated results as well, so a plain 30 does not pass as volts.
    EXPECT_THAT(qov::test::produceError(
                    producer, {{"vpp", Quantity(30)}, {"sync", Quantity(1, UnitType::kHz)}}),
                StartsWith("Cannot convert from unitless to V"));
}

TEST(SingleRecordSections, WrittenFormsLeaveDefaultsOut) {
    HardwareDocument doc;
    doc.setup = {driver::Stimulus::none, 1540.0};
    doc.afe = read(fullAfe).afe;
    doc.network = {40000.0, 16384};
    // The speed equals its default and is left out, and so is the whole power section, which was
    // not touched. The clamp is written as a bare 0, so the next check makes sure that it still
    // reads back as the name '0'.
    EXPECT_EQ(write(doc), "setup: {stimulus: none}\n"
                          "afe:\n"
                          "  vcapower: normal\n"
                          "  pgaclamp: 0\n"
                          "  pgagain: high\n"
                          "  activeterm: disabled\n"
                          "  activetermval: ultra\n"
                          "  lnaclamp: auto\n"
                          "  lnagain: med\n"
                          "  lnahpf: low\n"
                          "  lpf: ultra\n"
                          "  digihpf: off\n"
                          "network: {maxDataRate: 40000 kbps, packetSize: 16384 bytes}");
    EXPECT_EQ(read(write(doc)).afe.pgaclamp, afe::PgaClamp::zero);

    doc.setup.vsound = 1545.5;
    doc.afe.dither = true;
    doc.afe.chopper = true;
    // The three power fields set here differ from their defaults, so the section appears with just
    // these keys. They come out in field order, not in the order of assignment, as do chopper and
    // dither.
    doc.power.freqOffset = -9;
    doc.power.disablePowerBuf = false;
    doc.power.powerSyncFreq2 = 301;
    const std::string written = write(doc);
    EXPECT_THAT(written, HasSubstr("setup: {stimulus: none, vsound: 1545.5 m/s}\n"));
    EXPECT_THAT(written, HasSubstr("  digihpf: off\n  chopper: true\n  dither: true\npower:\n"
                                   "  powerSyncFreq2: 301 kHz\n  freqOffset: -9 %\n"
                                   "  disablePowerBuf: false\n"));
    EXPECT_EQ(read(written).power, doc.power);
    EXPECT_EQ(read(written).afe, doc.afe);

    // The value 3 has no name to write, so writing fails instead of producing text that could not
    // be read back.
    doc.afe.pgaclamp = static_cast<afe::PgaClamp>(3);
    EXPECT_EQ(qov::test::errorOf([&] { write(doc); }), "Unrecognized PgaClamp: 3");
}

TEST(SingleRecordSections, EquationsAreWrittenEvenAtTheirDefault) {
    // Before evaluation both fields hold their defaults, which would normally be left out. The
    // tree records that they come from equations, so they must be written or the document would
    // lose them.
    const auto producer = parse("setup: {stimulus: none, vsound: '{vsound}'}\n"
                                "power: {disablePowerBuf: '{noBuffer}'}");
    EXPECT_EQ(write(producer.value, producer.tree.get()),
              "setup: {stimulus: none, vsound: \"{vsound}\"}\n"
              "power:\n  disablePowerBuf: \"{noBuffer}\"");
    // Without the tree the writer sees plain default values, and the equation disappears from the
    // text.
    EXPECT_THAT(write(producer.value), HasSubstr("setup: {stimulus: none}"));
}

} // namespace
} // namespace qov::sequence::test
