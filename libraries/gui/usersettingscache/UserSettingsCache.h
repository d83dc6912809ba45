#pragma once

// The memory of the signed-in user: host, token and user record, the cloud records that
// come with the sign-in and each refresh, and the user's own settings record. Everything but
// the token is kept in "user.sqlite3" in the given directory, the token in a secret store,
// so that the last signed-in user is back at the next start before the cloud answers.

#include "gui/cloud/records/AnnotationBundle.h"
#include "gui/cloud/records/DicomServer.h"
#include "gui/cloud/records/ProbeInfo.h"
#include "gui/cloud/records/Protocol.h"
#include "gui/cloud/records/Reviewer.h"
#include "gui/cloud/records/UserInfo.h"
#include "gui/records/ProbeRef.h"
#include "gui/usersettings/Settings.h"
#include "gui/workflow/NeedleWrapper.h"

#include <QByteArray>
#include <QDir>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <utility>

namespace qov {

namespace secrets {
class Store;
} // namespace secrets

class UserSettingsCache : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString email READ email NOTIFY emailChanged)
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(QUrl image READ image NOTIFY imageChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY signedInChanged)

public:
    /// Opens the database and restores the cached state; emits nothing. The token lives in
    /// the platform's secret store of the directory. Throws std::runtime_error when the
    /// database cannot be opened or its tables created.
    explicit UserSettingsCache(const QDir& directory, QObject* parent = nullptr);
    /// The same with the token kept in `store`.
    UserSettingsCache(const QDir& directory, std::shared_ptr<secrets::Store> store,
                      QObject* parent = nullptr);
    ~UserSettingsCache() override;

    QDir directory() const;
    const PropertyQt<UserSettingsPtr>& userSettings() const;
    const PropertyQt<cloud::UserPtr>& userInfo() const;
    const PropertyQt<cloud::ReviewersPtr>& reviewers() const;
    const PropertyQt<cloud::DicomServersPtr>& dicomServers() const;
    const PropertyQt<cloud::ProbesPtr>& probesList() const;
    const PropertyQt<cloud::AnnotationBundlesPtr>& annotationBundles() const;
    const PropertyQt<cloud::ProtocolsPtr>& protocols() const;
    const PropertyQt<int>& userImageSuffix() const;
    QUrl host() const;
    QByteArray token() const;
    QString patientDir() const;
    /// (user directory, user id as decimal text); both empty without a user.
    std::pair<QString, QString> currentUser() const;

    QString email() const;
    /// First and last name, each when set and not empty, joined by a blank.
    QString name() const;
    QUrl image() const;
    bool signedIn() const;

signals:
    void patientDirChanged(QString patientDir);
    void newUser(QString userDir, QString userID);
    void newUserInfo(cloud::UserPtr userInfo);
    void newUserSettings(UserSettingsPtr userSettings);
    void newProbesList(cloud::ProbesPtr probeList);
    void newReviewers(cloud::ReviewersPtr reviewersList);
    void newDicomServers(cloud::DicomServersPtr dicomServersList);
    void newAnnotationBundles(cloud::AnnotationBundlesPtr annotationBundlesList);
    void newProtocols(cloud::ProtocolsPtr protocols);
    void userImageSuffixChanged(int userImageSuffix);
    void emailChanged(QString email);
    void nameChanged(QString name);
    void imageChanged(QUrl image);
    void signedInChanged(bool signedIn);

public slots:
    void newProbeUsage(QString serial);
    /// An empty wrapper is ignored.
    void newNeedleUsage(qov::NeedleWrapper needle);
    /// Only the probe's model is used.
    void applicationLoaded(QString application, QUuid workflowID, qov::ProbeRef prb);
    /// Stores a sign-in result; announces each part that changed before it is written. Another
    /// user's sign-in first forgets the lists held, as a sign-out does.
    void changedUser(QUrl host, QByteArray token, cloud::UserPtr userInfo,
                     cloud::ProbesPtr probeList);
    /// The same for the held user only; another user's record changes nothing.
    void settingsRefresh(cloud::UserPtr userInfo, cloud::ProbesPtr probeList);
    /// Stores the reviewers without the user's own entry.
    void reviewersRefresh(cloud::ReviewersPtr reviewersList);
    void dicomServersRefresh(cloud::DicomServersPtr dicomServersList);
    void annotationBundlesRefresh(cloud::AnnotationBundlesPtr annotationBundlesList);
    void protocolsRefresh(cloud::ProtocolsPtr protocolsList);
    /// Renews the picture URL after the pictures changed.
    void onPicturesRefreshed();
    /// Forgets the user; the protocols and every user's settings rows stay.
    void signedOut();
    void setLiveHipaaWarningAccepted(bool accepted);
    /// An empty recipient is ignored.
    void addRecentLiveCall(QString recipient);
    void removeRecentLiveCall(QString recipient);

private:
    /// Empties the reviewers, DICOM servers and annotation bundles held, which are the
    /// user's; the protocols stay.
    void forgetUserLists();

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qov
