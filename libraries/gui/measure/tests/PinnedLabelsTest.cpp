/*
 * Follows text labels pinned to an image or a spectrum from their announcement to their capture or
 * removal. Pinning emits the signal of the label's context, and a listener that registers later is
 * sent the labels already held through the event loop. The tests keep wrappers taken from the
 * signals and watch their label turn null once the labels object drops it. A capture takes only
 * labels that have an anchor, points and a size, so the tests fill these in by hand, as pinning
 * alone does not.
 */
#include "gui/measure/labels/PinnedLabels.h"

#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include <stdexcept>
#include <string>

namespace qov::measure {
namespace {

// Any Qt object with a bool change signal serves as the spectrum-is-M source.
struct Source {
    // Declared before the property, which refers to it and to its signal.
    QSortFilterProxyModel owner;
    // Starts true, so the first test can tell a value read at construction from a default of
    // false.
    PropertyQt<bool> spectrumIsM{&owner, &QSortFilterProxyModel::dynamicSortFilterChanged, true};
};

TEST(PinnedLabels, FollowsTheSpectrumModeFromItsInitialValue) {
    Source source;
    PinnedLabels labels(source.spectrumIsM);
    EXPECT_TRUE(labels.spectrumIsM());
    // No call is made on the labels object: the change has to reach it through the property.
    source.spectrumIsM.set(false);
    EXPECT_FALSE(labels.spectrumIsM());
}

TEST(PinnedLabels, CaptureKnowsOnlyTheImageAndSpectrumLists) {
    Source source;
    const PinnedLabels labels(source.spectrumIsM);
    EXPECT_TRUE(labels.labelCapture(0).empty());
    EXPECT_TRUE(labels.labelCapture(1).empty());
    const struct {
        int context;
        const char* message;
    } unknown[] = {{2, "Unknown context type: 2"},
                   {5, "Unknown context type: -1"},
                   {-3, "Unknown context type: -1"}};
    // A known context without a label list, 2, is named as it is; numbers that are no context at
    // all, 5 and -3, are both reported as -1.
    for (const auto& c : unknown) {
        try {
            labels.labelCapture(c.context);
            // Records a failure without leaving the test, so the remaining contexts are still
            // tried.
            ADD_FAILURE() << "context " << c.context << " was accepted";
        } catch (const std::logic_error& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

// Returns the message of the std::logic_error thrown by the call, or an empty string if nothing is
// thrown, which then fails the comparison with the expected text. Other exceptions pass through
// and fail the test.
std::string logicErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::logic_error& error) {
        return error.what();
    }
    return {};
}

} // namespace

// A label item of the user interface.
class LabelListener : public QObject {
    Q_OBJECT
public slots:
    // The argument type is written with its full namespace because Qt's meta-object system
    // compares signatures as text.
    void onCreateLabel(qov::measure::LabelWrapper wrapper) { received.push_back(wrapper); }

public:
    std::vector<LabelWrapper> received;
};

namespace {

constexpr auto bColor = ContextTypeQt::BColor;
constexpr auto spectrum = ContextTypeQt::Spectrum;

// The labels object is built on the source's property and the spies on the labels object, so the
// members must stay in this order. Ids a and b are fresh for each test.
struct PinnedLabelsTest : ::testing::Test {
    Source source;
    PinnedLabels labels{source.spectrumIsM};
    QSignalSpy bColorSpy{&labels, &PinnedLabels::createBColor};
    QSignalSpy spectrumSpy{&labels, &PinnedLabels::createSpectrum};
    QSignalSpy cleared{&labels, &PinnedLabels::cleared};
    QUuid a = QUuid::createUuid();
    QUuid b = QUuid::createUuid();

