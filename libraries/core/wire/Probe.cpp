/*
 * Converts a probe definition and its parts to and from the wire, and wraps it for the reply that
 * may hold no probe. Geometry, capabilities and adapter travel as tables, while the stack and the
 * defaults are structs stored inline in the probe's table. Writing goes from the parts to the
 * whole, because a flatbuffers table cannot be started while another is open. Reading fills each
 * part and then checks its ranges; writing makes no such check.
 */
#include "core/wire/detail/Probe.h"

#include "core/meta/Record.h"

namespace qov::comm {

// Struct messages are raw bytes, and fromBytes accepts them only when empty or exactly of the
// struct's size: for probe_Defaults 32 bytes are read and 31 are refused. A schema change that
// alters either layout stops the build here.
static_assert(sizeof(fb::probe_StackInfo) == 48 && alignof(fb::probe_StackInfo) == 8);
static_assert(sizeof(fb::probe_Defaults) == 32 && alignof(fb::probe_Defaults) == 8);

Offset<fb::probe_Geometry> create(FlatBufferBuilder& fbb, const probe::Geometry& geometry) {
    const auto type = createName(fbb, geometry.type);
    fb::probe_GeometryBuilder table(fbb);
    table.add_type(type);
    table.add_elements(geometry.elements);
    table.add_pitch(geometry.pitch);
    table.add_radius(geometry.radius);
    table.add_lensthickness(geometry.lensthickness);
    return table.Finish();
}

// The type name is required: readName throws when it is absent. The range check comes last so that
// it sees the record with all its new values.
void unpack(const fb::probe_Geometry& wire, probe::Geometry& geometry) {
    geometry.type = readName<probe::Type>(wire.type());
    geometry.elements = wire.elements();
    geometry.pitch = wire.pitch();
    geometry.radius = wire.radius();
    geometry.lensthickness = wire.lensthickness();
    meta::checkRanges(geometry);
}

Offset<fb::probe_Capabilities> create(FlatBufferBuilder& fbb,
                                      const probe::Capabilities& capabilities) {
    const auto hardware = createName(fbb, capabilities.hardware);
    fb::probe_CapabilitiesBuilder table(fbb);
    table.add_default_line_density(capabilities.defaultLineDensity);
    table.add_tx_channels(capabilities.txChannels);
    table.add_rx_channels(capabilities.rxChannels);
    table.add_nbeamformers(capabilities.nbeamformers);
    table.add_tx_clock_freq(capabilities.txClockFreq);
    table.add_rx_clock_freq(capabilities.rxClockFreq);
    table.add_hardware(hardware);
    return table.Finish();
}

void unpack(const fb::probe_Capabilities& wire, probe::Capabilities& capabilities) {
    capabilities.defaultLineDensity = wire.default_line_density();
    capabilities.txChannels = wire.tx_channels();
    capabilities.rxChannels = wire.rx_channels();
    capabilities.nbeamformers = wire.nbeamformers();
    capabilities.txClockFreq = wire.tx_clock_freq();
    capabilities.rxClockFreq = wire.rx_clock_freq();
    capabilities.hardware = readName<driver::HardwareVersion>(wire.hardware());
    meta::checkRanges(capabilities);
}

Offset<fb::probe_Adapter> create(FlatBufferBuilder& fbb, const probe::Adapter& adapter) {
    const auto type = createName(fbb, adapter.type);
    fb::probe_AdapterBuilder table(fbb);
    table.add_type(type);
    table.add_thickness(adapter.thickness);
    table.add_width(adapter.width);
    return table.Finish();
}

void unpack(const fb::probe_Adapter& wire, probe::Adapter& adapter) {
    adapter.type = readName<probe::AdapterType>(wire.type());
    adapter.thickness = wire.thickness();
    adapter.width = wire.width();
    meta::checkRanges(adapter);
}

// A struct needs no builder, so it is returned by value. The arguments follow the generated
// constructor's order, and swapping two of the frequencies would still compile.
fb::probe_StackInfo create(const probe::StackInfo& stack) {
    return fb::probe_StackInfo(stack.elevationHeight, stack.elevationFocus, stack.centerFreq,
                               stack.lowRangeFreq, stack.upperRangeFreq, stack.phasedArray);
}

void unpack(const fb::probe_StackInfo& wire, probe::StackInfo& stack) {
    stack.elevationHeight = wire.elevationHeight();
    stack.elevationFocus = wire.elevationFocus();
    stack.centerFreq = wire.center_freq();
    stack.lowRangeFreq = wire.low_range_freq();
    stack.upperRangeFreq = wire.upper_range_freq();
    stack.phasedArray = wire.phased_array();
    meta::checkRanges(stack);
}

fb::probe_Defaults create(const probe::Defaults& defaults) {
    return fb::probe_Defaults(defaults.depth, defaults.dopplerFrequency, defaults.compoundAngle,
                              defaults.maxSteeringAngle);
}

void unpack(const fb::probe_Defaults& wire, probe::Defaults& defaults) {
    defaults.depth = wire.depth();
    defaults.dopplerFrequency = wire.doppler_frequency();
    defaults.compoundAngle = wire.compound_angle();
    defaults.maxSteeringAngle = wire.max_steering_angle();
    meta::checkRanges(defaults);
}

Offset<fb::Probe> create(FlatBufferBuilder& fbb, const Probe& definition) {
    const auto geometry = create(fbb, definition.geometry);
    const auto capabilities = create(fbb, definition.capabilities);
    const auto adapter = definition.adapter ? create(fbb, *definition.adapter) : 0;
    // structOrNull returns either null or a pointer into this storage, so the storage must live
    // until add_stackinfo has copied it.
    fb::probe_StackInfo stackStorage;
    const fb::probe_StackInfo* stack = structOrNull(definition.stackinfo, stackStorage);
    fb::probe_Defaults defaultsStorage;
    // Defaults that are present but zero in every field also give null and are left out, so they
    // read back as none.
    const fb::probe_Defaults* defaults =
        definition.defaults ? structOrNull(*definition.defaults, defaultsStorage) : nullptr;

    fb::ProbeBuilder table(fbb);
    table.add_geometry(geometry);
    table.add_capabilities(capabilities);
    table.add_stackinfo(stack);
    table.add_adapter(adapter);
    table.add_defaults(defaults);
    return table.Finish();
}

void unpack(const fb::Probe& wire, Probe& definition) {
    // An absent part is checked as its default record, so a probe without geometry,
    // capabilities or stack fails with the first minimum it misses.
    definition.geometry = probe::Geometry();
    if (wire.geometry()) {
        unpack(*wire.geometry(), definition.geometry);
    } else {
        meta::checkRanges(definition.geometry);
    }
    definition.capabilities = probe::Capabilities();
    if (wire.capabilities()) {
        unpack(*wire.capabilities(), definition.capabilities);
    } else {
        meta::checkRanges(definition.capabilities);
    }
    // Since create leaves out an all-zero stack, a missing one is replaced by a zero struct and
    // takes the same path, range check included.
    unpack(wire.stackinfo() ? loadStruct<fb::probe_StackInfo>(wire.stackinfo())
                            : fb::probe_StackInfo(),
           definition.stackinfo);
    // These two parts may be missing: they become none, and no range is checked for them then.
    readOptionalTable(wire.adapter(), definition.adapter);
    readOptionalStruct(wire.defaults(), definition.defaults);
}

Offset<fb::comm_MaybeProbe> create(FlatBufferBuilder& fbb, const MaybeProbe& reply) {
    // An empty reply is a table without a probe, and unpack turns the missing sub-table back into
    // none.
    const auto probe = reply.probe ? create(fbb, *reply.probe) : 0;
    fb::comm_MaybeProbeBuilder table(fbb);
    table.add_probe(probe);
    return table.Finish();
}

void unpack(const fb::comm_MaybeProbe& wire, MaybeProbe& reply) {
    readOptionalTable(wire.probe(), reply.probe);
}

// The struct records StackInfo and Defaults pack to zero bytes when all their fields are zero;
// fromBytes turns zero bytes into a zero struct, which still goes through unpack and its range
// check.
QOV_WIRE_MESSAGE(probe::Geometry)
QOV_WIRE_MESSAGE(probe::Capabilities)
QOV_WIRE_MESSAGE(probe::Adapter)
QOV_WIRE_MESSAGE(probe::StackInfo)
QOV_WIRE_MESSAGE(probe::Defaults)
QOV_WIRE_MESSAGE(Probe)
QOV_WIRE_MESSAGE(MaybeProbe)

} // namespace qov::comm
