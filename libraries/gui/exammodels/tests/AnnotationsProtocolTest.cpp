/*
 * Tests the annotation and protocol models by feeding them cloud data through properties and
 * starting exam sessions on them. Each fixture holds the source object, the model built on its
 * property and a model tester that checks the model as it changes. A test sets bundles or
 * protocols, calls examSessionStarted with a built exam and an institution, and then reads rows,
 * labels and signals. Roles are given as plain numbers, and the same number means different things
 * at different levels of a model.
 */
#include "gui/exammodels/PredefinedAnnotations.h"
#include "gui/exammodels/Protocol.h"

#include "core/testsupport/EventLoop.h"
#include "core/testsupport/LogRecords.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qov::model {
namespace {

// Owner of the two properties the models follow. Both start null, so a model is first built
// without any data.
class CloudSources : public QObject {
    Q_OBJECT
public:
    PropertyQt<cloud::AnnotationBundlesPtr> bundles{this, &CloudSources::bundlesChanged, nullptr};
    PropertyQt<cloud::ProtocolsPtr> protocols{this, &CloudSources::protocolsChanged, nullptr};
signals:
    void bundlesChanged(cloud::AnnotationBundlesPtr bundles);
    void protocolsChanged(cloud::ProtocolsPtr protocols);
};

// Puts all labels on a single capture. With no labels the exam still has its one session and one
// capture, which is enough to start a session of the given type.
ExamPtr examWithLabels(const char* application, std::vector<QString> labels,
                       const char* serial = "S1") {
    exam::Exam exam;
    exam::Session session;
    session.application = application;
    session.probeSerial = serial;
    exam::Capture capture;
    for (const QString& text : labels) {
        capture.labels.push_back(TextBox{text, 0, 0, 0, 0});
    }
    session.captures = {capture};
    exam.sessions = {session};
    return std::make_shared<const exam::Exam>(exam);
}

/// An exam whose captures carry one label each.
ExamPtr examWithCaptures(const char* application, std::vector<QString> labels) {
    exam::Exam exam;
    exam::Session session;
    session.application = application;
    session.probeSerial = "S1";
    for (const QString& text : labels) {
        exam::Capture capture;
        capture.labels.push_back(TextBox{text, 0, 0, 0, 0});
        // The number of captures equals the number of labels, which the protocol tests rely on: it
        // sets the highest pass that can be restored.
        session.captures.push_back(capture);
    }
    exam.sessions = {session};
    return std::make_shared<const exam::Exam>(exam);
}

// Role 259 of a category row holds the filter over that category's texts; on the texts themselves
// 259 tells whether one is picked.
QSortFilterProxyModel* filterOf(const PredefinedAnnotations& model, int row) {
    return model.data(model.index(row, 0), 259).value<QSortFilterProxyModel*>();
}

class AnnotationsTest : public ::testing::Test {
protected:
    AnnotationsTest() {
        auto bundles = std::make_shared<std::vector<cloud::AnnotationBundle>>();
        bundles->push_back({7,
                            "abdomen",
                            {{"Side", true, {"left", "right"}},
                             {"Organ", true, {"kidney", "liver"}},
                             {"Findings", false, {"cyst (simple)", "stone"}}}});
        // Same institution and exam type as the bundle above, so it must stay hidden: if it were
        // merged in, the model would show four rows instead of three.
        bundles->push_back({7, "abdomen", {{"Other", false, {"never"}}}});
        sources.bundles.set(bundles);
    }

