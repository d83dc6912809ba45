// Application descriptors: top-level keys and probe entries, with the errors of nested
// records behind the keys that lead to them.

#include "gui/application/Application.h"

#include "gui/application/Decode.h"

#include "core/testsupport/ErrorOf.h"

#include "Printers.h"
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <string>

namespace qov::application {
namespace {

using qov::test::errorOf;

// Loads the text as YAML and hands the tree to parseDescriptor. Nothing is caught here, so a
// failure in either step reaches parseError.
Application parse(const std::string& text) {
    return parseDescriptor(YAML::Load(text));
}

// Parses only for the failure and drops the record; what comes back is the text that errorOf gives
// for the call.
std::string parseError(const std::string& text) {
    return errorOf([&] { parse(text); });
}

// Gives just title and clinical, the two keys whose absence the broken cases below report as an
// error. The other keys may be left out: single values stay disengaged and lists stay empty.
TEST(DescriptorTest, AShortDescriptorLeavesEverythingElseEmpty) {
    const Application radiology = parse("title: Radiology\nclinical: false\n");
    EXPECT_EQ(radiology.title, QStringLiteral("Radiology"));
    EXPECT_FALSE(radiology.dicomImageType);
    EXPECT_FALSE(radiology.subtitle);
    EXPECT_TRUE(radiology.probes.empty());
    EXPECT_FALSE(radiology.clinical);
    EXPECT_TRUE(radiology.control.empty());
    EXPECT_TRUE(radiology.streams.empty());
}

TEST(DescriptorTest, TopLevelKeysReadByTheirTypes) {
    const Application full = parse(R"(
title: "{name}"
dicomImageType: US BIOPSY
subtitle: Sample Clip-on
probes:
  - model: XYZ
  - {model: C3}
clinical: yes
control:
  - {id: target depth, assign: enddepth, units: cm, from: 1, to: 2, start: 1}
streams:
  - {id: cfiModeEnabled, icon: cfi}
)");
    // Text fields keep braces; models are not checked against known probes.
    EXPECT_EQ(full.title, QStringLiteral("{name}"));
    // The descriptor spells the type with a space, "US BIOPSY". The expected value is wrapped in
    // an optional so that the check also proves the field is engaged.
    EXPECT_EQ(full.dicomImageType, boost::optional<dicom::ImageType>(dicom::ImageType::usBiopsy));
    EXPECT_EQ(full.subtitle, boost::optional<QString>(QStringLiteral("Sample Clip-on")));
    // Fatal on purpose, because the next check indexes the list. The two probes are written in
    // block and in flow style, and both must count.
    ASSERT_EQ(full.probes.size(), 2u);
    EXPECT_EQ(full.probes[0].model, QStringLiteral("XYZ"));
    EXPECT_TRUE(full.clinical);
    ASSERT_EQ(full.control.size(), 1u);
    ASSERT_EQ(full.streams.size(), 1u);

    // The value is pasted after "subtitle: " in a flow map. Nothing and a bare ~ are YAML nulls
    // and give none, while quotes make a text of the same characters: '' is an empty text and '~'
    // a tilde.
    const struct {
        const char* value;
        boost::optional<QString> subtitle;
    } subtitles[] = {
        {"", boost::none}, {"~", boost::none}, {"''", QString()}, {"'~'", QStringLiteral("~")}};
    for (const auto& c : subtitles) {
        SCOPED_TRACE(c.value);
        const auto subtitle =
            parse(std::string("{title: t, clinical: false, subtitle: ") + c.value + "}").subtitle;
        // An empty quoted subtitle is engaged, and differs from an absent one.
        EXPECT_EQ(subtitle, c.subtitle);
    }
    // An empty list, a key without a value and an explicit null must all read as no probes.
    for (const char* probes : {"probes: []", "probes:", "probes: ~"}) {
        SCOPED_TRACE(probes);
        EXPECT_TRUE(parse(std::string("title: t\nclinical: false\n") + probes).probes.empty());
    }
    // A null type counts as absent, whereas a text that names no type is an error, as the broken
    // cases show.
    EXPECT_EQ(parse("{title: t, clinical: false, dicomImageType: ~}").dicomImageType, boost::none);
    EXPECT_EQ(parse("{title: t, clinical: false, dicomImageType: TTE}").dicomImageType,
              boost::optional<dicom::ImageType>(dicom::ImageType::tte));
}

TEST(DescriptorTest, BrokenDescriptorsFailWithTheWholeKeyPath) {
    // Holds both required keys, so a case that appends a line to it fails because of that line.
    // The closing newline makes the appended text a new top-level key.
    const std::string ok = "title: t\nclinical: false\n";
    // The message lists the valid keys in a fixed order and is compared in full, so a new or moved
    // descriptor key has to be changed here too.
    const std::string tags = "Unexpected node, valid tags are: 'title', 'dicomImageType', "
                             "'subtitle', 'probes', 'clinical', 'control', 'streams'";
    // Each level of nesting puts one "Node 'key': " in front of the error below it. For "probes:
    // [{}]" the entry lacks its model, which gives "Node 'probes': Node 'model': Missing node
    // 'model'"; the position in the list is not part of the path. When title and clinical are both
    // missing, title is reported, as it is read first.
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"", "Node 'title': Missing node 'title'"},
        {"[title, clinical]", "Node 'title': Missing node 'title'"},
        {"title: ~\nclinical: false", "Node 'title': Missing node 'title'"},
        // Fields are read before the key check.
        {"Title: t\nclinical: false", "Node 'title': Missing node 'title'"},
        {ok + "Title: t", "Node 'Title': " + tags},
        {"title: t", "Node 'clinical': Missing node 'clinical'"},
        {"title: t\nclinical: '{enabled}'",
         "Node 'clinical': Equation '{enabled}' cannot be added to a null list of equations."},
        {"title: t\nclinical: maybe",
         "Node 'clinical': Cannot parse 'maybe' as equation or boolean"},
        {ok + "dicomImageType: '{type}'",
         "Node 'dicomImageType': Equation '{type}' cannot be added to a null list of equations."},
        {ok + "probes: J5-66", "Node 'probes': Expected sequence (using '-')"},
        {ok + "probes: [{}]", "Node 'probes': Node 'model': Missing node 'model'"},
        {ok + "probes: [~]", "Node 'probes': Node 'model': Missing node 'model'"},
        {ok + "probes: [{model: C3, serial: 1}]",
         "Node 'probes': Node 'serial': Unexpected node, valid tags are: 'model'"},
        {ok + "control: deep", "Node 'control': Expected sequence (using '-')"},
        {ok + "control: [~]", "Node 'control': Node 'id': Missing node 'id'"},
        {ok + "control: [{id: d, assign: e, units: cm, from: 1, to: 2, start: 1, options: "
              "[{id: a, enable: b}]}]",
         "Node 'control': Node 'options': Node 'icon': Missing node 'icon'"},
        {ok + "streams: [{id: a, icon: b, permissions: [root]}]",
         "Node 'streams': Node 'permissions': Unrecognized Permission: 'root'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Compares just the expected beginning. An error shorter than that still fails, because
        // substr then returns the shorter text.
        const std::string error = parseError(c.text);
        // The registries' errors go on with the list of valid names.
        EXPECT_EQ(error.substr(0, c.error.size()), c.error);
        // Without this second check a message with unexpected text at its end would pass. Only the
        // "Unrecognized" cases may go on after the expected part.
        if (c.error.find("Unrecognized") == std::string::npos) {
            EXPECT_EQ(error, c.error);
        }
    }
    // Type names match exactly: "tte" fails here although "TTE" is read above. The quoted '~' is a
    // text and is looked up as a name, unlike the bare null.
    for (const char* type : {"'~'", "SMALL_PARTS", "Small Parts", "tte"}) {
        SCOPED_TRACE(type);
        const std::string error = parseError(ok + "dicomImageType: " + type);
        // With a start position of 0, rfind can match only at the beginning, so this is a prefix
        // test. The rejected name and what follows it are left open.
        EXPECT_EQ(error.rfind("Node 'dicomImageType': Unrecognized ImageType: '", 0), 0u) << error;
    }
    // A scalar document fails with the YAML library's subscript error.
    EXPECT_NE(parseError("radiology"), "no error");
    // A scalar entry is not the same as a null one: "[~]" reports a missing model, while for
    // "[C3]" the test asks just for some failure.
    EXPECT_NE(parseError(ok + "probes: [C3]"), "no error");
}

// Guards against decodeRecord merely overwriting the keys it finds, which would let old values
// leak into a reused record.
TEST(DescriptorTest, DecodingIntoAFilledRecordResetsWhatTheDescriptorLeavesOut) {
    const std::string text = "title: Sample\nclinical: true\n";
    // Sets an image type, a subtitle, a probe and a stream, none of which the new text mentions.
    // Title and clinical differ from the new text, so they must be overwritten.
    Application record = parse(R"(
title: Old
dicomImageType: TTE
subtitle: old
probes: [{model: C3}]
clinical: false
streams: [{id: a, icon: b}]
)");
    meta::decodeRecord(record, YAML::Load(text));
    // Equality with a fresh parse covers the whole record at once: one leftover, such as the old
    // subtitle, would make the two differ.
    EXPECT_EQ(record, parse(text));
    // Two separate parses of one text must compare equal; otherwise the check above could not tell
    // a leftover from a comparison that fails by itself.
    EXPECT_EQ(parse(text), parse(text));
}

} // namespace
} // namespace qov::application
