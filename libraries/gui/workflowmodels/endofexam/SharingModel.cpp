/*
 * Keeps the current exam's share as a constant record and sends edits down one path: a guard
 * checks that the edit applies, change edits a copy, setShare publishes it to the reviewer list
 * and the derived counts, and storeShare writes it out. Loading is asynchronous, so share_ is null
 * from a switch of exam until the load is answered, and edits to the share do nothing in that
 * time. The reviewer list feeds a chain of proxies that splits it into selected and unselected
 * views, then sorts and searches the unselected one.
 */
#include "gui/workflowmodels/endofexam/SharingModel.h"

#include "core/log/Log.h"
#include "core/thread/WeakFunctionPost.h"
#include "gui/workflow/MetaTypes.h"

#include <QCoreApplication>

#include <algorithm>

namespace qov {

namespace {

constexpr int isGroupRole = static_cast<int>(ReviewerRoles::isGroup);
constexpr int isFromCloudRole = static_cast<int>(ReviewerRoles::isFromCloud);
constexpr int selectedRole = static_cast<int>(ReviewerRoles::selected);

/// Groups before users.
class GroupSort : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    // The comparison is reversed so that an ascending sort puts groups first: with a group (1) on
    // the left and a user (0) on the right, 1 > 0 makes the group the lesser.
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override {
        return left.data(isGroupRole).toInt() > right.data(isGroupRole).toInt();
    }
};

void registerTypes() {
    static const bool registered = [] {
        workflow::registerTypes();
        cloud::registerCloudTypes();
        qRegisterMetaType<ExamPtr>("ExamPtr");
        qRegisterMetaType<std::int32_t>("std::int32_t");
        qRegisterMetaType<exam::ShareChoices>("exam::ShareChoices");
        return true;
    }();
    (void)registered;
}

// A null private message and an empty one count the same. setReviewerChoices uses this to turn
// choices with nothing in them into none.
bool isEmpty(const exam::ShareChoices& c) {
    return c.users.empty() && c.groups.empty() && c.emails.empty() &&
           (!c.private_message || c.private_message->isEmpty());
}

// Emails and the private message are left out because examSubmitted remembers only users and
// groups.
bool sameReviewers(const exam::ShareChoices& a, const exam::ShareChoices& b) {
    return a.users == b.users && a.groups == b.groups;
}

auto byId(std::int32_t id) {
    return [id](const exam::ReviewerRef& ref) { return ref.id == id; };
}

// Counts recipients, not the private message: two users, one group and one email give 4.
int reviewerCount(const std::shared_ptr<const exam::Share>& share) {
    if (!share || !share->reviewers) {
        return 0;
    }
    const exam::ShareChoices& c = *share->reviewers;
    return static_cast<int>(c.users.size() + c.groups.size() + c.emails.size());
}

} // namespace

SharingModel::FilterCustom::FilterCustom(bool allow, QObject* parent)
    : QSortFilterProxyModel(parent), allow_(allow) {
    setFilterRole(isFromCloudRole);
}

void SharingModel::FilterCustom::setAllow(bool allow) {
    if (allow != allow_) {
        allow_ = allow;
        invalidateFilter();
    }
}

bool SharingModel::FilterCustom::filterAcceptsRow(int sourceRow,
                                                  const QModelIndex& sourceParent) const {
    return allow_ || sourceModel()->index(sourceRow, 0, sourceParent).data(filterRole()).toBool();
}

SharingModel::SharingModel(patient::IStorage& storage, std::shared_ptr<FunctionQueue> queue,
                           RecentChoices recentChoices,
                           const PropertyQt<cloud::MaybeID>& institutionID,
                           const PropertyQt<bool>& allowCustomReviewer,
                           const PropertyQt<cloud::ReviewersPtr>& reviewers,
                           const PropertyQt<system::ContactsPtr>& contacts, QObject* parent)
    : QObject(parent), storage_(storage), queue_(std::move(queue)),
      recentChoices_(std::move(recentChoices)), allowCustomReviewer_(allowCustomReviewer.get()) {
    registerTypes();
    reviewerList_ = new ReviewerModel(institutionID, reviewers, contacts, this);
    // This filter sits below both value filters, so the policy acts on the selected view as well.
    // selectedReviewerCount is taken from the share and does not follow it.
    customFilter_ = new FilterCustom(allowCustomReviewer_, this);
    unselectedFilter_ = new model::ValueFilter(selectedRole, QVariant(false), customFilter_);
    selectedFilter_ = new model::ValueFilter(selectedRole, QVariant(true), customFilter_);
    groupSort_ = new GroupSort(this);
    textFilter_ = new model::MultiRolesFilter(this);
    // The slot is connected by its name and argument type as text, so renaming it or changing its
    // parameter breaks the link without a compile error.
    allowCustomReviewer.connectByName(this, "updateCustomReviewerPolicy", {"bool"});

    customFilter_->setSourceModel(reviewerList_);
    groupSort_->setSourceModel(unselectedFilter_);
    // Dynamic sorting keeps groups in front as rows enter or leave the unselected view, so one
    // call of sort is enough.
    groupSort_->setDynamicSortFilter(true);
    groupSort_->sort(0, Qt::AscendingOrder);
    textFilter_->setSourceModel(groupSort_);
    textFilter_->setFilterRoles(
        {static_cast<int>(ReviewerRoles::reviewerName), static_cast<int>(ReviewerRoles::email)});

    connect(this, &SharingModel::textEnteredChanged, textFilter_, &model::MultiRolesFilter::filter);
    connect(this, &SharingModel::allowCustomReviewerChanged, customFilter_,
            [filter = customFilter_](bool allow) { filter->setAllow(allow); });
}

