// The exam command: one exam along the application road over loopback peers, one line per
// stage with its time; what the exam made is copied into the output folder.
//   qov-exam <work folder> <output folder>

#include "tools/approot/Road.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

int main(int argc, char** argv) {
    // Built before the argument count is checked because Qt takes its own options out of argc and
    // argv: "qov-exam -platform offscreen work out" comes in with argc 5 and leaves 3. Being
    // declared before the road, it also outlives it.
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <work folder> <output folder>\n", argv[0]);
        return 2;
    }
    qov::approot::RoadOptions options;
    options.folder = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);
    qov::approot::Road road(options);
    QElapsedTimer clock;
    clock.start();
    // Stages run in this order on the one road, each building on the state left by those before
    // it. The lambdas hold references to road and output, which outlive the loop, and return an
    // empty string for success or the reason for failure.
    const std::vector<std::pair<const char*, std::function<QString()>>> stages = {
        {"build the composition", [&] { return road.build(); }},
        {"discover and connect the scanner", [&] { return road.discoverAndConnect(); }},
        {"load the sample application", [&] { return road.loadApplication(); }},
        {"receive frames", [&] { return road.receiveFrames(); }},
        {"freeze", [&] { return road.freeze(); }},
        {"place a measurement", [&] { return road.placeMeasurement(); }},
        {"capture an image", [&] { return road.captureImage(); }},
        {"capture a cine", [&] { return road.captureCine(); }},
        {"fill the patient form", [&] { return road.fillPatientForm(); }},
        {"finish the exam", [&] { return road.finishExam(); }},
        {"export it (PNG, AVI, DICOM)", [&] { return road.exportExam(); }},
        {"send it to the DICOM server", [&] { return road.sendToDicom(); }},
        {"send it to the cloud", [&] { return road.sendToCloud(); }},
        {"rebuild, find it among completed", [&] { return road.findCompletedExam(); }},
        {"write exam-output", [&] { return road.collectOutput(output); }},
    };
    for (const auto& [name, run] : stages) {
        QElapsedTimer stage;
        stage.start();
        const QString failed = run();
        // The first time counts from the clock's start, after the road was constructed; the last
        // is this stage alone. Milliseconds become seconds, so 12340 prints as 12.34.
        std::printf("[%6.2fs] %-36s %6.2fs %s\n", clock.elapsed() / 1000.0, name,
                    stage.elapsed() / 1000.0, failed.isEmpty() ? "ok" : "FAILED");
        // Flushed so that finished stages show even when stdout is a pipe and a later stage hangs.
        std::fflush(stdout);
        // The first failure ends the run with 1, apart from 2 for wrong usage.
        if (!failed.isEmpty()) {
            std::printf("  %s\n", failed.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