    // Declared before the model, which is built on its property and has to be destroyed first.
    CloudSources sources;
    PredefinedAnnotations model{sources.bundles};
    QAbstractItemModelTester tester{&model};
};

TEST_F(AnnotationsTest, TheFirstBundleOfTheExamTypeAndInstitutionIsShown) {
    model.examSessionStarted(examWithLabels("abdomen", {}), boost::none);
    EXPECT_EQ(model.rowCount(), 0); // no institution, no categories
    model.examSessionStarted(examWithLabels("abdomen", {}), 7);
    ASSERT_EQ(model.rowCount(), 3);
    // Role 258 of a category is its linked flag, true for "Side".
    EXPECT_TRUE(model.data(model.index(0, 0), 258).toBool());
    QSortFilterProxyModel* findings = filterOf(model, 2);
    ASSERT_NE(findings, nullptr);
    QAbstractItemModelTester filterTester(findings);
    EXPECT_EQ(findings->rowCount(), 2);
    model.examSessionStarted(examWithLabels("cardiac", {}), 7);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(AnnotationsTest, LinkedPicksMakeOneLabelAndOrdinaryTextsAreHandedOut) {
    model.examSessionStarted(examWithLabels("abdomen", {}), 7);
    QSignalSpy linked(&model, &PredefinedAnnotations::linkedLabelChanged);
    QSignalSpy added(&model, &PredefinedAnnotations::labelAdded);
    model.toggleSelection(0, 1);
    model.toggleSelection(1, 0);
    EXPECT_EQ(model.linkedLabel(), "right kidney");
    model.toggleSelection(0, 0); // another pick in the same category replaces it
    // "left" was picked last but stands first: the label follows the order of the categories, not
    // of the picks.
    EXPECT_EQ(model.linkedLabel(), "left kidney");
    model.toggleSelection(0, 0); // twice: nothing picked there
    EXPECT_EQ(model.linkedLabel(), "kidney");
    model.toggleSelection(2, 1);
    // Ordinary texts do not toggle, so the same pick hands the text out a second time.
    model.toggleSelection(2, 1);
    // There is no row 9; the pick is ignored and adds nothing to the count below.
    model.toggleSelection(9, 0);
    ASSERT_EQ(added.count(), 2);
    EXPECT_EQ(added.at(1).at(0).toString(), "stone");

    // A new session of the same exam type keeps the picks but clears the label.
    model.examSessionStarted(examWithLabels("abdomen", {}), 7);
    EXPECT_EQ(model.linkedLabel(), "");
    auto* organ = filterOf(model, 1)->sourceModel();
    EXPECT_TRUE(organ->data(organ->index(0, 0), 259).toBool());
    model.clearSelection();
    EXPECT_FALSE(organ->data(organ->index(0, 0), 259).toBool());
    // The five changes are "right", "right kidney", "left kidney", "kidney" and the empty label of
    // the new session. clearSelection adds none, as the label was empty already.
    EXPECT_EQ(linked.count(), 5);
}

TEST_F(AnnotationsTest, SearchMatchesTheTypedTextLiterally) {
    model.examSessionStarted(examWithLabels("abdomen", {}), 7);
    QSortFilterProxyModel* findings = filterOf(model, 2);
    // Typed as is, this would be a broken regular expression because of its open parenthesis; it
    // has to find "cyst (simple)" regardless of case.
    model.setSearchText("(SIMPLE");
    EXPECT_EQ(findings->rowCount(), 1);
    model.setSearchText("TON");
    EXPECT_EQ(findings->rowCount(), 1);
    EXPECT_EQ(findings->data(findings->index(0, 0), 258).toString(), "stone");
    // As a pattern this would match both texts; taken literally it matches neither.
    model.setSearchText(".*");
    EXPECT_EQ(findings->rowCount(), 0);

    // A rebuild shows the new categories unfiltered and keeps the text.
    sources.bundles.set(std::make_shared<std::vector<cloud::AnnotationBundle>>(
        std::vector<cloud::AnnotationBundle>{{7, "abdomen", {{"New", false, {"a", "b"}}}}}));
    test::drainEvents();
    // The filter is fetched anew, as the row now stands for another category. Neither "a" nor "b"
    // contains the kept text ".*", so two rows show that it is not applied.
    EXPECT_EQ(filterOf(model, 0)->rowCount(), 2);
    EXPECT_EQ(model.searchText(), ".*");
}

class ProtocolTest : public ::testing::Test {
protected:
    void use(const char* prefix) {
        auto protocols = std::make_shared<std::vector<cloud::Protocol>>();
        // A label is the prefix, the pass number, a blank and the step, as in "Zone 1 RUQ", so the
        // prefix brings its own trailing blank.
        protocols->push_back({7, "abdomen", prefix, {"RUQ", "LUQ"}});
        sources.protocols.set(protocols);
    }

    CloudSources sources;
    Protocol model{sources.protocols};
    QAbstractItemModelTester tester{&model};
};

TEST_F(ProtocolTest, StepsAdvanceThroughPassesAndOpenANewOne) {
    use("Zone ");
    QSignalSpy ready(&model, &Protocol::readyChanged);
    model.examSessionStarted(examWithLabels("abdomen", {}), 7);
    ASSERT_TRUE(model.isReady());
    EXPECT_TRUE(model.isActive());
    EXPECT_EQ(model.shortLabels(), (QStringList{"RUQ", "LUQ"}));
    EXPECT_EQ(model.index(0, 0).data().toString(), "Zone 1");
    EXPECT_EQ(model.currentLabel(), "Zone 1 RUQ");
    model.next();
    EXPECT_EQ(model.currentLabel(), "Zone 1 LUQ");
    // Skipping the last step of pass 1 opens pass 2, but leaves the step not done: below, role 258
    // is true for RUQ, which next() completed, and false for LUQ.
    model.skip();
    EXPECT_EQ(model.currentLabel(), "Zone 2 RUQ");
    const QModelIndex pass1 = model.index(0, 0);
    EXPECT_TRUE(model.index(0, 0, pass1).data(258).toBool());
    EXPECT_FALSE(model.index(1, 0, pass1).data(258).toBool());

    model.setInactive();
    EXPECT_EQ(model.currentLabel(), "");
    // While inactive, neither next() nor setCurrentIndex() moves the position, so activating again
    // returns to "Zone 2 RUQ".
    model.next();
    model.setCurrentIndex(model.index(0, 0, pass1));
    model.toggleActive();
    EXPECT_EQ(model.currentLabel(), "Zone 2 RUQ");
    EXPECT_EQ(ready.count(), 1);
}

// Just the first two labels count. The others name pass 0, an unknown step, no prefix, or a prefix
// without its parentheses; that last one would mark LUQ of pass 1 as done if the prefix were used
// as a pattern.
TEST_F(ProtocolTest, ResumingRestoresProgressFromCaptureLabels) {
    use("Zone (A) ");
    model.examSessionStarted(
        examWithCaptures("abdomen", {"Zone (A) 2 LUQ", "Zone (A) 1 RUQ", "Zone (A) 0 RUQ",
                                     "Zone (A) 1 XYZ", "RUQ", "Zone A 1 LUQ"}),
        7);
    ASSERT_EQ(model.rowCount(), 3);
    // Work resumes after the furthest step done, not at the first gap: LUQ of pass 2 ends that
    // pass, so a third opens although LUQ of pass 1 is still undone.
    EXPECT_EQ(model.currentLabel(), "Zone (A) 3 RUQ");
    const QModelIndex pass1 = model.index(0, 0);
    const QModelIndex pass2 = model.index(1, 0);
    EXPECT_TRUE(model.index(0, 0, pass1).data(258).toBool());
    EXPECT_FALSE(model.index(1, 0, pass1).data(258).toBool());
    EXPECT_FALSE(model.index(0, 0, pass2).data(258).toBool());
    EXPECT_TRUE(model.index(1, 0, pass2).data(258).toBool());
}

TEST_F(ProtocolTest, RestoredPassesAreCappedAtTheExamsCaptures) {
    use("Zone ");
    struct Case {
        const char* name;
        std::vector<QString> labels;
        int passes;
        const char* current;
        std::vector<std::string> warnings;
    };
    // Each case has two captures, so passes above 2 are ignored. In the first, pass 3 is dropped
    // and RUQ of pass 1 leads on to LUQ; in the last, pass 2 is just allowed and, being finished
    // at LUQ, opens pass 3.
    const std::vector<Case> cases = {
        {"a pass beyond the captures",
         {"Zone 1 RUQ", "Zone 3 LUQ"},
         1,
         "Zone 1 LUQ",
         {"Ignored 1 protocol label(s) naming a pass above 2"}},
        {"the largest number",
         {"Zone 2147483647 RUQ", "Zone 2147483647 LUQ"},
         1,
         "Zone 1 RUQ",
         {"Ignored 2 protocol label(s) naming a pass above 2"}},
        {"a pass at the cap", {"Zone 2 LUQ", "Zone 1 RUQ"}, 3, "Zone 3 RUQ", {}},
    };
    for (const Case& c : cases) {
        // Created anew for each case, so that warnings from one do not count in the next.
        test::LogRecords warnings(log::Level::warn);
        model.examSessionStarted(examWithCaptures("abdomen", c.labels), 7);
        EXPECT_EQ(model.rowCount(), c.passes) << c.name;
        EXPECT_EQ(model.currentLabel(), c.current) << c.name;
        EXPECT_EQ(warnings.texts(), c.warnings) << c.name;
    }
}

TEST_F(ProtocolTest, UnusableProtocolsAndExamsLeaveNoRows) {
    auto protocols = std::make_shared<std::vector<cloud::Protocol>>();
    // The first match decides even though it has no steps; the usable protocol after it is not
    // taken instead.
    protocols->push_back({7, "abdomen", "Zone ", {}});
    protocols->push_back({7, "abdomen", "Later ", {"RUQ"}});
    sources.protocols.set(protocols);
    model.examSessionStarted(examWithLabels("abdomen", {}), 7);
    EXPECT_FALSE(model.isReady());
    EXPECT_FALSE(model.isActive());
    EXPECT_EQ(model.rowCount(), 0);

    use("Zone ");
    model.examSessionStarted(examWithLabels("abdomen", {}), 7);
    ASSERT_TRUE(model.isReady());
    // Without an institution the rows go, while readiness from the session before remains.
    model.examSessionStarted(examWithLabels("abdomen", {}), boost::none);
    EXPECT_TRUE(model.isReady()); // the earlier protocol stays
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace
} // namespace qov::model

#include "AnnotationsProtocolTest.moc"
