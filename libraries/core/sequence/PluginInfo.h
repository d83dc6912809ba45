#pragma once

// Processing plugins of the scanner ("plugin") and the streams it sends ("stream").
// Their settings are not read yet: each block must be empty ({} or nothing).

#include "core/meta/Record.h"

#include <map>
#include <string>

namespace qov::sequence {

struct PluginInfo {};

inline auto qovFields(const PluginInfo*) {
    return meta::fields<PluginInfo>();
}

QOV_RECORD_EQUALITY(PluginInfo)

using PluginSection = std::map<std::string, PluginInfo>;

struct SendStreamInfo {};

inline auto qovFields(const SendStreamInfo*) {
    return meta::fields<SendStreamInfo>();
}

QOV_RECORD_EQUALITY(SendStreamInfo)

using SendStreamSection = std::map<std::string, SendStreamInfo>;

} // namespace qov::sequence
