#pragma once

// Factories of the producers: each writes what its owner's `produce` gives and, on a reload,
// first hands `consume` what the parameters hold (empty when it cannot be read).

#include "core/parameter/Notifier.h"
#include "core/parameter/RangeNotifier.h"
#include "core/parameter/RecordReader.h"
#include "core/units/Quantity.h"

#include <boost/optional/optional.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qov {
struct Rect;
struct Zoom;
struct ViewPort;
struct GateInfo;
struct TimeFrame;
struct UserControlsScript;
struct UserControlsCalc;
struct DisplayControls;
namespace prescan {
struct Steer;
struct ROI;
struct Metrics;
} // namespace prescan
namespace parameter {
struct ScanOptions;
} // namespace parameter
namespace sequence {
enum class DuplexMode : std::int32_t;
} // namespace sequence
} // namespace qov

namespace qov::parameter {

template <class T>
using Produce = std::function<T()>;
template <class T>
using MaybeProduce = std::function<boost::optional<T>()>;
template <class T>
using Consume = std::function<void(const boost::optional<T>&)>;

using NotifierPtr = std::shared_ptr<Notifier>;

NotifierPtr makeProducer(Produce<Rect> produce, Consume<Rect> consume, std::string prefix);
NotifierPtr makeProducer(Produce<Zoom> produce, Consume<Zoom> consume);
NotifierPtr makeProducer(Produce<ViewPort> produce, Consume<ViewPort> consume);
NotifierPtr makeProducer(MaybeProduce<GateInfo> produce, Consume<GateInfo> consume,
                         std::string prefix);
NotifierPtr makeProducer(Produce<TimeFrame> produce, Consume<TimeFrame> consume,
                         std::string prefix);
NotifierPtr makeProducer(Produce<UserControlsCalc> produce, Consume<UserControlsCalc> consume,
                         SkipPredicate skip);
NotifierPtr makeProducer(Produce<UserControlsScript> produce, Consume<UserControlsScript> consume);
NotifierPtr makeProducer(Produce<ScanOptions> produce, Consume<ScanOptions> consume);
NotifierPtr makeProducer(MaybeProduce<prescan::ROI> produce, Consume<prescan::ROI> consume,
                         std::string prefix);
NotifierPtr makeProducer(Produce<prescan::Steer> produce, Consume<prescan::Steer> consume,
                         std::string prefix);
NotifierPtr makeProducer(Produce<DisplayControls> produce, Consume<DisplayControls> consume,
                         SkipPredicate skip);
NotifierPtr makeProducer(Produce<prescan::Metrics> produce, Consume<prescan::Metrics> consume,
                         std::string prefix);

/// Keeps "pwMode" as the name of the duplex mode.
NotifierPtr makeEnumProducer(Produce<sequence::DuplexMode> produce,
                             Consume<sequence::DuplexMode> consume);
/// One quantity parameter by its full name, written with the produced units.
NotifierPtr makeQuantityProducer(MaybeProduce<Quantity> produce, Consume<Quantity> consume,
                                 std::string name);

/// The names a producer of the record would declare, without building one.
std::vector<std::string> producerOutputs(const Rect*, std::string prefix);
std::vector<std::string> producerOutputs(const Zoom*);
std::vector<std::string> producerOutputs(const GateInfo*, std::string prefix);
std::vector<std::string> producerOutputs(const TimeFrame*, std::string prefix);
/// Without "autoGainEnabled".
std::vector<std::string> producerOutputs(const UserControlsCalc*);
/// Without "performanceMode".
std::vector<std::string> producerOutputs(const ScanOptions*);
std::vector<std::string> producerOutputs(const prescan::ROI*, std::string prefix);
std::vector<std::string> producerOutputs(const prescan::Steer*, std::string prefix);
std::vector<std::string> producerOutputs(const DisplayControls*);

using RangeCallback = std::function<void(const Range&)>;
std::shared_ptr<RangeNotifier> makeRangeNotifier(RangeCallback callback, std::string name);
/// Follows "<prefix>steer".
std::shared_ptr<RangeNotifier> makeSteerRangeNotifier(RangeCallback callback,
                                                      const std::string& prefix);
std::shared_ptr<RangeNotifier> makeTargetDepthRangeNotifier(RangeCallback callback);

} // namespace qov::parameter
