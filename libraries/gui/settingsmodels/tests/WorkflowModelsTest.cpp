/*
 * Tests two item models: one whose rows are the pages of a workflow, and one that lists workflows
 * and narrows them by probe model and search text. Each test drives a model through its public
 * calls, then reads roles by number and counts signals with QSignalSpy. For the list model, a
 * fixture builds four workflows and a matching catalogue. The titles on show are read through the
 * sorted, filtered proxy, while the flags of single rows are read from the model itself, so a row
 * can exist there without being shown.
 */
#include "core/testsupport/LogRecords.h"
#include "core/testsupport/ModelLog.h"
#include "gui/settingsmodels/Workflow.h"
#include "gui/settingsmodels/Workflows.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qov::model {
namespace {

using workflow::Page;

// Each call draws a new random id, so two workflows made with the same arguments still differ by
// id.
workflow::WorkflowPtr makeWorkflow(const QString& application, const QString& title,
                                   std::vector<QString> needles = {}) {
    auto w = std::make_shared<workflow::Workflow>();
    w->id = QUuid::createUuid();
    w->application = application;
    w->title = title;
    w->needles = std::move(needles);
    return w;
}

// Adds one probe entry per model name; without a second argument the application has no subtitle.
Application applicationFor(std::vector<QString> models, boost::optional<QString> subtitle = {}) {
    Application a;
    a.subtitle = std::move(subtitle);
    for (const QString& model : models) {
        a.probes.push_back({model});
    }
    return a;
}

TEST(WorkflowModel, PagesAreRowsInPageOrderWithTheirFiles) {
    Workflow model;
    const auto tester = test::checkModel(&model);
    QObject patient;
    QObject review;
    const test::LogRecords errors(log::Level::error);
    // Review is passed before patient, yet patient must come out as row 0. The two pages left out
    // are each logged as an error, and neither gets a row.
    model.setModels({{Page::review, &review}, {Page::patient, &patient}}, QVariant(5));
    EXPECT_EQ(errors.texts(),
              (std::vector<std::string>{"Could not find model for page type indications",
                                        "Could not find model for page type impressions"}));
    ASSERT_EQ(model.rowCount(), 2);
    const QModelIndex first = model.index(0, 0);
    const QModelIndex second = model.index(1, 0);
    EXPECT_EQ(first.data(257).toString(), "worksheet/patient");
    EXPECT_EQ(first.data(258).value<QObject*>(), &patient);
    // The 5 passed as the second argument of setModels() comes back through this role of the
    // review row.
    EXPECT_EQ(second.data(259).toInt(), 5);
    EXPECT_EQ(second.data(260).toString(), "worksheet/TrashButton.qml");
    EXPECT_TRUE(second.data(261).toBool());
    EXPECT_FALSE(first.data(261).toBool());

    QObject indications;
    // With all four pages given, no further error is logged. One object may serve two pages, as it
    // does here for indications and impressions.
    model.setModels({{Page::indications, &indications},
                     {Page::patient, &patient},
                     {Page::review, &review},
                     {Page::impressions, &indications}},
                    {});
    // Row 1 held review before; now indications takes that place, because rows follow page order
    // and not the order of the argument.
    EXPECT_FALSE(model.index(1, 0).data(260).isValid()) << "indications have no button";
    // An empty set clears the rows without reporting four missing pages: the error count below is
    // still the 2 from the first call.
    model.setModels({}, {});
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(errors.texts().size(), 2u);
}

TEST(WorkflowModel, LoadingAnnouncesChangesOnlyOnceAndDeactivatingKeepsTheTitle) {
    Workflow model;
    QSignalSpy title(&model, &Workflow::workflowTitleChanged);
    QSignalSpy application(&model, &Workflow::applicationChanged);
    QSignalSpy active(&model, &Workflow::workflowActiveChanged);
    QSignalSpy changed(&model, &Workflow::workflowChanged);
    QSignalSpy needles(&model, &Workflow::needlesChanged);
    const auto workflow = makeWorkflow("cardiac", "Cardiac", {"needle-a"});
    model.workflowLoaded(workflow);
    // Loading the same workflow again repeats workflowChanged and needlesChanged, which reach 2,
    // but title, application and active are announced only when their value changes and stay at 1.
    model.workflowLoaded(workflow);
    EXPECT_EQ(title.count(), 1);
    EXPECT_EQ(application.count(), 1);
    EXPECT_EQ(active.count(), 1);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(needles.count(), 2);
    EXPECT_TRUE(model.workflowActive());

    // Deactivating empties the application and the active flag but keeps the title, and does not
    // count as a change of workflow.
    model.deactivateWorkflow();
    EXPECT_EQ(model.workflowTitle(), "Cardiac");
    EXPECT_EQ(model.application(), QString());
    EXPECT_FALSE(model.workflowActive());
    EXPECT_EQ(changed.count(), 2);

    // Unloading is what clears the title, hence its second signal. Unloading once more finds it
    // already empty and stays quiet.
    model.onUnloadWorkflow();
    EXPECT_EQ(title.count(), 2);
    EXPECT_EQ(model.workflowTitle(), QString());
    model.onUnloadWorkflow();
    EXPECT_EQ(title.count(), 2);
}

// Provides a model over four workflows. Probe model C3 fits abdomen and cardiac, L7 fits lung, and
// orphan has no catalogue entry, so no probe model can make it available.
struct WorkflowsTest : ::testing::Test {
    std::unique_ptr<Workflows> make(demo::DemosPtr demos = nullptr) {
        workflow::WorkflowList list{{"abdomen", makeWorkflow("abdomen", "Abdomen")},
                                    {"cardiac", makeWorkflow("cardiac", "cardiac (adult)", {"n1"})},
                                    {"lung", makeWorkflow("lung", "Lung")},
                                    {"orphan", makeWorkflow("orphan", "Orphan")}};
        application::Catalogue catalogue{{"abdomen", applicationFor({"C3"}, QString("General"))},
                                         {"cardiac", applicationFor({"C3", "P4"})},
                                         {"lung", applicationFor({"L7"})}};
        return std::make_unique<Workflows>(list, catalogue, std::move(demos));
    }
    // Reads titles in the proxy's order, after its sorting and filtering.
    static QStringList shown(const Workflows& model) {
        const auto* proxy = model.sortedFiltered().value<QSortFilterProxyModel*>();
        QStringList titles;
        for (int r = 0; r < proxy->rowCount(); ++r) {
            titles << proxy->index(r, 0).data(257).toString();
        }
        return titles;
    }
};

TEST_F(WorkflowsTest, TheProbeModelDecidesTheShownWorkflows) {
    const auto model = make();
    const auto tester = test::checkModel(model.get());
    // Before a probe is known nothing is shown, although the model already has its rows, as the
    // subtitle read from row 0 proves.
    EXPECT_EQ(shown(*model), QStringList());
    EXPECT_EQ(model->index(0, 0).data(258).toString(), "General");

    test::SignalLog log(model.get());
    model->newProbeDetails("S-1", "C3");
    EXPECT_EQ(shown(*model), (QStringList{"Abdomen", "cardiac (adult)"}));
    // Only rows 0 and 1 change their flag for C3; lung and orphan were unavailable before and
    // remain so. Repeating the same probe details must therefore report nothing.
    EXPECT_EQ(log.take(), (QStringList{"change 0 [261]", "change 1 [261]"}));
    model->newProbeDetails("S-1", "C3");
    EXPECT_TRUE(log.take().isEmpty());

    QSignalSpy selected(model.get(), &Workflows::applicationSelected);
    QSignalSpy load(model.get(), &Workflows::loadApplication);
    model->onAction("cardiac");
    ASSERT_EQ(selected.count(), 1);
    EXPECT_TRUE(selected.at(0).at(0).toBool());
    ASSERT_EQ(load.count(), 1);
    EXPECT_EQ(load.at(0).at(1).toString(), "C3");
    // Lung needs L7 and orphan is missing from the catalogue, so neither request may raise the
    // load count above the 1 from cardiac.
    model->onAction("lung");
    model->onAction("orphan");
    EXPECT_EQ(load.count(), 1);
}

// The demo list pairs C3 with abdomen only. Cardiac is refused under the demo serial even though
// its application supports C3, and a name that matches no workflow is refused as well.
TEST_F(WorkflowsTest, ADemoSerialAllowsOnlyItsDemoEntries) {
    const auto demos = std::make_shared<const std::vector<demo::DemoInfo>>(
        std::vector<demo::DemoInfo>{{"C3", "abdomen"}});
    const auto model = make(demos);
    QSignalSpy refused(model.get(), &Workflows::applicationNotAllowed);
    QSignalSpy load(model.get(), &Workflows::loadApplication);
    model->onAutoSelect("cardiac", "X-QUORVELDEMO-1", "C3");
    EXPECT_EQ(refused.count(), 1);
    EXPECT_EQ(shown(*model).size(), 2) << "a demo probe still shows what its model supports";
    EXPECT_TRUE(model->index(0, 0).data(263).toBool());
    EXPECT_FALSE(model->index(1, 0).data(263).toBool());
    model->onAutoSelect("abdomen", "X-QUORVELDEMO-1", "C3");
    EXPECT_EQ(load.count(), 1);
    model->onAutoSelect("nothing", "X-QUORVELDEMO-1", "C3");
    EXPECT_EQ(refused.count(), 2);

    // Without a list the flag of row 0, set until now, must go back to false.
    model->onUpdateAllowedWorkflows(nullptr);
    EXPECT_FALSE(model->index(0, 0).data(263).toBool());
}

TEST_F(WorkflowsTest, SearchFindsTheTextLiterallyInAnyCase) {
    const auto model = make();
    model->newProbeDetails("S-1", "C3");
    QSignalSpy changed(model.get(), &Workflows::searchTextChanged);
    // Blanks around the text are dropped, so a blank search shows both C3 workflows and "  ("
    // searches for a plain bracket. As a regular expression "o.e" would match the "ome" in
    // Abdomen; taken literally it finds nothing.
    const struct {
        const char* text;
        QStringList titles;
    } cases[] = {{"ADULT", {"cardiac (adult)"}},
                 {"  (", {"cardiac (adult)"}},
                 {"o.e", {}},
                 {"   ", {"Abdomen", "cardiac (adult)"}},
                 {"dom", {"Abdomen"}}};
    for (const auto& c : cases) {
        model->setSearchText(c.text);
        EXPECT_EQ(shown(*model), c.titles) << c.text;
    }
    const int count = changed.count();
    // Trimmed, this equals the "dom" left by the last case, so no change is announced.
    model->setSearchText(" dom ");
    EXPECT_EQ(changed.count(), count);
}

} // namespace
} // namespace qov::model
