/*
 * Builds one large script text and the matching set of inputs. The text is joined from raw string
 * literals and generated curves, so the long point lists need not be spelled out. The names in
 * braces in the text are the keys of the input map, so an equation added to one function needs its
 * value in the other. Everything here is inline, which lets several source files include the
 * header.
 */
#pragma once

// A whole script as an application merges it from its files: every section present, curves
// of a dozen points, blocks "1" rich in equations, and the inputs that evaluate them. Used by
// the tests and the benchmark.

#include "core/meta/FetchNode.h"
#include "core/units/Quantity.h"

#include <string>

namespace qov::test {}

namespace qov::sequence::test {

// The shared helpers of qov::test stay reachable as test:: beside this area's own.
using namespace ::qov::test;

/// A curve of `points` points over depth ("d") or angle ("a"), gains rising by 3 dB.
inline std::string curveText(const std::string& indent, int points, const std::string& axis,
                             double step, const std::string& unit) {
    // Each point becomes one list item on its own line, so the caller must have written the key
    // above it and must pass an indent deeper than that key's.
    std::string text;
    // With points at zero or below the loop does not run and the result is an empty string.
    for (int i = 0; i < points; ++i) {
        // Gains start at -12 dB, so a curve of 12 points ends at 3 * 11 - 12 = 21 dB. Positions
        // are cut to whole numbers after multiplying by the step. Depths start at 0 and angles at
        // -75: with a step of 15, point 0 lies at -75 and point 10 at 75. The unit is appended as
        // given, including any leading space it needs.
        text += indent + "- {v: " + std::to_string(3 * i - 12) + "dB, " + axis + ": " +
                std::to_string(static_cast<int>(i * step) - (axis == "a" ? 75 : 0)) + unit + "}\n";
    }
    return text;
}

// The pieces are appended in document order, and each must end in a newline so that the next one
// starts on a fresh line at its own indentation. ScriptTest.cpp compares entry counts, written
// lines and evaluated values with this text, so a change here may need one there.
inline std::string fullScriptText() {
    // The literal opens directly with the version line and stops after the '1' key of tgc, whose
    // points are generated next. Some values come as constants and others as equations, and units
    // are spelled with and without a space, as in 300kHz and 400 kHz.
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
    // Twelve constant points from 0 to 275 mm. The four spaces of indent place them under the '1'
    // key that ended the literal.
    text += curveText("    ", 12, "d", 25, "mm");
    // A thirteenth point made of two equations, which puts equations inside a list item. The
    // inputs place it at 30 dB and 32 cm, that is 320 mm, beyond the last constant point at 275
    // mm, so depths keep rising.
    text += "    - {v: '{tgc_db1}', d: '{tgc_dpth1}'}\n";
    // These two curves hold constants only and run from 0 to 330 mm, so they add data to the
    // section but no equations.
    for (const char* name : {"m", "pw"}) {
        text += std::string("  ") + name + ":\n" + curveText("    ", 12, "d", 30, "mm");
    }
    text += "dtgc:\n";
    // The curves that sliderTgcSel picks from further down: three by constant name and the fourth,
    // d75, through the sliderCurve input. Each has ten points, from 0 to 360 mm.
    for (const char* name : {"d25", "d35", "d65", "d75"}) {
        text += std::string("  ") + name + ":\n" + curveText("    ", 10, "d", 40, "mm");
    }
    // Eleven points in steps of 15 cover -75 to 75 degrees. The unit starts with a space, giving
    // text such as "-75 degrees".
    text += "lgc:\n  '1':\n" + curveText("    ", 11, "a", 15, " degrees");
    text += "tgcmax:\n  '1':\n";
    // Written by its own loop because its gains rise by 1 dB, from 20 to 30, instead of 3. It also
    // gives the angle before the gain, the reverse of curveText's key order.
    for (int i = 0; i < 11; ++i) {
        text += "    - {a: " + std::to_string(i * 15 - 75) +
                " degrees, v: " + std::to_string(20 + i) + "dB}\n";
    }
    // The remaining sections mix block and flow style and also hold the sparse cases: a key with
    // no value under noise and stream, and an empty list under imageprocessing. Conditional
    // equations may yield a constant or another input, as frameperiod does with 40ms or
    // {powerSaveFramePeriod}. Some inputs feed more than one field: imuEnabled sets both storeImu
    // and the inertial section, and cfiEnsemble sets two filters.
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
  cfi: {ensemble: '{cfiEnsemble}'}
cfiwfac:
  cfi:
    ensemble: '{cfiEnsemble}'
    prf: '{cfiPrf}'
    wf: '{cfiWfFreq}'
    order: '{cfiWfOrder}'
    tissue: '{tdiModeEnabled} ? true : false'
cfiproc:
  cfi:
    output: '{cfiMode}'
    dynrange: '{cfiDynrange}'
    noiseFloor: '{cfiNoiseFloor}'
    variance: '{cfiThreshVar}'
    velocity: '{cfiThreshVel}'
    clutter: '{cfiThreshClutter}'
    tissue: '{tdiModeEnabled}'
    powerMax: 255dB
    link: false
pwwf:
  pw: {order: 3, wf: '{pwWfFreq}', prf: '{pwPrf}', linesOut: 8, audioGain: 100}
pwfft:
  pw: {size: '{pwFft}', dynRange: '{pwDyn}', noiseFloor: '{pwNoiseFloor}'}
cfienhance:
  cfi: {enabled: false, cfitype: variance}
needle:
  '15': {cannyThresh: 30, houghThresh: 30, minLength: 20, maxGap: 5, contourEigenRatioThresh: 0,
         fftMagThresh: 0.75, fftEigenRatioThresh: 50, motionSensitivity: 0, minFramesDetect: 1,
         minFramesDrop: 30, fadeBrightness: -10}
  '35': {cannyThresh: 30, houghThresh: 30, minLength: 20, maxGap: 5, contourEigenRatioThresh: 0,
         fftMagThresh: 0.80, fftEigenRatioThresh: 100, motionSensitivity: 0, minFramesDetect: 1,
         minFramesDrop: 30, fadeBrightness: -10, minStillTime: 2 s}
vibro:
  ve:
    prf: '{vibroPrf}'
    trigger: '{vibroTrigger}'
    shakeFreq: '{vibroShakeFreq}'
    numPulses: '{vibroPulses}'
    mode: wave
    lineskip: 5
    amplitude: 0.02
    smoothsz: 32
    lsesz: 32
strain:
  '1': {windowSize: 52, numWindows: 64, searchRadius: 30, lseSize: 4, median: 5,
        searchThreshold: 0.5, correlationThreshold: 0.6, dynamicScaling: 2.0,
        strainAmplitude: 1.0, noiseFloor: 15dB}
spatialfilter:
  '1': {filtertype: lineToLine, datatype: gray, size: 9}
  cfi: {filtertype: median, datatype: '{cfiModeEnabled}? velocity : gray', size: 3}
rawdata:
  iq: {id: 1, size: 64 MB, storeImu: '{imuEnabled}'}
  env: {id: 2, size: 8 MB}
imagebuffer:
  m: {size: 16MB}
  '1': {size: '{imageBufferSize}'}
inject:
  '1': {frameStart: 10, frameEnd: '{injectEnd}'}
match:
  '1':
    confidence: '{testStimulus} ? 100% : {match_confidence}'
    histogram: '{match_histogram}'
    count: '{match_count}'
elements:
  '1': {threshold: 5%, frames: 25, edge: 3, consecutive: '{probe::stackinfo::phased array} ? 2 : 0'}
noise:
  cfi:
  '1': {level: 4%, frames: 100}
plugin:
  '1': {name: speckle, iotype: '{pluginIo}', p1: 0.5, p3: -2}
stream:
  '1':
  ve: {rampUpFrames: 0, minWaitTime: '{streamWait}'}
imageprocessing:
  b:
    - {type: lineformation, id: '1'}
    - {type: rawdata, id: iq, enabled: '{rawDataEnabled} && !{rfModeEnabled}'}
    - {type: envlog, id: '1'}
    - {type: enhance, id: '1'}
    - {type: spatialfilter, id: '1', enabled: off}
    - {type: compress, id: '1'}
    - {type: stream, id: '1'}
  cfi:
    - {type: lineformation, id: cfi}
    - {type: cfilf, id: cfi}
    - {type: cfiwfac, id: cfi}
    - {type: cfiproc, id: cfi}
    - {type: flashsuppress, id: cfi}
    - {type: cfienhance, id: cfi}
    - {type: persist, id: cfi}
    - {type: compress, id: '1'}
    - {type: stream, id: '1'}
  pw: [{type: lineformation, id: pw}, {type: pwwf, id: pw}, {type: pwfft, id: pw},
       {type: compress, id: '1'}, {type: stream, id: '1'}]
  empty: []
imaging:
  - {seq: center, imgpro: b}
  - {seq: regular, imgpro: cfi, enabled: '{cfiActivated}'}
  - {seq: pw, imgpro: pw, enabled: false}
inertial: {enabled: '{imuEnabled}'}
)";
    return text;
}

