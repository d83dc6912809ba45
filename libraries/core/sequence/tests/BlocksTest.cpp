/*
 * Checks how a blocks document is read, evaluated, written and saved. Most tests pass YAML text to
 * parseBlocks and look at both parts of the result: the decoded record in value, and in tree the
 * paths to fields given as equations. Calling produce evaluates those equations against named
 * inputs and returns a separate record, while writing with the tree puts the equation text back in
 * place of the placeholder. Error tests compare message text, so the "Node '...': " prefixes,
 * which spell the path from the section inwards, are pinned as well. The save tests work on real
 * files in a directory of their own.
 */
#include "core/sequence/Blocks.h"

#include "core/sequence/tests/BlocksTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>
#include <yaml-cpp/yaml.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace qov::sequence {
namespace {

using test::blocksParseError;
using test::errorOf;
using test::writtenText;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Makes the text the value of one entry, "center", so errors raised inside it start with "Node
// 'blocks': Node 'center': ". The text must be valid as an inline YAML value.
std::string blockError(const std::string& block) {
    return blocksParseError("blocks:\n  center: " + block + "\n");
}

/// A fresh directory under the system's temporary directory, removed with its files.
class TemporaryDirectory {
public:
    TemporaryDirectory() {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // string; after the call it holds the name of the directory made.
        std::string pattern = (std::filesystem::temp_directory_path() / "blocks-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        // Reached only on success. When the constructor throws, the destructor does not run, so no
        // removal is tried on a directory that was never made.
        path = pattern;
    }
    ~TemporaryDirectory() {
        // The error_code overload reports a failed removal without throwing; an exception leaving
        // a destructor would end the test program.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    // Two copies would share one path, and the first to be destroyed would delete the directory
    // under the other.
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    // Joins the path without creating anything, so a test can also ask for a file that does not
    // exist.
    std::string file(const std::string& name) const { return (path / name).string(); }
    std::filesystem::path path;
};

// A file that cannot be opened gives "", the same as an empty one.
std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// A document that sets every field of every record at least once.
const char* const fullDocument = R"(
frames:
  cfi:
    start: 5 mm
    end: 4.5 cm
    lines: 64
    decim: 4
    decimLPFID: "{lpfid}"
    output: RF
    tgc: cfi
    start element: -3.5
    end element: 130.25
    start angle: -12.5 degrees
    end angle: 12.5°
    vsound: 1480 m/s
    sync: true
    focus:
      - {focusdepth: 20 mm, tx: b, rx: b, dtgcs: [d25, d75], tx-line-offset: 3, rx-line-offset: -2, rx-aperture-offset: -16}
      - {focusdepth: 40 mm, tx: b2, rx: b}
    overlap: 2
    ensemble: 8
    prfCfi: 2.5kHz
    minLineDuration: 75 µs
    blankLines: true
    lgc: cfi
    tgcmax: cfimax
    sldma: true
    duplex: {mode: mono, prf: 4kHz, linesPerDma: 16, blankBTime: 10ms}
    vibro: {prf: 250 Hz, lines: 32, trigger: 2}
    acoustic mode: color
tx:
  b: {shape: +-, freq: 5 MHz, f-number: 2, channels: all, max-aperture: 64}
rx:
  b: {shallowfreq: 5 MHz, deepfreq: 3 MHz, filterdepth: 40 mm, fnumber: 2, channels: all, apod: cfi, ftype: fixed, fixedFocusDepth: 20 mm, dynSpeedCorrection: 1.0}
blocks:
  left: {angle: -10 degrees, frame: cfi}
  right: {angle: 10°, frame: cfi}
)";

TEST(BlocksTest, EmptyOrNullDocumentGivesFourEmptySectionsAndABareTree) {
    // "~" is YAML's null. The third text mixes null sections, with and without the "~", so a null
    // section must count as an empty map.
    for (const char* text : {"", "~", "frames:\ntx: ~\nrx:\nblocks: ~"}) {
        SCOPED_TRACE(text);
        const auto producer = parseBlocks(text);
        EXPECT_EQ(producer.value, Blocks{});
        // The following lines dereference the tree, so a null one has to stop the test here.
        ASSERT_TRUE(producer.tree);
        EXPECT_TRUE(producer.tree->children.empty());
        EXPECT_EQ(writtenText(producer.value, producer.tree.get()), "{}");
    }
}

TEST(BlocksTest, ANullTextIsRefused) {
    // The cast selects the C string overload.
    EXPECT_THROW(parseBlocks(static_cast<const char*>(nullptr)), std::invalid_argument);
}

TEST(BlocksTest, ConstantDocumentPrunesToTheBareRoot) {
    const auto producer = parseBlocks(fullDocument);
    EXPECT_EQ(producer.value.frames.size(), 1u);
    // The field holds the bare number in degrees; the unit is checked while decoding and not
    // stored.
    EXPECT_EQ(producer.value.blocks.at("left").angle, -10.0);
    // Only "decimLPFID" holds an equation: one path leads to it.
    ASSERT_EQ(producer.tree->children.size(), 1u);
    // With no equation anywhere, no branch is left under the root, but the root itself still
    // exists.
    const auto constant = parseBlocks("blocks: {a: {angle: 1°, frame: f}}");
    EXPECT_TRUE(constant.tree->children.empty());
}

TEST(BlocksTest, SectionsMustBeMaps) {
    EXPECT_EQ(blocksParseError("frames: 5"), "Node 'frames': Expected map");
    EXPECT_EQ(blocksParseError("blocks: [a, b]"), "Node 'blocks': Expected map");
    EXPECT_EQ(blocksParseError("tx: [a]"), "Node 'tx': Expected map");
}

TEST(BlocksTest, MisspeltTopKeyIsReportedAfterTheSectionsDecode) {
    // This text has two mistakes, the key "block" and an angle without a unit. The angle is the
    // one reported, so unknown top keys are looked for after the sections have been decoded. In
    // the next text the angle is right and the key error comes through.
    EXPECT_EQ(blocksParseError("block: {}\nblocks: {c: {angle: 0, frame: f}}"),
              "Node 'blocks': Node 'c': Node 'angle': Cannot convert from unitless to °");
    EXPECT_EQ(blocksParseError("frames: {}\nblock: {}\nblocks: {c: {angle: 0°, frame: f}}"),
              "Node 'block': Unexpected node, valid tags are: 'frames', 'tx', 'rx', 'blocks'");
}

TEST(BlocksTest, AngleNeedsAUnitOfAngle) {
    // The space before the unit is optional and both spellings of the unit are taken. Zero is no
    // exception: "0°" reads, while a bare 0 is refused below.
    const struct {
        const char* angle;
        double degrees;
    } accepted[] = {
        {"0degrees", 0}, {"0 degrees", 0}, {"0°", 0}, {"0 °", 0}, {"-12.5 degrees", -12.5}};
    for (const auto& row : accepted) {
        SCOPED_TRACE(row.angle);
        const auto producer =
            parseBlocks(std::string("blocks: {c: {angle: ") + row.angle + ", frame: f}}");
        EXPECT_EQ(producer.value.blocks.at("c").angle, row.degrees);
    }

    const std::string prefix = "Node 'blocks': Node 'center': ";
    EXPECT_EQ(blockError("{angle: 0, frame: f}"),
              prefix + "Node 'angle': Cannot convert from unitless to °");
    EXPECT_EQ(blockError("{angle: 5 mm, frame: f}"),
              prefix + "Node 'angle': Cannot convert from mm to °");
    EXPECT_EQ(blockError("{angle: wide, frame: f}"),
              prefix + "Node 'angle': Could not parse constant value: 'wide'");
    // A missing key, a null value and a null entry all end in the same message, because null
    // counts as absent for a required key.
    EXPECT_EQ(blockError("{frame: f}"), prefix + "Node 'angle': Missing node 'angle'");
    EXPECT_EQ(blockError("{angle: ~, frame: f}"), prefix + "Node 'angle': Missing node 'angle'");
    EXPECT_EQ(blockError("~"), prefix + "Node 'angle': Missing node 'angle'");
    EXPECT_EQ(blockError("{angle: 1°}"), prefix + "Node 'frame': Missing node 'frame'");
    EXPECT_EQ(blockError("{angle: 1°, frame: f, x: 1}"),
              prefix + "Node 'x': Unexpected node, valid tags are: 'angle', 'frame'");
    // A scalar cannot be indexed by key: the library's error, without an "angle" prefix.
    const std::string scalar = blockError("5");
    EXPECT_THAT(scalar, StartsWith(prefix));
    EXPECT_THAT(scalar, ::testing::Not(HasSubstr("Node 'angle'")));
}

TEST(BlocksTest, AngleEquationIsSetByProduceWhileTheParsedRecordKeepsZero) {
    // The quotes are needed: a bare "{" would open a YAML flow map.
    const auto producer = parseBlocks("blocks:\n  center: {angle: \"{steer}\", frame: none}\n");
    // Zero is a placeholder here and looks just like a literal 0°; only the tree tells the two
    // apart.
    EXPECT_EQ(producer.value.blocks.at("center").angle, 0.0);
    // The frame name is not checked against the frames.
    EXPECT_EQ(producer.value.blocks.at("center").frame, "none");

    // The pruned tree is the path root -> "blocks" -> "center" -> "angle".
    ASSERT_EQ(producer.tree->children.size(), 1u);
    const meta::FetchNode& section = *producer.tree->children.front();
    // Sections and fields are identified by position, map entries by key. "blocks" comes fourth
    // after frames, tx and rx, hence 3, and "angle" is field 0 of a block.
    EXPECT_EQ(section.index, boost::optional<std::size_t>(3));
    ASSERT_EQ(section.children.size(), 1u);
    const meta::FetchNode& block = *section.children.front();
    EXPECT_EQ(block.key, "center");
    ASSERT_EQ(block.children.size(), 1u);
    EXPECT_EQ(block.children.front()->index, boost::optional<std::size_t>(0));
    EXPECT_EQ(*block.children.front()->equationText(), "{steer}");

    const Blocks made = producer.produce({{"steer", Quantity(-12.5, UnitType::degrees)}});
    EXPECT_EQ(made.blocks.at("center").angle, -12.5);
    EXPECT_EQ(producer.value.blocks.at("center").angle, 0.0);
    // An input is held to the same unit rule as a constant, but the check can only happen during
    // evaluation.
    EXPECT_THAT(errorOf([&] {
                    producer.produce({{"steer", Quantity(3)}});
                }),
                HasSubstr("Cannot convert from unitless to °"));

    EXPECT_EQ(writtenText(producer.value, producer.tree.get()),
              "blocks:\n  center: {angle: \"{steer}\", frame: none}");
    // The produced record is written without a tree, so the evaluated number appears where the
    // equation stood.
    EXPECT_EQ(writtenText(made), "blocks:\n  center: {angle: -12.5 °, frame: none}");
}

TEST(BlocksTest, EntriesAreHeldAndWrittenByName) {
    // The names are given as z, a, B and come out as B, a, z: the order is by character code, in
    // which capitals precede small letters.
    const auto producer = parseBlocks("{blocks: {z: {angle: 1°, frame: f}, a: {angle: -2.5 "
                                      "degrees, frame: g}, B: {angle: 0°, frame: h}}}");
    EXPECT_EQ(writtenText(producer.value), "blocks:\n"
                                           "  B: {angle: 0 °, frame: h}\n"
                                           "  a: {angle: -2.5 °, frame: g}\n"
                                           "  z: {angle: 1 °, frame: f}");
}

TEST(BlocksTest, LaterEntryOfARepeatedNameWinsWholly) {
    const auto producer = parseBlocks("blocks:\n"
                                      "  a: {angle: \"{steer}\", frame: first}\n"
                                      "  a: {angle: 5°, frame: second}\n");
    EXPECT_EQ(producer.value.blocks.at("a"), (Block{5.0, "second"}));
    // The earlier entry's equation went with it: nothing is left to evaluate.
    EXPECT_TRUE(producer.tree->children.empty());
    // Empty inputs are enough for this call; a surviving "{steer}" would have asked for a value.
    EXPECT_EQ(producer.produce({}).blocks.at("a").angle, 5.0);
}

TEST(BlocksTest, SaveThenLoadGivesAnEqualRecord) {
    const TemporaryDirectory directory;
    // Only the value is kept, so the equation in the full document is saved as its placeholder and
    // the comparison covers plain records.
    const Blocks blocks = parseBlocks(fullDocument).value;
    const std::string path = directory.file("sequence.yml");
    saveBlocks(blocks, path);
    EXPECT_EQ(loadBlocks(path).value, blocks);

    // Angles keep every digit through a save.
    Blocks steered;
    // One third has no exact decimal form. Seventeen significant digits are what it takes to get
    // the same double back, which the equality after loading relies on.
    steered.blocks["s"] = Block{1.0 / 3.0, "f"};
    saveBlocks(steered, path);
    EXPECT_EQ(fileText(path), "blocks:\n  s: {angle: 0.33333333333333331 °, frame: f}\n");
    EXPECT_EQ(loadBlocks(path).value, steered);

    EXPECT_THAT(errorOf([&] { loadBlocks(directory.file("missing.yml")); }), HasSubstr("bad file"));
}

TEST(BlocksTest, FailedSaveThrowsAndKeepsTheOldFile) {
    const TemporaryDirectory directory;
    const std::string missing = directory.file("no/such/dir/sequence.yml");
    // The message has to contain the path, and the missing parent directories must not be created
    // along the way.
    EXPECT_THAT(errorOf([&] { saveBlocks(Blocks{}, missing); }), HasSubstr(missing));
    EXPECT_FALSE(std::filesystem::exists(directory.path / "no"));

    const std::string path = directory.file("sequence.yml");
    Blocks old;
    old.blocks["a"] = Block{1.0, "f"};
    saveBlocks(old, path);
    const std::string before = fileText(path);

    Blocks unwritable = old;
    unwritable.rx["r"] = ReceiveBasic{}; // its focusing names no enumerator
    // The error comes from encoding the record, so it must be raised before the existing file is
    // touched.
    EXPECT_EQ(errorOf([&] { saveBlocks(unwritable, path); }), "Unrecognized FocusType: -1");
    EXPECT_EQ(fileText(path), before);
    // A count of one entry shows that no partial or temporary file stays beside the old one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(BlocksTest, TextAndNodeOverloadsAgree) {
    const std::string text = fullDocument;
    const Blocks fromString = parseBlocks(text).value;
    EXPECT_EQ(parseBlocks(text.c_str()).value, fromString);
    EXPECT_EQ(parseBlocks(YAML::Load(text)).value, fromString);
    // The "[" is closed by "}", which is a syntax error; the YAML library's own exception type
    // reaches the caller.
    EXPECT_THROW(parseBlocks("blocks: {a: [}"), YAML::ParserException);
}

} // namespace
} // namespace qov::sequence
