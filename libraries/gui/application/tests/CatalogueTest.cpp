// The catalogue of the sample applications embedded in the resource tree, the paths of
// application files and presets, and catalogues of trees on disk.

#include "gui/application/Catalogue.h"
#include "gui/application/Paths.h"

#include "Printers.h"
#include "core/testsupport/ErrorOf.h"
#include "resources/Resources.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <set>
#include <thread>
#include <vector>

namespace qov::application {
namespace {

using qov::test::errorOf;

class CatalogueTest : public ::testing::Test {
protected:
    // The sample tree is read through ":" paths, so the resources have to be registered before the
    // first test of the suite touches the catalogue.
    static void SetUpTestSuite() { resources::initialise(); }
};

/// Writes a file under the directory, creating its folders.
void writeFile(const QDir& dir, const QString& name, const QByteArray& text) {
    // A failed ASSERT here returns from this helper but not from the calling test, which carries
    // on with the failure recorded.
    ASSERT_TRUE(QDir(dir).mkpath(QFileInfo(dir.filePath(name)).path()));
    QFile file(dir.filePath(name));
    // WriteOnly truncates an existing file, which lets a test replace a descriptor by writing it
    // again. The text is flushed when the file object goes out of scope.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Checks that racing first calls share one build of the catalogue and get the same record.
TEST_F(CatalogueTest, EightThreadsOfFirstUseBuildOnce) {
    std::promise<void> start;
    const std::shared_future<void> go = start.get_future().share();
    std::vector<std::future<const Application*>> found;
    for (int i = 0; i < 8; ++i) {
        // The async policy gives each task its own thread. A deferred task would run inside get(),
        // one after another, and there would be no race to test.
        found.push_back(std::async(std::launch::async, [go] {
            go.wait();
            return &find(QStringLiteral("sample"));
        }));
    }
    // Releases the waiting threads together, so that their first calls to find overlap as far as
    // possible.
    start.set_value();
    // Collects addresses rather than values: equal copies from separate builds would still show up
    // as more than one entry.
    std::set<const Application*> records;
    for (auto& f : found) {
        records.insert(f.get());
    }
    EXPECT_EQ(records.size(), 1u);
    EXPECT_EQ(detail::catalogueBuildAttempts(), 1u);
}

TEST_F(CatalogueTest, IdsAreListedInQStringOrder) {
    // Upper case before lower case, a prefix before its extensions, "L" before "_".
    const QStringList ids{"Sample_Upper", "sample", "sampleLinear", "sample_demo", "sample_hfr"};
    EXPECT_EQ(all(), ids);
    // The clinical ids keep the order of the full list, with Sample_Upper and sample_demo left
    // out.
    EXPECT_EQ(allClinical(), (QStringList{"sample", "sampleLinear", "sample_hfr"}));
    const Catalogue copy = catalogue();
    QStringList keys;
    for (const auto& entry : copy) {
        keys.append(entry.first);
    }
    EXPECT_EQ(keys, ids);
    // Builds a second catalogue from the same tree and compares it by value, so the shared one
    // must hold just what a fresh reading gives.
    EXPECT_EQ(copy, buildCatalogue(QDir(QStringLiteral(":"))));
    // The direct buildCatalogue call above must not raise this count, which follows the shared
    // catalogue alone.
    EXPECT_EQ(detail::catalogueBuildAttempts(), 1u);
}

TEST_F(CatalogueTest, FindIsExactAndCaseSensitive) {
    const Application& sample = find(QStringLiteral("sample"));
    EXPECT_EQ(sample.title, QStringLiteral("Sample General"));
    // The same address on a second call shows that find hands out the stored record, not a new
    // one.
    EXPECT_EQ(&sample, &find(QStringLiteral("sample")));
    EXPECT_EQ(find(QStringLiteral("Sample_Upper")).title, QStringLiteral("Sample Upper"));
    // Near misses: wrong case, a trailing space, a mix of two real ids and the empty text. The
    // error quotes the id unchanged, so the empty one gives "Cannot find application ''".
    for (const char* id : {"Sample", "SAMPLE", "sample ", "sample_Upper", ""}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(errorOf([&] { find(QString::fromUtf8(id)); }),
                  std::string("Cannot find application '") + id + "'");
    }
}

TEST_F(CatalogueTest, PathsAreComposedWithoutLookingAtFiles) {
    const QDir root(QStringLiteral(":"));
    const struct {
        QString path;
        QString expected;
        // Compared only for paths that begin with ":"; in the "qrc" and disk rows the value is not
        // used.
        bool exists;
    } cases[] = {
        {imagePath(QStringLiteral("sample")), ":/applications/sample/image.png", true},
        {imagePath(QStringLiteral("Sample_Upper")), ":/applications/Sample_Upper/image.png", false},
        {imagePath(QDir(QStringLiteral(":/")), QStringLiteral("x")), ":/applications/x/image.png",
         false},
        {iconUrl(QStringLiteral("sample")), "qrc:/applications/sample/icon.svg", false},
        {iconUrl(root, QStringLiteral("sample")), "qrc:/applications/sample/icon.svg", false},
        {workflowPath(QStringLiteral("sample")), ":/applications/sample/workflow.yml", true},
        {workflowPath(QStringLiteral("sample_hfr")), ":/applications/sample_hfr/workflow.yml",
         false},
        {scriptPath(root, QStringLiteral("J5/shallow")), ":/script/J5/shallow.yml", false},
        {sequencesPath(root, QStringLiteral("mla_64")), ":/sequences/mla_64.yml", false},
        {parametersPath(root, QStringLiteral("common/common")), ":/parameters/common/common.yml",
         false},
        {scriptPath(root, QStringLiteral("sample/base")), ":/script/sample/base.yml", true},
        {imagePath(QDir(QStringLiteral("/data/tree")), QStringLiteral("x")),
         "/data/tree/applications/x/image.png", false},
        // A URL for a tree on disk is a file URL, never "qrc" before a local path.
        {iconUrl(QDir(QStringLiteral("/data/tree")), QStringLiteral("x")),
         "file:///data/tree/applications/x/icon.svg", false},
        {scriptPath(QDir(QStringLiteral("/data/tree/")), QStringLiteral("a/b")),
         "/data/tree/script/a/b.yml", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(c.path, c.expected);
        // QFile can look up a ":" path but not a "qrc:" URL, and the "/data/tree" rows name a
        // folder the test does not create.
        if (c.path.startsWith(QLatin1Char(':'))) {
            EXPECT_EQ(QFile::exists(c.path), c.exists);
        }
    }
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/generic/workflow/description.yml")));
    // The three preset rules are plain function values.
    const PathFunction rules[] = {scriptPath, sequencesPath, parametersPath};
    EXPECT_EQ(rules[1](root, QStringLiteral("cfi")), QStringLiteral(":/sequences/cfi.yml"));
}

// Compares the icons as ordered lists, so a stream that moves in the descriptor or in the result
// fails the test.
TEST_F(CatalogueTest, StreamsForAModelOfTheSampleTreeKeepDescriptorOrder) {
    const auto icons = [](const QString& id, const QString& model) {
        QStringList result;
        for (const Stream& stream : streamsFor(find(id), model)) {
            result.append(stream.icon);
        }
        return result;
    };
    EXPECT_EQ(icons("sample", "C3"), (QStringList{"cfi", "pdi", "pw", "m"}));
    EXPECT_EQ(icons("sample", "L7"), QStringList{"sc"});
    // Model names match exactly: "c3" gets nothing although "C3" has four streams.
    EXPECT_EQ(icons("sample", "c3"), QStringList{});
    EXPECT_EQ(icons("sample_demo", "C3"), QStringList{});
}

// Guards the sample data itself: other tests can rely on it only while it still shows these
// features. The flags gather over the whole tree, so one application showing a feature is enough.
TEST_F(CatalogueTest, TheSampleTreeUsesEveryKeyAndRule) {
    const Catalogue tree = catalogue();
    std::set<std::size_t> selectionCounts;
    bool sharedModel = false, adapter = false, worksWithPair = false, developer = false;
    bool bareOption = false, subtitle = false, noImageType = false;
    for (const auto& [id, application] : tree) {
        noImageType |= !application.dicomImageType;
        subtitle |= bool(application.subtitle);
        // Starts afresh for each application, so a model counts as shared only within one
        // application, not across two of them.
        std::set<QString> models;
        for (const Control& control : application.control) {
            selectionCounts.insert(control.scripts.size());
            adapter |= bool(control.adapter);
            for (const QString& model : control.probeModels) {
                // insert reports false in second when the model is already in the set, as when an
                // earlier control of the application named it.
                sharedModel |= !models.insert(model).second;
            }
            for (const Option& option : control.options) {
                bareOption |= !option.disable && !option.help;
            }
        }
        for (const Stream& stream : application.streams) {
            // Compares the whole list, so a stream needing developer plus another permission does
            // not count.
            developer |= stream.permissions == std::vector<Permission>{Permission::developer};
            for (const std::string& other : stream.worksWith) {
                for (const Stream& partner : application.streams) {
                    // Looks for a link in both directions: the stream names the partner's id and
                    // the partner names the stream's id back.
                    worksWithPair |=
                        partner.id == other && std::count(partner.worksWith.begin(),
                                                          partner.worksWith.end(), stream.id) > 0;
                }
            }
            for (const Option& option : stream.options) {
                bareOption |= !option.disable && !option.help;
            }
        }
        // Ranges divide each control's range without gaps.
        for (const Control& control : application.control) {
            // Has to come before front() and back(), which are undefined on an empty vector.
            ASSERT_FALSE(control.scripts.empty()) << id.toStdString();
            EXPECT_EQ(control.scripts.front().from, control.from) << id.toStdString();
            EXPECT_EQ(control.scripts.back().to, control.to) << id.toStdString();
            // Together with the matching first bound, touching ranges mean that selectionFor finds
            // a selection for any value from the control's start of range upwards: a value that is
            // not below one range's end has reached the next one's beginning.
            for (std::size_t i = 1; i < control.scripts.size(); ++i) {
                EXPECT_EQ(control.scripts[i].from, control.scripts[i - 1].to) << id.toStdString();
            }
        }
    }
    // The set holds the distinct numbers of selections per control, so lengths one to five must
    // each occur and no other may, zero included.
    EXPECT_EQ(selectionCounts, (std::set<std::size_t>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(sharedModel && adapter && worksWithPair && developer && bareOption && subtitle &&
                noImageType);
    // Picture and workflow present and absent, for clinical and other applications.
    for (const auto& [id, application] : tree) {
        SCOPED_TRACE(id.toStdString());
        const bool image = QFile::exists(imagePath(id));
        const bool workflow = QFile::exists(workflowPath(id));
        // Sample_Upper has neither file and sample_hfr has a picture but no workflow, which gives
        // both the present and the absent case.
        EXPECT_EQ(image, id != "Sample_Upper");
        EXPECT_EQ(workflow, id != "Sample_Upper" && id != "sample_hfr");
        EXPECT_EQ(application.clinical,
                  id == "sample" || id == "sampleLinear" || id == "sample_hfr");
    }
}

// Works on a temporary folder that is removed at the end. The steps build on each other: folders
// b, B and a_b stay in place while c is added and then broken in different ways.
TEST(CatalogueTreeTest, TreesOnDiskAreCataloguedByFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir root(dir.path());
    // No applications folder, then an empty one: an empty catalogue.
    EXPECT_TRUE(buildCatalogue(root).empty());
    ASSERT_TRUE(root.mkpath(QStringLiteral("applications")));
    EXPECT_TRUE(buildCatalogue(root).empty());

    writeFile(root, "applications/b/description.yml", "title: B\nclinical: true\n");
    // Needs a file system that tells "b" from "B"; otherwise this write would replace the
    // descriptor above.
    writeFile(root, "applications/B/description.yml", "title: Upper\nclinical: false\n");
    writeFile(root, "applications/a_b/description.yml", "title: A\nclinical: false\n");
    writeFile(root, "applications/notes.txt", "a file, not a folder");
    const Catalogue tree = buildCatalogue(root);
    QStringList ids;
    for (const auto& entry : tree) {
        ids.append(entry.first);
    }
    // Upper case sorts first, and "a_b" comes before "b" by its first letter. The loose notes.txt
    // adds no entry.
    EXPECT_EQ(ids, (QStringList{"B", "a_b", "b"}));
    EXPECT_EQ(tree.at("b").title, QStringLiteral("B"));
    EXPECT_EQ(loadDescriptor(root, QStringLiteral("B")).title, QStringLiteral("Upper"));

    // A folder without a descriptor fails the whole catalogue.
    ASSERT_TRUE(root.mkpath(QStringLiteral("applications/c")));
    const std::string missing = "Could not open descriptor: " + dir.path().toStdString() +
                                "/applications/c/description.yml";
    EXPECT_EQ(errorOf([&] { buildCatalogue(root); }), missing);
    // Loading the one descriptor must fail with the same text as building the whole catalogue.
    EXPECT_EQ(errorOf([&] { loadDescriptor(root, QStringLiteral("c")); }), missing);

    // A syntax error is the YAML library's, a format error the descriptor's.
    writeFile(root, "applications/c/description.yml", "title: [unclosed\n");
    // Looks only for the library's name, so the test does not depend on the rest of its message.
    EXPECT_NE(errorOf([&] { buildCatalogue(root); }).find("yaml-cpp"), std::string::npos);
    writeFile(root, "applications/c/description.yml", "clinical: true\n");
    EXPECT_EQ(errorOf([&] { buildCatalogue(root); }), "Node 'title': Missing node 'title'");
}

} // namespace
} // namespace qov::application