    // Asks the wrapper again on each call, so it returns null once the label has been removed. The
    // pointer is borrowed and must not be used after that.
    LabelState* pinned(QSignalSpy& spy, int i) {
        return spy.at(i).at(0).value<LabelWrapper>().label();
    }
    // Empties the spy after reading it, so each call reports only the contexts cleared since the
    // last one.
    std::vector<int> clearedContexts() {
        std::vector<int> contexts;
        for (const auto& args : cleared) {
            contexts.push_back(args.at(0).toInt());
        }
        cleared.clear();
        return contexts;
    }
};

TEST_F(PinnedLabelsTest, ALateSubscriberGetsTheLabelsHeldReplayedAfterRegistering) {
    labels.pinnedLabel(spectrum, a, "first", QPointF(1, 2));
    labels.pinnedLabel(spectrum, b, "second", QPointF(3, 4));
    ASSERT_EQ(spectrumSpy.count(), 2);
    EXPECT_EQ(bColorSpy.count(), 0);
    const LabelWrapper announced = spectrumSpy.at(0).at(0).value<LabelWrapper>();
    ASSERT_TRUE(announced.label());
    EXPECT_EQ(announced.label()->label, "first");
    EXPECT_EQ(announced.label()->id, a);
    EXPECT_TRUE(announced.position() == QPointF(1, 2));

    LabelListener late;
    labels.newListener(spectrum, &late);
    EXPECT_TRUE(late.received.empty()) << "replays are queued";
    // Queued calls arrive only while events are processed, which qWaitFor does; the ten seconds
    // are a limit, not a fixed delay.
    ASSERT_TRUE(QTest::qWaitFor([&] { return late.received.size() == 2; }, 10000));
    EXPECT_EQ(late.received[0].label()->label, "first");
    EXPECT_EQ(late.received[1].label()->label, "second");
    // A replayed label comes without a position, unlike one announced while it is being pinned.
    EXPECT_FALSE(late.received[0].position());
    EXPECT_FALSE(late.received[1].position());

    // New labels of the context reach it at once, those of the other context never.
    labels.pinnedLabel(bColor, a, "image", QPointF());
    labels.pinnedLabel(spectrum, a, "third", QPointF(5, 6));
    // No event loop has run since the pinning, so this delivery must be direct.
    ASSERT_EQ(late.received.size(), 3u);
    EXPECT_EQ(late.received[2].label()->label, "third");
    EXPECT_TRUE(late.received[2].position() == QPointF(5, 6));
    EXPECT_EQ(bColorSpy.count(), 1);
}

TEST_F(PinnedLabelsTest, SubscribersAndContextsAreChecked) {
    // A bare QObject lacks the slot, and registration must refuse it at once instead of losing
    // labels later.
    QObject plain;
    EXPECT_EQ(logicErrorOf([&] { labels.newListener(bColor, &plain); }),
              "Object type QObject has no onCreateLabel slot");
    LabelListener listener;
    // A number outside the enum. Here it appears unchanged in the message, whereas labelCapture
    // reports such numbers as -1.
    const auto five = static_cast<ContextTypeQt::Enum>(5);
    EXPECT_EQ(logicErrorOf([&] { labels.newListener(five, &listener); }),
              "Unknown context type: 5");
    EXPECT_EQ(logicErrorOf([&] { labels.pinnedLabel(five, a, "x", QPointF()); }),
              "Unknown context type: 5");
    EXPECT_EQ(logicErrorOf([&] { labels.pinnedLabel(ContextTypeQt::Vibro, a, "x", QPointF()); }),
              "Unknown context type: 2");
    // A refused call must throw before it announces anything.
    EXPECT_EQ(spectrumSpy.count() + bColorSpy.count(), 0);
}

TEST_F(PinnedLabelsTest, ContextsAreDroppedOnNewImagesUnfreezingAndClearedTools) {
    labels.newImage({});
    labels.newSpectrum({});
    labels.clearTools();
    EXPECT_TRUE(clearedContexts().empty()) << "empty contexts announce nothing";

    labels.pinnedLabel(bColor, a, "image", QPointF());
    labels.pinnedLabel(bColor, b, "image 2", QPointF());
    labels.pinnedLabel(spectrum, b, "spectrum", QPointF());
    const LabelWrapper held = bColorSpy.at(0).at(0).value<LabelWrapper>();
    // Freezing keeps the labels; only the way back to the live image drops them.
    labels.setFrozen(true);
    EXPECT_TRUE(clearedContexts().empty());

    labels.newImage({});
    // One signal for the context, though it held two labels; the spectrum label stays.
    EXPECT_EQ(clearedContexts(), std::vector<int>{0});
    EXPECT_EQ(held.label(), nullptr) << "holders see the label go";
    // The wrapper keeps the position itself, so it outlives the label.
    EXPECT_TRUE(held.position());

    labels.pinnedLabel(bColor, a, "image", QPointF());
    labels.setFrozen(false);
    // The spectrum label pinned before the new image was still held, so both contexts are cleared,
    // image first.
    EXPECT_EQ(clearedContexts(), (std::vector<int>{0, 1}));
    labels.setFrozen(false);
    EXPECT_TRUE(clearedContexts().empty());

    labels.pinnedLabel(spectrum, a, "spectrum", QPointF());
    labels.clearTools();
    // Clearing the tools covers both contexts, but only the spectrum held a label, so only 1 is
    // announced.
    EXPECT_EQ(clearedContexts(), std::vector<int>{1});
    labels.pinnedLabel(spectrum, a, "spectrum", QPointF());
    labels.newSpectrum({});
    EXPECT_EQ(clearedContexts(), std::vector<int>{1});
}

TEST_F(PinnedLabelsTest, RemovingAnIdTakesItFromBothContextsAndIsAlwaysAnnounced) {
    QSignalSpy removed(&labels, &PinnedLabels::removedLabel);
    labels.pinnedLabel(bColor, a, "a", QPointF());
    labels.pinnedLabel(bColor, b, "b", QPointF());
    labels.pinnedLabel(spectrum, a, "a", QPointF());
    LabelState* kept = pinned(bColorSpy, 1);
    const LabelWrapper gone = bColorSpy.at(0).at(0).value<LabelWrapper>();

    labels.removeLabel(a);
    EXPECT_EQ(gone.label(), nullptr);
    EXPECT_EQ(pinned(spectrumSpy, 0), nullptr);
    // The other label keeps its address, so pointers to it stay valid when a neighbour is removed.
    EXPECT_EQ(pinned(bColorSpy, 1), kept);
    // Nothing is left to remove, yet the signal is sent a second time.
    labels.removeLabel(a);
    ASSERT_EQ(removed.count(), 2);
    EXPECT_EQ(removed.at(1).at(0).toUuid(), a);
    // The spectrum lost its last label here, but removal by id does not count as clearing the
    // context.
    EXPECT_TRUE(clearedContexts().empty());
}

TEST_F(PinnedLabelsTest, TheCaptureHoldsCompleteLabelsInTheUnitsTheyWerePinnedWith) {
    const QUuid c = QUuid::createUuid();
    // The first three labels are pinned with cm/s as the vertical unit; after the switch below the
    // last two get mm.
    source.spectrumIsM.set(false);
    labels.pinnedLabel(spectrum, a, "first", QPointF());
    labels.pinnedLabel(spectrum, b, "flow", QPointF());
    labels.pinnedLabel(spectrum, a, "unsized", QPointF());
    source.spectrumIsM.set(true);
    labels.pinnedLabel(spectrum, b, "no points", QPointF());
    labels.pinnedLabel(spectrum, c, "no anchor", QPointF());
    std::vector<LabelState*> states;
    for (int i = 0; i < 5; ++i) {
        states.push_back(pinned(spectrumSpy, i));
        states[i]->anchor = QPointF(10, 20);
        states[i]->points = {QPointF(1, 2), QPointF(3, 4)};
        // Sizes are left out so that only resizeLabel can supply them to the first three labels.
        states[i]->size = boost::none;
    }
    // Labels 3 and 4 get a size but each lacks one other part, so that part alone must keep them
    // out of the capture.
    states[3]->points.clear();
    states[3]->size = QSizeF(1, 1);
    states[4]->anchor = boost::none;
    states[4]->size = QSizeF(1, 1);

    // Only the first label of the id in each context takes the size.
    labels.resizeLabel(a, QSizeF(7, 8));
    // Id b belongs to labels 1 and 3; label 1 takes the size. Likewise a sizes label 0 and leaves
    // label 2 unsized.
    labels.resizeLabel(b, QSizeF(30, 12));
    labels.resizeLabel(QUuid::createUuid(), QSizeF(2, 2));
    EXPECT_FALSE(states[2]->size);

    const auto capture = labels.labelCapture(1);
    // Of five labels two are complete: 2 has no size, 3 no points and 4 no anchor.
    ASSERT_EQ(capture.size(), 2u);
    const exam::Annotation& first = capture[0];
    EXPECT_EQ(first.text, "first");
    EXPECT_EQ(first.size, QSizeF(7, 8));
    // The numbers are taken over unchanged and only gain units: 10 and 20 become 10 ms and 20
    // cm/s, although the source is in M-mode by now.
    EXPECT_EQ(first.anchor, (exam::PhysicalPoint{{10, UnitType::ms}, {20, UnitType::cmPerS}}));
    EXPECT_EQ(first.targets,
              (std::vector<exam::PhysicalPoint>{{{1, UnitType::ms}, {2, UnitType::cmPerS}},
                                                {{3, UnitType::ms}, {4, UnitType::cmPerS}}}));
    EXPECT_EQ(capture[1].text, "flow");
    EXPECT_EQ(capture[1].size, QSizeF(30, 12));
    EXPECT_EQ(states[3]->units.y, UnitType::mm) << "labels pinned after the change";
    EXPECT_EQ(states[1]->units.y, UnitType::cmPerS) << "labels pinned before it keep theirs";
    EXPECT_TRUE(labels.labelCapture(0).empty());
}

} // namespace
} // namespace qov::measure

#include "PinnedLabelsTest.moc"
