#pragma once

// The acoustic output data of the probe models: per group of models and clinical
// application, the largest index values of each imaging mode and, for B mode, the MI measured
// by transmit frequency and depth.

#include "core/enums/types/AcousticEnums.h"
#include "core/meta/Extern.h"
#include "core/meta/Fields.h"
#include "core/meta/Record.h"
#include "core/units/Quantity.h"

#include <boost/optional/optional.hpp>

#include <QString>

#include <vector>

namespace qov::acoustic {

/// The MI at one depth.
struct MI {
    Quantity depth;
    double value = 0.0;
};

inline auto qovFields(const MI*) {
    return meta::fields(meta::field("depth", &MI::depth).required(),
                        meta::field("value", &MI::value).required());
}

/// The MI table of one transmit frequency, by increasing depth.
struct FrequencyIndexInfo {
    Quantity frequency;
    std::vector<MI> mi;
};

inline auto qovFields(const FrequencyIndexInfo*) {
    return meta::fields(meta::field("frequency", &FrequencyIndexInfo::frequency).required(),
                        meta::field("mi", &FrequencyIndexInfo::mi));
}

/// One imaging mode of an application; a maximum without value contributes nothing.
struct ModeIndexInfo {
    Mode mode = Mode::b;
    std::vector<FrequencyIndexInfo> frequencies;
    boost::optional<double> miMax;
    boost::optional<double> tibMax;
    boost::optional<double> tisMax;
    boost::optional<double> ticMax;
};

inline auto qovFields(const ModeIndexInfo*) {
    return meta::fields(meta::field("mode", &ModeIndexInfo::mode).required(),
                        meta::field("frequencies", &ModeIndexInfo::frequencies),
                        meta::field("mi max", &ModeIndexInfo::miMax),
                        meta::field("tib max", &ModeIndexInfo::tibMax),
                        meta::field("tis max", &ModeIndexInfo::tisMax),
                        meta::field("tic max", &ModeIndexInfo::ticMax));
}

/// One clinical application of a group; TIC is shown only where an application asks for it.
struct ApplicationIndexInfo {
    QString name;
    std::vector<ModeIndexInfo> modes;
    bool miDisplay = true;
    bool tibDisplay = true;
    bool tisDisplay = true;
    bool ticDisplay = false;
};

inline auto qovFields(const ApplicationIndexInfo*) {
    return meta::fields(meta::field("name", &ApplicationIndexInfo::name).required(),
                        meta::field("modes", &ApplicationIndexInfo::modes),
                        meta::field("mi display", &ApplicationIndexInfo::miDisplay),
                        meta::field("tib display", &ApplicationIndexInfo::tibDisplay),
                        meta::field("tis display", &ApplicationIndexInfo::tisDisplay),
                        meta::field("tic display", &ApplicationIndexInfo::ticDisplay));
}

/// Probe models that share the same data.
struct ProbeIndexInfo {
    std::vector<QString> models;
    std::vector<ApplicationIndexInfo> applications;
};

inline auto qovFields(const ProbeIndexInfo*) {
    return meta::fields(meta::field("models", &ProbeIndexInfo::models),
                        meta::field("applications", &ProbeIndexInfo::applications));
}

/// The whole data file.
struct Data {
    std::vector<ProbeIndexInfo> probes;
};

inline auto qovFields(const Data*) {
    return meta::fields(meta::field("probes", &Data::probes));
}

/// Decodes the document root. Without a walker tree a value written as an equation is
/// refused. Throws std::runtime_error (yaml-cpp's included) with the failing key path.
Data decodeData(const YAML::Node& root, meta::Walker<Data>* walker = nullptr);

} // namespace qov::acoustic

QOV_META_EXTERN_RECORD(qov::acoustic::Data);
