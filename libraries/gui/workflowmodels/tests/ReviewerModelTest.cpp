/*
 * Checks the list of people an exam can be shared with, which joins the cloud reviewers of the
 * current institution with the addresses of the system contacts. The fixture's holder owns the
 * institution, reviewer and contact properties; setting one of them makes the model change its
 * rows, and setShare marks the chosen ones. Rows are compared as short texts and, where the order
 * of changes matters, through logged signals. The last test covers filtering remembered choices
 * against the reviewers now available.
 */
#include "gui/workflowmodels/endofexam/ReviewerModel.h"

#include "EndHolders.h"

#include "core/testsupport/ModelLog.h"

#include <gtest/gtest.h>

namespace qov {
namespace {

using cloud::ReviewerType;

QStringList reviewerRows(const ReviewerModel& model) {
    QStringList texts;
    for (int r = 0; r < model.rowCount(); ++r) {
        const auto value = [&](ReviewerRoles role) {
            return model.data(model.index(r, 0), static_cast<int>(role));
        };
        // Empty parts leave their spaces behind: a cloud row without an address reads "7 Ann
        // cloud", and an entered address without a name reads "0  new@x *". Rows that are not from
        // the cloud have id 0.
        texts << QString("%1 %2 %3%4%5%6")
                     .arg(value(ReviewerRoles::reviewerID).toInt())
                     .arg(value(ReviewerRoles::reviewerName).toString(),
                          value(ReviewerRoles::email).toString(),
                          value(ReviewerRoles::isGroup).toBool() ? " group" : "",
                          value(ReviewerRoles::isFromCloud).toBool() ? " cloud" : "",
                          value(ReviewerRoles::selected).toBool() ? " *" : "");
    }
    return texts;
}

// Fills in users and addresses only. Groups stay empty, so sharing with {7} selects Ann and not
// the group that has the same number.
std::shared_ptr<exam::Share> shareOf(std::vector<std::int32_t> users, std::vector<QString> emails) {
    exam::ShareChoices choices;
    for (std::int32_t id : users) {
        choices.users.push_back({id});
    }
    choices.emails = std::move(emails);
    auto share = std::make_shared<exam::Share>();
    share->reviewers = choices;
    return share;
}

class ReviewerModelTest : public ::testing::Test {
protected:
    // User 7 and group 7 share a number on purpose, so a lookup that ignores the kind fails. Bob
    // belongs to institution 2, and Cat's two addresses give two rows. The institution is left
    // unset for the tests to choose.
    ReviewerModelTest() {
        holder.reviewers.set(std::make_shared<const std::vector<cloud::Reviewer>>(
            std::vector<cloud::Reviewer>{{7, "Ann", 1, ReviewerType::user},
                                         {7, "Team", 1, ReviewerType::group},
                                         {8, "Bob", 2, ReviewerType::user}}));
        holder.contacts.set(std::make_shared<const std::vector<system::Contact>>(
            std::vector<system::Contact>{{"Cat", {"cat@x", "c2@x"}, {}}}));
    }

