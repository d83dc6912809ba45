/*
 * Checks how parseValue sorts a text into a number with an optional unit, a boolean or plain text,
 * and how asEquation hands out the text held in such a value. The cases include near misses that
 * must stay text, views that end inside a longer buffer, and the exact message for a value of
 * another kind.
 */
#include "core/equation/ParseValue.h"

#include "core/units/tests/Printers.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>

namespace qov::parameter {
namespace {

TEST(ParseValue, KindsOfText) {
    EXPECT_EQ(std::get<Quantity>(parseValue("pi")).value, 3.141592653589793);
    EXPECT_FALSE(std::get<Quantity>(parseValue("pi")).unit);
    EXPECT_EQ(std::get<bool>(parseValue("true")), true);
    EXPECT_EQ(std::get<bool>(parseValue("false")), false);
    // Boolean words match by exact case, so this stays plain text.
    EXPECT_EQ(std::get<std::string>(parseValue("True")), "True");
    EXPECT_EQ(std::get<Quantity>(parseValue("40ms")), Quantity(40, UnitType::ms));
    EXPECT_EQ(std::get<Quantity>(parseValue("0.59ngml")).unit, UnitType::ngPerMl);
    EXPECT_EQ(std::get<std::string>(parseValue("hamming")), "hamming");
    // Too large for a double, so the text is kept instead of an infinity.
    EXPECT_EQ(std::get<std::string>(parseValue("1e400")), "1e400");
    EXPECT_EQ(std::get<std::string>(parseValue("")), "");
}

TEST(ParseValue, RespectsTheEndOfTheView) {
    const std::string buffer = "truex 5 cm2";
    EXPECT_EQ(std::get<bool>(parseValue(std::string_view(buffer).substr(0, 4))), true);
    // The view is "5 cm" and the buffer goes on with 2, so reading past the end would find cm2.
    const auto value = parseValue(std::string_view(buffer).substr(6, 4));
    EXPECT_EQ(std::get<Quantity>(value).unit, UnitType::cm);
}

TEST(AsEquation, TakesTextsOnly) {
    // The value outlives the reference that views into it.
    const auto word = parseValue("velocity");
    const std::string& text = asEquation(word);
    EXPECT_EQ(text, "velocity");
    const std::pair<equation::Value, std::string> refused[] = {
        {Quantity(2, UnitType::Hz), "quantity"}, {true, "boolean"}};
    for (const auto& [value, kind] : refused) {
        try {
            asEquation(value);
            // Reached when nothing was thrown; the streamed kind tells which value was wrongly
            // accepted.
            ADD_FAILURE() << kind;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Attempt to retrieve parameter 'equation' as type string when type is " +
                          kind);
        }
    }
}

} // namespace
} // namespace qov::parameter
