/*
 * Checks that the error callback logs a fatal record naming the action and the id when it gets an
 * error text, and logs nothing for boost::none.
 */
#include "gui/patient/LogIfError.h"

#include "core/testsupport/LogRecords.h"

#include <gtest/gtest.h>

namespace qov::patient {
namespace {

TEST(LogIfError, LogsAFailureAtFatalWithTheBracedIdAndIsSilentOnSuccess) {
    const test::LogRecords fatal(log::Level::fatal);
    const QUuid id = QUuid::createUuid();
    const LogIfError done(id, QStringLiteral("mark exam as queued"));
    done(boost::none);
    EXPECT_TRUE(fatal.texts().empty());
    done(QStringLiteral("disk full"));
    // QUuid::toString() supplies the braces around the id.
    EXPECT_EQ(fatal.texts(),
              std::vector<std::string>{"Unable to mark exam as queued: " +
                                       id.toString().toStdString() + ". Error: disk full"});
}

} // namespace
} // namespace qov::patient
