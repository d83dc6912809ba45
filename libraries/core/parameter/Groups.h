#pragma once

// Parameter groups: records of the imaging pipeline whose fields are the parameters named by
// a mode prefix and the field's key ("color " and "line density" name "color line density").
// Records are read from a text map (parameter name to value text) with the records' own
// defaults, units and bounds, and written back from a collection as text.

#include "core/equation/ParseValue.h"
#include "core/image/CompoundSettings.h"
#include "core/image/MapSettings.h"
#include "core/image/NeedleGeometry.h"
#include "core/parameter/Collection.h"
#include "core/parameter/Map.h"
#include "core/parameter/RecordReader.h"
#include "core/prescan/Metrics.h"
#include "core/prescan/ROI.h"
#include "core/probe/BiopsyGeometry.h"

#include <boost/optional/optional.hpp>

#include <string>
#include <vector>

namespace qov::parameter {

/// The group's parameter names under `prefix`, in field order.
template <class R>
std::vector<std::string> groupNames(const std::string& prefix, SkipPredicate skip = nullptr) {
    return detail::recordNames<R>(prefix, skip);
}

/// The record from the value texts of `map`; none for an empty map, an absent required
/// field or a value out of bounds. Texts of the wrong type, units that do not convert and
/// integers that do not fit throw.
template <class R>
boost::optional<R> readGroup(const Map& map, const std::string& prefix,
                             SkipPredicate skip = nullptr) {
    if (map.empty()) {
        return boost::none;
    }
    const ValueReader reader = [&map](const std::string& name) {
        const auto it = map.find(name);
        return it == map.end() ? OptionalValue() : toOptional(parseValue(it->second));
    };
    return detail::readRecord<R>(reader, prefix, skip, Absence::byField);
}

/// Adds the text of every parameter of the group that exists and holds a value, leaving
/// names already in `out` as they are.
template <class R>
void writeGroup(const Collection& collection, Map& out, const std::string& prefix) {
    for (std::string& name : groupNames<R>(prefix)) {
        const Parameter* source = collection.findPointer(name);
        if (source && !source->isEmpty() && out.count(name) == 0) {
            std::string text = source->toString();
            out.emplace(std::move(name), std::move(text));
        }
    }
}

/// The processing parameter set as text: metrics, region and map settings of colour and
/// strain, the needle and vibro map settings, and the compounding settings.
Map processingParameterText(const Collection& collection);

std::vector<std::string> colorMetricsNames();
std::vector<std::string> colorRoiNames();
std::vector<std::string> colorMapNames();
std::vector<std::string> needleMapNames();
std::vector<std::string> vibroMapNames();
std::vector<std::string> strainMetricsNames();
std::vector<std::string> strainRoiNames();
std::vector<std::string> strainMapNames();
std::vector<std::string> compoundNames();

boost::optional<prescan::Metrics> readColorMetrics(const Map& map);
boost::optional<prescan::ROI> readColorRoi(const Map& map);
boost::optional<MapSettings> readColorMap(const Map& map);
boost::optional<MapSettings> readNeedleMap(const Map& map);
boost::optional<MapSettings> readVibroMap(const Map& map);
boost::optional<prescan::Metrics> readStrainMetrics(const Map& map);
boost::optional<prescan::ROI> readStrainRoi(const Map& map);
boost::optional<MapSettings> readStrainMap(const Map& map);
boost::optional<NeedleGeometry> readNeedleGeometry(const Map& map);
boost::optional<BiopsyGeometry> readBiopsyGeometry(const Map& map);
boost::optional<CompoundSettings> readCompound(const Map& map);

} // namespace qov::parameter
