#pragma once

// The client of the cloud's REST service, implemented by the embedding application. Its
// completions may come on any thread; callers post them to their own.

#include "core/exam/Exam.h"
#include "gui/cloud/link/CloudError.h"
#include "gui/cloud/records/AnnotationBundle.h"
#include "gui/cloud/records/DataUploadRegion.h"
#include "gui/cloud/records/DicomServer.h"
#include "gui/cloud/records/ProbeInfo.h"
#include "gui/cloud/records/Protocol.h"
#include "gui/cloud/records/Reviewer.h"
#include "gui/cloud/records/UserInfo.h"
#include "gui/cloud/records/UserPictureLink.h"
#include "gui/cloud/transfer/S3Info.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <boost/optional.hpp>

#include <functional>
#include <memory>
#include <vector>

namespace qov::exam {
struct CineRef;
struct Share;
} // namespace qov::exam

namespace qov::patient {
struct LoadedImages;
} // namespace qov::patient

namespace qov::cloud {

class ICloud {
public:
    /// The authorisations of the items still to upload, one per item.
    using UploadCallback =
        std::function<void(const boost::optional<Error>&, const std::vector<S3Info>&)>;
    using Completion = std::function<void(const boost::optional<Error>&)>;
    using SignInCallback =
        std::function<void(const boost::optional<Error>&, const QByteArray& token,
                           const UserPtr& userInfo, const ProbesPtr& probesList)>;
    using UserImageCallback =
        std::function<void(const boost::optional<Error>&, int id, const QByteArray& image)>;
    using UserSettingsCallback = std::function<void(
        const boost::optional<Error>&, const UserPtr& userInfo, const ProbesPtr& probesList)>;
    using ReviewersCallback =
        std::function<void(const boost::optional<Error>&, const ReviewersPtr& reviewers,
                           const UserPictureLinksPtr& pictureLinks)>;
    using DicomServersCallback =
        std::function<void(const boost::optional<Error>&, const DicomServersPtr& servers)>;
    using AnnotationBundlesCallback =
        std::function<void(const boost::optional<Error>&, const AnnotationBundlesPtr& bundles)>;
    using ProtocolsCallback =
        std::function<void(const boost::optional<Error>&, const ProtocolsPtr& protocols)>;
    using SingleUseTokenCallback =
        std::function<void(const boost::optional<Error>&, const QString& token)>;
    using UploadRegionsCallback =
        std::function<void(const boost::optional<Error>&, const DataUploadRegionPtr& regions)>;

    virtual ~ICloud() = default;

    /// Creates the series with its cines, their image bundles (one per cine, in order) and
    /// the share; answers one authorisation per cine and raw capture, whose key holds the
    /// item's id without braces.
    virtual void uploadExam(const std::shared_ptr<const exam::Series>& series,
                            const std::vector<exam::CineRef>& cines,
                            const std::vector<std::shared_ptr<const patient::LoadedImages>>& images,
                            const std::shared_ptr<const exam::Share>& share,
                            UploadCallback completion) = 0;

    /// The authorisations of the items of the series still missing; a series the cloud
    /// does not know answers the type notFound.
    virtual void checkUpload(const exam::Series& series, UploadCallback completion) = 0;

    /// Signs in at the API address; on success the token, the user and the user's probes.
    /// Later calls act for that user, unless another sign-in or a sign-out was asked before
    /// its answer came: it then sets nothing, and calls act as the one asked last says.
    virtual void signIn(const QUrl& apiUrl, const QString& userName, const QString& password,
                        SignInCallback completion) = 0;
    /// The user's picture and the id it belongs to.
    virtual void getUserImage(const UserPtr& userInfo, UserImageCallback completion) = 0;
    /// Ends the sign-in; completes once, with or without an error.
    virtual void signOut(Completion completion) = 0;
    /// Asks for a new account, which the user confirms by e-mail.
    virtual void createAccount(const QUrl& apiUrl, const QString& userName, const QString& password,
                               bool acceptedNewsLetter, Completion completion) = 0;
    virtual void getUserSettings(UserSettingsCallback completion) = 0;
    virtual void getReviewers(ReviewersCallback completion) = 0;
    virtual void getDicomServers(DicomServersCallback completion) = 0;
    virtual void getAnnotationBundles(AnnotationBundlesCallback completion) = 0;
    virtual void getProtocols(ProtocolsCallback completion) = 0;
    /// A token that the cloud website takes once, in the query of its address.
    virtual void getSingleUseToken(int userId, SingleUseTokenCallback completion) = 0;
    /// On success a record that is never null.
    virtual void getUploadRegions(UploadRegionsCallback completion) = 0;
};

} // namespace qov::cloud
