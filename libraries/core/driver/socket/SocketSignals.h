/*
 * Groups one Boost signal per kind of unasked message, so that listeners connect to just the kinds
 * they need. Slots run synchronously inside the emission, on the emitting thread, so a slow slot
 * delays the message handler that emitted.
 */
#pragma once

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

/// The signals of what the scanner sends unasked; the handlers of those messages emit on
/// them, with this block as their context.
struct SocketSignals {
    // Shared ownership of a const record lets a slot keep it after the emission without copying,
    // and no slot can alter it for the others. Signals that pass a plain reference lend the record
    // only for the call.
    boost::signals2::signal<void(const std::shared_ptr<const StreamList>&)> imageInfo;
    boost::signals2::signal<void(const std::shared_ptr<const Probe>&)> probeInfo;
    boost::signals2::signal<void(const FreezeInfo&)> freeze;
    boost::signals2::signal<void(unsigned long)> cineScroll;
    boost::signals2::signal<void(const cine::Playback&)> cinePlayback;
    boost::signals2::signal<void(const ButtonInfo&)> button;
    boost::signals2::signal<void(const UserFunction&)> userFunction;
    boost::signals2::signal<void(const ShutdownInfo&)> shutdown;
    boost::signals2::signal<void()> probeGrabbed;
    boost::signals2::signal<void(const std::string&)> debugMessage;
    boost::signals2::signal<void(const test::Result&)> testResult;
    boost::signals2::signal<void(const inertial::CalibrationInfo&)> calibration;
    boost::signals2::signal<void(const std::shared_ptr<const log::Entries>&)> logEntries;
};

} // namespace qov::driver
