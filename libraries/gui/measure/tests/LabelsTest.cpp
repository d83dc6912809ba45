/*
 * Covers the fading of hints, the units and defaults of a label's state, and the model of drawn
 * labels with its two views by context. The fader is observed through its child animation and
 * timer, which show a fade's duration and end points without waiting for it to finish. The model
 * tests compare a text log of the model's signals; taking the log empties it, so each comparison
 * covers only what happened since the previous take.
 */
#include "core/testsupport/ModelLog.h"
#include "gui/measure/labels/DrawnLabels.h"
#include "gui/measure/labels/HintFader.h"
#include "gui/measure/labels/LabelState.h"

#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace qov::measure {
namespace {

// Upper limit for a wait, not a delay: qWaitFor returns as soon as its condition holds, so a high
// value costs time only when a test fails.
constexpr int patienceMs = 10000;

struct Fade {
    int duration;
    int start;
    int end;
};

// The end points are variants; one that was not set would read as 0 here.
Fade fadeOf(const QPropertyAnimation& animation) {
    return {animation.duration(), animation.startValue().toInt(), animation.endValue().toInt()};
}

void expectFade(const QPropertyAnimation& animation, Fade expected) {
    const Fade fade = fadeOf(animation);
    EXPECT_EQ(fade.duration, expected.duration);
    EXPECT_EQ(fade.start, expected.start);
    EXPECT_EQ(fade.end, expected.end);
}

TEST(HintFader, FadesAtTwoMillisecondsPerStepFromTheOpacityReached) {
    HintFader fader(3000);
    auto* animation = fader.findChild<QPropertyAnimation*>();
    auto* timer = fader.findChild<QTimer*>();
    // findChild returns null when there is no such child, so this has to come before the pointers
    // are used.
    ASSERT_TRUE(animation && timer);
    EXPECT_EQ(animation->propertyName(), "hintOpacity");
    EXPECT_EQ(fader.hintOpacity(), 0);

    fader.onInteraction();
    EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), 3000);
    EXPECT_EQ(animation->state(), QAbstractAnimation::Running);
    // From 0 to 255 at 2 ms per step: 255 * 2 = 510.
    expectFade(*animation, {510, 0, 255});

    // An interaction during a fade continues from where the fade got to.
    animation->stop();
    fader.setHintOpacity(100);
    fader.onInteraction();
    // 155 steps are left from 100 to 255, so the fade takes 310 ms and not the full 510.
    expectFade(*animation, {310, 100, 255});
    animation->stop();
}

TEST(HintFader, InteractingWhileFullyVisibleOnlyRestartsTheQuietPeriod) {
    HintFader fader(3000);
    auto* animation = fader.findChild<QPropertyAnimation*>();
    QSignalSpy changes(&fader, &HintFader::hintOpacityChanged);
    fader.setHintOpacity(255);
    // Sets the value already held, which must not be announced again: the spy counts one signal
    // for both calls.
    fader.setHintOpacity(255);
    ASSERT_EQ(changes.count(), 1);

    fader.onInteraction();
    EXPECT_EQ(animation->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(fader.findChild<QTimer*>()->isActive());

    // The timer still runs: a timeout called by hand does nothing.
    fader.interactionTimeout();
    EXPECT_EQ(animation->state(), QAbstractAnimation::Stopped);
}

TEST(HintFader, TheQuietPeriodFadesTheHintsOut) {
    HintFader fader(0);
    auto* animation = fader.findChild<QPropertyAnimation*>();
    fader.setHintOpacity(255);
    // At full opacity this starts no fade in, so the running animation awaited next can only be
    // the fade out. With a quiet period of 0 the timer fires once the event loop gets to run,
    // inside qWaitFor.
    fader.onInteraction();
    ASSERT_TRUE(QTest::qWaitFor([&] { return animation->state() == QAbstractAnimation::Running; },
                                patienceMs));
    expectFade(*animation, {510, 255, 0});

    // Created after the fade began, so it counts only the steps of the fade out.
    QSignalSpy changes(&fader, &HintFader::hintOpacityChanged);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fader.hintOpacity() == 0; }, patienceMs));
    EXPECT_GT(changes.count(), 0);
    EXPECT_EQ(changes.last().at(0).toInt(), 0);

    // Invisible hints need no fade out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return animation->state() == QAbstractAnimation::Stopped; },
                                patienceMs));
    fader.interactionTimeout();
    EXPECT_EQ(animation->state(), QAbstractAnimation::Stopped);
}

