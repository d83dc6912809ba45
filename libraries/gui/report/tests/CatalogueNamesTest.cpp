/*
 * Checks how a session's application code and probe model become display names, and which error an
 * unknown code raises.
 */
#include "gui/report/CatalogueNames.h"

#include "core/exam/Exam.h"
#include "core/testsupport/ErrorOf.h"
#include "resources/Resources.h"

#include <gtest/gtest.h>

namespace qov::report {
namespace {

using qov::test::errorOf;

// Sets just the two fields under test and leaves the rest at their defaults.
exam::Session session(const QString& application, const QString& probeModel) {
    exam::Session s;
    s.application = application;
    s.probeModel = probeModel;
    return s;
}

TEST(CatalogueNames, SessionsShowTheCatalogueTitleAndTheModelText) {
    resources::initialise();
    EXPECT_EQ(applicationName(session("sample", "C3")), "Sample General");
    EXPECT_EQ(applicationName(session("Sample_Upper", "C3")), "Sample Upper");
    // The model text is shown as it is, but it must still be known: "l7" fails below because case
    // matters.
    EXPECT_EQ(probeModelName(session("sample", "L7")), "L7");
    // Codes compare exactly.
    EXPECT_EQ(errorOf([] { applicationName(session("Sample", "C3")); }),
              "Cannot find name for unrecognized application 'Sample'");
    EXPECT_EQ(errorOf([] { probeModelName(session("sample", "l7")); }),
              "Cannot find name for unrecognized probe model 'l7'");
}

} // namespace
} // namespace qov::report
