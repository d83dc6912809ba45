#pragma once

// The DICOM servers of the signed-in user's institutions, each with the state of its echo.
// The echo itself is asked of whatever is connected to echoRequest.

#include "core/qt/PropertyQt.h"
#include "gui/cloud/records/DicomServer.h"
#include "gui/cloud/records/UserInfo.h"
#include "gui/dicommodels/DicomServerRoles.h"
#include "gui/listmodel/Vector.h"
#include "gui/records/EnumsQt.h"

namespace qov::model {

struct StatusServer {
    cloud::DicomServer server;
    int status = dicom::cecho::StatusQt::Notechoed;
};

/// The servers of the list whose institution is one of the user's, in list order.
std::vector<StatusServer> userInstitutionServers(const cloud::UserPtr& user,
                                                 const cloud::DicomServersPtr& servers);

class DicomServers : public Vector<StatusServer, DicomServersRoles> {
    Q_OBJECT
    Q_PROPERTY(bool isEchoing READ isEchoing NOTIFY isEchoingChanged)
public:
    DicomServers(PropertyQt<cloud::UserPtr>& user, PropertyQt<cloud::DicomServersPtr>& servers,
                 QObject* parent = nullptr);

    bool isEchoing() const { return isEchoing_; }
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void echoAll();
    Q_INVOKABLE void echoServer(int id);

signals:
    void echoRequest(cloud::DicomServer server);
    void isEchoingChanged(bool isEchoing);

public slots:
    void updateEchoStatus(cloud::DicomServer server, bool isPinged);
    void onNewUserInfo(cloud::UserPtr userInfo);
    void setDicomServers(cloud::DicomServersPtr dicomServers);

protected:
    QVariant roleData(const StatusServer& item, DicomServersRoles role) const override;

private:
    void refresh();
    void setEchoing(bool echoing);
    void setStatus(std::size_t row, int status);

    cloud::UserPtr user_;
    cloud::DicomServersPtr servers_;
    bool isEchoing_ = false;
};

} // namespace qov::model
