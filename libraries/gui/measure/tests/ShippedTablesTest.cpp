// Checks over the calculation tables the application ships in its resource tree.

#include "gui/measure/calculation/Author.h"
#include "gui/measure/calculation/TableCalculator.h"
#include "resources/Resources.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qov::measure {
namespace {

// SetUpTestSuite runs once, ahead of the first test of this fixture, so the resources are set up
// before a table is opened from its :/tables path.
struct ShippedTables : ::testing::Test {
    static void SetUpTestSuite() { resources::initialise(); }
};

TEST_F(ShippedTables, ListsTheFourteenFiles) {
    // Names are given in alphabetical order and without the .yml ending, which loadAuthor adds
    // when it builds the path, as the error below shows.
    EXPECT_EQ(listAuthors(),
              (std::vector<QString>{"abdomen", "bladder", "breast", "cardiac", "hadlock", "hellman",
                                    "ivf", "lung", "magann", "pelvic", "prostate", "smp",
                                    "vascular", "vet_bladder"}));
    // The catch allows the exact message to be compared. FAIL leaves the test by returning, not by
    // throwing, so the handler below does not swallow it when loadAuthor returns normally.
    try {
        loadAuthor(QStringLiteral("x"));
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Could not open descriptor: :/tables/x.yml");
    }
}

TEST_F(ShippedTables, TitlesAndEquationCounts) {
    // The title comes from the table and need not resemble the file name: smp is titled Small
    // Parts. The counts add up to 51, the total that a later test expects.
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
        // None of the shipped files lists further tables, so the equations counted here are their
        // whole content.
        EXPECT_TRUE(author.tables.empty());
    }
    const Author hadlock = loadAuthor(QStringLiteral("hadlock"));
    // A reference into hadlock, which must stay alive while efw is used. The weight formula is
    // expected to be the last equation, and the range test below relies on that too.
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
    // For the weight formula, with a range of 10 to 40, this gives 25. Inputs without a range get
    // different values by position, 2 for the first and 3 for the second, so a difference between
    // two of them does not come out as zero.
    const double value = input.range ? (input.range->from + input.range->to) / 2
                                     : 2.0 + static_cast<double>(position);
    return Quantity(value, input.units);
}

TEST_F(ShippedTables, DistinctIdsAndExpressionsThatEvaluate) {
    std::set<QUuid> ids;
    int lowerCaseIds = 0;
    std::size_t total = 0;
    for (const QString& name : listAuthors()) {
        // The raw text of the file is read next to the parsed equations because a parsed id no
        // longer shows how it was written.
        const QByteArray bytes = [&] {
            QFile file(QStringLiteral(":/tables/") + name + QStringLiteral(".yml"));
            file.open(QIODevice::ReadOnly);
            return file.readAll();
        }();
        // The equation is taken by value because its range is cleared further down.
        for (Equation equation : loadAuthor(name).equations) {
            SCOPED_TRACE((name + " " + equation.tag).toStdString());
            ++total;
            // One set serves all files, so an id repeated in another file fails as well as one
            // repeated within a file.
            EXPECT_TRUE(ids.insert(equation.id).second);
            const QString text = equation.id.toString();
            // QUuid writes itself in lower case and with braces, so the text is found only if the
            // file spells the id that way. An id in capitals still parses to the same value but is
            // not counted.
            if (bytes.contains(text.toLatin1())) {
                ++lowerCaseIds;
            }

            std::set<QString> names;
            for (const EquationInput& input : equation.inputs) {
                names.insert(input.as);
            }
            // Two inputs sharing a name would collapse into one set entry and make the set smaller
            // than the list.
            EXPECT_EQ(names.size(), equation.inputs.size());
            const TableCalculator parsed(equation);
            const std::vector<QString> used = parsed.equation.inputs();
            // Checks both directions at once: a name in the formula that no input declares fails,
            // and so does a declared input that the formula never uses.
            EXPECT_EQ(std::set<QString>(used.begin(), used.end()), names);

            // Without its result range the formula always answers: finite, in its units.
            equation.range = boost::none;
            const TableCalculator calculator(equation);
            // The calculator asks for its inputs by tag. The position found here also picks the
            // sample value, and a tag that no input declares gets no value.
            const auto result = calculator.calculate([&](const QString& tag) {
                for (std::size_t i = 0; i < equation.inputs.size(); ++i) {
                    if (equation.inputs[i].tag == tag) {
                        return boost::make_optional(sample(equation.inputs[i], i));
                    }
                }
                return boost::optional<Quantity>();
            });
            ASSERT_TRUE(result);
            // A division by zero or an overflow in a formula would show up here as an infinity or
            // NaN.
            EXPECT_TRUE(std::isfinite(result->value));
            EXPECT_TRUE(result->unit == equation.units);
        }
    }
    // Adding or removing a shipped equation changes this number, the counts per file above and the
    // table of worked answers below.
    EXPECT_EQ(total, 51u);
    EXPECT_EQ(lowerCaseIds, 1);
}

