/*
 * Turns decimation and depth settings into an envelope sampling rate for a given probe, and builds
 * that probe from named parameters. The reading side keeps the field names in one flat list and
 * cuts it into five groups by offset; each group is read field by field through the caller's
 * reader. The first three groups decide whether there is a probe at all, while the last two are
 * only attached when they read completely. The rate side gives up with none at the first step that
 * has no usable result.
 */
#include "core/parameter/SamplingRateTransform.h"

#include "core/enums/Names.h"
#include "core/meta/Record.h"
#include "core/parameter/RecordReader.h"
#include "core/sequence/Timing.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

namespace qov::parameter {

boost::optional<prescan::SamplingRate>
samplingRateFromDecimation(const sequence::Decimation& decimation, const Probe& probe) {
    const double fs = probe.capabilities.rxClockFreq / static_cast<double>(decimation.rfdecim);
    // The factor 0.1 brings the lens offset, and further down the sagitta, onto the scale of the
    // depths they are added to.
    const double lens = 0.1 * probe.geometry.lensOffset(probe.adapter);
    const double sag = probe.geometry.adapterSagitta(probe.adapter);
    // Sample position of an echo from `depth`; the 2.0 counts the way there and back. With fs 40,
    // vsound 1540, no lens offset and depth 3.85 this is 40 * 50 = 2000.
    const auto samples = [&](double depth) {
        return fs * ((lens + depth) * 10000.0 * 2.0 / decimation.vsound);
    };
    // Tested before the window is computed, so receiveWindow is not called with such depths. An
    // rfdecim or vsound of 0 also ends here, since the division leaves an infinity or NaN.
    if (!std::isfinite(sag) || !std::isfinite(samples(decimation.startdepth)) ||
        !std::isfinite(samples(0.1 * sag + decimation.enddepth))) {
        return boost::none;
    }
    const sequence::ReceiveWindow window = sequence::receiveWindow(
        probe, decimation.rfdecim, decimation.startdepth, decimation.enddepth, decimation.vsound);
    if (window.count <= 0) {
        return boost::none;
    }
    const auto count = static_cast<std::uint32_t>(window.count);
    // The product can be 0 although count is positive, when rfdecim is 0 or the multiplication
    // wraps.
    if (count * decimation.rfdecim == 0) {
        return boost::none;
    }
    const sequence::ReceiveSampling sampling =
        sequence::receiveSampling(probe.capabilities, decimation.rfdecim, decimation.envdecim,
                                  count, static_cast<double>(window.start));
    if (!std::isfinite(sampling.rate)) {
        return boost::none;
    }
    return prescan::SamplingRate{sampling.rate};
}

} // namespace qov::parameter

namespace qov::parameter::detail {

namespace {

// What a field without a value means for its group. A value that is present but out of bounds
// fails the group in each of these modes.
enum class WhenAbsent {
    /// The group fails, except a flag, which reads as false.
    failsButFlags,
    /// Every field is needed.
    fails,
    /// The field keeps the group's starting value.
    keeps,
};

// Reads one field into the group and tells whether the group may go on. An absent value leaves the
// member untouched and skips the bounds check; a value out of bounds has already been stored when
// false comes back, so the caller must drop a failed group.
template <class G, class F>
bool readProbeField(G& group, const F& field, const std::string& name, const ValueReader& reader,
                    WhenAbsent absent) {
    using T = typename F::Type;
    T& target = group.*(field.member);
    const OptionalValue value = reader(name);
    if (value.index() == 0) {
        return absent == WhenAbsent::keeps ||
               (absent == WhenAbsent::failsButFlags && std::is_same_v<T, bool>);
    }
    if constexpr (std::is_enum_v<T>) {
        target = enums::fromString<T>(valueAs<std::string>(value, readerName));
    } else {
        convertValue(target, value, field.forcedUnit);
    }
    return withinBounds(field, target);
}

/// Reads the group's fields in order from `names`, stopping at the first that fails.
template <class G>
bool readProbeGroup(G& group, const std::string* names, const ValueReader& reader,
                    WhenAbsent absent) {
    bool ok = true;
    // The index advances inside the short circuit, and the comma fold runs left to right, so names
    // and fields stay in step up to the first failure.
    std::size_t index = 0;
    meta::applyFields(
        [&](const auto&... field) {
            ((ok = ok && readProbeField(group, field, names[index++], reader, absent)), ...);
        },
        meta::fieldsOf<G>().list);
    return ok;
}

// Offsets of the groups in the flat name list, each starting where the one before ends. Their
// order has to match the order in which recordNames lists the fields of Probe.
constexpr std::size_t geometryAt = 0;
constexpr std::size_t capabilitiesAt = geometryAt + meta::fieldCount<probe::Geometry>;
constexpr std::size_t stackInfoAt = capabilitiesAt + meta::fieldCount<probe::Capabilities>;
constexpr std::size_t adapterAt = stackInfoAt + meta::fieldCount<probe::StackInfo>;
constexpr std::size_t defaultsAt = adapterAt + meta::fieldCount<probe::Adapter>;
constexpr std::size_t probeNameCount = defaultsAt + meta::fieldCount<probe::Defaults>;

} // namespace

RecordAccess<Probe>::RecordAccess(std::string prefix) : names_(recordNames<Probe>(prefix)) {}

void RecordAccess<Probe>::appendNames(std::vector<std::string>& names) const {
    names.insert(names.end(), names_.begin(), names_.end());
}

boost::optional<Probe> RecordAccess<Probe>::read(const ValueReader& reader) const {
    // The reads below index the list through a bare pointer without a size check, so a changed
    // field count has to stop the build here.
    static_assert(probeNameCount == 25);
    const std::string* names = names_.data();
    Probe probe;
    if (!readProbeGroup(probe.geometry, names + geometryAt, reader, WhenAbsent::failsButFlags) ||
        !readProbeGroup(probe.capabilities, names + capabilitiesAt, reader,
                        WhenAbsent::failsButFlags) ||
        !readProbeGroup(probe.stackinfo, names + stackInfoAt, reader, WhenAbsent::failsButFlags)) {
        return boost::none;
    }
    // Read into a local, so that a half-filled adapter does not reach the probe.
    probe::Adapter adapter;
    if (readProbeGroup(adapter, names + adapterAt, reader, WhenAbsent::fails)) {
        probe.adapter = adapter;
    }
    // These are the starting values that absent fields keep: with none of the names served the
    // group still succeeds as 5, 5, 0, 0.
    probe::Defaults defaults{5.0, 5.0, 0.0, 0.0};
    if (readProbeGroup(defaults, names + defaultsAt, reader, WhenAbsent::keeps)) {
        probe.defaults = defaults;
    }
    return probe;
}

} // namespace qov::parameter::detail
