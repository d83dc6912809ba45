#pragma once

// Signs the user in to the cloud and out again, creates accounts, checks passwords and
// e-mail addresses, opens the related web pages and, in a fixed chain of steps, fetches the
// signed-in user's cloud records for the caches that keep them.

#include "core/thread/FunctionQueue.h"
#include "gui/cloud/records/AnnotationBundle.h"
#include "gui/cloud/records/DicomServer.h"
#include "gui/cloud/records/ProbeInfo.h"
#include "gui/cloud/records/Protocol.h"
#include "gui/cloud/records/Reviewer.h"
#include "gui/cloud/records/UserInfo.h"
#include "gui/cloud/records/UserPictureLink.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QState;

namespace qov {

namespace cloud {
class ICloud;
struct Error;
} // namespace cloud

class Validator : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool validating READ validating NOTIFY validatingChanged)
    Q_PROPERTY(bool creatingAccount READ creatingAccount NOTIFY creatingAccountChanged)
    Q_PROPERTY(QString resultMessage READ resultMessage NOTIFY resultMessageChanged)
    Q_PROPERTY(QUrl mainUrl READ mainUrl NOTIFY mainUrlChanged)
    Q_PROPERTY(bool refreshingSettings READ refreshingSettings NOTIFY refreshingSettingsChanged)
    Q_PROPERTY(bool invalidToken READ invalidToken NOTIFY invalidTokenChanged)

public:
    /// Asks the user a yes/no question (the second text is always empty); must be callable.
    using Confirm = std::function<bool(QString, QString)>;

    /// `cloud` must outlive the validator. A non-null user starts signed in, idle; nothing
    /// is fetched until `refreshSettings`.
    Validator(Confirm confirm, std::shared_ptr<FunctionQueue> queue, cloud::ICloud& cloud,
              std::shared_ptr<const cloud::UserInfo> user, const QUrl& mainUrl,
              QObject* parent = nullptr);
    ~Validator() override;

    /// A sign-in is under way: from its request until the answer of the last one asked (or
    /// a sign-out). A sign-in asked while another is under way replaces it: the earlier one's
    /// answer, when it lands, changes nothing.
    bool validating() const;
    bool creatingAccount() const;
    QString resultMessage() const;
    QUrl mainUrl() const;
    bool refreshingSettings() const;
    bool invalidToken() const;

    Q_INVOKABLE void openHelp();
    Q_INVOKABLE void openForgotPassword();
    /// Empty when acceptable, else the reason.
    Q_INVOKABLE QString passwordError(QString password);
    Q_INVOKABLE QString emailError(QString address);
    Q_INVOKABLE void clearResultMessage();

signals:
    void validatingChanged(bool validating);
    void creatingAccountChanged(bool creatingAccount);
    void resultMessageChanged(QString resultMessage);
    void mainUrlChanged(QUrl mainUrl);
    void refreshingSettingsChanged(bool refreshingSettings);
    void invalidTokenChanged(bool invalidToken);
    void validationSuccess(QUrl url, QByteArray token, cloud::UserPtr userInfo,
                           cloud::ProbesPtr probesList);
    void settingsRefresh(cloud::UserPtr userInfo, cloud::ProbesPtr probesList);
    void refreshSettingsStart();
    void operationComplete();
    void reviewersRefresh(cloud::ReviewersPtr reviewersList);
    void reviewerPictureLinksRefresh(cloud::UserPictureLinksPtr reviewersImagesList);
    void dicomServersRefresh(cloud::DicomServersPtr dicomServersList);
    void annotationBundlesRefresh(cloud::AnnotationBundlesPtr annotationBundlesList);
    void protocolsRefresh(cloud::ProtocolsPtr protocolsList);
    void newUserImage(std::int32_t id, QByteArray image);
    void accountCreated();
    void signedOut();
    void uploadRegionsRefresh(std::map<std::string, QString> regionsList);

public slots:
    void refreshSettings();
    void signOut();
    void openCloudWebsite() const;
    void validate(QString userName, QString password);
    /// Only an https host without user info is used; any other only sets the message.
    void developerSignIn(QUrl host, QString userName, QString password);
    void createAccount(QString userName, QString password, bool acceptedNewsLetter);
    void onCheckUploadRegions();

private:
    void signIn(const QUrl& host, const QString& userName, const QString& password);
    void newUserInfo(const cloud::UserPtr& userInfo);
    void reportError(const cloud::Error& error, const char* description);
    void buildMachine();
    template <class Callback, class Success>
    void bindStep(QState* state, const char* description,
                  void (cloud::ICloud::*operation)(Callback), Success success);
    template <class F>
    auto post(F f) const;

    void setValidating(bool value);
    void setCreatingAccount(bool value);
    void setResultMessage(const QString& value);
    void setMainUrl(const QUrl& value);
    void setRefreshingSettings(bool value);
    void setInvalidToken(bool value);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qov