// The flag matters for the spectrum context alone, where it turns the vertical unit from cm/s into
// mm; the bColor context has mm on both axes either way. A context without units makes the
// constructor throw, so no state with undefined units comes into being.
TEST(LabelState, TakesTheUnitsOfItsContext) {
    const struct {
        ContextType context;
        bool spectrumIsM;
        UnitType x;
        UnitType y;
    } cases[] = {
        {ContextType::bColor, false, UnitType::mm, UnitType::mm},
        {ContextType::bColor, true, UnitType::mm, UnitType::mm},
        {ContextType::spectrum, false, UnitType::ms, UnitType::cmPerS},
        {ContextType::spectrum, true, UnitType::ms, UnitType::mm},
    };
    for (const auto& c : cases) {
        // The last digit of the trace is the flag, the digits before it are the context.
        SCOPED_TRACE(static_cast<int>(c.context) * 10 + c.spectrumIsM);
        const QUuid id = QUuid::createUuid();
        const LabelState state(c.context, c.spectrumIsM, id, "Liver");
        EXPECT_EQ(state.units.x, c.x);
        EXPECT_EQ(state.units.y, c.y);
        EXPECT_EQ(state.id, id);
        EXPECT_EQ(state.label, "Liver");
        EXPECT_FALSE(state.anchor || state.size);
        EXPECT_TRUE(state.points.empty());
        EXPECT_EQ(state.parent(), nullptr);
    }
    try {
        // Has to throw: the failure after it is reached only if the constructor returns.
        LabelState(ContextType::vibro, false, QUuid::createUuid(), "x");
        ADD_FAILURE() << "the vibro context has no units";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "Units unknown for vibro context");
    }
}

constexpr auto bColor = ContextTypeQt::BColor;
constexpr auto spectrum = ContextTypeQt::Spectrum;

// The tester and the log both watch the model, so they are declared after it: they are built once
// it exists and destroyed before it. The tester checks the model's consistency during every test
// of this fixture.
struct DrawnLabelsTest : ::testing::Test {
    DrawnLabels labels;
    std::unique_ptr<QAbstractItemModelTester> tester = test::checkModel(&labels);
    test::SignalLog log{&labels};
    QUuid a = QUuid::createUuid();
    QUuid b = QUuid::createUuid();

    QVariant at(int row, LabelsRoles role) const {
        return labels.index(row, 0).data(static_cast<int>(role));
    }
};

TEST_F(DrawnLabelsTest, ARowPerContextIdAndIndexWithTheRolesThatChanged) {
    labels.newLabel(bColor, a, 0, "D1", QLineF(1, 2, 3, 4));
    labels.newLabel(bColor, a, 0, "D1", QLineF(1, 2, 3, 4));
    EXPECT_EQ(log.take(), QStringList{"insert 0"}) << "equal values change nothing";
    EXPECT_EQ(at(0, LabelsRoles::labelID).toUuid(), a);
    EXPECT_EQ(at(0, LabelsRoles::context).toInt(), 0);
    EXPECT_EQ(at(0, LabelsRoles::position).toPointF(), QPointF(1, 2));
    EXPECT_EQ(at(0, LabelsRoles::avoid).toPointF(), QPointF(3, 4));
    EXPECT_FALSE(at(0, LabelsRoles::guiItem).isValid());
    // The roles end at 262, the GUI item, so 263 is unknown and gives an invalid variant.
    EXPECT_FALSE(labels.index(0, 0).data(263).isValid());

    labels.newLabel(spectrum, a, 0, "D1", QLineF(1, 2, 3, 4));
    labels.newLabel(bColor, a, 1, "D1", QLineF(1, 2, 3, 4));
    EXPECT_EQ(log.take(), (QStringList{"insert 1", "insert 2"}));

    // Each step starts from the values the previous one left, and the event names only the roles
    // that differ: the line's end is the avoided point (261), its start the position (260), and
    // the text the label (259). The last step restores the first values and so changes all three
    // at once.
    const struct {
        QString text;
        QLineF line;
        const char* event;
    } moves[] = {
        {"D1", QLineF(1, 2, 3, 5), "change 0 [261]"},
        {"D1", QLineF(0, 2, 3, 5), "change 0 [260]"},
        {"D1 2 mm", QLineF(0, 2, 3, 5), "change 0 [259]"},
        {"D1", QLineF(1, 2, 3, 4), "change 0 [259,260,261]"},
    };
    for (const auto& move : moves) {
        labels.newLabel(bColor, a, 0, move.text, move.line);
        EXPECT_EQ(log.take(), QStringList{move.event});
    }
    EXPECT_EQ(labels.rowCount(), 3);
}

