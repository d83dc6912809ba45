// The "visible when" conditions of a findings page with two lesions, wired to the current
// exam as the application wires its forms, against the report's rows of the same exam.

#include "gui/workflowmodels/entry/GroupFieldsModel.h"

#include "FormFixtures.h"
#include "core/qt/PropertyQt.h"
#include "core/testsupport/EventLoop.h"
#include "core/thread/FunctionQueue.h"
#include "gui/exammodels/CurrentExam.h"
#include "gui/exammodels/testing/FakeStorage.h"
#include "gui/report/Sections.h"
#include "gui/workflow/tests/Printers.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <string>

namespace qov {

/// The signed-in user that the current exam stamps (none here).
class LesionPageUser : public QObject {
    Q_OBJECT
public:
    PropertyQt<cloud::UserPtr> user{this, &LesionPageUser::userChanged, nullptr};

signals:
    void userChanged(cloud::UserPtr user);
};

namespace {

/// "catheter days" (no group) depends on the general "catheter"; a lesion's "margin" on its
/// own "shape", its "drain" on the general "catheter". The ovary has a field of its own.
const char* const lesionsWorkflow = R"(
id: "{3b0f6a2e-5c7d-4e81-9a42-6d1c0b7e2f59}"
title: "Lesions"
application: "sample"
impressions:
  - type: choice
    tag: "catheter"
    text: "Catheter"
    choices: [ { tag: "yes", text: "Yes" }, { tag: "no", text: "No" } ]
  - type: notes
    tag: "catheter days"
    text: "Catheter days"
    visible when: { tag: "catheter", is: "yes" }
  - type: choice
    tag: "shape"
    text: "Shape"
    group: "lesion"
    choices: [ { tag: "round", text: "Round" }, { tag: "irregular", text: "Irregular" } ]
  - type: text
    tag: "margin"
    text: "Margin"
    group: "lesion"
    visible when: { tag: "shape", is: "irregular" }
  - type: text
    tag: "drain"
    text: "Drain"
    group: "lesion"
    visible when: { tag: "catheter", is: "yes" }
  - { type: text, tag: "volume", text: "Volume", group: "ovary" }
groups:
  - { tag: "lesion", text: "Lesion", short text: "Ls", icon: "lesion.svg" }
  - { tag: "ovary", text: "Ovary", short text: "Ov", icon: "ovary.svg" }
)";

exam::Measurement measurementIn(const exam::GroupRef& group) {
    exam::Measurement m;
    m.id = QUuid::createUuid();
    m.group = group;
    return m;
}

/// The findings page over the current exam: edits go to the exam's setter, every published
/// exam comes back to the page.
class LesionPage : public ::testing::Test {
protected:
    LesionPage() {
        auto other = std::make_shared<workflow::Workflow>(*workflows[0]);
        other->title = "Lesions again";
        workflows[1] = other;
        wire();
    }

    ~LesionPage() override {
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        storage.drain();
        test::drainEvents();
    }

    /// Resumes an exam with Lesion 1, Ovary 1 and Lesion 2 in use (the ovary's measurement on
    /// a capture of its own) and the given findings, then builds the page's forms over it.
    void resume(std::map<std::string, QString> findings) {
        resumeExam(std::move(findings));
        page->setWorkflow(workflows[0]);
        ASSERT_EQ(page->rowCount(), 4);
    }

    /// Resumes that exam without building the page.
    void resumeExam(std::map<std::string, QString> findings) {
        exam::Exam exam;
        exam.id = QUuid::createUuid();
        exam.groups = {{"Lesion 1", "Ls1", "lesion", 0},
                       {"Ovary 1", "Ov1", "ovary", 0},
                       {"Lesion 2", "Ls2", "lesion", 1}};
        exam::Session& session = exam.sessions.emplace_back();
        session.id = QUuid::createUuid();
        for (const exam::Group& group : exam.groups) {
            session.measurements.push_back(measurementIn(group.ref()));
        }
        exam::Capture& ovaryImage = session.captures.emplace_back();
        ovaryImage.id = ovaryCapture;
        ovaryImage.contexts.emplace_back().measurementIds = {session.measurements[1].id};
        exam.impressions.texts = std::move(findings);
        current.resumeExam(workflows[0], ProbeRef("L7", "S1", boost::none), boost::none,
                           std::make_shared<const exam::Exam>(std::move(exam)), QString());
    }

    /// A new page over the exam in progress, its owner handing it the description and the
    /// exam in the given order.
    void buildPage(bool workflowFirst) {
        page = std::make_unique<ImpressionsModel>("Findings");
        wire();
        if (workflowFirst) {
            page->setWorkflow(workflows[0]);
            page->setExam(current.published());
        } else {
            page->setExam(current.published());
            page->setWorkflow(workflows[0]);
        }
        ASSERT_EQ(page->rowCount(), 4);
    }

