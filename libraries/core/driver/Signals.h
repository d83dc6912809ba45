/*
 * Fixes the payload type of a driver's events, so that the emitting code and its subscribers are
 * held to the same signature at compile time. The aliases share one template whose slots return
 * nothing. A payload behind a shared pointer can be kept by copying the pointer; one passed as a
 * plain reference must be copied if it is needed after the emission.
 */
#pragma once

// The signals on which a driver publishes what the scanner sends unasked.

#include "core/comm/RecordHeader.h"
#include "core/driver/StreamedImage.h"
#include "core/enums/types/DriverEnums.h"
#include "core/log/Entry.h"
#include "core/probe/Probe.h"
#include "core/wire/Calibration.h"
#include "core/wire/Events.h"
#include "core/wire/Playback.h"
#include "core/wire/StreamList.h"
#include "core/wire/Test.h"

#include <boost/signals2/signal.hpp>

#include <memory>
#include <string>

namespace qov::driver {

// Slots run inside the emission, on the emitting thread, so a slow one holds that thread up.
template <class... Args>
using Signal = boost::signals2::signal<void(Args...)>;

using LogEntriesSignal = Signal<const std::shared_ptr<const log::Entries>&>;
using StreamedImageSignal = Signal<const StreamedImage&>;
using HeaderSignal = Signal<const comm::RecordHeader&>;
using ImageInfoSignal = Signal<const std::shared_ptr<const StreamList>&>;
using ProbeInfoSignal = Signal<const std::shared_ptr<const Probe>&>;
using FreezeSignal = Signal<const FreezeInfo&>;
using CineScrollSignal = Signal<unsigned long>;
using CinePlaybackSignal = Signal<const cine::Playback&>;
using ButtonSignal = Signal<const ButtonInfo&>;
using UserFunctionSignal = Signal<const UserFunction&>;
using ShutdownSignal = Signal<const ShutdownInfo&>;
using ProbeGrabbedSignal = Signal<>;
using DebugMessageSignal = Signal<const std::string&>;
using TestResultSignal = Signal<const test::Result&>;
using CalibrationSignal = Signal<const inertial::CalibrationInfo&>;
using ConnectionLostSignal = Signal<>;

} // namespace qov::driver
