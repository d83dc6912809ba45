/*
 * Checks how the sessions of an exam are grouped into choices by the form of their workflow, and
 * what is announced when an exam is set or a group is selected. The fixture supplies the three
 * lookups from its own maps and writes each signal as text into one event list, so the order of
 * signals is tested too. Sessions get the names s0, s1 and so on from their position in the exam,
 * which makes the random identifiers readable. A lookup that throws must not stop the grouping: a
 * missing name falls back to the raw identifier, a failed workflow lookup to no workflow.
 */
#include "gui/workflowmodels/endofexam/UniqueSessions.h"

#include "gui/workflow/tests/WorkflowFixtures.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace qov::workflow {
namespace {

// Starts from one parsed fixture and changes application, id and the text of the first choice. Two
// results with the same firstChoice therefore have equal forms although their ids differ, while
// another text makes the forms differ.
WorkflowPtr workflowOf(const QString& application, const QUuid& id,
                       const std::string& firstChoice = "Yes") {
    Workflow workflow = parseWorkflow(test::prostate);
    workflow.application = application;
    workflow.id = id;
    workflow.indications.at(0).choices.at(0).text = firstChoice;
    return std::make_shared<const Workflow>(std::move(workflow));
}

exam::Session session(const QString& application, const QUuid& workflow, const QString& probe) {
    exam::Session s;
    // A fresh id for each session keeps the entries of sessionNames apart, also when two sessions
    // are otherwise equal.
    s.id = QUuid::createUuid();
    s.application = application;
    s.workflowID = workflow;
    s.probeModel = probe;
    return s;
}

/// Names of the known applications and probes; others throw as the catalogue does.
QString nameIn(const std::map<QString, QString>& names, const QString& key) {
    const auto found = names.find(key);
    if (found == names.end()) {
        throw std::runtime_error("Cannot find name for unrecognized '" + key.toStdString() + "'");
    }
    return found->second;
}

class UniqueSessionsTest : public ::testing::Test {
protected:
    // The handlers write to events, which is declared after sessions; connecting in the
    // constructor body is late enough for both members to exist.
    UniqueSessionsTest() {
        QObject::connect(&sessions, &UniqueSessions::clearExam, [this] { events << "clear"; });
        QObject::connect(&sessions, &UniqueSessions::sessionChosen,
                         [this](const exam::Exam&, const exam::Session& s, WorkflowPtr w) {
                             events << QString("chosen %1 %2")
                                           .arg(nameOf(s.id), w ? w->application : QString("none"));
                         });
        QObject::connect(&sessions, &UniqueSessions::choicesChanged,
                         [this](const QStringList& c) { events << "choices " + c.join(" | "); });
        QObject::connect(&sessions, &UniqueSessions::selectedChanged,
                         [this](int s) { events << QString("selected %1").arg(s); });
    }

    // Builds an exam and registers its sessions by position. Entries of earlier exams stay in the
    // map, which does no harm to later names because the ids are new.
    ExamPtr examOf(std::vector<exam::Session> list) {
        auto made = std::make_shared<exam::Exam>();
        made->id = QUuid::createUuid();
        made->sessions = std::move(list);
        for (std::size_t k = 0; k < made->sessions.size(); ++k) {
            sessionNames[made->sessions[k].id] = QString("s%1").arg(k);
        }
        return made;
    }

    // Throws std::out_of_range for a session that did not come from examOf.
    QString nameOf(const QUuid& id) const { return sessionNames.at(id); }

    QUuid liverID = QUuid::createUuid();
    QUuid kidneyID = QUuid::createUuid();
    QUuid splitID = QUuid::createUuid();
    // The key is the pair of application and id, so a known id under another application is not
    // found. Liver and kidney share a form; split differs from them in the text of its first
    // choice.
    std::map<std::pair<QString, QUuid>, WorkflowPtr> known{
        {{"liver", liverID}, workflowOf("liver", liverID)},
        {{"kidney", kidneyID}, workflowOf("kidney", kidneyID)},
        {{"split", splitID}, workflowOf("split", splitID, "Yes, since today")}};
    std::map<QString, QString> applications{
        {"liver", "Abdomen"}, {"kidney", "Renal"}, {"split", "Pelvis"}};
    std::map<QString, QString> probes{{"P1", "Probe A"}, {"P2", "Probe B"}};
    std::map<QUuid, QString> sessionNames;

