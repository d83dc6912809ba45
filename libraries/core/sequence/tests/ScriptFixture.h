#pragma once

// A whole script as an application merges it from its files: every section present, curves
// of a dozen points, blocks "1" rich in equations, and the inputs that evaluate them. Used by
// the tests and the benchmark.

#include "core/meta/FetchNode.h"
#include "core/units/Quantity.h"

#include <string>

namespace qov::sequence::test {

/// A curve of `points` points over depth ("d") or angle ("a"), gains rising by 3 dB.
inline std::string curveText(const std::string& indent, int points, const std::string& axis,
                             double step, const std::string& unit) {
    std::string text;
    for (int i = 0; i < points; ++i) {
        text += indent + "- {v: " + std::to_string(3 * i - 12) + "dB, " + axis + ": " +
                std::to_string(static_cast<int>(i * step) - (axis == "a" ? 75 : 0)) + unit + "}\n";
    }
    return text;
}

inline std::string fullScriptText() {
    std::string text = R"(version: 1
setup: {stimulus: none, vsound: '{vsound}'}
afe:
  vcapower: '{performanceMode} ? high : low'
  pgaclamp: '0'
  pgagain: high
  activeterm: enabled
  activetermval: med
  lnaclamp: auto
  lnagain: '{lna_gain}'
  lnahpf: low
  lpf: ultra
  digihpf: off
  chopper: true
  res12bits: yes
power:
  vpp: '{txVoltage}'
  vnn: '{txVoltage}'
  powerSyncFreq0: 300kHz
  powerSyncFreq1: 400 kHz
  powerSyncFreq2: 600kHz
  freqOffset: -1.5%
  disablePowerBuf: false
network: {maxDataRate: 40Mbps, packetSize: 16384 bytes}
tgc:
  '1':
)";
    text += curveText("    ", 12, "d", 25, "mm");
    text += "    - {v: '{tgc_db1}', d: '{tgc_dpth1}'}\n";
    for (const char* name : {"m", "pw"}) {
        text += std::string("  ") + name + ":\n" + curveText("    ", 12, "d", 30, "mm");
    }
    text += "dtgc:\n";
    for (const char* name : {"d25", "d35", "d65", "d75"}) {
        text += std::string("  ") + name + ":\n" + curveText("    ", 10, "d", 40, "mm");
    }
    text += "lgc:\n  '1':\n" + curveText("    ", 11, "a", 15, " degrees");
    text += "tgcmax:\n  '1':\n";
    for (int i = 0; i < 11; ++i) {
        text += "    - {a: " + std::to_string(i * 15 - 75) +
                " degrees, v: " + std::to_string(20 + i) + "dB}\n";
    }
    text += R"(autoGainSel: ['1', m]
sliderTgcSel: [d25, d35, d65, '{sliderCurve}']
apod:
  '1': {shape: hamming, size: '{apodSize}'}
  cfi: {shape: hanning, size: 2cm}
  m: {shape: rectangular, size: 15mm}
  pw: {shape: triangular, size: 1cm}
lineformation:
  '1':
    iotype: iq16iq16
    sldma: true
    nbeamsaccum: '{nbeamsaccum}'
    nlinestopush: '{nlinestopush}'
    firstlinepush: 0
    maxlinepush: '{maxlinepush}'
    frameperiod: '{performanceMode} ? 40ms : {powerSaveFramePeriod}'
    powerdown: '{performanceMode} ? partial : full'
    fullWaitTime: 20ms
  cfi: {iotype: iq16iq16, nbeamsaccum: 4, nlinestopush: 4, maxlinepush: 3, frameperiod: 50ms}
  m: {iotype: iq16iq16, nbeamsaccum: 1, powerdown: off}
  pw: {iotype: iq16iq16, usePrevTimestamp: true}
  rf: {iotype: rf32rf16, frameperiod: 1s}
sasb:
  '1':
    transition: '{nearfielddynfdepth}'
    focus: '{focusdepth}'
    vsound: '{vsound}'
    shallowFreq: 3.5MHz
    deepFreq: 2500kHz
    window: blackmanHarris
    fineDelays: true
envlog:
  '1': {dynrange: 60dB, noisefloor: 20dB, decim: 2, filter: 1, depth: 4cm}
  m: {dynrange: 55dB, noisefloor: 18dB, decim: 1, filter: 0, mmode: true}
enhance:
  '1':
    enabled: true
    weight: 60%
    scale: 40%
    iterations: 2
    speckleSize: 0.2
    edgeGain: 1.5
edge:
  '1': {kernel: 3, gain: '{hfEdgeGain}'}
gamma:
  '1': {contrast: 10, brightness: -5, gamma: 1.2, gain: 50%}
scurve:
  '1': {a: 0.5, b: 2, e: 1.5}
scale:
  '1': {weight: 80%, scale: 60%, filterin: 3, filterout: 4}
persist:
  '1': {strength: '{persistence}'}
  cfi: {strength: 40%, cfitype: velocity}
compress:
  '1': {quality: 85%}
autogain:
  '1':
    dynrange: 60dB
    noisefloor: 20dB
    depth: 8cm
    targetGain: 40dB
    adjustThreshold: 3dB
    deadThreshold: 1dB
autocontact:
  '1': {checkingPeriod: 500ms, lowPowerThreshold: 5000ms, framePeriod: 100ms, dynrange: 60dB, noisefloor: 20dB, threshold: 10dB}
automotion:
  '1': {scale: 50%, threshold: 20, sensitivity: 5}
autohr:
  '1': {axialGridSize: 12, latGridSize: 6, updateInterval: 2s}
flash:
  cfi: {strength: 80%, cfitype: power}
cfilf:
  cfi: {}
cfiwfac:
  cfi: {}
cfiproc:
  cfi: {}
pwwf:
  pw: {}
pwfft:
  pw: {}
cfienhance:
  cfi: {enabled: false, cfitype: variance}
needle:
  '15': {}
vibro:
  ve: {}
strain:
  '1': {}
spatialfilter:
  cfi: {}
rawdata:
  iq: {id: 1, size: 64 MB, storeImu: '{imuEnabled}'}
  env: {id: 2, size: 8 MB}
imagebuffer:
  '1': {}
inject:
  '1': {}
match:
  '1': {}
elements:
  '1': {}
noise:
  '1': {}
plugin:
  '1': {}
stream:
  '1': {}
imageprocessing:
  b: [{}, {}, {}]
  cfi: [{}, {}]
imaging: [{}, {}]
inertial: {enabled: '{imuEnabled}'}
)";
    return text;
}

/// Values for every equation of fullScriptText().
inline meta::Inputs fullScriptInputs() {
    return {{"vsound", Quantity(1540, UnitType::mPerS)},
            {"performanceMode", true},
            {"lna_gain", std::string("med")},
            {"txVoltage", Quantity(30, UnitType::V)},
            {"tgc_db1", Quantity(30, UnitType::dB)},
            {"tgc_dpth1", Quantity(32, UnitType::cm)},
            {"sliderCurve", std::string("d75")},
            {"apodSize", Quantity(12, UnitType::mm)},
            {"nbeamsaccum", Quantity(2)},
            {"nlinestopush", Quantity(2)},
            {"maxlinepush", Quantity(1)},
            {"powerSaveFramePeriod", Quantity(100, UnitType::ms)},
            {"nearfielddynfdepth", Quantity(1, UnitType::cm)},
            {"focusdepth", Quantity(4, UnitType::cm)},
            {"hfEdgeGain", Quantity(150, UnitType::percent)},
            {"persistence", Quantity(30, UnitType::percent)},
            {"imuEnabled", false}};
}

} // namespace qov::sequence::test
