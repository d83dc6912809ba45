// Option records: strict reading with exact texts.

#include "gui/application/Decode.h"

#include "core/testsupport/ErrorOf.h"

#include "Printers.h"
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <string>

namespace qov::application {
namespace {

using qov::test::errorOf;

Option decodeOption(const std::string& text) {
    Option option;
    meta::decodeRecord(option, YAML::Load(text));
    return option;
}

TEST(OptionTest, OptionsReadTheirKeys) {
    // Without disable and help: switched on, never off again.
    const Option bare = decodeOption("{id: rawDataEnabled, enable: 'true', icon: menu/raw.svg}");
    EXPECT_EQ(bare,
              (Option{"rawDataEnabled", "true", boost::none, boost::none, "menu/raw.svg", {}}));

    const Option full = decodeOption(R"(
id: mSweepFast
enable: "true"
disable: "false"
help: Toggles M-Mode sweep speed
help: a second help
icon: time.svg
permissions: [developer, contract manufacturer]
)");
    EXPECT_EQ(full.disable, boost::optional<std::string>("false"));
    // A key written twice counts once, by its first occurrence.
    EXPECT_EQ(full.help, boost::optional<std::string>("Toggles M-Mode sweep speed"));
    EXPECT_EQ(full.permissions,
              (std::vector<Permission>{Permission::developer, Permission::contractManufacturer}));
    EXPECT_EQ(static_cast<int>(full.permissions[0]), 0);

    // A null help is no help; braces in texts stay; a map where a text belongs reads empty.
    const Option odd = decodeOption("{id: '{x}', enable: {a: 1}, help: ~, disable: '', icon: i}");
    EXPECT_EQ(odd.id, "{x}");
    EXPECT_EQ(odd.enable, "");
    EXPECT_FALSE(odd.help);
    EXPECT_EQ(odd.disable, boost::optional<std::string>(""));
}

TEST(OptionTest, BrokenOptionsFailWithExactTexts) {
    const std::string tags = "valid tags are: 'id', 'enable', 'disable', 'help', 'icon', "
                             "'permissions'";
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"{enable: 'true', icon: i}", "Node 'id': Missing node 'id'"},
        {"{id: a, enable: 'true'}", "Node 'icon': Missing node 'icon'"},
        {"{id: a, enable: 'true', icon: i, text: t}", "Node 'text': Unexpected node, " + tags},
        // Keys are read before unknown keys are looked for.
        {"{id: a, icon: i, text: t}", "Node 'enable': Missing node 'enable'"},
        {"{id: a, enable: b, icon: i, permissions: developer}",
         "Node 'permissions': Expected sequence (using '-')"},
        {"{id: a, enable: b, icon: i, permissions: ['{p}']}",
         "Node 'permissions': Equation '{p}' cannot be added to a null list of equations."},
        {"~", "Node 'id': Missing node 'id'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(errorOf([&] { decodeOption(c.text); }), c.error);
    }
    // An unknown permission fails with the registry's error.
    for (const char* name : {"admin", "Developer", "developer "}) {
        SCOPED_TRACE(name);
        const std::string error = errorOf([&] {
            decodeOption(std::string("{id: a, enable: b, icon: i, permissions: ['") + name + "']}");
        });
        EXPECT_EQ(
            error.rfind(std::string("Node 'permissions': Unrecognized Permission: '") + name + "'",
                        0),
            0u)
            << error;
    }
}

} // namespace
} // namespace qov::application
