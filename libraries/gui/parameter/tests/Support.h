#pragma once

// Small helpers shared by the tests of the application parameter area.

#include "core/log/Hub.h"
#include "core/parameter/Collection.h"
#include "core/units/Quantity.h"

#include <memory>
#include <string>
#include <vector>

namespace qov::parameter::test {

/// Error-level log texts while it lives.
struct ErrorLog {
    std::vector<std::string> lines;
    log::Connection connection =
        log::connect(log::Level::error,
                     [this](const log::Info&, const std::shared_ptr<const std::string>& text) {
                         lines.push_back(*text);
                     });
};

/// A collection whose updater only counts: tests run the passes themselves.
struct CountingCollection {
    CountingCollection() = default;
    /// Views a collection made elsewhere.
    explicit CountingCollection(std::shared_ptr<Collection> other) : collection(std::move(other)) {}

    int reports = 0;
    std::shared_ptr<Collection> collection =
        std::make_shared<Collection>([this](std::weak_ptr<Assignments>) { ++reports; });

    std::shared_ptr<Parameter>& operator[](const std::string& name) {
        return collection->parameter(name);
    }
    double number(const std::string& name) const {
        const auto found = collection->find(name);
        return found && !found->isEmpty() ? found->asDouble() : -12345.0;
    }
    bool empty(const std::string& name) const {
        const auto found = collection->find(name);
        return !found || found->isEmpty();
    }
};

} // namespace qov::parameter::test

#include "core/image/InfoMap.h"
#include "core/probe/Probe.h"

namespace qov::parameter::test {

/// 129 elements 300 µm apart behind a 1 mm lens: the image spans 38400 µm laterally.
inline std::shared_ptr<const Probe> linearProbe() {
    auto p = std::make_shared<Probe>();
    p->geometry.type = probe::Type::linear;
    p->geometry.elements = 129;
    p->geometry.pitch = 300.0;
    p->geometry.lensthickness = 1.0;
    return p;
}

/// 512 samples at 40 MHz after a 10-sample delay: from -807.5 µm to 9029.25 µm.
inline std::shared_ptr<const InfoMap> bMap(double angle = 0.0) {
    ImageInfo info;
    info.size = {512, 129, 1};
    info.type = DataType::bPreScan;
    info.compression = CompressionType::none;
    info.samplingRate = 40.0;
    info.delaySamples = 10.0;
    info.vsound = 1540.0;
    info.lines = {{0.0, 0.0, angle}, {128.0, 128.0, angle}};
    return InfoMap::make({{1, info}});
}

/// What the view-port transform reads: zoom 100 %, no displacement, a 640 × 480 display
/// rectangle and the whole depth.
inline void setViewInputs(Collection& c, double zoom = 100.0) {
    c.parameter("zoom")->setValue(Quantity(zoom, UnitType::percent));
    c.parameter("displacement x")->setValue(Quantity(0.0, UnitType::um));
    c.parameter("displacement y")->setValue(Quantity(0.0, UnitType::um));
    c.parameter("b/color x")->setValue(Quantity(0.0));
    c.parameter("b/color y")->setValue(Quantity(0.0));
    c.parameter("b/color width")->setValue(Quantity(640.0));
    c.parameter("b/color height")->setValue(Quantity(480.0));
    c.parameter("view depth")->setValue(Quantity(0.0, UnitType::cm));
}

} // namespace qov::parameter::test