// One answer per shipped equation (more for the formulas with branches), worked by hand from
// the formula in its table, so that a changed coefficient, operator or input fails here.
// Inputs are in the units the equation asks; answers in the units it gives.
struct Reference {
    const char* file;
    // Position of the equation in its file, counted from 0. The tag could not identify it, since
    // the first five hadlock equations all give gestational age; the tag is checked against the
    // equation at this index to reveal a changed order.
    std::size_t index;
    const char* tag;
    // Pairs of input tag and number. The unit is left out because the test takes it from the
    // equation's own input.
    std::vector<std::pair<const char*, double>> inputs;
    double answer;
};

// (π / 6) · 3 · 4 · 5 = 10π
constexpr double ellipsoid345 = 31.41592653589793;
// Shared by the rows whose volume formula takes three distances under these tags. The pelvic rows
// use the same numbers under length, height and width.
const std::vector<std::pair<const char*, double>> distances345 = {
    {"distance 1", 3}, {"distance 2", 4}, {"distance 3", 5}};

// Formulas with branches have a row for each side. For the ejection fractions, the straight line
// would give about 100.01 at 79, so the answer of 100 shows that the upper branch was taken. For
// the septal separation, the line reaches 0 at 30.2 mm, and 31 mm lies beyond it.
const Reference references[] = {
    {"abdomen", 0, "liver volume", distances345, ellipsoid345},
    {"abdomen", 1, "rt kidney volume", distances345, ellipsoid345},
    {"abdomen", 2, "lt kidney volume", distances345, ellipsoid345},
    {"abdomen", 3, "spleen volume", distances345, ellipsoid345},
    {"abdomen", 4, "gall bladder volume", distances345, ellipsoid345},
    {"abdomen", 5, "pancreas volume", distances345, ellipsoid345},
    {"bladder", 0, "pre-void volume", distances345, ellipsoid345},
    {"bladder", 1, "post-void volume", distances345, ellipsoid345},
    // 300 − 120
    {"bladder", 2, "voided volume", {{"pre-void volume", 300}, {"post-void volume", 120}}, 180},
    {"breast", 0, "lesion volume", distances345, ellipsoid345},
    {"breast", 1, "lesion volume", distances345, ellipsoid345},
    // (30 − 18) / 30 · 100
    {"cardiac", 0, "lv fractional area change", {{"lv eda", 30}, {"lv esa", 18}}, 40},
    // (20 − 13) / 20 · 100
    {"cardiac", 1, "rv fractional area change", {{"rv eda", 20}, {"rv esa", 13}}, 35},
    // 1.20857142857143 · 50 + 4.5333333333; 100 from 79 on
    {"cardiac",
     2,
     "lv ejection fraction via fractional area change",
     {{"lv fractional area change", 50}},
     64.9619047618715},
    {"cardiac",
     2,
     "lv ejection fraction via fractional area change",
     {{"lv fractional area change", 79}},
     100},
    {"cardiac",
     3,
     "rv ejection fraction via fractional area change",
     {{"rv fractional area change", 50}},
     64.9619047618715},
    {"cardiac",
     3,
     "rv ejection fraction via fractional area change",
     {{"rv fractional area change", 80}},
     100},
    // |5 − 3.2| / 5 · 100
    {"cardiac", 4, "lv fractional shortening", {{"lvidd", 5}, {"lvids", 3.2}}, 36},
    // |1.0 − 1.4| / 1.0 · 100
    {"cardiac", 5, "ivs fractional thickening", {{"ivsd", 1.0}, {"ivss", 1.4}}, 40},
    // |0.9 − 1.2| / 0.9 · 100
    {"cardiac",
     6,
     "lv pw fractional thickening",
     {{"lvpwd", 0.9}, {"lvpws", 1.2}},
     33.333333333333336},
    // 1.1 / 0.9
    {"cardiac", 7, "ivs pw ratio", {{"ivsd", 1.1}, {"lvpwd", 0.9}}, 1.2222222222222223},
    // 75.5 − 2.5 · 10; 0 above 30.2 mm; 75.5 below 0.01 mm
    {"cardiac", 8, "lv ejection fraction via e-point septal separation", {{"epss", 10}}, 50.5},
    {"cardiac", 8, "lv ejection fraction via e-point septal separation", {{"epss", 31}}, 0},
    {"cardiac", 8, "lv ejection fraction via e-point septal separation", {{"epss", 0.005}}, 75.5},
    // 8.96 + 0.540 · 30 + 0.0003 · 30³
    {"hadlock", 0, "gestational age", {{"head circumference", 30}}, 33.26},
    // 9.54 + 1.482 · 8 + 0.1676 · 8²
    {"hadlock", 1, "gestational age", {{"biparietal diameter", 8}}, 32.1224},
    // 10.35 + 2.46 · 6 + 0.17 · 6²
    {"hadlock", 2, "gestational age", {{"femur length", 6}}, 31.23},
    // 8.14 + 0.753 · 30 + 0.0036 · 30²
    {"hadlock", 3, "gestational age", {{"abdominal circumference", 30}}, 33.97},
    // exp(1.684969 + 0.315646 · 5 − 0.049306 · 5² + 0.004057 · 5³ − 0.000120456 · 5⁴)
    {"hadlock", 4, "gestational age", {{"crown-rump length", 5}}, 11.732807762922889},
    // exp(0.578 + 0.332 · 30 − 0.00354 · 30²)
    {"hadlock", 5, "estimated fetal weight", {{"gestational age", 30}}, 1559.3120353618508},
    // (3 + 2.543) / 0.702
    {"hellman", 0, "gestational age", {{"gestational sac", 3}}, 7.896011396011397},
    // (18 + 22) / 2
    {"ivf", 0, "average", {{"distance 1", 18}, {"distance 2", 22}}, 20},
    {"ivf", 1, "average", {{"distance 1", 18}, {"distance 2", 22}}, 20},
    {"lung", 0, "volume", distances345, ellipsoid345},
    // 3 + 4 + 5 + 6
    {"magann",
     0,
     "amniotic fluid index",
     {{"amniotic fluid index 1", 3},
      {"amniotic fluid index 2", 4},
      {"amniotic fluid index 3", 5},
      {"amniotic fluid index 4", 6}},
     18},
    {"pelvic", 0, "volume", {{"length", 3}, {"height", 4}, {"width", 5}}, ellipsoid345},
    {"pelvic", 1, "volume", {{"length", 3}, {"height", 4}, {"width", 5}}, ellipsoid345},
    {"pelvic", 2, "volume", {{"length", 3}, {"height", 4}, {"width", 5}}, ellipsoid345},
    {"prostate", 0, "prostate volume", distances345, ellipsoid345},
    // 0.59 below 40 cc, 4.05 above 60 cc, 1.08 between
    {"prostate", 1, "predicted prostate specific antigen", {{"prostate volume", 30}}, 0.59},
    {"prostate", 1, "predicted prostate specific antigen", {{"prostate volume", 50}}, 1.08},
    {"prostate", 1, "predicted prostate specific antigen", {{"prostate volume", 70}}, 4.05},
    {"smp", 0, "left thyroid volume", distances345, ellipsoid345},
    {"smp", 1, "right thyroid volume", distances345, ellipsoid345},
    {"smp", 2, "lesion volume", distances345, ellipsoid345},
    {"smp", 3, "nodule volume", distances345, ellipsoid345},
    {"smp", 4, "left testes volume", distances345, ellipsoid345},
    {"smp", 5, "right testes volume", distances345, ellipsoid345},
    // (0.8 − 0.3) / 0.8 · 100
    {"vascular", 0, "rt diam stenosis", {{"rt diam normal", 0.8}, {"rt diam residual", 0.3}}, 62.5},
    {"vascular", 1, "lt diam stenosis", {{"lt diam normal", 0.8}, {"lt diam residual", 0.3}}, 62.5},
    // (0.5 − 0.2) / 0.5 · 100
    {"vascular", 2, "rt area stenosis", {{"rt area normal", 0.5}, {"rt area residual", 0.2}}, 60},
    {"vascular", 3, "lt area stenosis", {{"lt area normal", 0.5}, {"lt area residual", 0.2}}, 60},
    // 120 / 80
    {"vascular",
     4,
     "right ica/cca psv ratio",
     {{"rt ica::velocity 1", 120}, {"rt cca::velocity 1", 80}},
     1.5},
    {"vascular",
     5,
     "left ica/cca psv ratio",
     {{"lt ica::velocity 1", 120}, {"lt cca::velocity 1", 80}},
     1.5},
    {"vascular",
     6,
     "right ica/cca edv ratio",
     {{"rt ica::velocity 2", 120}, {"rt cca::velocity 2", 80}},
     1.5},
    {"vascular",
     7,
     "left ica/cca edv ratio",
     {{"lt ica::velocity 2", 120}, {"lt cca::velocity 2", 80}},
     1.5},
    {"vet_bladder", 0, "volume", distances345, ellipsoid345},
};

