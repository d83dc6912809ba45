/*
 * Builds list rows from the user record and replaces them when the property announces another
 * user. The picture URLs end in a counter, which a refresh raises to give the rows new URLs for
 * unchanged ids.
 */
#include "gui/dicommodels/Institutions.h"

#include "gui/cloud/records/DicomServer.h"

#include <algorithm>

namespace qov::model {

using Role = InstitutionsRolesEnum;

Institutions::Institutions(const PropertyQt<cloud::UserPtr>& user, QObject* parent)
    : Vector(parent) {
    cloud::registerCloudTypes();
    // Assigned directly instead of through setItems: no view can be attached during construction,
    // so no change signal is needed.
    items = rowsOf(user.get());
    user.connectByName(this, "onNewUserInfo", {"cloud::UserPtr"});
}

Institutions::~Institutions() = default;

std::vector<InstitutionItem> Institutions::rowsOf(const cloud::UserPtr& user) const {
    std::vector<InstitutionItem> rows;
    if (user) {
        for (const auto& institution : user->institutionroles) {
            // An institution without an id gets no row; one without a name keeps its row with an
            // empty title.
            if (institution.id) {
                rows.push_back({*institution.id, institution.name.value_or(QString()),
                                imageSource(*institution.id)});
            }
        }
    }
    return rows;
}

QString Institutions::imageSource(std::int32_t id) const {
    return QString("image://UserPicture/institution/%1/%2").arg(id).arg(pictureCounter_);
}

void Institutions::onNewUserInfo(cloud::UserPtr userInfo) {
    setItems(rowsOf(userInfo));
}

void Institutions::onPicturesRefreshed() {
    // QML caches images by URL, so the same picture is fetched again only if its URL text differs.
    ++pictureCounter_;
    for (std::size_t row = 0; row < items.size(); ++row) {
        QString source = imageSource(items[row].id);
        if (source != items[row].imageSource) {
            items[row].imageSource = std::move(source);
            notifyChanged(static_cast<int>(row), {int(Role::imageSource)});
        }
    }
}

QString Institutions::getTitle(int id) const {
    const auto it = std::find_if(items.begin(), items.end(),
                                 [id](const InstitutionItem& item) { return item.id == id; });
    return it == items.end() ? QString() : it->title;
}

QHash<int, QByteArray> Institutions::roleNames() const {
    return {{int(Role::title), "title"},
            {int(Role::itemID), "itemID"},
            {int(Role::imageSource), "imageSource"}};
}

QVariant Institutions::roleData(const InstitutionItem& item, InstitutionsRolesEnum role) const {
    switch (role) {
    case Role::title:
        return item.title;
    case Role::itemID:
        return item.id;
    case Role::imageSource:
        return item.imageSource;
    }
    return {};
}

} // namespace qov::model

#include "moc_Institutions.cpp"
