#pragma once

// Factories of the consumers of records and of single values. Overloads without a prefix
// read the bare keys.

#include "core/parameter/Notifier.h"
#include "core/units/Quantity.h"

#include <functional>
#include <memory>
#include <string>

namespace qov {
struct ScanConvert;
struct UserControlsCalc;
struct ViewPort;
struct GateInfo;
struct TimeFrame;
struct Rect;
struct DisplayControls;
namespace prescan {
struct Steer;
struct GateSize;
struct ROI;
struct Metrics;
} // namespace prescan
namespace parameter {
struct ScanOptions;
} // namespace parameter
} // namespace qov

namespace qov::parameter {

template <class... T>
using RecordCallback = std::function<void(const T&...)>;

std::shared_ptr<Notifier> makeNotifier(RecordCallback<ScanConvert> callback);
std::shared_ptr<Notifier> makeNotifier(RecordCallback<UserControlsCalc> callback);
std::shared_ptr<Notifier> makeNotifier(RecordCallback<ViewPort> callback);
std::shared_ptr<Notifier> makeNotifier(RecordCallback<GateInfo> callback, std::string prefix);
/// One prefix for all three records.
std::shared_ptr<Notifier> makeNotifier(RecordCallback<GateInfo, TimeFrame, Rect> callback,
                                       const char* prefix);
std::shared_ptr<Notifier> makeNotifier(RecordCallback<TimeFrame> callback, std::string prefix);
std::shared_ptr<Notifier> makeNotifier(RecordCallback<prescan::Steer> callback, std::string prefix);
std::shared_ptr<Notifier> makeNotifier(RecordCallback<prescan::GateSize> callback,
                                       std::string prefix);
std::shared_ptr<Notifier> makeNotifier(RecordCallback<Rect> callback, std::string prefix);
std::shared_ptr<Notifier> makeNotifier(RecordCallback<ScanOptions> callback);
std::shared_ptr<Notifier> makeNotifier(RecordCallback<prescan::ROI> callback, std::string prefix);
std::shared_ptr<Notifier> makeNotifier(RecordCallback<prescan::Metrics> callback,
                                       std::string prefix);
std::shared_ptr<Notifier> makeNotifier(RecordCallback<DisplayControls> callback);

/// Follows one parameter by its full name; the value is delivered as stored.
std::shared_ptr<Notifier> makeNotifier(std::string name, std::function<void(bool)> callback);
std::shared_ptr<Notifier> makeNotifier(std::string name, std::function<void(Quantity)> callback);

} // namespace qov::parameter
