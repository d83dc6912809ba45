/*
 * Maintains one list of possible reviewers from three inputs: the institution's cloud reviewers,
 * the phone contacts and the exam's share. Each input has its own update path, which inserts or
 * updates its rows through upsertRow and then drops the stale ones with removeRowsWhere, leaving
 * rows of other sources in place. The share decides the selection: isChosen answers it for each
 * cloud or contact row, and setShare re-evaluates every row when the share changes. recentChoices
 * and findReviewer only read the stored inputs and leave the rows alone.
 */
#include "gui/workflowmodels/endofexam/ReviewerModel.h"

#include <algorithm>

namespace qov {

namespace {

ReviewerSource sourceOf(cloud::ReviewerType type) {
    // Any type other than user is treated as a group.
    return type == cloud::ReviewerType::user ? ReviewerSource::CloudUser
                                             : ReviewerSource::CloudGroup;
}

bool isCloud(ReviewerSource source) {
    return source == ReviewerSource::CloudUser || source == ReviewerSource::CloudGroup;
}

bool listsId(const std::vector<exam::ReviewerRef>& refs, std::int32_t id) {
    return std::any_of(refs.begin(), refs.end(),
                       [id](const exam::ReviewerRef& ref) { return ref.id == id; });
}

bool sameKey(const ReviewerInfo& a, const ReviewerInfo& b) {
    // All three parts are needed. Cloud rows have an empty e-mail and differ by ID and source, so
    // user 7 and group 7 are two rows; address rows all have ID 0 and differ by e-mail and source.
    return a.reviewerID == b.reviewerID && a.source == b.source && a.email == b.email;
}

// Compares every field, but upsertRow passes rows that already match by sameKey, so there only the
// name and the selection can differ.
QVector<int> changedRoles(const ReviewerInfo& a, const ReviewerInfo& b) {
    QVector<int> roles;
    const auto add = [&roles](ReviewerRoles role) { roles << static_cast<int>(role); };
    if (a.reviewerID != b.reviewerID) {
        add(ReviewerRoles::reviewerID);
    }
    if (a.reviewerName != b.reviewerName) {
        add(ReviewerRoles::reviewerName);
    }
    if (a.email != b.email) {
        add(ReviewerRoles::email);
    }
    // Both roles are computed from the source, so they are reported together.
    if (a.source != b.source) {
        add(ReviewerRoles::isGroup);
        add(ReviewerRoles::isFromCloud);
    }
    if (a.selected != b.selected) {
        add(ReviewerRoles::selected);
    }
    return roles;
}

} // namespace

ReviewerModel::ReviewerModel(const PropertyQt<cloud::MaybeID>& institutionID,
                             const PropertyQt<cloud::ReviewersPtr>& reviewers,
                             const PropertyQt<system::ContactsPtr>& contacts, QObject* parent)
    : Vector(parent), institutionID_(institutionID.get()), reviewers_(reviewers.get()),
      contacts_(contacts.get()) {
    // No share has been set yet, so all rows start unselected until setShare is called.
    for (const cloud::Reviewer* reviewer : institutionReviewers()) {
        items.push_back({reviewer->id, reviewer->name, QString(), sourceOf(reviewer->type), false});
    }
    if (contacts_) {
        for (const system::Contact& contact : *contacts_) {
            // A contact with two addresses gives two rows with the same name, and one without
            // addresses gives none.
            for (const QString& address : contact.emailAddresses) {
                items.push_back(
                    {0, contact.displayName, address, ReviewerSource::PhoneContact, false});
            }
        }
    }
    institutionID.connectByName(this, "setInstitutionID", {"cloud::MaybeID"});
    reviewers.connectByName(this, "newReviewers", {"cloud::ReviewersPtr"});
    contacts.connectByName(this, "setPhoneContacts", {"system::ContactsPtr"});
}

ReviewerModel::~ReviewerModel() = default;

QHash<int, QByteArray> ReviewerModel::roleNames() const {
    return {{static_cast<int>(ReviewerRoles::reviewerID), "reviewerID"},
            {static_cast<int>(ReviewerRoles::reviewerName), "reviewerName"},
            {static_cast<int>(ReviewerRoles::isGroup), "isGroup"},
            {static_cast<int>(ReviewerRoles::isFromCloud), "isFromCloud"},
            {static_cast<int>(ReviewerRoles::email), "email"},
            {static_cast<int>(ReviewerRoles::selected), "selected"}};
}

QVariant ReviewerModel::roleData(const ReviewerInfo& item, ReviewerRoles role) const {
    switch (role) {
    case ReviewerRoles::reviewerID:
        return item.reviewerID;
    case ReviewerRoles::reviewerName:
        return item.reviewerName;
    case ReviewerRoles::isGroup:
        return item.source == ReviewerSource::CloudGroup;
    case ReviewerRoles::isFromCloud:
        return isCloud(item.source);
    case ReviewerRoles::email:
        return item.email;
    case ReviewerRoles::selected:
        return item.selected;
    }
    return {};
}

bool ReviewerModel::isChosen(ReviewerSource source, std::int32_t id, const QString& email) const {
    // Without a share, or with a share that has no reviewer choices, nothing is chosen.
    if (!share_ || !share_->reviewers) {
        return false;
    }
    const exam::ShareChoices& choices = *share_->reviewers;
    switch (source) {
    case ReviewerSource::CloudUser:
        return listsId(choices.users, id);
    case ReviewerSource::CloudGroup:
        return listsId(choices.groups, id);
    // The share keeps addresses in one list, whether typed in or taken from a contact, so the ID
    // is ignored here.
    case ReviewerSource::EnteredEmail:
    case ReviewerSource::PhoneContact:
        return std::find(choices.emails.begin(), choices.emails.end(), email) !=
               choices.emails.end();
    }
    return false;
}

bool ReviewerModel::hasContact(const QString& email) const {
    if (!contacts_) {
        return false;
    }
    return std::any_of(contacts_->begin(), contacts_->end(), [&](const system::Contact& c) {
        // The comparison is exact, so addresses that differ only in case count as different.
        return std::find(c.emailAddresses.begin(), c.emailAddresses.end(), email) !=
               c.emailAddresses.end();
    });
}

// The pointers refer into the list held by reviewers_, so they must not be kept once newReviewers
// replaces it. The result is empty without an institution or a list.
std::vector<const cloud::Reviewer*> ReviewerModel::institutionReviewers() const {
    std::vector<const cloud::Reviewer*> found;
    if (!institutionID_ || !reviewers_) {
        return found;
    }
    for (const cloud::Reviewer& reviewer : *reviewers_) {
        if (reviewer.institution == *institutionID_) {
            found.push_back(&reviewer);
        }
    }
    return found;
}

void ReviewerModel::upsertRow(ReviewerInfo row) {
    const auto found = std::find_if(items.begin(), items.end(),
                                    [&](const ReviewerInfo& r) { return sameKey(r, row); });
    if (found == items.end()) {
        appendItem(std::move(row));
        return;
    }
    // The roles must be worked out before the next line overwrites the old row, or no difference
    // would be found.
    const QVector<int> roles = changedRoles(*found, row);
    *found = std::move(row);
    if (!roles.isEmpty()) {
        notifyChanged(static_cast<int>(found - items.begin()), roles);
    }
}

// The index advances only when a row stays, because a removal moves the next row into its place.
// Dropping B from A, B, C at index 1 puts C there, and C is tested next.
template <class Drop>
void ReviewerModel::removeRowsWhere(Drop&& drop) {
    for (std::size_t i = 0; i < items.size();) {
        if (drop(items[i])) {
            removeItems(static_cast<int>(i), static_cast<int>(i));
        } else {
            ++i;
        }
    }
}

// Brings the cloud rows in line with the current institution and reviewer list, and is called
// after either changes. Selections come from the share and not from the old rows.
void ReviewerModel::refreshCloud() {
    const auto current = institutionReviewers();
    for (const cloud::Reviewer* reviewer : current) {
        const ReviewerSource source = sourceOf(reviewer->type);
        upsertRow({reviewer->id, reviewer->name, QString(), source,
                   isChosen(source, reviewer->id, QString())});
    }
    // IDs are compared together with the source: if reviewer 7 turns from user into group, the
    // loop above adds a group row and this removes the user row.
    removeRowsWhere([&](const ReviewerInfo& row) {
        return isCloud(row.source) &&
               std::none_of(current.begin(), current.end(), [&](const cloud::Reviewer* r) {
                   return r->id == row.reviewerID && sourceOf(r->type) == row.source;
               });
    });
}

void ReviewerModel::setInstitutionID(cloud::MaybeID institutionID) {
    institutionID_ = institutionID;
    refreshCloud();
}

void ReviewerModel::newReviewers(cloud::ReviewersPtr reviewers) {
    reviewers_ = std::move(reviewers);
    refreshCloud();
}

void ReviewerModel::setPhoneContacts(system::ContactsPtr contacts) {
    contacts_ = std::move(contacts);
    if (contacts_) {
        // An address the share already chooses appears selected at once, even if its contact
        // arrives after the share.
        for (const system::Contact& contact : *contacts_) {
            for (const QString& address : contact.emailAddresses) {
                upsertRow({0, contact.displayName, address, ReviewerSource::PhoneContact,
                           isChosen(ReviewerSource::PhoneContact, 0, address)});
            }
        }
    }
    // Typed-in rows give way to the contact rows just added for the same address, so no address is
    // listed under both sources. With null contacts hasContact is false throughout, and all
    // contact rows go.
    removeRowsWhere([&](const ReviewerInfo& row) {
        return (row.source == ReviewerSource::EnteredEmail && hasContact(row.email)) ||
               (row.source == ReviewerSource::PhoneContact && !hasContact(row.email));
    });
}

void ReviewerModel::setShare(SharePtr share) {
    share_ = std::move(share);
    // Only rows whose selection really changes are notified.
    for (std::size_t i = 0; i < items.size(); ++i) {
        ReviewerInfo& row = items[i];
        const bool chosen = isChosen(row.source, row.reviewerID, row.email);
        if (chosen != row.selected) {
            row.selected = chosen;
            notifyChanged(static_cast<int>(i), {static_cast<int>(ReviewerRoles::selected)});
        }
    }
    // Collects the chosen addresses that need a row of their own; those a contact has were already
    // selected in the loop above.
    std::vector<QString> entered;
    if (share_ && share_->reviewers) {
        for (const QString& address : share_->reviewers->emails) {
            if (!hasContact(address)) {
                entered.push_back(address);
            }
        }
    }
    for (const QString& address : entered) {
        // An address listed twice in the share still gives one row, as the second call finds the
        // first by its key.
        upsertRow({0, QString(), address, ReviewerSource::EnteredEmail, true});
    }
    // Removes typed-in rows the share no longer chooses. With a null share the list is empty, so
    // all of them go.
    removeRowsWhere([&](const ReviewerInfo& row) {
        return row.source == ReviewerSource::EnteredEmail &&
               std::find(entered.begin(), entered.end(), row.email) == entered.end();
    });
}

boost::optional<exam::ShareChoices>
ReviewerModel::recentChoices(const std::map<std::int32_t, exam::ShareChoices>& recent,
                             bool keepEmails) const {
    if (!institutionID_) {
        return boost::none;
    }
    const auto entry = recent.find(*institutionID_);
    if (entry == recent.end()) {
        return boost::none;
    }
    // Works on a copy, so the caller's map keeps its full entry.
    exam::ShareChoices choices = entry->second;
    const auto current = institutionReviewers();
    // A stored reference survives only if a current reviewer has both its ID and the expected
    // type. With stored users 3 and 9, and now user 3 and group 9, only user 3 is kept.
    const auto keep = [&](std::vector<exam::ReviewerRef>& refs, cloud::ReviewerType type) {
        refs.erase(std::remove_if(refs.begin(), refs.end(),
                                  [&](const exam::ReviewerRef& ref) {
                                      return std::none_of(current.begin(), current.end(),
                                                          [&](const cloud::Reviewer* r) {
                                                              return r->id == ref.id &&
                                                                     r->type == type;
                                                          });
                                  }),
                   refs.end());
    };
    keep(choices.users, cloud::ReviewerType::user);
    keep(choices.groups, cloud::ReviewerType::group);
    if (!keepEmails) {
        choices.emails.clear();
    }
    return choices;
}

// The type must match too, since a user and a group may share an ID. The result points into the
// list held by reviewers_, so use it before newReviewers replaces that list.
const cloud::Reviewer* ReviewerModel::findReviewer(std::int32_t reviewerID, bool isGroup) const {
    const cloud::ReviewerType type =
        isGroup ? cloud::ReviewerType::group : cloud::ReviewerType::user;
    for (const cloud::Reviewer* reviewer : institutionReviewers()) {
        if (reviewer->id == reviewerID && reviewer->type == type) {
            return reviewer;
        }
    }
    return nullptr;
}

} // namespace qov

#include "moc_ReviewerModel.cpp"
