#pragma once

// A client of the cloud service over HTTPS, speaking a small JSON protocol of our own:
//   POST <api>/series/<series id>/check  {"exam": id}            -> [S3 info, ...] or 404
//   POST <api>/series/<series id>        {"exam", "application", "probeModel", "cines",
//                                         "raws", "share"}        -> [S3 info, ...]
//   POST <api>/auth/signin    {"username", "password"}  -> {"token", "user", "probes"}
//   POST <api>/auth/signout                              -> anything 2xx
//   POST <api>/accounts       {"username", "password", "newsletter"}
//   GET  <api>/user                                      -> {"user", "probes"}
//   GET  <api>/users/<id>/image                          -> the picture's bytes
//   POST <api>/users/<id>/singleusetoken                 -> {"token"}
//   GET  <api>/reviewers                                 -> {"reviewers", "pictures"}
//   GET  <api>/dicomservers, /annotationbundles, /protocols -> [record, ...]
//   GET  <api>/uploadregions                             -> {"regions": {name: url}}
// Ids are written without braces. Replies are read leniently (unknown keys are ignored).
// The bearer token goes only into the request header, the password only into a POST body;
// a sign-in replaces the API address and the token for the calls that follow, a sign-out
// forgets the token. Only the sign-in or sign-out asked last does so: a sign-in answered
// after a later one (or a sign-out) was asked sets nothing, and a sign-out answered after
// a later sign-in has set its token leaves it. Certificates are always verified; a redirect
// is a failed call.

#include "gui/cloud/link/ICloud.h"

#include <QString>
#include <QUrl>

#include <memory>

namespace qov::cloudclient {

class CloudClient : public cloud::ICloud {
public:
    /// Every call that moves no data for `inactivityMs` is aborted and completes with the
    /// time-out type. Completions come on the client's own thread.
    /// An empty token: nobody is signed in until `signIn` succeeds.
    CloudClient(const QUrl& api, const QString& token, int inactivityMs = 30000);
    ~CloudClient() override;
    CloudClient(const CloudClient&) = delete;
    CloudClient& operator=(const CloudClient&) = delete;

    void uploadExam(const std::shared_ptr<const exam::Series>& series,
                    const std::vector<exam::CineRef>& cines,
                    const std::vector<std::shared_ptr<const patient::LoadedImages>>& images,
                    const std::shared_ptr<const exam::Share>& share,
                    UploadCallback completion) override;
    void checkUpload(const exam::Series& series, UploadCallback completion) override;
    void signIn(const QUrl& apiUrl, const QString& userName, const QString& password,
                SignInCallback completion) override;
    void getUserImage(const cloud::UserPtr& userInfo, UserImageCallback completion) override;
    void signOut(Completion completion) override;
    void createAccount(const QUrl& apiUrl, const QString& userName, const QString& password,
                       bool acceptedNewsLetter, Completion completion) override;
    void getUserSettings(UserSettingsCallback completion) override;
    void getReviewers(ReviewersCallback completion) override;
    void getDicomServers(DicomServersCallback completion) override;
    void getAnnotationBundles(AnnotationBundlesCallback completion) override;
    void getProtocols(ProtocolsCallback completion) override;
    void getSingleUseToken(int userId, SingleUseTokenCallback completion) override;
    void getUploadRegions(UploadRegionsCallback completion) override;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace qov::cloudclient