TEST_F(ShippedTables, EveryEquationGivesItsWorkedAnswer) {
    // Holds file and index, so several rows for one branching equation count once.
    std::set<std::pair<std::string, std::size_t>> answered;
    for (const Reference& r : references) {
        SCOPED_TRACE(std::string(r.file) + " " + std::to_string(r.index) + " " + r.tag);
        const std::vector<Equation> equations = loadAuthor(QString::fromLatin1(r.file)).equations;
        // Stops before the list is indexed, in case a table has become shorter than its rows
        // expect.
        ASSERT_LT(r.index, equations.size());
        const Equation& equation = equations[r.index];
        EXPECT_EQ(equation.tag, QString::fromUtf8(r.tag));
        // With the counts equal, a row cannot silently leave out an input or carry an extra one.
        ASSERT_EQ(equation.inputs.size(), r.inputs.size());
        // Number and unit come from different places: the number from the row, the unit from the
        // equation's input with the same tag. A tag missing on either side yields no value, so a
        // misspelt tag is not quietly replaced by something else.
        const auto result = TableCalculator(equation).calculate([&](const QString& tag) {
            const auto input = std::find_if(equation.inputs.begin(), equation.inputs.end(),
                                            [&](const EquationInput& i) { return i.tag == tag; });
            const auto given = std::find_if(r.inputs.begin(), r.inputs.end(),
                                            [&](const auto& i) { return tag == i.first; });
            if (input == equation.inputs.end() || given == r.inputs.end()) {
                return boost::optional<Quantity>();
            }
            return boost::make_optional(Quantity(given->second, input->units));
        });
        // The ranges are left in place in this test, so the worked inputs and answers must also
        // lie within them to give a result.
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->unit == equation.units);
        // The tolerance grows with the answer but has a floor: about 1.6e-6 for the weight of
        // 1559.3, and 1e-9 for answers up to 1 such as 0.59.
        EXPECT_NEAR(result->value, r.answer, 1e-9 * std::max(1.0, std::abs(r.answer)));
        answered.insert({r.file, r.index});
    }
    // The loop above shows that the rows are right; this one goes the other way and shows that no
    // shipped equation lacks a row. A new equation fails here until its answer is worked out and
    // added.
    std::size_t total = 0;
    for (const QString& name : listAuthors()) {
        const std::size_t count = loadAuthor(name).equations.size();
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(answered.count({name.toStdString(), i}), 1u)
                << name.toStdString() << " " << i << " has no worked answer";
        }
        total += count;
    }
    EXPECT_EQ(answered.size(), total);
}

