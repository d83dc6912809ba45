#pragma once

// The descriptor of one application ("description.yml" of its folder): its title, DICOM
// image type, the probe models it is offered for, whether it is clinical, and its controls
// and streams.

#include "core/enums/types/DicomEnums.h"
#include "core/meta/Fields.h"
#include "core/meta/Record.h"
#include "gui/application/Control.h"
#include "gui/application/Stream.h"

#include <QString>

#include <boost/optional/optional.hpp>

#include <vector>

namespace YAML {
class Node;
} // namespace YAML

namespace qov::application {

struct Probe {
    QString model; ///< compared exactly; a model no probe reports never matches
};

inline auto qovFields(const Probe*) {
    using namespace meta;
    return fields(field("model", &Probe::model).required());
}

QOV_RECORD_EQUALITY(Probe)

} // namespace qov::application

namespace qov {

struct Application {
    QString title;
    boost::optional<dicom::ImageType> dicomImageType;
    boost::optional<QString> subtitle;
    std::vector<application::Probe> probes;
    /// Only clinical applications get a workflow.
    bool clinical = false;
    std::vector<application::Control> control;
    std::vector<application::Stream> streams;
};

inline auto qovFields(const Application*) {
    using namespace meta;
    using R = Application;
    return fields(field("title", &R::title).required(), field("dicomImageType", &R::dicomImageType),
                  field("subtitle", &R::subtitle), field("probes", &R::probes),
                  field("clinical", &R::clinical).required(), field("control", &R::control),
                  field("streams", &R::streams));
}

QOV_RECORD_EQUALITY(Application)

} // namespace qov

namespace qov::application {

/// Decodes a descriptor document strictly and without equations: an equation in a number,
/// flag or name field is an error, text fields keep braces as written.
Application parseDescriptor(const YAML::Node& node);

} // namespace qov::application
