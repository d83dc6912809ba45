// Reading the preset texts of selections, probes and streams, and telling block-form
// sequences from table-form ones.

#include "gui/application/PresetTexts.h"

#include "Printers.h"
#include "core/testsupport/ErrorOf.h"
#include "resources/Resources.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace qov::application {
namespace {

using qov::test::errorOf;

/// A tree on disk whose preset files hold their own names.
class PresetTextsTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The tests that open paths under ":" read
    // embedded files and depend on it; those that use root() read the temporary tree.
    static void SetUpTestSuite() { resources::initialise(); }

    // Builds a new tree for each test, since gtest creates a fixture object per test. A failed
    // assertion here ends the set-up, and gtest then skips the test body.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        for (const char* name :
             {"script/a.yml", "script/b/c.yml", "script/cfi.yml", "script/m.yml", "script/pw.yml",
              "sequences/a.yml", "parameters/a.yml", "parameters/z.yml", "probe/X/definition.yml",
              "probe/X/adapters/flat.yml", "secret/definition.yml"}) {
            // Path and content are the same text: script/a.yml holds "script/a.yml". A returned
            // list therefore shows which files were read and in what order.
            write(name, name);
        }
        // A file that opens but holds nothing, to prove that it yields an empty entry and is
        // neither skipped nor taken for a failure.
        write("script/empty.yml", "");
    }

    // The folder is made first, because opening a QFile for writing does not create missing
    // folders. The file is closed when the function ends, so the text is on disk before a test
    // reads it. The return type must stay void for the fatal assertions.
    void write(const QString& name, const QByteArray& text) {
        ASSERT_TRUE(root().mkpath(QFileInfo(root().filePath(name)).path()));
        QFile file(root().filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QDir root() const { return QDir(dir.path()); }

    // QDir::filePath joins without resolving "..", so the expected paths keep such parts just as
    // they were written in the name.
    std::string pathOf(const char* name) const {
        return root().filePath(QString::fromUtf8(name)).toStdString();
    }

    // Owns the tree and deletes it together with the fixture, so no test sees files of another.
    QTemporaryDir dir;
};

// Fixes the range at 0 to 1, since the tests here look only at the three name lists.
Script selection(std::vector<QString> script, std::vector<QString> sequences = {},
                 std::vector<QString> parameters = {}) {
    return Script{0.0, 1.0, std::move(script), std::move(sequences), std::move(parameters)};
}

// Leaves the remaining fields at their defaults. In particular no stream built here names a
// sequences file, which the test of stream names relies on.
Stream stream(const QString& icon, std::vector<QString> script, std::vector<QString> parameters) {
    Stream result;
    result.icon = icon;
    result.script = std::move(script);
    result.parameters = std::move(parameters);
    return result;
}

TEST_F(PresetTextsTest, SelectionNamesAreReadInListOrderEveryTime) {
    // "b/c" stands twice and must be read twice, and its slash leads into a subfolder. "z" before
    // "a" would show up any sorting of the names.
    const Script twice = selection({"b/c", "a", "b/c", "empty"}, {"a"}, {"z", "a"});
    EXPECT_EQ(loadScriptTexts(root(), twice),
              (QList<QByteArray>{"script/b/c.yml", "script/a.yml", "script/b/c.yml", ""}));
    EXPECT_EQ(loadSequencesTexts(root(), twice), QList<QByteArray>{"sequences/a.yml"});
    EXPECT_EQ(loadParametersTexts(root(), twice),
              (QList<QByteArray>{"parameters/z.yml", "parameters/a.yml"}));
    EXPECT_TRUE(loadScriptTexts(root(), selection({})).isEmpty());
    // The caller supplies the rule that turns a name into a path, here one that sends "a" to
    // parameters/a.yml.
    EXPECT_EQ(loadTexts(root(), {"a"},
                        [](const QDir& base, const QString& name) {
                            return base.filePath("parameters/" + name + ".yml");
                        }),
              QList<QByteArray>{"parameters/a.yml"});
}

TEST_F(PresetTextsTest, AFileThatCannotBeOpenedFailsTheWholeList) {
    EXPECT_EQ(
        errorOf([] {
            // QDir(":") is the root of Qt's embedded files, hence the ":/" in the expected path.
            // The error names the second entry, so a first name that opens does not save the list.
            loadScriptTexts(QDir(QStringLiteral(":")), selection({"sample/base", "J5/missing"}));
        }),
        "Failed to open script with ID 'J5/missing' from path: :/script/J5/missing.yml");
    // "a" exists in sequences but "z" does not. That parameters/z.yml exists must not help,
    // because each kind of text has its own folder.
    EXPECT_EQ(errorOf([&] {
                  loadSequencesTexts(root(), selection({}, {"a", "z"}));
              }),
              "Failed to open script with ID 'z' from path: " + pathOf("sequences/z.yml"));
    EXPECT_EQ(errorOf([&] { loadParametersTexts(root(), selection({}, {}, {"b"})); }),
              "Failed to open script with ID 'b' from path: " + pathOf("parameters/b.yml"));
    // The path exists but is a folder, so opening it as a file fails. The ID in the message is the
    // second argument and is not taken from the path.
    EXPECT_EQ(errorOf([&] { loadText(root().filePath("script"), "a folder"); }),
              "Failed to open script with ID 'a folder' from path: " + pathOf("script"));
}

TEST_F(PresetTextsTest, StreamNamesAreReadOnceInNameOrder) {
    // The names overlap within a stream and between streams: "cfi" is listed three times in all,
    // and must still be read once.
    const std::vector<Stream> streams{stream("pw", {"pw", "cfi"}, {"z"}),
                                      stream("cfi", {"cfi", "m", "cfi"}, {"a", "z"}),
                                      stream("sc", {"a"}, {"a"})};
    // Leaves out "sc", the one stream that names script "a". The other two give pw, cfi and cfi,
    // m, cfi, which come down to cfi, m, pw.
    const StreamFilter active = [](const Stream& s) { return s.icon != "sc"; };
    EXPECT_EQ(loadStreamScriptTexts(root(), streams, active),
              (QList<QByteArray>{"script/cfi.yml", "script/m.yml", "script/pw.yml"}));
    // A null filter lets every stream count, so "a" from "sc" joins the list and sorts to the
    // front.
    EXPECT_EQ(loadStreamScriptTexts(root(), streams, nullptr).front(), "script/a.yml");
    // The streams are active but name no sequences, which gives an empty list and not an error.
    EXPECT_TRUE(loadStreamSequencesTexts(root(), streams, active).isEmpty());
    EXPECT_TRUE(
        loadStreamScriptTexts(root(), streams, [](const Stream&) { return false; }).isEmpty());
    // Parameters of every stream, active or not.
    EXPECT_EQ(loadStreamParametersTexts(root(), streams),
              (QList<QByteArray>{"parameters/a.yml", "parameters/z.yml"}));
    // The stream "x" passes the filter because its icon is not "sc"; otherwise its missing file
    // would not be looked for.
    EXPECT_EQ(errorOf([&] { loadStreamScriptTexts(root(), {stream("x", {"nope"}, {})}, active); }),
              "Failed to open script with ID 'nope' from path: " + pathOf("script/nope.yml"));
}

TEST_F(PresetTextsTest, ProbeTextsAreTheDefinitionThenTheAdapter) {
    const QDir embedded(QStringLiteral(":"));
    QFile definition(QStringLiteral(":/probe/C3/definition.yml"));
    QFile adapter(QStringLiteral(":/probe/C3/adapters/flat.yml"));
    ASSERT_TRUE(definition.open(QIODevice::ReadOnly) && adapter.open(QIODevice::ReadOnly));
    // Kept in a variable because two checks need it and a second readAll on the same file would
    // start at its end and return nothing.
    const QByteArray definitionText = definition.readAll();
    EXPECT_EQ(loadProbeTexts(embedded, "C3", boost::none), QList<QByteArray>{definitionText});
    EXPECT_EQ(loadProbeTexts(embedded, "C3", QString("flat")),
              (QList<QByteArray>{definitionText, adapter.readAll()}));
    // The ID in the message tells which of the two files failed: the model for the definition, the
    // adapter name for the adapter.
    EXPECT_EQ(errorOf([&] { loadProbeTexts(embedded, "X9", boost::none); }),
              "Failed to open script with ID 'X9' from path: :/probe/X9/definition.yml");
    EXPECT_EQ(errorOf([&] { loadProbeTexts(embedded, "C3", QString("curved")); }),
              "Failed to open script with ID 'curved' from path: :/probe/C3/adapters/curved.yml");
}

TEST_F(PresetTextsTest, NamesThatAreNoSinglePathComponentAreNeverOpened) {
    // The counterpart to the cases below: with plain names both files of the tree load, so the
    // failures that follow come from the names.
    EXPECT_EQ(loadProbeTexts(root(), "X", QString("flat")).size(), 2);
    // "../secret" would reach <root>/secret/definition.yml, which exists.
    const struct {
        const char* model;
        boost::optional<QString> adapter;
        // The message keeps the joined path unresolved. An adapter ".." gives "probe/X/adapters/"
        // plus ".." plus ".yml", hence "...yml". The adapter "../../../secret/definition" climbs
        // from adapters over X and probe to the root and would also reach the existing secret
        // file.
        std::string error;
    } cases[] = {
        {"../secret", boost::none,
         "Failed to open script with ID '../secret' from path: " +
             pathOf("probe/../secret/definition.yml")},
        {"X/..", boost::none,
         "Failed to open script with ID 'X/..' from path: " + pathOf("probe/X/../definition.yml")},
        {"..", boost::none,
         "Failed to open script with ID '..' from path: " + pathOf("probe/../definition.yml")},
        {"a\\b", boost::none,
         "Failed to open script with ID 'a\\b' from path: " + pathOf("probe/a\\b/definition.yml")},
        {"X", QString("../../../secret/definition"),
         "Failed to open script with ID '../../../secret/definition' from path: " +
             pathOf("probe/X/adapters/../../../secret/definition.yml")},
        {"X", QString(".."),
         "Failed to open script with ID '..' from path: " + pathOf("probe/X/adapters/...yml")},
    };
    for (const auto& c : cases) {
        // Shows the model alone; the two cases for "X" are told apart by the paths in their
        // errors.
        SCOPED_TRACE(c.model);
        EXPECT_EQ(errorOf([&] { loadProbeTexts(root(), c.model, c.adapter); }), c.error);
    }
}

TEST(BlocksTextTest, BothWordsAnywhereMakeTheBlockForm) {
    // The test is a plain search for "frames:" and "blocks:" in the raw text, not a look at YAML
    // keys. Comments and quoted texts therefore count, order does not matter, and another case or
    // a space before the colon makes no match.
    const struct {
        const char* text;
        bool blocks;
    } cases[] = {
        {"frames:\n  b: {}\nblocks:\n  c: {}\n", true},
        {"blocks: {}\nframes: {}\n", true},
        {"# frames: and blocks: only in comments\ntx: {}\n", true},
        {"tx:\n  b: {note: 'blocks:frames:'}\n", true},
        // "blocks:" alone is the table form (a blocks-only file).
        {"blocks:\n  left: {angle: -10 degrees, frame: b}\n", false},
        {"frames:\n  b: {}\n", false},
        {"tx: {}\nrx: {}\nseq: {}\n", false},
        {"Blocks:\nFrames:\n", false},
        {"blocks :\nframes :\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The byte and the QString overload must give the same answer for the same text.
        EXPECT_EQ(isBlocksText(QByteArray(c.text)), c.blocks);
        EXPECT_EQ(isBlocksText(QString::fromUtf8(c.text)), c.blocks);
    }
    const QByteArray table = "seq: {}";
    const QByteArray blocksOnly = "blocks: {}";
    const QByteArray block = "frames: {}\nblocks: {}";
    // For a list, one text in block form is enough, wherever it stands. An empty list is not in
    // block form, nor is a list in which no text holds both words.
    EXPECT_FALSE(hasBlocksText({}));
    EXPECT_FALSE(hasBlocksText({table, blocksOnly}));
    EXPECT_TRUE(hasBlocksText({table, block}));
    EXPECT_TRUE(hasBlocksText({block, blocksOnly}));
}

} // namespace
} // namespace qov::application
