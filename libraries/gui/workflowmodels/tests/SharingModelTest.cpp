/*
 * Drives the sharing page's model against a fake share store and checks what it shows and what it
 * writes. An exam session start loads that exam's share; if there is none, a default is made and
 * stored, and each accepted edit then stores a new share. Load answers come back asynchronously,
 * so tests call settle before checking, or hold the answers to create races between exams. Much of
 * the checking counts the store's updates, where the first is usually the default share. The later
 * tests cover late or failed loads and the filtered reviewer views.
 */
#include "gui/workflowmodels/endofexam/SharingModel.h"

#include "EndHolders.h"
#include "ShareStore.h"

#include "core/testsupport/LogRecords.h"
#include "core/testsupport/ModelLog.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qov {
namespace {

using cloud::ReviewerType;

constexpr int nameRole = static_cast<int>(ReviewerRoles::reviewerName);
constexpr int emailRole = static_cast<int>(ReviewerRoles::email);

/// Each row's name, or its address when it has no name.
QStringList names(const QAbstractItemModel& model) {
    QStringList texts;
    for (int r = 0; r < model.rowCount(); ++r) {
        const QModelIndex row = model.index(r, 0);
        const QString name = row.data(nameRole).toString();
        texts << (name.isEmpty() ? row.data(emailRole).toString() : name);
    }
    return texts;
}

// Makes a new id on each call, so two calls give two distinct exams. The sessions share the given
// workflow id, which is null by default.
ExamPtr examOf(const QUuid& workflowID = QUuid(), int sessions = 1) {
    auto made = std::make_shared<exam::Exam>();
    made->id = QUuid::createUuid();
    made->sessions.resize(static_cast<std::size_t>(sessions));
    for (exam::Session& session : made->sessions) {
        session.id = QUuid::createUuid();
        session.workflowID = workflowID;
    }
    return made;
}

std::vector<std::int32_t> ids(const std::vector<exam::ReviewerRef>& refs) {
    std::vector<std::int32_t> result;
    for (const exam::ReviewerRef& ref : refs) {
        result.push_back(ref.id);
    }
    return result;
}

// Institution 1 has the users Ann and Bob and the group Team; Zed belongs to institution 2 and
// must not be selectable. Custom reviewers are governed by `allowCustom`, an alias for the
// holder's property.
class SharingModelTest : public ::testing::Test {
protected:
    SharingModelTest() {
        holder.institution.set(1);
        holder.reviewers.set(std::make_shared<const std::vector<cloud::Reviewer>>(
            std::vector<cloud::Reviewer>{{7, "Ann", 1, ReviewerType::user},
                                         {8, "Team", 1, ReviewerType::group},
                                         {9, "Bob", 1, ReviewerType::user},
                                         {10, "Zed", 2, ReviewerType::user}}));
        holder.contacts.set(std::make_shared<const std::vector<system::Contact>>(
            std::vector<system::Contact>{{"Cat", {"cat@x"}, {}}}));
    }

    /// A model whose reviewer list and views run under Qt's model checks.
    std::unique_ptr<SharingModel> make(SharingModel::RecentChoices recent = {}) {
        auto model =
            std::make_unique<SharingModel>(store, queue, std::move(recent), holder.institution,
                                           allowCustom, holder.reviewers, holder.contacts);
        // The testers watch the lists of one particular model, so those of an earlier model are
        // dropped first.
        checks.clear();
        for (QAbstractItemModel* checked :
             {static_cast<QAbstractItemModel*>(&model->reviewerList()),
              static_cast<QAbstractItemModel*>(&model->reviewerView()),
              static_cast<QAbstractItemModel*>(&model->selectedView())}) {
            checks.push_back(test::checkModel(checked));
        }
        return model;
    }

    /// A model holding the share of a new exam.
    std::unique_ptr<SharingModel> started(SharingModel::RecentChoices recent = {}) {
        // The new exam has no stored share, so after settle the model holds a default share that
        // has already been written. Tests that begin here therefore count updates from one.
        auto model = make(std::move(recent));
        exam = examOf();
        model->examSessionStarted(exam);
        store.settle();
        return model;
    }

    // `at` throws for a missing update, so a wrong index ends the test instead of reading past the
    // vector.
    const exam::Share& stored(std::size_t k) const { return *store.updates.at(k).second; }

