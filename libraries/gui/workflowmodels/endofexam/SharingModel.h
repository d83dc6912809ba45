/*
 * Offers the share to a Qt user interface: properties and invokable getters read it, invokable
 * setters edit it, and slots report the course of the exam. examStartedOrResumed supplies the
 * workflow and has to come before examSessionStarted, which starts the load. The getters return
 * empty or false values while there is no share. The constructor takes in the remembered reviewers
 * of each institution, and updateReviewers and clearReviewers report what a submission changes in
 * them.
 */
#pragma once

// What the exam in progress shares: which captures, with which reviewers, an optional
// video part and an optional public message. The share is loaded from the exam store when
// a session starts, replaced by a new record on every change and stored at once. The users
// and groups of the last submitted exam become the institution's default reviewers.

#include "core/exam/Exam.h"
#include "core/exam/ExamMetaTypes.h"
#include "core/exam/Share.h"
#include "core/patient/IStorage.h"
#include "core/qt/PropertyQt.h"
#include "core/thread/FunctionQueue.h"
#include "gui/cloud/records/DicomServer.h"
#include "gui/cloud/records/Reviewer.h"
#include "gui/listmodel/MultiRolesFilter.h"
#include "gui/listmodel/ValueFilter.h"
#include "gui/records/ProbeRef.h"
#include "gui/system/Contacts.h"
#include "gui/workflow/Workflow.h"
#include "gui/workflowmodels/endofexam/ReviewerModel.h"

#include <QObject>
#include <QSortFilterProxyModel>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <cstdint>
#include <map>
#include <memory>

namespace qov {

// share_ is null before the first exam and between a switch of exam and the answer to its load. A
// share that is held belongs to examID_, and storeShare relies on that.
class SharingModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariant reviewers READ reviewers CONSTANT)
    Q_PROPERTY(QVariant selectedReviewers READ selectedReviewers CONSTANT)
    Q_PROPERTY(QString textEntered READ textEntered WRITE setTextEntered NOTIFY textEnteredChanged)
    Q_PROPERTY(QString selectionMessage READ selectionMessage NOTIFY selectionMessageChanged)
    Q_PROPERTY(bool allowActOne READ allowActOne NOTIFY allowActOneChanged)
    Q_PROPERTY(bool allowCustomReviewer READ allowCustomReviewer NOTIFY allowCustomReviewerChanged)
    Q_PROPERTY(
        int selectedCaptureCount READ selectedCaptureCount NOTIFY selectedCaptureCountChanged)
    Q_PROPERTY(
        int selectedReviewerCount READ selectedReviewerCount NOTIFY selectedReviewerCountChanged)

public:
    using WorkflowPtr = workflow::WorkflowPtr;
    using SharePtr = std::shared_ptr<const exam::Share>;
    using RecentChoices = std::map<std::int32_t, exam::ShareChoices>;

    /// Hides the reviewers that are not from the cloud unless they are allowed.
    class FilterCustom : public QSortFilterProxyModel {
    public:
        FilterCustom(bool allow, QObject* parent);
        /// Refilters when the flag changes.
        void setAllow(bool allow);

    protected:
        bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

    private:
        // When true, filterAcceptsRow accepts every row without reading its role.
        bool allow_;
    };

    /// `queue` brings the load completions back to this object's thread.
    SharingModel(patient::IStorage& storage, std::shared_ptr<FunctionQueue> queue,
                 RecentChoices recentChoices, const PropertyQt<cloud::MaybeID>& institutionID,
                 const PropertyQt<bool>& allowCustomReviewer,
                 const PropertyQt<cloud::ReviewersPtr>& reviewers,
                 const PropertyQt<system::ContactsPtr>& contacts, QObject* parent = nullptr);
    ~SharingModel() override;

    /// The unselected reviewers, groups first, matching the entered text.
    QVariant reviewers() const;
    // Passes through the custom reviewer filter too, but is neither sorted by group nor searched
    // by the entered text.
    QVariant selectedReviewers() const;
    const QString& textEntered() const { return textEntered_; }
    const QString& selectionMessage() const { return selectionMessage_; }
    bool allowActOne() const { return allowActOne_; }
    bool allowCustomReviewer() const { return allowCustomReviewer_; }
    int selectedCaptureCount() const { return selectedCaptureCount_; }
    int selectedReviewerCount() const { return selectedReviewerCount_; }

    // Null while no share is held. The record is constant and replaced on each change, so a copied
    // pointer stays a fixed snapshot.
    const SharePtr& share() const { return share_; }
    const RecentChoices& recentChoices() const { return recentChoices_; }
    ReviewerModel& reviewerList() const { return *reviewerList_; }
    model::MultiRolesFilter& reviewerView() const { return *textFilter_; }
    model::ValueFilter& selectedView() const { return *selectedFilter_; }

    Q_INVOKABLE QString videoEmail() const;
    Q_INVOKABLE QString videoTitle() const;
    Q_INVOKABLE QString publicMessage() const;
    Q_INVOKABLE void selectReviewer(int reviewerID, bool isGroup);
    // Removing the last choice also ends the reviewers part, so reviewersEnabled can turn false.
    Q_INVOKABLE void deselectReviewer(int reviewerID, bool isGroup);
    Q_INVOKABLE void setVideoEmail(QString email);
    Q_INVOKABLE void setVideoTitle(QString title);
    Q_INVOKABLE void setPublicMessage(QString message);
    /// Clears the entered text first, whatever else happens.
    Q_INVOKABLE void enableReviewers(bool enable);
    Q_INVOKABLE void enableVideo(bool enable);
    Q_INVOKABLE void enablePublicMessage(bool enable);
    Q_INVOKABLE bool reviewersEnabled() const;
    Q_INVOKABLE bool videoEnabled() const;
    Q_INVOKABLE bool publicMessageEnabled() const;
    Q_INVOKABLE bool captureSelected(QUuid id) const;
    // With no capture listed the whole exam is included, so selecting a first one narrows the
    // share to it and deselecting the last widens it to all.
    Q_INVOKABLE void setCaptureSelected(QUuid id, bool selected);
    Q_INVOKABLE void addReviewerEmail(QString email);
    Q_INVOKABLE void removeReviewerEmail(QString email);

