// The workflow list: own files and copies of the generic workflow, titled and tagged with
// their application, the entries a broken or missing file leaves out, the lookup, and the
// one-time build of the embedded list.

#include "gui/workflow/WorkflowList.h"

#include "core/testsupport/LogRecords.h"
#include "resources/Resources.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace qov::workflow {
namespace {

// This ID also has to be that of the embedded generic workflow, since the last test looks up
// "sample_hfr" by it.
const char* const genericId = "{0c6d2e4b-9a8f-4e1d-b3c7-5f2a1e9d8b60}";

// Gives the smallest description these tests load. The application "other" matches no folder,
// which lets a test see that the list replaces it. The title goes in unquoted, so it must be a
// plain YAML scalar.
std::string workflowText(const char* id, const char* title) {
    return std::string("id: \"") + id + "\"\ntitle: " + title + "\napplication: other\n";
}

/// A tree of applications on disk: a folder per ID with its descriptor and, when given, its
/// workflow file.
class Tree {
public:
    // Without a workflow the folder gets its descriptor alone, and the application then depends on
    // the generic workflow. The title in the descriptor differs from those in the workflow files,
    // which shows where a listed title comes from.
    void add(const QString& id, bool clinical, const std::string* workflow = nullptr) {
        write("applications/" + id + "/description.yml",
              "title: Title of " + id.toStdString() +
                  "\nclinical: " + (clinical ? "true" : "false") + "\n");
        if (workflow) {
            write("applications/" + id + "/workflow.yml", *workflow);
        }
    }
    void generic(const std::string& text) { write("generic/workflow/description.yml", text); }
    QDir root() const { return QDir(dir_.path()); }
    QString path(const QString& relative) const { return root().filePath(relative); }

private:
    void write(const QString& relative, const std::string& text) {
        const QString full = path(relative);
        // QFile does not create folders, so the path has to exist before the file is opened.
        QDir().mkpath(QFileInfo(full).path());
        QFile file(full);
        // A failed assertion leaves only this helper; the test itself runs on with the file
        // missing.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.c_str());
    }
    // The folder is deleted with the Tree, so the Tree must live until the list has been built.
    QTemporaryDir dir_;
};

TEST(WorkflowListTest, OwnFilesAndSeparateGenericCopiesTakeTheApplicationsTitles) {
    Tree tree;
    const std::string own = workflowText("{11111111-2222-3333-4444-555555555555}", "Own title");
    // The flow sequence after "title" is never closed, which makes the whole text invalid YAML.
    const std::string broken = "id: \"{11111111-2222-3333-4444-555555555556}\"\ntitle: [";
    tree.generic(workflowText(genericId, "Generic title"));
    tree.add("alpha", true, &own);
    tree.add("beta", true);
    tree.add("gamma", true);
    tree.add("Broken", true, &broken);
    // This workflow is valid, but the application is not clinical and so must not appear in the
    // list.
    tree.add("aside", false, &own);

    // Must exist before the list is built, to catch the messages logged meanwhile.
    test::LogRecords errors;
    const WorkflowList list = buildWorkflowList(tree.root());
    std::vector<QString> keys;
    for (const auto& entry : list) {
        keys.push_back(entry.first);
        EXPECT_EQ(entry.second->application, entry.first);
        EXPECT_EQ(entry.second->title, "Title of " + entry.first);
    }
    EXPECT_EQ(keys, (std::vector<QString>{"alpha", "beta", "gamma"}));
    EXPECT_EQ(list.at("alpha")->id, QUuid("{11111111-2222-3333-4444-555555555555}"));
    EXPECT_EQ(list.at("beta")->id, QUuid(genericId));
    // Both entries carry the generic ID but must be separate objects: each takes its own
    // application and title, and with a shared one the second would overwrite the first.
    EXPECT_NE(list.at("beta").get(), list.at("gamma").get());

    // The broken file gives no entry, though a generic workflow is at hand.
    const auto texts = errors.texts();
    ASSERT_EQ(texts.size(), 1u);
    const std::string prefix = "Could not load workflow at '" +
                               tree.path("applications/Broken/workflow.yml").toStdString() +
                               "'; exception: ";
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // The exception's own words are left open; the next check asks only that some follow.
    EXPECT_EQ(texts[0].rfind(prefix, 0), 0u) << texts[0];
    EXPECT_GT(texts[0].size(), prefix.size());
}

TEST(WorkflowListTest, WithoutAGenericWorkflowOnlyOwnFilesCount) {
    const std::string own = workflowText("{11111111-2222-3333-4444-555555555555}", "Own");
    // In both cases "beta" has no file of its own and drops out, while "alpha" loads. The invalid
    // text has an ID but no title or application.
    const struct {
        const char* name;
        const char* generic; ///< null: no generic folder
        std::string logged;
    } cases[] = {
        {"missing", nullptr, "Could not load workflow 'workflow'; root directory invalid"},
        {"invalid", "id: \"{0c6d2e4b-9a8f-4e1d-b3c7-5f2a1e9d8b60}\"\n",
         "Could not load workflow at '"},
    };
    for (const auto& c : cases) {
        Tree tree;
        if (c.generic) {
            tree.generic(c.generic);
        }
        tree.add("alpha", true, &own);
        tree.add("beta", true);
        test::LogRecords errors;
        const WorkflowList list = buildWorkflowList(tree.root());
        // Stops the test on an empty list, whose begin() must not be dereferenced.
        ASSERT_EQ(list.size(), 1u) << c.name;
        EXPECT_EQ(list.begin()->first, "alpha");
        ASSERT_EQ(errors.texts().size(), 1u) << c.name;
        EXPECT_EQ(errors.texts()[0].rfind(c.logged, 0), 0u) << errors.texts()[0];
    }
}

TEST(WorkflowListTest, UnopenableFileIsLogged) {
    test::LogRecords errors;
    EXPECT_EQ(loadFrom("/nonexistent/workflow.yml"), nullptr);
    EXPECT_EQ(
        errors.texts(),
        std::vector<std::string>{
            "Could not load workflow at '/nonexistent/workflow.yml'; could not open description"});
}

TEST(WorkflowListTest, EmbeddedListIsBuiltOnceAndFoundByApplicationAndId) {
    resources::initialise();
    // Sized in advance so that each thread assigns to its own element and neither changes the
    // vector itself.
    std::vector<WorkflowList> seen(2);
    std::thread first([&] { seen[0] = workflows(); });
    std::thread second([&] { seen[1] = workflows(); });
    first.join();
    second.join();
    EXPECT_EQ(detail::workflowListBuildAttempts(), 1u);
    // The maps hold pointers, so equality means that both threads got the same workflow objects.
    ASSERT_EQ(seen[0], seen[1]);
    std::vector<QString> keys;
    // "sampleLinear" comes before "sample_hfr" because 'L' (0x4C) sorts before '_' (0x5F).
    for (const auto& entry : seen[0]) {
        keys.push_back(entry.first);
    }
    // Clinical applications only, in QString order.
    EXPECT_EQ(keys, (std::vector<QString>{"sample", "sampleLinear", "sample_hfr"}));

    const QUuid own("{5E0B7C1A-3F2D-4C8E-9A61-2B7D4E8F1C03}");
    // Application and ID must both match. "sample" has its own file, so the generic ID finds
    // nothing there, and its own ID finds nothing under "sampleLinear".
    const struct {
        QString application;
        QUuid id;
        QString found; ///< the application of the workflow found; empty for none
    } lookups[] = {
        {"sample", own, "sample"},
        {"sample_hfr", QUuid(genericId), "sample_hfr"},
        {"sample", QUuid(genericId), ""},
        {"sampleLinear", own, ""},
        {"nope", own, ""},
    };
    for (const auto& l : lookups) {
        const WorkflowPtr found = findWorkflow(l.application, l.id);
        // A null QString compares equal to an empty one, so a failed lookup matches the empty
        // entries in the table.
        EXPECT_EQ(found ? found->application : QString(), l.found) << l.application.toStdString();
    }
    EXPECT_EQ(findWorkflow("sample", own), seen[0].at("sample"));
    EXPECT_EQ(seen[0].at("sample")->title, "Sample General");
}

} // namespace
} // namespace qov::workflow
