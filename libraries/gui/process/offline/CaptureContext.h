#pragma once

// One view of a stored capture turned into three callables: its picture at a size, the
// metrics of a B picture, and the measurement axes of the picture.

#include "core/cloud/BMetrics.h"
#include "core/exam/Context.h"
#include "core/probe/Probe.h"
#include "gui/measure/geometry/Axes.h"
#include "gui/process/offline/Replay.h"
#include "gui/records/PictogramFile.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <boost/optional/optional.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qov::process {

class Offline;

using MapBytes = std::map<QString, QByteArray>;

struct CaptureContext {
    using ImageFunction = std::function<QImage(const QSize&, const StoredReplay&)>;
    using MetricsFunction = std::function<cloud::BMetrics(const QSize&, const StoredReplay&)>;
    using AxesFunction = std::function<measure::Axes(const QSize&, const StoredReplay&)>;

    CaptureContext(const std::shared_ptr<Offline>& offline,
                   const std::shared_ptr<const MapBytes>& maps, const Probe& probe,
                   const exam::Context& context);

    exam::Viewport viewport;
    int type = 0;
    ImageFunction image;
    MetricsFunction metrics;
    AxesFunction axes;
};

using MapNames = std::vector<std::pair<std::string, boost::optional<std::string>>>;
using PictogramFile = qov::PictogramFile;
using PictogramFiles = qov::PictogramFiles;
using qov::pictogramFiles;

/// Adds the colour map of `info` with a file-safe name, once per id.
void addMapName(MapNames& names, const ImageInfo& info);
PictogramFiles pictogramFiles(const MapBytes& pictograms);

} // namespace qov::process
