/*
 * Holds a script text, a sequence text and a builder for a depth control, which tests combine into
 * one application. They are tied by a name: the control assigns `enddepth`, and the sequence's
 * `end` contains `{enddepth}`, so a rename in one has to be made in the other too.
 */
#pragma once

// A small application of four depth ranges with one script and sequence set, shared by the
// context switch's tests and the core update's test on the simulated scanner.

#include "gui/application/Control.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qov::test {

inline const std::string scriptText =
    "version: 1\n"
    "setup: {stimulus: none}\n"
    "afe: {vcapower: high, pgaclamp: m2, pgagain: low, activeterm: enabled, activetermval: "
    "low, lnaclamp: low, lnagain: low, lnahpf: off, lpf: low, digihpf: off}\n"
    "power: {}\n"
    "network: {maxDataRate: 40Mbps, packetSize: 16384 bytes}\n"
    "inertial: {enabled: false}\n";

inline const char* const sequencesText = R"(
tx:
  b: {shape: "+-+", focus: 3 cm, freq: 5 MHz, f-number: 2, channels: "0-127", max-aperture: 128}
rx:
  r: {shallowfreq: 6 MHz, deepfreq: 3 MHz, filterdepth: 40 mm, fnumber: 1.5, channels: "0-63",
      apod: hanning, dtgc: d, ftype: dynamic, fixedFocusDepth: 2 cm, focusSwitchDepth: 30 mm,
      dynSpeedCorrection: 0.5}
seq:
  bmode:
    start: 5 mm
    end: "{enddepth}"
    vsound: 1540 m/s
    targetLineDuration: 100 µs
    events:
      - {el: 0, angle: 0 °, tx: b, rx: [{el-offset: 0.5, angle-offset: 1 °, rx: r}]}
    decim: 4
    output: RF
)";

// `start` is in the control's units: 12 means 12 cm and lies in the third range, 10 to 17.
inline std::shared_ptr<const application::Control> depthControl(double start) {
    auto control = std::make_shared<application::Control>();
    control->id = "target depth";
    control->assign = "enddepth";
    control->units = UnitType::cm;
    control->from = 3;
    control->to = 32;
    control->start = start;
    // The ranges share their ends and together span `from` to `to` without a gap; 7 belongs to the
    // bounds of both the first and the second.
    for (const auto& [from, to] :
         std::vector<std::pair<double, double>>{{3, 7}, {7, 10}, {10, 17}, {17, 32}}) {
        // Only the bounds are set, so the four items differ in nothing else.
        application::Script item;
        item.from = from;
        item.to = to;
        control->scripts.push_back(item);
    }
    return control;
}

} // namespace qov::test
