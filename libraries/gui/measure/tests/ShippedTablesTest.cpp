// Checks over the calculation tables the application ships in its resource tree.

#include "gui/measure/Author.h"
#include "gui/measure/TableCalculator.h"
#include "resources/Resources.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <stdexcept>
#include <string>

namespace qov::measure {
namespace {

struct ShippedTables : ::testing::Test {
    static void SetUpTestSuite() { resources::initialise(); }
};

TEST_F(ShippedTables, ListsTheFourteenFiles) {
    EXPECT_EQ(listAuthors(),
              (std::vector<QString>{"abdomen", "bladder", "breast", "cardiac", "hadlock", "hellman",
                                    "ivf", "lung", "magann", "pelvic", "prostate", "smp",
                                    "vascular", "vet_bladder"}));
    try {
        loadAuthor(QStringLiteral("x"));
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Could not open descriptor: :/tables/x.yml");
    }
}

TEST_F(ShippedTables, TitlesAndEquationCounts) {
    const struct {
        const char* name;
        const char* title;
        std::size_t equations;
    } files[] = {{"abdomen", "Abdomen", 6},   {"bladder", "Bladder", 3},
                 {"breast", "Breast", 2},     {"cardiac", "Cardiac", 9},
                 {"hadlock", "Hadlock", 6},   {"hellman", "Hellman", 1},
                 {"ivf", "IVF", 2},           {"lung", "Lung", 1},
                 {"magann", "Magann", 1},     {"pelvic", "Pelvic", 3},
                 {"prostate", "Prostate", 2}, {"smp", "Small Parts", 6},
                 {"vascular", "Vascular", 8}, {"vet_bladder", "Veterinary Bladder", 1}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const Author author = loadAuthor(QString::fromLatin1(f.name));
        EXPECT_EQ(author.title, f.title);
        EXPECT_EQ(author.equations.size(), f.equations);
        EXPECT_TRUE(author.tables.empty());
    }
    const Author hadlock = loadAuthor(QStringLiteral("hadlock"));
    const Equation& efw = hadlock.equations.back();
    EXPECT_EQ(efw.label, "EFW");
    EXPECT_FALSE(efw.range);
    ASSERT_EQ(efw.inputs.size(), 1u);
    ASSERT_TRUE(efw.inputs[0].range);
    EXPECT_EQ(efw.inputs[0].range->from, 10);
    EXPECT_EQ(efw.inputs[0].range->to, 40);
}

// Every input at its range's middle, or at 2, 3, 4, ... of its unit without a range.
Quantity sample(const EquationInput& input, std::size_t position) {
    const double value = input.range ? (input.range->from + input.range->to) / 2
                                     : 2.0 + static_cast<double>(position);
    return Quantity(value, input.units);
}

TEST_F(ShippedTables, DistinctIdsAndExpressionsThatEvaluate) {
    std::set<QUuid> ids;
    int lowerCaseIds = 0;
    std::size_t total = 0;
    for (const QString& name : listAuthors()) {
        const QByteArray bytes = [&] {
            QFile file(QStringLiteral(":/tables/") + name + QStringLiteral(".yml"));
            file.open(QIODevice::ReadOnly);
            return file.readAll();
        }();
        for (Equation equation : loadAuthor(name).equations) {
            SCOPED_TRACE((name + " " + equation.tag).toStdString());
            ++total;
            EXPECT_TRUE(ids.insert(equation.id).second);
            const QString text = equation.id.toString();
            if (bytes.contains(text.toLatin1())) {
                ++lowerCaseIds;
            }

            std::set<QString> names;
            for (const EquationInput& input : equation.inputs) {
                names.insert(input.as);
            }
            EXPECT_EQ(names.size(), equation.inputs.size());
            const TableCalculator parsed(equation);
            const std::vector<QString> used = parsed.equation.inputs();
            EXPECT_EQ(std::set<QString>(used.begin(), used.end()), names);

            // Without its result range the formula always answers: finite, in its units.
            equation.range = boost::none;
            const TableCalculator calculator(equation);
            const auto result = calculator.calculate([&](const QString& tag) {
                for (std::size_t i = 0; i < equation.inputs.size(); ++i) {
                    if (equation.inputs[i].tag == tag) {
                        return boost::make_optional(sample(equation.inputs[i], i));
                    }
                }
                return boost::optional<Quantity>();
            });
            ASSERT_TRUE(result);
            EXPECT_TRUE(std::isfinite(result->value));
            EXPECT_TRUE(result->unit == equation.units);
        }
    }
    EXPECT_EQ(total, 51u);
    EXPECT_EQ(lowerCaseIds, 1);
}

TEST_F(ShippedTables, OnePocketGivesTheAmnioticFluidIndex) {
    const TableCalculator afi(loadAuthor(QStringLiteral("magann")).equations.at(0));
    const auto one = afi.calculate([](const QString& tag) {
        return tag == "amniotic fluid index 3" ? boost::make_optional(Quantity(40, UnitType::mm))
                                               : boost::none;
    });
    ASSERT_TRUE(one);
    EXPECT_DOUBLE_EQ(one->valueIn(UnitType::cm), 4.0);
    EXPECT_FALSE(afi.calculate([](const QString&) { return boost::optional<Quantity>(); }));
}

TEST_F(ShippedTables, ResultRangeIncludesItsEnds) {
    // The shipped GA formula's range and units over a pass-through expression.
    Equation ga = loadAuthor(QStringLiteral("hadlock")).equations.at(0);
    ga.equation = QStringLiteral("{hc}");
    const TableCalculator calculator(ga);
    const auto at = [&](double weeks) {
        return calculator.calculate(
            [&](const QString&) { return boost::make_optional(Quantity(weeks, UnitType::cm)); });
    };
    EXPECT_TRUE(at(42));
    EXPECT_TRUE(at(12));
    EXPECT_FALSE(at(42.01));
    EXPECT_FALSE(at(11.99));

    // The weight formula accepts its input range's upper end.
    const TableCalculator efw(loadAuthor(QStringLiteral("hadlock")).equations.back());
    EXPECT_TRUE(efw.calculate(
        [](const QString&) { return boost::make_optional(Quantity(40, UnitType::weeks)); }));
    EXPECT_FALSE(efw.calculate(
        [](const QString&) { return boost::make_optional(Quantity(40.5, UnitType::weeks)); }));
}

} // namespace
} // namespace qov::measure