    /// Edits go to the exam's setter, every published exam comes back to the page.
    void wire() {
        QObject::connect(page.get(), &GroupFieldsModel::updateField, &current,
                         &model::CurrentExam::fieldChanged);
        QObject::connect(&current, &model::CurrentExam::examUpdated, page.get(),
                         &GroupFieldsModel::setExam);
    }

    /// The form of the page row with that title.
    FieldModel* form(const QString& title) const {
        for (int row = 0; row < page->rowCount(); ++row) {
            const QModelIndex index = page->index(row, 0);
            if (index.data(GroupFieldsModel::displayTextRole).toString() == title) {
                return qobject_cast<FieldModel*>(
                    index.data(GroupFieldsModel::fieldModelRole).value<QObject*>());
            }
        }
        ADD_FAILURE() << "no row " << title.toStdString();
        return nullptr;
    }

    static bool visible(const FieldModel* form, const QString& tag) {
        for (int row = 0; form && row < form->rowCount(); ++row) {
            const QModelIndex index = form->index(row, 0);
            if (index.data(mainTagRole).toString() == tag) {
                return index.data(isVisibleRole).toBool();
            }
        }
        ADD_FAILURE() << "no row " << tag.toStdString();
        return false;
    }

    /// Builds every form of the page again: a description that differs in its title only.
    void rebuildForms() {
        flip_ = !flip_;
        page->setWorkflow(workflows[flip_ ? 1 : 0]);
    }

    QString stored(const std::string& key) const {
        return current.published()->impressions.text(key);
    }

    /// The report's condition flags of the published exam: "catheter days", then each
    /// lesion's margin and drain.
    std::array<bool, 5> reportMet() const {
        const ExamPtr exam = current.published();
        const auto sections = report::findingSections(exam->groups, {}, exam->impressions,
                                                      workflows[0]->impressions, {});
        std::array<bool, 5> met{};
        if (sections.empty() || sections[0].fields.size() != 1 || sections[0].columns.size() != 2) {
            ADD_FAILURE() << "unexpected report layout";
            return met;
        }
        met[0] = sections[0].fields[0].conditionMet;
        for (int k = 0; k < 2; ++k) {
            const auto& column = sections[0].columns[k].fields;
            met[1 + 2 * k] = column.at(0).conditionMet; // margin
            met[2 + 2 * k] = column.at(1).conditionMet; // drain
        }
        return met;
    }

    /// The forms' visibility in the same order as reportMet.
    std::array<bool, 5> formVisible() const {
        return {visible(form("General"), "catheter days"), visible(form("Lesion 1"), "margin"),
                visible(form("Lesion 1"), "drain"), visible(form("Lesion 2"), "margin"),
                visible(form("Lesion 2"), "drain")};
    }

    const QUuid ovaryCapture = QUuid::createUuid();
    std::array<workflow::WorkflowPtr, 2> workflows{
        std::make_shared<const workflow::Workflow>(workflow::parseWorkflow(lesionsWorkflow)),
        nullptr};
    test::FakeStorage storage;
    LesionPageUser users;
    model::CurrentExam current{[] { return true; }, &storage, FunctionQueue::create(&users),
                               users.user};
    std::unique_ptr<ImpressionsModel> page = std::make_unique<ImpressionsModel>("Findings");

private:
    bool flip_ = false;
};

TEST_F(LesionPage, AnAnswerInOneLesionSurvivesBuildingTheFormsOfBoth) {
    resume({{"catheter", "yes"},
            {"catheter days", "3"},
            {"lesion|0|shape", "round"},
            {"lesion|1|shape", "irregular"},
            {"lesion|1|margin", "spiculated"},
            {"lesion|1|drain", "left"}});
    auto holds = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_FALSE(visible(form("Lesion 1"), "margin"));
        EXPECT_TRUE(visible(form("Lesion 2"), "margin"));
        // A condition on the general field reads its bare tag, inside a lesion too.
        EXPECT_TRUE(visible(form("General"), "catheter days"));
        EXPECT_TRUE(visible(form("Lesion 1"), "drain"));
        EXPECT_TRUE(visible(form("Lesion 2"), "drain"));
        EXPECT_EQ(stored("lesion|1|margin"), "spiculated");
        EXPECT_EQ(stored("lesion|1|drain"), "left");
        EXPECT_EQ(stored("catheter days"), "3");
        EXPECT_EQ(formVisible(), reportMet());
    };
    holds("built over the resumed exam");
    // The ovary's image goes: the ovary's form is built again for Lesion 2.
    current.trashCapture(ovaryCapture);
    ASSERT_EQ(page->rowCount(), 3);
    holds("rows moved up");
    rebuildForms();
    holds("another description");