TEST_F(DrawnLabelsTest, AGuiItemIsKeptUntilALineLabelOrItsDestructionDropsIt) {
    auto item = std::make_unique<QTimer>();
    // A single point serves as both position and avoided point.
    labels.newLabelObject(bColor, a, QVariant::fromValue(item.get()), "Note", QPointF(5, 6));
    EXPECT_EQ(at(0, LabelsRoles::guiItem).value<QObject*>(), item.get());
    EXPECT_EQ(at(0, LabelsRoles::position).toPointF(), QPointF(5, 6));
    EXPECT_EQ(at(0, LabelsRoles::avoid).toPointF(), QPointF(5, 6));

    // The object's row counts as index 0, so this line label finds the same row and changes it
    // instead of inserting one. Text and points are equal, which leaves only the item role to
    // report.
    labels.newLabel(bColor, a, 0, "Note", QLineF(5, 6, 5, 6));
    EXPECT_EQ(log.take(), (QStringList{"insert 0", "change 0 [262]"}));
    EXPECT_FALSE(at(0, LabelsRoles::guiItem).isValid());

    // A plain QObject pointer serves too; anything else is no item.
    QObject plain;
    labels.newLabelObject(bColor, b, QVariant::fromValue(&plain), "P", QPointF());
    EXPECT_EQ(at(1, LabelsRoles::guiItem).value<QObject*>(), &plain);
    // Text is no item, so the row loses the one it had.
    labels.newLabelObject(bColor, b, QVariant("text"), "P", QPointF());
    EXPECT_EQ(log.take(), (QStringList{"insert 1", "change 1 [262]"}));

    labels.newLabelObject(spectrum, b, QVariant::fromValue(item.get()), "S", QPointF());
    // The row holds a pointer it does not own; it has to be emptied when the item dies, or the
    // role would hand out a dangling pointer.
    item.reset();
    EXPECT_EQ(labels.rowCount(), 3) << "the row outlives its item";
    EXPECT_FALSE(at(2, LabelsRoles::guiItem).isValid());
}

TEST_F(DrawnLabelsTest, RemovalsGoRowByRowAndTheContextViewsFollow) {
    // The views arrive as QObject pointers inside variants; the cast gives null for any other
    // type, which the assertion catches.
    auto* bColorView = qobject_cast<QSortFilterProxyModel*>(labels.bColor().value<QObject*>());
    auto* spectrumView = qobject_cast<QSortFilterProxyModel*>(labels.spectrum().value<QObject*>());
    ASSERT_TRUE(bColorView && spectrumView);
    EXPECT_EQ(bColorView->parent(), &labels);

    // Rows 0, 3 and 4 belong to bColor, rows 1 and 2 to spectrum. The views keep this order, so
    // row 1 of the bColor view is source row 3, "B0".
    labels.newLabel(bColor, a, 0, "A0", QLineF());
    labels.newLabel(spectrum, a, 0, "A0", QLineF());
    labels.newLabel(spectrum, b, 0, "B0", QLineF());
    labels.newLabel(bColor, b, 0, "B0", QLineF());
    labels.newLabel(bColor, a, 1, "A1", QLineF());
    EXPECT_EQ(bColorView->rowCount(), 3);
    EXPECT_EQ(spectrumView->rowCount(), 2);
    EXPECT_EQ(bColorView->index(1, 0).data(static_cast<int>(LabelsRoles::label)).toString(), "B0");
    log.take();

    labels.clear(spectrum);
    // After row 1 is gone the second spectrum label has moved up into its place, hence the same
    // number twice.
    EXPECT_EQ(log.take(), (QStringList{"remove 1", "remove 1"}));
    EXPECT_EQ(spectrumView->rowCount(), 0);
    EXPECT_EQ(bColorView->rowCount(), 3);

    labels.removeLabel(a);
    // The rows left are A0, B0 and A1. Removing A0 moves A1 from row 2 to row 1.
    EXPECT_EQ(log.take(), (QStringList{"remove 0", "remove 1"}));
    ASSERT_EQ(labels.rowCount(), 1);
    EXPECT_EQ(at(0, LabelsRoles::label).toString(), "B0");
    EXPECT_EQ(bColorView->rowCount(), 1);

    // An unknown id and a context that is already empty remove nothing and send no signal.
    labels.removeLabel(QUuid::createUuid());
    labels.clear(spectrum);
    EXPECT_TRUE(log.take().isEmpty());
}

} // namespace
} // namespace qov::measure