TEST_F(ShippedTables, OnePocketGivesTheAmnioticFluidIndex) {
    // The loaded Author is a temporary that ends with this statement, while the calculator is used
    // after it.
    const TableCalculator afi(loadAuthor(QStringLiteral("magann")).equations.at(0));
    // Only the third pocket has a value. The sum must still be given, with the missing three
    // adding nothing, and 40 mm must come out as 4 cm.
    const auto one = afi.calculate([](const QString& tag) {
        return tag == "amniotic fluid index 3" ? boost::make_optional(Quantity(40, UnitType::mm))
                                               : boost::none;
    });
    ASSERT_TRUE(one);
    EXPECT_DOUBLE_EQ(one->valueIn(UnitType::cm), 4.0);
    // With no pocket measured there is no result at all; an index of 0 would look like a real
    // finding.
    EXPECT_FALSE(afi.calculate([](const QString&) { return boost::optional<Quantity>(); }));
}

TEST_F(ShippedTables, ResultRangeIncludesItsEnds) {
    // The shipped GA formula's range and units over a pass-through expression.
    Equation ga = loadAuthor(QStringLiteral("hadlock")).equations.at(0);
    // The formula now returns its input number unchanged, so the tests below set the result
    // directly and need not solve the real formula for a head size.
    ga.equation = QStringLiteral("{hc}");
    const TableCalculator calculator(ga);
    const auto at = [&](double weeks) {
        return calculator.calculate(
            [&](const QString&) { return boost::make_optional(Quantity(weeks, UnitType::cm)); });
    };
    // Both ends, 42 and 12, are accepted, and a hundredth beyond either end gives no result.
    EXPECT_TRUE(at(42));
    EXPECT_TRUE(at(12));
    EXPECT_FALSE(at(42.01));
    EXPECT_FALSE(at(11.99));

    // The weight formula accepts its input range's upper end.
    const TableCalculator efw(loadAuthor(QStringLiteral("hadlock")).equations.back());
    // Here the limit is on the input and not on the result: 40 weeks is the last accepted age, and
    // at 40.5 the calculator gives no weight.
    EXPECT_TRUE(efw.calculate(
        [](const QString&) { return boost::make_optional(Quantity(40, UnitType::weeks)); }));
    EXPECT_FALSE(efw.calculate(
        [](const QString&) { return boost::make_optional(Quantity(40.5, UnitType::weeks)); }));
}

} // namespace
} // namespace qov::measure