    test::EndHolder holder;
    // Binds to a member of `holder`, so it has to be declared after it; members are initialised in
    // declaration order.
    PropertyQt<bool>& allowCustom = holder.allowCloud;
    QObject target;
    // Is given the address of `target`, which is declared before it and so also outlives it.
    std::shared_ptr<FunctionQueue> queue = FunctionQueue::create(&target);
    test::ShareStore store;
    ExamPtr exam;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> checks;
};

// Three updates in all: the default share, the selection and the deselection. Selecting the same
// capture again or deselecting one that was never selected stores nothing and sends no signal.
TEST_F(SharingModelTest, CaptureSelectionStoresOneNewShareForEachChange) {
    auto model = started();
    ASSERT_EQ(store.loads, (std::vector<QUuid>{exam->id}));
    ASSERT_EQ(store.updates.size(), 1u);
    EXPECT_EQ(store.updates[0].first, exam->id);
    EXPECT_EQ(model->selectionMessage(), "All captures in the exam will be included");
    EXPECT_EQ(model->selectedCaptureCount(), 0);

    QStringList events;
    QObject::connect(model.get(), &SharingModel::selectionMessageChanged,
                     [&](const QString& text) { events << text; });
    QObject::connect(model.get(), &SharingModel::selectedCaptureCountChanged,
                     [&](int n) { events << QString::number(n); });
    const QUuid capture = QUuid::createUuid();
    EXPECT_FALSE(model->captureSelected(capture));
    model->setCaptureSelected(capture, true);
    model->setCaptureSelected(capture, true);
    model->setCaptureSelected(QUuid::createUuid(), false);
    // The message is signalled before the count.
    EXPECT_EQ(events, (QStringList{"1 capture(s) in the exam will be included", "1"}));
    EXPECT_TRUE(model->captureSelected(capture));
    ASSERT_EQ(store.updates.size(), 2u);
    // Capture ids are kept in the share as text without braces.
    EXPECT_EQ(stored(1).captures, (std::vector<QString>{capture.toString(QUuid::WithoutBraces)}));
    // The store keeps the pointers it was given. If the model edited its share in place, this
    // earlier entry would now show the capture too.
    EXPECT_TRUE(stored(0).captures.empty());

    model->setCaptureSelected(capture, false);
    // Skips the two events that were checked above.
    EXPECT_EQ(events.mid(2), (QStringList{"All captures in the exam will be included", "0"}));
    EXPECT_EQ(store.updates.size(), 3u);
}

TEST_F(SharingModelTest, CloudReviewersAreChosenByIdAndTheLastRemovalTurnsReviewersOff) {
    auto model = started();
    QSignalSpy counts(model.get(), &SharingModel::selectedReviewerCountChanged);
    // Switching reviewers on is stored although nobody is chosen yet; the count stays 0 and is not
    // signalled.
    model->enableReviewers(true);
    EXPECT_TRUE(model->reviewersEnabled());
    EXPECT_EQ(model->selectedReviewerCount(), 0);

    model->selectReviewer(7, false);
    model->selectReviewer(7, false);
    model->selectReviewer(10, false); // another institution's
    model->selectReviewer(7, true);   // no group 7
    model->selectReviewer(8, true);
    // The default share, the enabling, user 7 and group 8. The repeated choice, the other
    // institution's user and the missing group add nothing.
    ASSERT_EQ(store.updates.size(), 4u);
    EXPECT_EQ(ids(stored(3).reviewers->users), (std::vector<std::int32_t>{7}));
    EXPECT_EQ(ids(stored(3).reviewers->groups), (std::vector<std::int32_t>{8}));
    // The selected rows put Ann before Team, whereas the unselected view lists the group first.
    EXPECT_EQ(names(model->selectedView()), (QStringList{"Ann", "Team"}));

    model->deselectReviewer(8, true);
    model->deselectReviewer(9, false); // not chosen
    model->deselectReviewer(7, false);
    // Removing the last chosen reviewer drops the whole reviewers part; enableReviewers(false) is
    // not needed for that.
    EXPECT_FALSE(model->reviewersEnabled());
    EXPECT_EQ(store.updates.size(), 6u);
    // One signal for each real change: 7 added, 8 added, 8 removed, 7 removed.
    ASSERT_EQ(counts.count(), 4);
    EXPECT_EQ((QList<int>{counts[0][0].toInt(), counts[1][0].toInt(), counts[2][0].toInt(),
                          counts[3][0].toInt()}),
              (QList<int>{1, 2, 1, 0}));
}

TEST_F(SharingModelTest, AddressesNeedCustomReviewersAndAreListedOnce) {
    auto model = started();
    // Ignored while custom reviewers are not allowed, so the default share remains the only
    // update.
    model->addReviewerEmail("dan@x");
    EXPECT_FALSE(model->reviewersEnabled());
    EXPECT_EQ(store.updates.size(), 1u);

    allowCustom.set(true);
    EXPECT_TRUE(model->allowCustomReviewer());
    // Adding an address switches reviewers on by itself, in a single update; adding it again
    // stores nothing.
    model->addReviewerEmail("dan@x");
    model->addReviewerEmail("dan@x");
    EXPECT_EQ(store.updates.size(), 2u);
    EXPECT_EQ(stored(1).reviewers->emails, (std::vector<QString>{"dan@x"}));
    EXPECT_EQ(model->selectedReviewerCount(), 1);
    EXPECT_EQ(names(model->selectedView()), (QStringList{"dan@x"}));

    // An address that was never added is ignored, so only the second removal stores a share.
    model->removeReviewerEmail("eve@x");
    model->removeReviewerEmail("dan@x");
    EXPECT_FALSE(model->reviewersEnabled());
    EXPECT_EQ(store.updates.size(), 3u);
}

TEST_F(SharingModelTest, EnablingReviewersClearsTheEnteredTextEvenWhenNothingElseChanges) {
    auto model = make();
    QSignalSpy texts(model.get(), &SharingModel::textEnteredChanged);
    // The first text signal comes from here and the second from the first enableReviewers call.
    // The second call finds the text already empty and sends none.
    model->setTextEntered("an");
    model->enableReviewers(false); // before any share
    model->enableReviewers(false);
    ASSERT_EQ(texts.count(), 2);
    EXPECT_EQ(texts[1][0].toString(), "");
    EXPECT_EQ(model->reviewerView().filterString(), "");
    EXPECT_TRUE(store.updates.empty());
}

// No exam session is started here, so the model has no share. Edits are dropped rather than kept
// for later, the selection message is empty and submitting announces no reviewers.
TEST_F(SharingModelTest, NothingChangesBeforeTheFirstShareArrives) {
    auto model = make();
    model->enableVideo(true);
    model->enablePublicMessage(true);
    model->setCaptureSelected(QUuid::createUuid(), true);
    model->selectReviewer(7, false);
    allowCustom.set(true);
    model->addReviewerEmail("dan@x");
    EXPECT_TRUE(store.updates.empty());
    EXPECT_FALSE(model->videoEnabled() || model->publicMessageEnabled() ||
                 model->reviewersEnabled());
    EXPECT_EQ(model->selectionMessage(), "");
    QSignalSpy updates(model.get(), &SharingModel::updateReviewers);
    model->examSubmitted();
    EXPECT_EQ(updates.count(), 0);
}

TEST_F(SharingModelTest, VideoAndPublicMessageParts) {
    auto model = started();
    // Neither part is enabled yet, so both texts are ignored.
    model->setVideoEmail("v@x");
    model->setPublicMessage("hello");
    EXPECT_EQ(store.updates.size(), 1u);

    model->enableVideo(true);
    EXPECT_TRUE(model->videoEnabled());
    // The address given before enabling was not remembered; the part starts empty.
    EXPECT_EQ(model->videoEmail(), "");
    model->setVideoEmail("v@x");
    model->setVideoTitle("Clip");
    model->setVideoTitle("Clip"); // stored again, unchanged
    model->enablePublicMessage(true);
    model->setPublicMessage("hello");
    EXPECT_EQ(model->videoEmail(), "v@x");
    EXPECT_EQ(model->videoTitle(), "Clip");
    EXPECT_EQ(model->publicMessage(), "hello");
    // The default share, then one update for each of the six calls since enableVideo. The repeated
    // title counts as well, unlike a repeated reviewer or capture.
    ASSERT_EQ(store.updates.size(), 7u);
    EXPECT_TRUE(stored(6).video == exam::VideoShare({"v@x", "Clip"}));
    EXPECT_TRUE(stored(6).publicMessage == QString("hello"));
}

TEST_F(SharingModelTest, TheSameExamLoadsOnceAndLosesItsVideoWithoutActOne) {
    workflow::Workflow flow;
    // The exam's sessions carry this id, which ties them to the workflow that allows act one.
    flow.id = QUuid::createUuid();
    flow.actOne = true;
    auto model = make();
    QSignalSpy actOne(model.get(), &SharingModel::allowActOneChanged);
    model->examStartedOrResumed(std::make_shared<const workflow::Workflow>(flow), ProbeRef());
    const ExamPtr single = examOf(flow.id);
    model->examSessionStarted(single);
    store.settle();
    EXPECT_TRUE(model->allowActOne());
    model->enableVideo(true);
    // Starting a session of the exam already held does not load again, so the video part just
    // enabled must survive.
    model->examSessionStarted(single);
    store.settle();
    EXPECT_TRUE(model->videoEnabled());

    // Without a workflow act one is no longer allowed. The next session start then takes the video
    // part out of the held share and stores the result, still without a second load.
    model->examStartedOrResumed(nullptr, ProbeRef());
    model->examSessionStarted(single);
    store.settle();
    EXPECT_FALSE(model->allowActOne());
    EXPECT_FALSE(model->videoEnabled());
    EXPECT_FALSE(store.shares.at(single->id)->video);
    EXPECT_EQ(store.loads.size(), 1u);

    // A loaded share with a video part loses it as well.
    auto withVideo = std::make_shared<exam::Share>();
    withVideo->video = exam::VideoShare{"v@x", "Clip"};
    const ExamPtr other = examOf(flow.id);
    store.shares[other->id] = withVideo;
    model->examSessionStarted(other);
    store.settle();
    EXPECT_FALSE(model->videoEnabled());
    EXPECT_FALSE(store.shares.at(other->id)->video);
    // One signal for act one becoming allowed and one for it being withdrawn; the other exam
    // changes nothing.
    EXPECT_EQ(actOne.count(), 2);
}

TEST_F(SharingModelTest, SubmittingRemembersOrForgetsTheInstitutionsReviewers) {
    exam::ShareChoices remembered;
    // User 10 belongs to institution 2, so only user 7 reaches the default share for institution
    // 1.
    remembered.users = {{7}, {10}};
    remembered.emails = {"old@x"};
    // Set before the share is made, because entered addresses need custom reviewers to be allowed
    // and old@x is meant to be taken over.
    allowCustom.set(true);
    auto model = started({{1, remembered}});
    // The default share takes the remembered choices that are still the institution's.
    ASSERT_TRUE(stored(0).reviewers);
    EXPECT_EQ(ids(stored(0).reviewers->users), (std::vector<std::int32_t>{7}));
    EXPECT_EQ(stored(0).reviewers->emails, (std::vector<QString>{"old@x"}));

    QStringList events;
    QObject::connect(model.get(), &SharingModel::updateReviewers,
                     [&](std::int32_t i, const exam::ShareChoices& c) {
                         events << QString("update %1 users %2 emails %3")
                                       .arg(i)
                                       .arg(c.users.size())
                                       .arg(c.emails.size());
                     });
    QObject::connect(model.get(), &SharingModel::clearReviewers,
                     [&](std::int32_t i) { events << QString("clear %1").arg(i); });

    model->examSubmitted(); // users 7 against 7, 10
    // The choices were remembered by the call above, so nothing differs and no signal is sent.
    model->examSubmitted();
    model->selectReviewer(9, false);
    model->examSubmitted();
    model->enableReviewers(false);
    // With reviewers off, the remembered choices are cleared once; the call after it finds nothing
    // left to clear.
    model->examSubmitted();
    model->examSubmitted();
    EXPECT_EQ(events,
              (QStringList{"update 1 users 1 emails 1", "update 1 users 2 emails 1", "clear 1"}));
    EXPECT_TRUE(model->recentChoices().empty());
}

TEST_F(SharingModelTest, AStoredShareIsTakenAndAFailedLoadIsNeverOverwritten) {
    auto share = std::make_shared<exam::Share>();
    share->captures = {"a", "b"};
    const ExamPtr first = examOf();
    store.shares[first->id] = share;
    auto model = make();
    model->examSessionStarted(first);
    store.settle();
    EXPECT_EQ(model->selectedCaptureCount(), 2);
    // A share that was found is used as it is; only a missing one leads to a default being
    // written.
    EXPECT_TRUE(store.updates.empty());

    test::LogRecords fatal(log::Level::fatal);
    const ExamPtr second = examOf();
    // The store uses this error for the next load only.
    store.loadError = QString("unreadable");
    model->examSessionStarted(second);
    store.settle();
    // The model goes on with a default share in memory but does not write it, as it would for an
    // exam that simply has no share.
    EXPECT_TRUE(store.updates.empty());
    EXPECT_EQ(model->selectionMessage(), "All captures in the exam will be included");
    ASSERT_EQ(fatal.texts().size(), 1u);
    EXPECT_NE(fatal.texts()[0].find("Unable to load exam share for exam with ID " +
                                    second->id.toByteArray().toStdString() + ": unreadable"),
              std::string::npos);

    // The user's next change is stored as usual; a failed store is logged.
    test::LogRecords errors(log::Level::error);
    store.updateError = QString("full");
    model->enablePublicMessage(true);
    store.settle();
    // The store records the update before it answers, so the failed one is listed here too.
    ASSERT_EQ(store.updates.size(), 1u);
    EXPECT_EQ(store.updates[0].first, second->id);
    ASSERT_EQ(errors.texts().size(), 1u);
    EXPECT_NE(errors.texts()[0].find("Failed to update exam share for exam ID " +
                                     second->id.toString().toStdString()),
              std::string::npos);
}

TEST_F(SharingModelTest, LateLoadAnswersAreDropped) {
    auto share = std::make_shared<exam::Share>();
    share->captures = {"a"};
    const ExamPtr earlier = examOf();
    const ExamPtr later = examOf();
    store.shares[later->id] = share;

    // The earlier exam has no share: applied, its default would be stored as the later's.
    auto model = make();
    // Both loads are still open when the second exam takes over, so the first answer arrives for
    // an exam that is no longer current.
    store.hold();
    model->examSessionStarted(earlier);
    model->examSessionStarted(later);
    store.release();
    store.settle();
    // The one capture comes from the later exam's stored share.
    EXPECT_EQ(model->selectedCaptureCount(), 1);
    EXPECT_TRUE(store.updates.empty());

    store.hold();
    model->examSessionStarted(earlier);
    // The model is destroyed while its load is still open. The answer then has to find nobody to
    // apply it to.
    model.reset();
    store.release();
    store.settle();
    EXPECT_TRUE(store.updates.empty());
}

/// A share store whose load answers wait until the test delivers them, in any order.
class LateShareStore : public test::ShareStore {
public:
    // Replaces the base behaviour completely: it neither looks in `shares` nor uses `loadError`,
    // but keeps the callback until answer is called with the load's index.
    void loadShare(const QUuid& examID, ShareDone done) override {
        loads.push_back(examID);
        pending.push_back(std::move(done));
    }

