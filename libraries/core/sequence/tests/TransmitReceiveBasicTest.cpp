/*
 * Checks how the transmit and receive sections of a blocks document are parsed, validated,
 * computed and written back. Two helpers build a valid one-entry document for each section, and a
 * test passes key changes to make it deviate. parseBlocks gives a producer whose value holds the
 * parsed blocks and whose tree keeps the equations; produce then works out the fields from a set
 * of inputs. Writing needs that tree when a field came from an equation, since the parsed field
 * does not hold the equation's text.
 */
#include "core/sequence/ReceiveBasic.h"
#include "core/sequence/TransmitBasic.h"

#include "core/sequence/tests/BlocksTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace qov::sequence {
namespace {

using test::blocksParseError;
using test::errorOf;
using test::writtenText;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using Changes = std::vector<test::KeyChange>;

/// A transmit entry "b" with its five keys, changed.
std::string transmitDocument(const Changes& changes = {}) {
    // A change replaces the value of a listed key, adds a key that is not listed or, with nullptr,
    // takes the key out. The closing line break lets this text be joined with receiveDocument into
    // one document.
    return "tx:\n  b: " +
           test::flowKeys({{"shape", "+-"},
                           {"freq", "5 MHz"},
                           {"f-number", "2"},
                           {"channels", "all"},
                           {"max-aperture", "64"}},
                          changes) +
           "\n";
}

/// A receive entry "r" with its required keys, changed.
std::string receiveDocument(const Changes& changes = {}) {
    // The two focus depths are left out because the parser accepts an entry without them; tests
    // add them through changes.
    return "rx:\n  r: " +
           test::flowKeys({{"shallowfreq", "5 MHz"},
                           {"deepfreq", "3 MHz"},
                           {"filterdepth", "4 cm"},
                           {"fnumber", "2"},
                           {"channels", "all"},
                           {"apod", "1"},
                           {"ftype", "dynamic"},
                           {"dynSpeedCorrection", "1.0"}},
                          changes) +
           "\n";
}

TEST(TransmitReceiveBasicTest, TextsAreKeptAsWritten) {
    const auto producer = parseBlocks(transmitDocument() + receiveDocument());
    EXPECT_EQ(producer.value.tx.at("b"), (TransmitBasic{"+-", "5 MHz", "2", "all", "64"}));
    const ReceiveBasic& rx = producer.value.rx.at("r");
    EXPECT_EQ(rx.apod, "1");
    EXPECT_EQ(rx.dynSpeedCorrection, "1.0");
    EXPECT_EQ(rx.ftype, FocusType::dynamic);
    EXPECT_FALSE(rx.fixedFocusDepth || rx.focusSwitchDepth);
    // The flow-style input comes back in block style, with the keys in this order and no line
    // break at the end. The two absent depths leave no line.
    EXPECT_EQ(writtenText(producer.value), "tx:\n"
                                           "  b:\n"
                                           "    shape: +-\n"
                                           "    freq: 5 MHz\n"
                                           "    f-number: 2\n"
                                           "    channels: all\n"
                                           "    max-aperture: 64\n"
                                           "rx:\n"
                                           "  r:\n"
                                           "    shallowfreq: 5 MHz\n"
                                           "    deepfreq: 3 MHz\n"
                                           "    filterdepth: 4 cm\n"
                                           "    fnumber: 2\n"
                                           "    channels: all\n"
                                           "    apod: 1\n"
                                           "    ftype: dynamic\n"
                                           "    dynSpeedCorrection: 1.0");

    // Null optionals read as absent; set ones are written between ftype and the last key.
    const auto depths = parseBlocks(receiveDocument(
        {{"fixedFocusDepth", "~"}, {"focusSwitchDepth", "\"{nearfielddynfdepth}\""}}));
    EXPECT_FALSE(depths.value.rx.at("r").fixedFocusDepth);
    EXPECT_THAT(writtenText(depths.value, depths.tree.get()),
                HasSubstr("    ftype: dynamic\n    focusSwitchDepth: \"{nearfielddynfdepth}\"\n"
                          "    dynSpeedCorrection: 1.0"));
    EXPECT_EQ(parseBlocks(receiveDocument({{"ftype", "fixed"}})).value.rx.at("r").ftype,
              FocusType::fixed);
}

// An error names the path from the section towards the key, as far as the parser got. Required
// keys are looked for before unknown ones are reported: with shape renamed to Shape, the message
// is about the missing shape and not the unexpected Shape. A null value counts as missing.
TEST(TransmitReceiveBasicTest, KeysAreCheckedRequiredFirst) {
    const std::string allReceiveKeys =
        "'shallowfreq', 'deepfreq', 'filterdepth', 'fnumber', 'channels', 'apod', 'ftype', "
        "'fixedFocusDepth', 'focusSwitchDepth', 'dynSpeedCorrection'";
    const struct {
        std::string document;
        // Only the beginning of the message is compared, so the list of FocusType values at its
        // end is left open.
        std::string error;
    } cases[] = {
        {transmitDocument({{"max-aperture", nullptr}}),
         "Node 'tx': Node 'b': Node 'max-aperture': Missing node 'max-aperture'"},
        {transmitDocument({{"max-aperture", "~"}}),
         "Node 'tx': Node 'b': Node 'max-aperture': Missing node 'max-aperture'"},
        {transmitDocument({{"shape", nullptr}, {"Shape", "+-"}}),
         "Node 'tx': Node 'b': Node 'shape': Missing node 'shape'"},
        {transmitDocument({{"fnumber", "2"}}),
         "Node 'tx': Node 'b': Node 'fnumber': Unexpected node, valid tags are: 'shape', 'freq', "
         "'f-number', 'channels', 'max-aperture'"},
        {receiveDocument({{"dtgc", "d25"}}),
         "Node 'rx': Node 'r': Node 'dtgc': Unexpected node, valid tags are: " + allReceiveKeys},
        {receiveDocument({{"ftype", "Dynamic"}}),
         "Node 'rx': Node 'r': Node 'ftype': Unrecognized FocusType: 'Dynamic'; valid values "
         "are: "},
        {"tx: [b]", "Node 'tx': Expected map"},
        {"rx: all", "Node 'rx': Expected map"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.document);
        EXPECT_THAT(blocksParseError(row.document), StartsWith(row.error));
    }
}

// Equation fields hold placeholders after parsing. After produce, a text field holds the result if
// that is text, or else the equation's own text, while ftype accepts nothing but text that names a
// FocusType.
TEST(TransmitReceiveBasicTest, EquationsKeepTheirTextUnlessTheResultIsText) {
    const auto producer = parseBlocks(
        transmitDocument({{"shape", "\"{txpulse}\""}, {"freq", "\"{txfreq}\""}}) +
        receiveDocument({{"ftype", "\"{ftype}\""}, {"fixedFocusDepth", "\"{focusdepth}\""}}));
    const TransmitBasic& parsedTx = producer.value.tx.at("b");
    const ReceiveBasic& parsedRx = producer.value.rx.at("r");
    // The placeholders are empty text and -1, which is no named FocusType. The optional depth is
    // already set, because its key is present, though its text is still empty.
    EXPECT_EQ(parsedTx.shape, "");
    EXPECT_EQ(parsedRx.ftype, static_cast<FocusType>(-1));
    EXPECT_EQ(parsedRx.fixedFocusDepth, boost::optional<std::string>(""));

    const auto inputs = [](meta::Inputs::mapped_type ftype) {
        return meta::Inputs{{"txpulse", std::string("+-")},
                            {"txfreq", Quantity(5, UnitType::MHz)},
                            {"ftype", std::move(ftype)},
                            {"focusdepth", Quantity(20, UnitType::mm)}};
    };
    const Blocks made = producer.produce(inputs(std::string("fixed")));
    EXPECT_EQ(made.tx.at("b").shape, "+-");
    // txfreq is a quantity, so freq keeps the equation and not a formatted 5 MHz, whereas txpulse
    // is text and its value went into shape.
    EXPECT_EQ(made.tx.at("b").freq, "{txfreq}");
    EXPECT_EQ(made.rx.at("r").ftype, FocusType::fixed);
    EXPECT_EQ(made.rx.at("r").fixedFocusDepth, boost::optional<std::string>("{focusdepth}"));
    EXPECT_THAT(test::produceErrorOf(producer, inputs(Quantity(1))),
                StartsWith("Attempt to retrieve parameter 'equation' as type string when type is "
                           "quantity"));
    // Names are matched with case: fixed is accepted above, Fixed is refused.
    EXPECT_THAT(test::produceErrorOf(producer, inputs(std::string("Fixed"))),
                StartsWith("Unrecognized FocusType: 'Fixed'"));

    // The parsed value is written here, not the produced one, so the tree has to put the equations
    // back in place of the placeholders.
    const std::string written = writtenText(producer.value, producer.tree.get());
    EXPECT_THAT(written, HasSubstr("    shape: \"{txpulse}\"\n    freq: \"{txfreq}\"\n"));
    EXPECT_THAT(written,
                HasSubstr("    ftype: \"{ftype}\"\n    fixedFocusDepth: \"{focusdepth}\"\n"));
    EXPECT_EQ(parseBlocks(written).value, producer.value);
}

TEST(TransmitReceiveBasicTest, WithoutATreeTextsTakeEquationsAndTheFocusTypeRefusesThem) {
    TransmitBasic tx;
    // Decoding straight from a YAML node gives no tree to register an equation in. A text field
    // can hold the equation itself, but an enum field cannot, so ftype has to fail.
    meta::decodeRecord(tx, YAML::Load(transmitDocument({{"shape", "\"{txpulse}\""}}))["tx"]["b"]);
    EXPECT_EQ(tx.shape, "{txpulse}");
    ReceiveBasic rx;
    EXPECT_EQ(errorOf([&] {
                  meta::decodeRecord(
                      rx, YAML::Load(receiveDocument({{"ftype", "\"{ftype}\""}}))["rx"]["r"]);
              }),
              "Node 'ftype': Equation '{ftype}' cannot be added to a null list of equations.");
}

// Entries come out in byte order of their names and not in order of insertion: B (0x42) precedes b
// (0x62), and b precedes b2 as its prefix.
TEST(TransmitReceiveBasicTest, EntriesAreWrittenByNameAndEmptySectionsLeftOut) {
    Blocks blocks;
    for (const char* name : {"b2", "b", "B"}) {
        blocks.tx[name] = TransmitBasic{"+-", name, "2", "all", "64"};
    }
    const std::string written = writtenText(blocks);
    EXPECT_THAT(written, StartsWith("tx:\n  B:\n"));
    EXPECT_LT(written.find("  b:\n"), written.find("  b2:\n"));
    EXPECT_EQ(written.find("rx"), std::string::npos);
    EXPECT_EQ(parseBlocks(written).value, blocks);

    // A default ReceiveBasic has -1 as its ftype, and writing refuses it because no name stands
    // for that value.
    blocks.rx["r"] = ReceiveBasic{};
    EXPECT_EQ(errorOf([&] { writtenText(blocks); }), "Unrecognized FocusType: -1");
}

} // namespace
} // namespace qov::sequence
