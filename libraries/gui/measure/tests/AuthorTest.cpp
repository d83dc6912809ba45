#include "gui/measure/Author.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace qov::measure {
namespace {

TEST(LoadAuthor, ReadsEveryField) {
    const Author author = loadAuthor(QStringLiteral("obstetric"));
    EXPECT_EQ(author.title, "Obstetric");
    ASSERT_EQ(author.equations.size(), 5u);
    EXPECT_TRUE(author.tables.empty());

    const Equation& efw = author.equations[0];
    EXPECT_EQ(efw.id, QUuid("{1f67b3ba-108b-4d7e-a2cc-fd3e1cf9054e}"));
    EXPECT_EQ(efw.label, "EFW");
    EXPECT_EQ(efw.tag, "estimated fetal weight");
    EXPECT_TRUE(efw.forceUnits);
    EXPECT_FALSE(efw.group);
    EXPECT_TRUE(efw.units == UnitType::g);
    EXPECT_FALSE(efw.range);
    ASSERT_EQ(efw.inputs.size(), 1u);
    EXPECT_EQ(efw.inputs[0],
              (EquationInput{"gestational age", "ga", UnitType::weeks, Range{10, 40}}));
    EXPECT_EQ(efw.equation, "exp(0.578 + (0.332 * {ga}) - (0.00354 * {ga}^2))");
    EXPECT_EQ(efw.reference, "...");

    const Equation& afi = author.equations[3];
    EXPECT_FALSE(afi.forceUnits);
    EXPECT_TRUE(afi.units == UnitType::cm);
    EXPECT_TRUE(author.equations[1].range == Range({12, 42}));
}

TEST(LoadAuthor, Failures) {
    // Names that would reach other resources fail as missing files.
    for (const char* name : {"missing", "../fixtures/secret", "..", "sub\\x", ""}) {
        const std::string path = std::string(":/tables/") + name + ".yml";
        try {
            loadAuthor(QString::fromLatin1(name));
            FAIL() << name;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "Could not open descriptor: " + path);
        }
    }
    try {
        loadAuthor(QStringLiteral("untitled"));
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("title"), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace qov::measure