    test::EndHolder holder;
};

TEST_F(ReviewerModelTest, InstitutionSwitchReplacesTheCloudRowsAndKeepsTheEmailRows) {
    ReviewerModel model(holder.institution, holder.reviewers, holder.contacts);
    const auto checks = test::checkModel(&model);
    // Without an institution there are no cloud rows, only contacts.
    EXPECT_EQ(reviewerRows(model), (QStringList{"0 Cat cat@x", "0 Cat c2@x"}));
    test::SignalLog log(&model);

    holder.institution.set(1);
    EXPECT_EQ(log.take(), (QStringList{"insert 2", "insert 3"}));
    // Cloud rows are added behind the rows already present. In the next test the institution is
    // set before the model is built, and there the cloud rows come first.
    EXPECT_EQ(reviewerRows(model),
              (QStringList{"0 Cat cat@x", "0 Cat c2@x", "7 Ann  cloud", "7 Team  group cloud"}));
    ASSERT_NE(model.findReviewer(7, true), nullptr);
    EXPECT_EQ(model.findReviewer(7, true)->name, "Team");
    EXPECT_EQ(model.findReviewer(7, false)->name, "Ann");
    // Bob exists in the reviewer data but not in institution 1, so he is not found.
    EXPECT_EQ(model.findReviewer(8, false), nullptr);

    holder.institution.set(2);
    // Bob is appended at 4 before the old rows go. Both removals name row 2, because Team moves up
    // once Ann has left.
    EXPECT_EQ(log.take(), (QStringList{"insert 4", "remove 2", "remove 2"}));
    EXPECT_EQ(reviewerRows(model), (QStringList{"0 Cat cat@x", "0 Cat c2@x", "8 Bob  cloud"}));
}

TEST_F(ReviewerModelTest, ShareSelectsRowsAndListsEnteredAddressesUntilAContactHasThem) {
    holder.institution.set(1);
    ReviewerModel model(holder.institution, holder.reviewers, holder.contacts);
    const auto checks = test::checkModel(&model);
    test::SignalLog log(&model);

    // Cat already has the first address, so her row is selected. Nobody has the second, so it gets
    // a nameless row at the end.
    const auto share = shareOf({7}, {"cat@x", "new@x"});
    model.setShare(share);
    EXPECT_EQ(reviewerRows(model), (QStringList{"7 Ann  cloud *", "7 Team  group cloud",
                                                "0 Cat cat@x *", "0 Cat c2@x", "0  new@x *"}));
    log.take();
    // Setting the same share again must not touch the rows.
    model.setShare(share);
    EXPECT_TRUE(log.take().isEmpty());

    // A contact now holding the entered address turns its row into a contact row.
    holder.contacts.set(std::make_shared<const std::vector<system::Contact>>(
        std::vector<system::Contact>{{"Cat", {"cat@x"}, {}}, {"Neo", {"new@x"}, {}}}));
    // The c2@x row has gone because the contact no longer has that address, while new@x stays
    // selected under its new name.
    EXPECT_EQ(reviewerRows(model), (QStringList{"7 Ann  cloud *", "7 Team  group cloud",
                                                "0 Cat cat@x *", "0 Neo new@x *"}));

    // Only the selection is cleared. Neo's row stays because a contact now backs it.
    model.setShare(nullptr);
    EXPECT_EQ(reviewerRows(model),
              (QStringList{"7 Ann  cloud", "7 Team  group cloud", "0 Cat cat@x", "0 Neo new@x"}));
}

TEST_F(ReviewerModelTest, RecentChoicesKeepCurrentReviewersAndDropAddressesWhenAsked) {
    ReviewerModel model(holder.institution, holder.reviewers, holder.contacts);
    exam::ShareChoices stored;
    // User 99 is not among the reviewers and is dropped below; user 7 and group 7 are both kept.
    stored.users = {{7}, {99}};
    stored.groups = {{7}};
    stored.emails = {"a@x"};
    stored.private_message = QString("hi");
    const std::map<std::int32_t, exam::ShareChoices> recent{{1, stored}};
    // The choices are stored under institution 1, so nothing is found while no institution is set.
    EXPECT_FALSE(model.recentChoices(recent, true));

    holder.institution.set(1);
    const auto withEmails = model.recentChoices(recent, true);
    ASSERT_TRUE(withEmails);
    EXPECT_EQ(withEmails->users, (std::vector<exam::ReviewerRef>{{7}}));
    EXPECT_EQ(withEmails->groups, (std::vector<exam::ReviewerRef>{{7}}));
    EXPECT_EQ(withEmails->emails, std::vector<QString>{"a@x"});
    // The flag affects the addresses only; the private message survives.
    const auto withoutEmails = model.recentChoices(recent, false);
    EXPECT_TRUE(withoutEmails->emails.empty());
    EXPECT_TRUE(withoutEmails->private_message == QString("hi"));

    // Institution 3 has no stored choices, which gives an empty result and not an empty set of
    // choices.
    holder.institution.set(3);
    EXPECT_FALSE(model.recentChoices(recent, true));
}

} // namespace
} // namespace qov