    // The second lesion's shape decides at once: its margin goes and is cleared; the first
    // lesion's shape shows the first lesion's margin only.
    form("Lesion 2")->setField("shape", "round");
    EXPECT_FALSE(visible(form("Lesion 2"), "margin"));
    EXPECT_EQ(stored("lesion|1|shape"), "round");
    EXPECT_EQ(current.published()->impressions.texts.count("lesion|1|margin"), 0u);
    form("Lesion 1")->setField("shape", "irregular");
    EXPECT_TRUE(visible(form("Lesion 1"), "margin"));
    EXPECT_FALSE(visible(form("Lesion 2"), "margin"));
    EXPECT_EQ(formVisible(), reportMet());
}

TEST_F(LesionPage, TheFormsAndTheReportAgreeOnEveryStoredCombination) {
    resume({});
    const std::array<const char*, 3> answers{nullptr, "round", "irregular"};
    const std::array<const char*, 3> catheters{nullptr, "yes", "no"};
    const std::array<QString, 2> lesions{"Lesion 1", "Lesion 2"};
    auto set = [](FieldModel* form, const char* tag, const char* value) {
        form->setField(tag, value ? QString(value) : QString());
    };
    auto is = [](const char* value, const char* text) {
        return value && std::string(value) == text;
    };
    for (const char* catheter : catheters) {
        for (const char* first : answers) {
            for (const char* second : answers) {
                SCOPED_TRACE(std::string(catheter ? catheter : "-") + " " + (first ? first : "-") +
                             " " + (second ? second : "-"));
                const std::array<const char*, 2> shapes{first, second};
                set(form("General"), "catheter", catheter);
                EXPECT_EQ(visible(form("General"), "catheter days"), is(catheter, "yes"));
                if (is(catheter, "yes")) {
                    form("General")->setField("catheter days", "3");
                }
                for (int k = 0; k < 2; ++k) {
                    FieldModel* lesion = form(lesions[k]);
                    set(lesion, "shape", shapes[k]);
                    // The instance's own answer shows or hides its margin at once.
                    EXPECT_EQ(visible(lesion, "margin"), is(shapes[k], "irregular")) << k;
                    if (is(shapes[k], "irregular")) {
                        lesion->setField("margin", "spiculated");
                    }
                    if (is(catheter, "yes")) {
                        lesion->setField("drain", "left");
                    }
                }

                rebuildForms();
                EXPECT_EQ(formVisible(), reportMet());
                EXPECT_EQ(stored("catheter days"), is(catheter, "yes") ? "3" : "");
                for (int k = 0; k < 2; ++k) {
                    const std::string prefix = "lesion|" + std::to_string(k) + "|";
                    EXPECT_EQ(stored(prefix + "margin"),
                              is(shapes[k], "irregular") ? "spiculated" : "")
                        << k;
                    EXPECT_EQ(stored(prefix + "drain"), is(catheter, "yes") ? "left" : "") << k;
                }
            }
        }
    }
}

// The general "catheter" decides each lesion's "drain" at once, whichever order the page's
// owner hands it the description and the exam.
TEST_F(LesionPage, AGeneralAnswerDecidesTheLesionsAtOnce) {
    for (const bool workflowFirst : {true, false}) {
        SCOPED_TRACE(workflowFirst ? "description first" : "exam first");
        page.reset();
        resumeExam({{"catheter", "yes"},
                    {"catheter days", "3"},
                    {"lesion|0|shape", "irregular"},
                    {"lesion|0|margin", "spiculated"},
                    {"lesion|1|drain", "left"}});
        buildPage(workflowFirst);
        // Building the page mid-exam clears no answer.
        EXPECT_EQ(stored("catheter"), "yes");
        EXPECT_EQ(stored("catheter days"), "3");
        EXPECT_EQ(stored("lesion|0|margin"), "spiculated");
        EXPECT_EQ(stored("lesion|1|drain"), "left");
        EXPECT_EQ(formVisible(), (std::array<bool, 5>{true, true, true, false, true}));
        EXPECT_EQ(formVisible(), reportMet());

        form("General")->setField("catheter", "no");
        EXPECT_FALSE(visible(form("Lesion 1"), "drain"));
        EXPECT_FALSE(visible(form("Lesion 2"), "drain"));
        EXPECT_EQ(current.published()->impressions.texts.count("lesion|1|drain"), 0u);
        EXPECT_EQ(stored("lesion|0|margin"), "spiculated");
        EXPECT_EQ(formVisible(), reportMet());

        form("General")->setField("catheter", "yes");
        EXPECT_TRUE(visible(form("Lesion 1"), "drain"));
        EXPECT_TRUE(visible(form("Lesion 2"), "drain"));
        EXPECT_EQ(formVisible(), reportMet());
        form("Lesion 1")->setField("drain", "right");
        EXPECT_EQ(stored("lesion|0|drain"), "right");

        form("General")->setField("catheter", "no");
        EXPECT_EQ(current.published()->impressions.texts.count("lesion|0|drain"), 0u);
        EXPECT_EQ(formVisible(), reportMet());
        current.closeExam();
    }
}

} // namespace
} // namespace qov

#include "GroupConditionsTest.moc"
