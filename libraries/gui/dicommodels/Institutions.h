#pragma once

// The institutions of the signed-in user, with the picture URLs the user interface shows.

#include "core/qt/PropertyQt.h"
#include "gui/cloud/records/UserInfo.h"
#include "gui/listmodel/Vector.h"

#include <QString>

#include <cstdint>

namespace qov::model {

struct InstitutionItem {
    std::int32_t id = 0;
    QString title;
    QString imageSource;
};

enum class InstitutionsRolesEnum : int { title = 257, itemID, imageSource };

class Institutions : public Vector<InstitutionItem, InstitutionsRolesEnum> {
    Q_OBJECT

public:
    Institutions(const PropertyQt<cloud::UserPtr>& user, QObject* parent = nullptr);
    ~Institutions() override;

    /// The first row's name for that id; empty when none has it.
    Q_INVOKABLE QString getTitle(int id) const;

    QHash<int, QByteArray> roleNames() const override;

public slots:
    /// New picture URLs for every row.
    void onPicturesRefreshed();

private slots:
    void onNewUserInfo(cloud::UserPtr userInfo);

protected:
    QVariant roleData(const InstitutionItem& item, InstitutionsRolesEnum role) const override;

private:
    std::vector<InstitutionItem> rowsOf(const cloud::UserPtr& user) const;
    QString imageSource(std::int32_t id) const;

    int pictureCounter_ = 0;
};

} // namespace qov::model