    // The lambdas read the maps when they are called, not when sessions is built, so a test can
    // add applications or workflows first and then set an exam. The maps are declared above and
    // thus exist before this member.
    UniqueSessions sessions{
        [this](const QString& application, const QUuid& id) {
            // Stands for a lookup that fails, as opposed to one that finds nothing and returns
            // null.
            if (application == "broken") {
                throw std::runtime_error("The workflow list failed to load");
            }
            const auto found = known.find({application, id});
            return found == known.end() ? WorkflowPtr() : found->second;
        },
        [this](const exam::Session& s) { return nameIn(applications, s.application); },
        [this](const exam::Session& s) { return nameIn(probes, s.probeModel); }};
    QStringList events;
};

TEST_F(UniqueSessionsTest, OneSessionIsOneChoice) {
    sessions.setExam(examOf({session("liver", liverID, "P1")}));
    // No "selected 0" appears, because the selection was 0 already; only the choices and the
    // chosen session are announced.
    EXPECT_EQ(events, (QStringList{"choices Abdomen (Probe A)", "chosen s0 liver"}));
    EXPECT_EQ(sessions.choices(), (QStringList{"Abdomen (Probe A)"}));
    EXPECT_EQ(sessions.selected(), 0);
}

TEST_F(UniqueSessionsTest, SessionsWithEqualFormsShareAGroup) {
    struct Case {
        const char* what;
        std::vector<exam::Session> sessions;
        QStringList choices;
    };
    // Groups come in the order of their first session, and a label that repeats within a group is
    // listed once. In the split case sessions 0 and 2 form the first group and session 1 the
    // second, so Renal is listed before Pelvis. Sessions without a workflow count as having equal
    // forms, even when their applications differ.
    const std::vector<Case> cases{
        {"one workflow, one probe",
         {session("liver", liverID, "P1"), session("liver", liverID, "P1")},
         {"Abdomen (Probe A)"}},
        {"one workflow, two probes",
         {session("liver", liverID, "P1"), session("liver", liverID, "P2")},
         {"Abdomen (Probe A), Abdomen (Probe B)"}},
        {"two workflows with equal forms",
         {session("liver", liverID, "P1"), session("kidney", kidneyID, "P2")},
         {"Abdomen (Probe A), Renal (Probe B)"}},
        {"one changed choice splits",
         {session("liver", liverID, "P1"), session("split", splitID, "P1"),
          session("kidney", kidneyID, "P1")},
         {"Abdomen (Probe A), Renal (Probe A)", "Pelvis (Probe A)"}},
        {"unknown workflows group together",
         {session("liver", QUuid::createUuid(), "P1"), session("liver", liverID, "P1"),
          session("kidney", QUuid(), "P2")},
         {"Abdomen (Probe A), Renal (Probe B)", "Abdomen (Probe A)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sessions.setExam(examOf(c.sessions));
        EXPECT_EQ(sessions.choices(), c.choices);
    }
}

TEST_F(UniqueSessionsTest, ChoosingAGroupAnnouncesItsFirstSessionAndWorkflow) {
    // Gives two groups: s0 and s2 with equal forms, and s1 alone since its null id has no
    // workflow. Selecting group 1 therefore announces s1 with "none".
    const ExamPtr exam = examOf({session("liver", liverID, "P1"), session("liver", QUuid(), "P2"),
                                 session("kidney", kidneyID, "P1")});
    sessions.setExam(exam);
    events.clear();

    sessions.setSelected(1);
    EXPECT_EQ(events, (QStringList{"selected 1", "chosen s1 none"}));
    events.clear();
    // 1 is the current selection, and -1, 2 and 5 lie outside the two groups; none of them may
    // cause a signal.
    for (int ignored : {1, -1, 2, 5}) {
        sessions.setSelected(ignored);
    }
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(sessions.selected(), 1);

    // The same exam again: the choices stand, the selection goes back to the first group.
    sessions.setExam(exam);
    EXPECT_EQ(events, (QStringList{"selected 0", "chosen s0 liver"}));
    events.clear();

    sessions.setExam(nullptr);
    // An empty list joins to nothing, hence the bare "choices " before the clear. The selection
    // was 0 already and is not announced.
    EXPECT_EQ(events, (QStringList{"choices ", "clear"}));
    EXPECT_TRUE(sessions.choices().isEmpty());
    events.clear();
    // With no choices left, even row 1 is out of range. The exam without sessions that follows
    // leaves the choices empty as before, so only the clear is announced.
    sessions.setSelected(1);
    sessions.setExam(examOf({}));
    EXPECT_EQ(events, (QStringList{"clear"}));
}

TEST_F(UniqueSessionsTest, AMissingNameShowsTheRawIdentifier) {
    // Reuses the liver id under another application, so the workflow is found while the
    // application name is not. Both forms are equal, which puts the two sessions in one group
    // whose label mixes names and raw identifiers.
    known[{"bladder", liverID}] = workflowOf("bladder", liverID);
    sessions.setExam(examOf({session("liver", liverID, "X9"), session("bladder", liverID, "P2")}));
    EXPECT_EQ(events, (QStringList{"choices Abdomen (X9), bladder (Probe B)", "chosen s0 liver"}));
}

TEST_F(UniqueSessionsTest, AFailedWorkflowLookupGroupsTheSessionWithoutAWorkflow) {
    // The application gets a name, so only the workflow lookup fails. Sessions 0 and 2 share a
    // group without a workflow although their workflow ids differ, and the liver session between
    // them gets its own.
    applications["broken"] = "Broken";
    sessions.setExam(examOf({session("broken", liverID, "P1"), session("liver", liverID, "P2"),
                             session("broken", kidneyID, "P2")}));
    EXPECT_EQ(events, (QStringList{"choices Broken (Probe A), Broken (Probe B) | Abdomen (Probe B)",
                                   "chosen s0 none"}));
    events.clear();
    sessions.setSelected(1);
    EXPECT_EQ(events, (QStringList{"selected 1", "chosen s1 liver"}));
}

TEST(UniqueSessionsCatalogue, TheDefaultLookupsGroupAnUnknownApplicationUnderItsOwnName) {
    // Built without lookups of its own, so this runs the default ones, which must cope with
    // identifiers they do not know.
    UniqueSessions sessions;
    QSignalSpy chosen(&sessions, &UniqueSessions::sessionChosen);
    auto made = std::make_shared<exam::Exam>();
    made->sessions = {session("no such application", QUuid::createUuid(), "no such probe")};
    sessions.setExam(made);
    EXPECT_EQ(sessions.choices(), (QStringList{"no such application (no such probe)"}));
    // An assertion that ends the test, because the next line reads the first recorded signal.
    // Argument 2 of that signal is the workflow.
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_FALSE(chosen.at(0).at(2).value<WorkflowPtr>());
}

} // namespace
} // namespace qov::workflow
