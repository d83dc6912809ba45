#pragma once

// The image descriptions of one context together with the probe they were made with, as a
// Qt value. Copies share both.

#include "core/image/InfoMap.h"
#include "core/probe/Probe.h"

#include <QMetaType>

#include <memory>
#include <utility>

namespace qov {

struct ProbeWrapper {
    ProbeWrapper() = default;
    ProbeWrapper(std::shared_ptr<const InfoMap> infoMap_, std::shared_ptr<const Probe> probe_)
        : infoMap(std::move(infoMap_)), probe(std::move(probe_)) {}

    /// Either may be empty.
    std::shared_ptr<const InfoMap> infoMap;
    std::shared_ptr<const Probe> probe;
};

} // namespace qov

Q_DECLARE_METATYPE(qov::ProbeWrapper)
