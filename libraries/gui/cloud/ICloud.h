#pragma once

// The client of the cloud's REST service, implemented by the embedding application. Its
// completions may come on any thread; callers post them to their own.

#include "core/exam/Exam.h"
#include "gui/cloud/CloudError.h"
#include "gui/cloud/S3Info.h"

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
};

} // namespace qov::cloud
