/*
 * Tests the registry through Mode: conversions both ways, the exact error messages, the identity
 * of the returned strings and the first use from several threads. Texts go through the hashed map
 * of names, while values go through the row index, so refusals are tested on each side. The
 * threaded test declares its own enum, since the registry of Mode may already have been built by
 * an earlier test.
 */
#include "core/enums/Names.h"
#include "core/enums/types/AcousticEnums.h"
#include "core/testsupport/ErrorOf.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qov::enums {
namespace {

using acoustic::Mode;

using qov::test::errorOf;

TEST(EnumRegistry, ModeNamesAndValuesFollowTheTable) {
    EXPECT_EQ(count<Mode>(), 7u);
    const auto all = values<Mode>();
    // Values equal to their row numbers let the index answer by position, without a sorted copy.
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(all[i]), i);
    }
    EXPECT_EQ(toString(Mode::pw), "pw");
    EXPECT_EQ(fromString<Mode>("needle"), Mode::needle);
    EXPECT_EQ(fromString<Mode>(std::string("vibro")), Mode::vibro);
    EXPECT_EQ(std::string(*tryToString(Mode::b)), "b");
}

TEST(EnumRegistry, TextMatchesWholeBytesOnly) {
    // The explicit length keeps the NUL as a second byte, so this text differs from the one-byte
    // name "b".
    const std::string withNul("b\0", 2);
    for (std::string_view text : std::vector<std::string_view>{
             "Needle", " needle", "needle ", "4", "", "need", "B", std::string_view(withNul)}) {
        EXPECT_FALSE(tryFromString<Mode>(text)) << text;
        EXPECT_THROW(fromString<Mode>(text), std::runtime_error) << text;
    }
    // A view over part of a longer buffer compares only its own bytes.
    const std::string buffer = "needles";
    EXPECT_EQ(fromString<Mode>(std::string_view(buffer.data(), 6)), Mode::needle);
}

TEST(EnumRegistry, UnknownValueMessage) {
    EXPECT_EQ(errorOf([] { toString(static_cast<Mode>(7)); }), "Unrecognized Mode: 7");
    // A negative value has to be refused before it is converted to an unsigned row number.
    EXPECT_EQ(errorOf([] { toString(static_cast<Mode>(-1)); }), "Unrecognized Mode: -1");
    EXPECT_FALSE(tryToString(static_cast<Mode>(7)));
    EXPECT_FALSE(tryToString(static_cast<Mode>(-1)));
}

TEST(EnumRegistry, UnknownNameMessageListsEveryNameOnce) {
    const std::string message = errorOf([] { fromString<Mode>(""); });
    const std::string prefix = "Unrecognized Mode: ''; valid values are: '";
    ASSERT_EQ(message.substr(0, prefix.size()), prefix);
    // Starts one character early to keep the opening quote, which belongs to the first name.
    std::string list = message.substr(prefix.size() - 1);
    for (const auto& entry : table<Mode>()) {
        const std::string quoted = std::string("'") + entry.name + "'";
        const auto at = list.find(quoted);
        ASSERT_NE(at, std::string::npos) << entry.name;
        list.erase(at, quoted.size());
        // Each name is removed together with one separator: the one after it if it stood first,
        // otherwise the one before it. From "'x', 'b', 'y'", removing 'b' leaves "'x', , 'y'" and
        // then "'x', 'y'". Anything left at the end is a repeated or unexpected name.
        if (list.compare(0, 2, ", ") == 0) {
            list.erase(0, 2);
        } else if (at >= 2 && list.compare(at - 2, 2, ", ") == 0) {
            list.erase(at - 2, 2);
        }
    }
    EXPECT_EQ(list, "");
}

TEST(EnumRegistry, LongForeignTextIsQuotedCapped) {
    const std::string text(1000, 'x');
    const std::string message = errorOf([&] { fromString<Mode>(text); });
    // 'x' is not a UTF-8 continuation byte, so the cut stays at exactly 256 bytes.
    EXPECT_NE(message.find("'" + std::string(256, 'x') + "...'"), std::string::npos);
    EXPECT_EQ(message.find(std::string(257, 'x')), std::string::npos);
}

TEST(EnumRegistry, LookupsReturnTheRegistrysOwnStrings) {
    EXPECT_EQ(&toString(Mode::rf), &toString(Mode::rf));
    // Both sides are const char*, so this compares addresses and not characters.
    EXPECT_EQ(*tryToString(Mode::rf), *tryToString(Mode::rf));
    EXPECT_EQ(*tryToString(Mode::rf), toString(Mode::rf).c_str());
    EXPECT_EQ(&registry<Mode>(), &Registry<Mode>::instance());
}

// A distinct enum whose registry no other test touches, so that the threads below race
// on its first use.
QOV_ENUM(Fresh, ((one, "one"))((two, "two"))((three, "three")))

TEST(EnumRegistry, ConcurrentFirstUseBuildsOneRegistry) {
    std::vector<std::thread> threads;
    std::vector<const void*> seen(8);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &seen] {
            // Each thread writes only its own element of a vector that is already full size, so
            // the results need no lock.
            seen[t] = &registry<Fresh>();
            for (int i = 0; i < 1000; ++i) {
                ASSERT_EQ(fromString<Fresh>("two"), Fresh::two);
                ASSERT_EQ(toString(Fresh::three), "three");
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Equal addresses show that the function-local static in instance() was initialized once, with
    // the other threads waiting for it.
    for (const void* p : seen) {
        EXPECT_EQ(p, seen[0]);
    }
}

} // namespace
} // namespace qov::enums
