// The exam command: one exam along the application road over loopback peers, one line per
// stage with its time.

#include "tools/approot/Road.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    qov::approot::RoadOptions options;
    if (argc > 1) {
        options.folder = QString::fromLocal8Bit(argv[1]);
    }
    qov::approot::Road road(options);
    QElapsedTimer clock;
    clock.start();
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
        {"export the exam", [&] { return road.exportExam(); }},
        {"send it to the DICOM server", [&] { return road.sendToDicom(); }},
        {"send it to the cloud", [&] { return road.sendToCloud(); }},
        {"find it among the completed exams", [&] { return road.findCompletedExam(); }},
    };
    for (const auto& [name, run] : stages) {
        QElapsedTimer stage;
        stage.start();
        const QString failed = run();
        std::printf("[%6.2fs] %-36s %6.2fs %s\n", clock.elapsed() / 1000.0, name,
                    stage.elapsed() / 1000.0, failed.isEmpty() ? "ok" : "FAILED");
        std::fflush(stdout);
        if (!failed.isEmpty()) {
            std::printf("  %s\n", failed.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