    // Runs the callback on the calling thread and then settles, so whatever it posted has taken
    // effect on return.
    void answer(std::size_t load, const SharePtr& share) {
        pending.at(load)(test::MaybeError(), share);
        settle();
    }

    std::vector<ShareDone> pending;
};

// Exam A is started, then B, then A again, so A has two loads open and only the second counts. The
// first order delivers the outdated answers before the valid one, the second order after it.
// Comparing exam ids alone would not be enough, because load 0 is for A as well.
TEST(SharingModelLoads, OnlyTheLatestLoadOfAnExamIsTaken) {
    test::EndHolder holder;
    holder.institution.set(1);
    QObject target;
    const std::shared_ptr<FunctionQueue> queue = FunctionQueue::create(&target);
    auto stored = std::make_shared<exam::Share>();
    stored->captures = {"kept"};

    // Loads 0 and 2 are exam A's, 1 is B's; each order delivers every answer.
    for (const std::vector<std::size_t>& order :
         {std::vector<std::size_t>{0, 1, 2}, std::vector<std::size_t>{2, 0, 1}}) {
        SCOPED_TRACE(order.front());
        LateShareStore store;
        SharingModel model(store, queue, {}, holder.institution, holder.allowCloud,
                           holder.reviewers, holder.contacts);
        const ExamPtr a = examOf();
        model.examSessionStarted(a);
        model.examSessionStarted(examOf());
        // A is loaded again because its share never arrived; an exam whose share is already held
        // would not be.
        model.examSessionStarted(a);
        ASSERT_EQ(store.pending.size(), 3u);

        for (const std::size_t load : order) {
            // A's first load found no share; taken, its default would be stored over A's.
            store.answer(load, load == 2 ? stored : SharingModel::SharePtr());
            if (load == 2) {
                ASSERT_EQ(model.share().get(), stored.get());
                // An edit right after the valid answer. In the second order two outdated answers
                // follow, and either of them, if taken, would undo it.
                model.enablePublicMessage(true);
            } else if (model.share()) {
                // In the first order there is no share yet at this point, hence the condition. In
                // the second order the share must still be the edited one from load 2.
                EXPECT_EQ(model.share()->captures, stored->captures);
            }
        }
        EXPECT_EQ(model.share()->captures, stored->captures);
        EXPECT_TRUE(model.publicMessageEnabled());
        // Only the edit was stored.
        EXPECT_EQ(store.updates.size(), 1u);
        // What is stored under A is the very object the model holds, so the two cannot have
        // drifted apart.
        EXPECT_EQ(store.shares.at(a->id).get(), model.share().get());
    }
}

// Between the session start and the load answer the first exam's share must not be editable. If it
// were, these edits would write that share under the next exam's id and replace what is stored
// there.
TEST_F(SharingModelTest, ChangesWhileTheNextExamsShareLoadsNeverOverwriteIt) {
    auto model = started();
    model->enablePublicMessage(true);
    model->setPublicMessage("for the first exam");
    // Taken as a baseline, so the test need not know how many updates the first exam caused.
    const std::size_t storedBefore = store.updates.size();

    auto share = std::make_shared<exam::Share>();
    share->captures = {"a"};
    const ExamPtr next = examOf();
    store.shares[next->id] = share;
    store.hold();
    model->examSessionStarted(next);
    // Edits made before the next exam's share arrives have no share of that exam to change.
    model->setCaptureSelected(QUuid::createUuid(), true);
    model->setPublicMessage("typed too early");
    model->enableVideo(true);
    EXPECT_EQ(store.updates.size(), storedBefore);
    // Compares pointers, so even a rewritten share with equal content would fail.
    EXPECT_EQ(store.shares.at(next->id).get(), share.get());
    store.release();
    store.settle();

    EXPECT_EQ(store.shares.at(next->id).get(), share.get());
    // The stored capture "a", not the one selected too early.
    EXPECT_EQ(model->selectedCaptureCount(), 1);
    // The first exam's message is not carried over to the next exam.
    EXPECT_FALSE(model->publicMessageEnabled());
    EXPECT_FALSE(model->videoEnabled());
}

TEST_F(SharingModelTest, ReviewerViewsFilterSortAndSplitBySelection) {
    auto model = started();
    // Groups come before users, then names are in order. Cat is only a contact and stays hidden
    // until custom reviewers are allowed.
    EXPECT_EQ(names(model->reviewerView()), (QStringList{"Team", "Ann", "Bob"}));

    allowCustom.set(true);
    EXPECT_EQ(names(model->reviewerView()), (QStringList{"Team", "Ann", "Bob", "Cat"}));
    model->setTextEntered("B");
    EXPECT_EQ(names(model->reviewerView()), (QStringList{"Bob"}));
    // The filter ignores case and also looks at the address, here cat@x, though the row is listed
    // by name.
    model->setTextEntered("CAT@");
    EXPECT_EQ(names(model->reviewerView()), (QStringList{"Cat"}));
    model->setTextEntered("");

    model->enableReviewers(true);
    model->selectReviewer(8, true);
    model->addReviewerEmail("cat@x");
    // Chosen rows leave this view and appear in the selected one. The entered address is Cat's, so
    // her contact row moves and no nameless row is added.
    EXPECT_EQ(names(model->reviewerView()), (QStringList{"Ann", "Bob"}));
    EXPECT_EQ(names(model->selectedView()), (QStringList{"Team", "Cat"}));

    allowCustom.set(false);
    // Withdrawing custom reviewers hides the chosen contact from the selected view as well.
    EXPECT_EQ(names(model->selectedView()), (QStringList{"Team"}));
    // The QVariant getters hand out the same view objects as the typed ones, so both kinds of
    // caller see one filter state.
    EXPECT_EQ(model->reviewers().value<model::MultiRolesFilter*>(), &model->reviewerView());
    EXPECT_EQ(model->selectedReviewers().value<QSortFilterProxyModel*>(), &model->selectedView());
}

} // namespace
} // namespace qov