/// Values for every equation of fullScriptText().
inline meta::Inputs fullScriptInputs() {
    // Quantities may use another unit than the field they feed, so focusdepth of 4 cm arrives as
    // 40 mm. Choices such as "med" are passed as strings and matched to enumerators on evaluation.
    // The switches decide which branch counts: performanceMode is true, so frameperiod becomes 40
    // ms and the 100 ms of powerSaveFramePeriod is not used; testStimulus is false, so the match
    // confidence comes from match_confidence. A key may hold colons and spaces, as the probe entry
    // does, and must equal the text between the braces.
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
            {"imuEnabled", false},
            {"cfiEnsemble", Quantity(12)},
            {"cfiPrf", Quantity(4, UnitType::kHz)},
            {"cfiWfFreq", Quantity(200, UnitType::Hz)},
            {"cfiWfOrder", Quantity(4)},
            {"tdiModeEnabled", false},
            {"cfiMode", std::string("velocity")},
            {"cfiDynrange", Quantity(40, UnitType::dB)},
            {"cfiNoiseFloor", Quantity(3, UnitType::dB)},
            {"cfiThreshVar", Quantity(80, UnitType::percent)},
            {"cfiThreshVel", Quantity(10, UnitType::percent)},
            {"cfiThreshClutter", Quantity(200, UnitType::dB)},
            {"pwWfFreq", Quantity(50, UnitType::Hz)},
            {"pwPrf", Quantity(2, UnitType::kHz)},
            {"pwFft", Quantity(128)},
            {"pwDyn", Quantity(35, UnitType::dB)},
            {"pwNoiseFloor", Quantity(20, UnitType::dB)},
            {"vibroPrf", Quantity(2, UnitType::kHz)},
            {"vibroTrigger", Quantity(5)},
            {"vibroShakeFreq", Quantity(60, UnitType::Hz)},
            {"vibroPulses", Quantity(1)},
            {"cfiModeEnabled", true},
            {"imageBufferSize", Quantity(32, UnitType::MB)},
            {"injectEnd", Quantity(100)},
            {"testStimulus", false},
            {"match_confidence", Quantity(0, UnitType::percent)},
            {"match_histogram", Quantity(95, UnitType::percent)},
            {"match_count", Quantity(30)},
            {"probe::stackinfo::phased array", true},
            {"pluginIo", std::string("iq16env8")},
            {"streamWait", Quantity(20, UnitType::ms)},
            {"rawDataEnabled", true},
            {"rfModeEnabled", false},
            {"cfiActivated", true}};
}

} // namespace qov::sequence::test