SharingModel::~SharingModel() = default;

QVariant SharingModel::reviewers() const {
    return QVariant::fromValue(textFilter_);
}

QVariant SharingModel::selectedReviewers() const {
    return QVariant::fromValue(static_cast<QSortFilterProxyModel*>(selectedFilter_));
}

QString SharingModel::videoEmail() const {
    return share_ && share_->video ? share_->video->email : QString();
}

QString SharingModel::videoTitle() const {
    return share_ && share_->video ? share_->video->title : QString();
}

QString SharingModel::publicMessage() const {
    return share_ && share_->publicMessage ? *share_->publicMessage : QString();
}

bool SharingModel::reviewersEnabled() const {
    return share_ && share_->reviewers;
}

bool SharingModel::videoEnabled() const {
    return share_ && share_->video;
}

bool SharingModel::publicMessageEnabled() const {
    return share_ && share_->publicMessage;
}

// Tells whether the capture is listed by itself. With an empty list this is false for every id,
// though the selection message then says that all captures are included.
bool SharingModel::captureSelected(QUuid id) const {
    if (!share_) {
        return false;
    }
    // Captures are listed as UUID text without braces, 36 characters instead of 38. Another format
    // would match nothing.
    const QString text = id.toString(QUuid::WithoutBraces);
    return std::find(share_->captures.begin(), share_->captures.end(), text) !=
           share_->captures.end();
}

// Callers must have checked share_, which is dereferenced here. The edit works on a copy, so
// whoever still holds the old pointer keeps the old state. setShare comes before storeShare
// because the latter writes the held record.
template <class Edit>
void SharingModel::change(Edit&& edit) {
    auto next = std::make_shared<exam::Share>(*share_);
    edit(*next);
    setShare(std::move(next));
    storeShare();
}

void SharingModel::selectReviewer(int reviewerID, bool isGroup) {
    const cloud::Reviewer* reviewer = reviewerList_->findReviewer(reviewerID, isGroup);
    if (!reviewer || !share_ || examID_.isNull()) {
        return;
    }
    exam::ShareChoices c = share_->reviewers.value_or(exam::ShareChoices());
    // The type in the reviewer's record, not isGroup, decides which list the reference goes to.
    auto& refs = reviewer->type == cloud::ReviewerType::group ? c.groups : c.users;
    if (std::any_of(refs.begin(), refs.end(), byId(reviewerID))) {
        return;
    }
    refs.push_back({reviewerID});
    setReviewerChoices(c);
}

void SharingModel::deselectReviewer(int reviewerID, bool isGroup) {
    const cloud::Reviewer* reviewer = reviewerList_->findReviewer(reviewerID, isGroup);
    if (!reviewer || !share_ || examID_.isNull() || !share_->reviewers) {
        return;
    }
    // The copy keeps the emails and the private message, so removing the last user or group ends
    // the reviewers part only when those are empty too.
    exam::ShareChoices c = *share_->reviewers;
    auto& refs = reviewer->type == cloud::ReviewerType::group ? c.groups : c.users;
    const auto found = std::find_if(refs.begin(), refs.end(), byId(reviewerID));
    if (found == refs.end()) {
        return;
    }
    refs.erase(found);
    setReviewerChoices(c);
}

// Expects a share. Choices with nothing in them become none: when user 7 is the only choice and is
// deselected, the reviewers part is reset and reviewersEnabled turns false. A result equal to the
// present one is not stored again.
void SharingModel::setReviewerChoices(const exam::ShareChoices& candidate) {
    boost::optional<exam::ShareChoices> next;
    if (!isEmpty(candidate)) {
        next = candidate;
    }
    if (next == share_->reviewers) {
        return;
    }
    change([&next](exam::Share& share) { share.reviewers = next; });
}

