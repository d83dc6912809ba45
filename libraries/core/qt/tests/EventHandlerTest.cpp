/*
 * Checks that an event filter built from a function withholds an event from its target when the
 * function returns true and lets it through when it returns false.
 */
#include "core/qt/EventHandler.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

namespace qov {
namespace {

class Target : public QObject {
public:
    int seen = 0;

    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) {
            ++seen;
            return true;
        }
        return QObject::event(e);
    }
};

TEST(EventHandler, ConsumesWhatItsFunctionAccepts) {
    for (const bool consume : {true, false}) {
        Target target;
        int handled = 0;
        auto* handler = new EventHandler(
            [&](QEvent* e) {
                handled += e->type() == QEvent::User ? 1 : 0;
                return consume;
            },
            &target);
        target.installEventFilter(handler);
        QEvent event(QEvent::User);
        QCoreApplication::sendEvent(&target, &event);
        EXPECT_EQ(handled, 1);
        // With `consume` true the event stops at the filter and `seen` stays 0; with false it goes
        // on to Target::event(), which counts 1.
        EXPECT_EQ(target.seen, consume ? 0 : 1) << consume;
    }
}

} // namespace
} // namespace qov
