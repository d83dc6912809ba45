#include "gui/measure/calculation/TableEquations.h"

#include "gui/measure/tests/MeasureFixtures.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qov::measure {
namespace {

std::vector<QString> labels(const std::vector<Equation>& equations) {
    std::vector<QString> result;
    for (const auto& e : equations) {
        result.push_back(e.label);
    }
    return result;
}

using Labels = std::vector<QString>;

TEST(TableEquations, ChosenByWorkflowMeasurements) {
    const auto obstetric = test::fixtureWorkflow("obstetric");
    // The AFI needs a second pocket that the workflow does not measure; EFW is fed by a
    // result; the weight ratio only by a chained result.
    EXPECT_EQ(labels(tableEquations(obstetric, false)), (Labels{"GA", "GA"}));
    EXPECT_EQ(labels(tableEquations(obstetric, true)), (Labels{"GA", "GA", "EFW"}));

    // Groups must match; "rt ica::velocity 1" names the measurement "rt ica"; formulas
    // without inputs qualify for both passes.
    const auto assorted = test::fixtureWorkflow("assorted");
    EXPECT_EQ(labels(tableEquations(assorted, false)),
              (Labels{"Volume", "ICA/CCA PSV", "Flag", "Plain"}));
    EXPECT_EQ(labels(tableEquations(assorted, true)),
              (Labels{"Volume", "ICA/CCA PSV", "Flag", "Plain", "Flag", "Plain"}));
}

TEST(TableEquations, EmptyAndFailing) {
    EXPECT_TRUE(tableEquations(nullptr, true).empty());
    auto workflow = std::make_shared<workflow::Workflow>(*test::fixtureWorkflow("obstetric"));
    workflow->authors.clear();
    EXPECT_TRUE(tableEquations(workflow, true).empty());
    workflow->authors = {QStringLiteral("assorted")};
    EXPECT_TRUE(tableEquations(workflow, false).size() == 2u); // Flag and Plain only
    workflow->authors = {QStringLiteral("obstetric"), QStringLiteral("../fixtures/secret")};
    EXPECT_THROW(tableEquations(workflow, true), std::runtime_error);
}

} // namespace
} // namespace qov::measure