// Adding needs the policy to allow custom reviewers, while removeReviewerEmail does not, so
// earlier addresses can still be taken out after the policy changes.
void SharingModel::addReviewerEmail(QString email) {
    if (!share_ || !allowCustomReviewer_) {
        return;
    }
    exam::ShareChoices c = share_->reviewers.value_or(exam::ShareChoices());
    if (std::find(c.emails.begin(), c.emails.end(), email) != c.emails.end()) {
        return;
    }
    c.emails.push_back(email);
    setReviewerChoices(c);
}

void SharingModel::removeReviewerEmail(QString email) {
    if (!share_ || !share_->reviewers) {
        return;
    }
    exam::ShareChoices c = *share_->reviewers;
    const auto end = std::remove(c.emails.begin(), c.emails.end(), email);
    if (end == c.emails.end()) {
        return;
    }
    c.emails.erase(end, c.emails.end());
    setReviewerChoices(c);
}

void SharingModel::enableReviewers(bool enable) {
    setTextEntered(QString());
    if (!share_ || static_cast<bool>(share_->reviewers) == enable) {
        return;
    }
    // The empty choices are set directly, because setReviewerChoices would turn them back into
    // none. Disabling discards the users, groups, emails and private message.
    change([enable](exam::Share& share) {
        share.reviewers = enable ? boost::make_optional(exam::ShareChoices()) : boost::none;
    });
}

// Switching the video part off discards its email and title; switching it on again starts from a
// default VideoShare.
void SharingModel::enableVideo(bool enable) {
    if (!share_ || static_cast<bool>(share_->video) == enable) {
        return;
    }
    change([enable](exam::Share& share) {
        share.video = enable ? boost::make_optional(exam::VideoShare()) : boost::none;
    });
}

// An enabled message starts as an empty string, which is not the same as none:
// publicMessageEnabled is then true.
void SharingModel::enablePublicMessage(bool enable) {
    if (!share_ || static_cast<bool>(share_->publicMessage) == enable) {
        return;
    }
    change([enable](exam::Share& share) {
        share.publicMessage = enable ? boost::make_optional(QString()) : boost::none;
    });
}

void SharingModel::setVideoEmail(QString email) {
    if (share_ && share_->video) {
        change([&email](exam::Share& share) { share.video->email = email; });
    }
}

void SharingModel::setVideoTitle(QString title) {
    if (share_ && share_->video) {
        change([&title](exam::Share& share) { share.video->title = title; });
    }
}

void SharingModel::setPublicMessage(QString message) {
    if (share_ && share_->publicMessage) {
        change([&message](exam::Share& share) { share.publicMessage = message; });
    }
}

void SharingModel::setCaptureSelected(QUuid id, bool selected) {
    if (!share_) {
        return;
    }
    const QString text = id.toString(QUuid::WithoutBraces);
    const auto found = std::find(share_->captures.begin(), share_->captures.end(), text);
    const bool listed = found != share_->captures.end();
    if (selected && !listed) {
        change([&text](exam::Share& share) { share.captures.push_back(text); });
    } else if (!selected && listed) {
        // The position is kept as an index because the edit runs on a copy of the list, where an
        // iterator into the held list would be invalid. For the third capture, at is 2 in both.
        const auto at = found - share_->captures.begin();
        change([at](exam::Share& share) { share.captures.erase(share.captures.begin() + at); });
    }
}

void SharingModel::setTextEntered(QString textEntered) {
    if (textEntered != textEntered_) {
        textEntered_ = textEntered;
        emit textEnteredChanged(textEntered_);
    }
}

// Has to come before examSessionStarted, which compares the session's workflow id with the one
// kept here.
void SharingModel::examStartedOrResumed(WorkflowPtr workflow, ProbeRef /*prb*/) {
    workflow_ = std::move(workflow);
}

void SharingModel::examSessionStarted(ExamPtr examPtr) {
    if (!examPtr) {
        return;
    }
    // Holds only for an exam with exactly one session, run with the current workflow, whose actOne
    // flag is set. A second session makes it false.
    const bool actOne = examPtr->sessions.size() == 1 && workflow_ &&
                        examPtr->sessions.front().workflowID == workflow_->id && workflow_->actOne;
    if (actOne != allowActOne_) {
        allowActOne_ = actOne;
        emit allowActOneChanged(allowActOne_);
    }
    // A further session of the same exam keeps the share and its edits, so nothing is reloaded.
    // While the load is pending videoEnabled is false here, and shareLoaded makes the check later.
    if (examPtr->id == examID_) {
        if (!allowActOne_ && videoEnabled()) {
            enableVideo(false);
        }
        return;
    }
    examID_ = examPtr->id;
    // The previous exam's share must not be edited, and stored, as this exam's.
    setShare(nullptr);
    // Only the latest load is answered: after A, B, A the first answer for A is as stale as
    // B's, and taking it could store a default share over edits made since.
    const std::uint64_t generation = ++loadGeneration_;
    const auto done = [examID = examID_, generation](SharingModel* self,
                                                     const patient::MaybeError& error,
                                                     const SharePtr& share) {
        self->shareLoaded(examID, generation, error, share);
    };
    storage_.loadExamShare(examID_,
                           WeakFunctionPost<SharingModel, decltype(done)>(queue_, this, done));
}

