/*
 * Checks importContacts() against a fake host whose address book each test scripts first. run()
 * makes one import and gathers what the callback reported, so the tests can compare the error, the
 * list and the number of callbacks. The recorded calls then show how far the reading went.
 */
#include "gui/system/Contacts.h"

#include "HostScope.h"

#include <gtest/gtest.h>

namespace qov::system {
namespace {

using test::FakeContact;
using test::HostScope;

struct Result {
    int calls = 0;
    boost::optional<Error> error;
    ContactsPtr contacts;
};

// The lambda holds a reference to the local result, so this relies on importContacts() calling
// back before it returns. The counter exposes a callback that is missed or repeated.
Result run() {
    Result result;
    importContacts([&](const boost::optional<Error>& error, const ContactsPtr& contacts) {
        ++result.calls;
        result.error = error;
        result.contacts = contacts;
    });
    return result;
}

TEST(Contacts, AnEmptyOrNullBookIsAnEmptyList) {
    // With false the host hands out a source of size 0, and with true it hands out a null source.
    // Both must end in a list that exists and is empty, without an error.
    for (const bool null : {false, true}) {
        HostScope host;
        host.fake->contactsNull = null;
        const Result result = run();
        EXPECT_EQ(result.calls, 1);
        EXPECT_FALSE(result.error);
        ASSERT_TRUE(result.contacts);
        EXPECT_TRUE(result.contacts->empty());
    }
}

TEST(Contacts, MissingNamesAndArraysReadAsEmpty) {
    HostScope host;
    host.fake->contacts = {
        {QString("Ann"), std::vector<QString>{"a@x", "b@x"}, std::vector<QString>{"1", "2"}, ""},
        {boost::none, boost::none, boost::none, ""},
    };
    const Result result = run();
    ASSERT_FALSE(result.error);
    ASSERT_EQ(result.contacts->size(), 2u);
    const Contact& ann = result.contacts->at(0);
    EXPECT_EQ(ann.displayName, "Ann");
    EXPECT_EQ(ann.emailAddresses, (std::vector<QString>{"a@x", "b@x"}));
    EXPECT_EQ(ann.phoneNumbers, (std::vector<QString>{"1", "2"}));
    const Contact& blank = result.contacts->at(1);
    EXPECT_TRUE(blank.displayName.isEmpty());
    EXPECT_TRUE(blank.emailAddresses.empty());
    EXPECT_TRUE(blank.phoneNumbers.empty());
}

TEST(Contacts, AnExceptionNamesTheFailingCallAndDropsTheList) {
    struct Case {
        const char* fail;
        bool atImport;
        const char* message;
    };
    // The messages are compared word for word and are not built from the names the fake records:
    // the message says getEmailAddress() while the call list says getEmailAddresses.
    const std::vector<Case> cases = {
        {"", true, "Jni exception while accessing 'Contacts.importContacts()'"},
        {"name", false, "Jni exception while accessing 'ContactInfo.getDisplayName()'"},
        {"emails", false, "Jni exception while accessing 'ContactInfo.getEmailAddress()'"},
        {"phones", false, "Jni exception while accessing 'ContactInfo.getPhoneNumbers()'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        HostScope host;
        host.fake->contactsException = c.atImport;
        const FakeContact good{QString("A"), std::vector<QString>{}, std::vector<QString>{}, ""};
        FakeContact bad = good;
        bad.fail = c.fail;
        // The failing contact sits at index 2. Contacts 0 and 1 have been read by then, which
        // shows that a partial list is dropped, and index 3 shows whether reading stopped.
        host.fake->contacts = {good, good, bad, good};
        const Result result = run();
        EXPECT_EQ(result.calls, 1);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->message, c.message);
        EXPECT_FALSE(result.contacts);
        // Nothing is read past the failure.
        EXPECT_FALSE(host.fake->calls().contains("getDisplayName 3"));
    }
}

} // namespace
} // namespace qov::system