signals:
    void textEnteredChanged(QString textEntered);
    void selectionMessageChanged(QString selectionMessage);
    void allowActOneChanged(bool allowActOne);
    // Emitted on submission without a reviewers part, and only if the institution had an entry.
    void clearReviewers(std::int32_t institutionID);
    // Emitted on submission when the users or groups differ from the remembered ones, or none were
    // remembered.
    void updateReviewers(std::int32_t institutionID, exam::ShareChoices choices);
    void allowCustomReviewerChanged(bool allowCustomReviewerChanged);
    void selectedCaptureCountChanged(int count);
    void selectedReviewerCountChanged(int count);

public slots:
    void setTextEntered(QString textEntered);
    void examStartedOrResumed(WorkflowPtr workflow, ProbeRef prb);
    // Called again for the same exam, it keeps the share and updates only allowActOne and the
    // video part. A null exam is ignored.
    void examSessionStarted(ExamPtr examPtr);
    void examSubmitted();

private slots:
    void updateCustomReviewerPolicy(bool allowCustomReviewer);

private:
    // Holds and announces the share without storing it, as a loaded share needs no write.
    void setShare(SharePtr share);
    void storeShare();
    /// A new share from the held one with `edit` applied, held and stored.
    template <class Edit>
    void change(Edit&& edit);
    // Expects a share to be held; an empty candidate resets the reviewers part.
    void setReviewerChoices(const exam::ShareChoices& candidate);
    void shareLoaded(const QUuid& examID, std::uint64_t generation,
                     const patient::MaybeError& error, SharePtr share);

    // Held by reference, so the storage must outlive this model.
    patient::IStorage& storage_;
    std::shared_ptr<FunctionQueue> queue_;
    // Keyed by institution id; examSubmitted adds, updates or erases the current institution's
    // entry.
    RecentChoices recentChoices_;
    ReviewerModel* reviewerList_ = nullptr;
    // Made with this model as its Qt parent, which deletes it.
    FilterCustom* customFilter_ = nullptr;
    model::ValueFilter* unselectedFilter_ = nullptr;
    model::ValueFilter* selectedFilter_ = nullptr;
    QSortFilterProxyModel* groupSort_ = nullptr;
    // The end of the chain for unselected reviewers: reviewerList_, customFilter_,
    // unselectedFilter_, groupSort_, then this.
    model::MultiRolesFilter* textFilter_ = nullptr;
    SharePtr share_;
    QUuid examID_;
    // Raised by one for each load; an answer with a lower number is stale.
    std::uint64_t loadGeneration_ = 0;
    WorkflowPtr workflow_;
    QString textEntered_;
    QString selectionMessage_;
    bool allowActOne_ = false;
    bool allowCustomReviewer_ = false;
    // 0 means that all captures are included, not none.
    int selectedCaptureCount_ = 0;
    int selectedReviewerCount_ = 0;
};

} // namespace qov
