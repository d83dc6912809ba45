#pragma once

// Who can receive a finished exam for review: the current institution's cloud users and
// groups, one row per e-mail address of each phone contact, and the addresses the exam's
// share chooses that no contact has. Each row says whether the share chooses it.

#include "core/exam/Share.h"
#include "core/qt/PropertyQt.h"
#include "gui/cloud/records/DicomServer.h"
#include "gui/cloud/records/Reviewer.h"
#include "gui/listmodel/Vector.h"
#include "gui/system/Contacts.h"

#include <boost/optional/optional.hpp>

#include <cstdint>
#include <map>
#include <memory>

namespace qov {

enum class ReviewerSource : std::int32_t {
    CloudUser = 0,
    CloudGroup = 1,
    EnteredEmail = 2,
    PhoneContact = 3,
};

struct ReviewerInfo {
    std::int32_t reviewerID = 0;
    QString reviewerName;
    QString email;
    ReviewerSource source = ReviewerSource::CloudUser;
    bool selected = false;
};

enum class ReviewerRoles : int {
    reviewerID = 257,
    reviewerName,
    isGroup,
    isFromCloud,
    email,
    selected,
};

class ReviewerModel : public model::Vector<ReviewerInfo, ReviewerRoles> {
    Q_OBJECT

public:
    using SharePtr = std::shared_ptr<const exam::Share>;

    ReviewerModel(const PropertyQt<cloud::MaybeID>& institutionID,
                  const PropertyQt<cloud::ReviewersPtr>& reviewers,
                  const PropertyQt<system::ContactsPtr>& contacts, QObject* parent = nullptr);
    ~ReviewerModel() override;

    QHash<int, QByteArray> roleNames() const override;

    /// Selects the rows the share chooses and lists the addresses it chooses that no
    /// contact has.
    void setShare(SharePtr share);
    /// The institution's recent choices reduced to its current reviewers (and without
    /// addresses unless `keepEmails`); none without an institution or an entry for it.
    boost::optional<exam::ShareChoices>
    recentChoices(const std::map<std::int32_t, exam::ShareChoices>& recent, bool keepEmails) const;
    const cloud::MaybeID& institutionID() const { return institutionID_; }
    /// The current institution's user (or group) with that id, or null.
    const cloud::Reviewer* findReviewer(std::int32_t reviewerID, bool isGroup) const;

public slots:
    void setInstitutionID(cloud::MaybeID institutionID);
    void newReviewers(cloud::ReviewersPtr reviewers);
    void setPhoneContacts(system::ContactsPtr contacts);

protected:
    QVariant roleData(const ReviewerInfo& item, ReviewerRoles role) const override;

private:
    bool isChosen(ReviewerSource source, std::int32_t id, const QString& email) const;
    bool hasContact(const QString& email) const;
    std::vector<const cloud::Reviewer*> institutionReviewers() const;
    void upsertRow(ReviewerInfo row);
    template <class Drop>
    void removeRowsWhere(Drop&& drop);
    void refreshCloud();

    SharePtr share_;
    cloud::MaybeID institutionID_;
    cloud::ReviewersPtr reviewers_;
    system::ContactsPtr contacts_;
};

} // namespace qov