void SharingModel::shareLoaded(const QUuid& examID, std::uint64_t generation,
                               const patient::MaybeError& error, SharePtr share) {
    // With A requested as load 1, B as 2 and A again as 3, the first answer has the right exam id
    // but generation 1, so the id alone would not stop it.
    if (generation != loadGeneration_ || examID != examID_) {
        return; // the answer of an earlier load
    }
    if (error) {
        QOV_LOG(fatal) << "Unable to load exam share for exam with ID "
                       << examID_.toByteArray().toStdString() << ": " << error->toStdString();
    }
    if (share) {
        setShare(std::move(share));
    } else {
        auto made = std::make_shared<exam::Share>();
        made->reviewers = reviewerList_->recentChoices(recentChoices_, allowCustomReviewer_);
        setShare(std::move(made));
        // A share that failed to load is kept in the store, not overwritten by the default.
        if (!error) {
            storeShare();
        }
    }
    // A stored share may bring a video part that examSessionStarted could not see while share_ was
    // null, so the check is repeated here.
    if (!allowActOne_ && videoEnabled()) {
        enableVideo(false);
    }
}

void SharingModel::examSubmitted() {
    const cloud::MaybeID& institution = reviewerList_->institutionID();
    // While the load is pending there is no share. Returning here keeps that from being taken as
    // an exam without reviewers, which would erase the remembered ones.
    if (!share_ || !institution) {
        return;
    }
    const std::int32_t i = *institution;
    const auto entry = recentChoices_.find(i);
    if (share_->reviewers) {
        // If users 4 and 7 and group 2 are remembered and submitted again with a new email, they
        // compare equal and nothing is emitted.
        if (entry != recentChoices_.end() && sameReviewers(entry->second, *share_->reviewers)) {
            return;
        }
        // The entry is made if there is none. Only users and groups are copied, so emails and the
        // private message do not become defaults.
        exam::ShareChoices& remembered = recentChoices_[i];
        remembered.users = share_->reviewers->users;
        remembered.groups = share_->reviewers->groups;
        emit updateReviewers(i, remembered);
    } else if (entry != recentChoices_.end()) {
        emit clearReviewers(i);
        recentChoices_.erase(i);
    }
}

void SharingModel::updateCustomReviewerPolicy(bool allowCustomReviewer) {
    if (allowCustomReviewer != allowCustomReviewer_) {
        allowCustomReviewer_ = allowCustomReviewer;
        emit allowCustomReviewerChanged(allowCustomReviewer_);
    }
}

// The one place that replaces share_. The reviewer list gets the record before the signals below
// go out. Each derived value is assigned before its own signal and announced only when it differs.
void SharingModel::setShare(SharePtr share) {
    share_ = std::move(share);
    reviewerList_->setShare(share_);
    const int n = share_ ? static_cast<int>(share_->captures.size()) : 0;
    const QString message =
        n > 0 ? QCoreApplication::translate("sharing", "%n capture(s) in the exam will be included",
                                            "Capture count", n)
              : QCoreApplication::translate("sharing", "All captures in the exam will be included");
    if (message != selectionMessage_) {
        selectionMessage_ = message;
        emit selectionMessageChanged(selectionMessage_);
    }
    if (n != selectedCaptureCount_) {
        selectedCaptureCount_ = n;
        emit selectedCaptureCountChanged(n);
    }
    const int r = reviewerCount(share_);
    if (r != selectedReviewerCount_) {
        selectedReviewerCount_ = r;
        emit selectedReviewerCountChanged(r);
    }
}

void SharingModel::storeShare() {
    // The callback captures the exam id by value and not this, so it does not touch the model and
    // still logs the right exam after a switch.
    storage_.updateExamShare(examID_, share_, [examID = examID_](const patient::MaybeError& error) {
        if (error) {
            QOV_LOG(error) << "Failed to update exam share for exam ID "
                           << examID.toString().toStdString();
        }
    });
}

} // namespace qov

#include "moc_SharingModel.cpp"
