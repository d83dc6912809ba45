// The per-frame cost of the orientation model: one frame's record published as a record, a
// text and compact JSON, beside serialising the same JSON object alone. The ratio should stay
// within 1.5.
#include "core/driver/Null.h"
#include "core/facade/Core.h"
#include "gui/probemodels/Orientation.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {

// Qt allows one application object per process and keeps references to argc and argv, so all of
// them are static: made at the first call, reused by later ones and valid for as long as the
// application lives.
QCoreApplication& orientationApplication() {
    static int argc = 1;
    static char name[] = "bench_model";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Fills the callback that Core requires; it reports an empty size whatever the data.
qov::Size noFrameSize(const unsigned char*, unsigned long) {
    return {};
}

qov::InertialData sample() {
    qov::InertialData d;
    d.timestamp = 42;
    d.gyroscopeX = 0.25;
    // Two components of 0.7071 give a squared length of about 1, so this is a unit quaternion. It
    // must stay set, as BM_QuaternionJsonAlone dereferences it unchecked.
    d.orientation = qov::Quaternion{0.7071, 0.0, 0.7071, 0.0};
    d.stationary = false;
    return d;
}

void BM_OrientationFrameUpdate(benchmark::State& state) {
    orientationApplication();
    // Declared before the orientation model, which is built on it, so that it is destroyed after
    // it.
    qov::Core core(qov::driver::DriverPtr(new qov::driver::Null), &noFrameSize);
    qov::model::Orientation orientation(core, QStringLiteral("C3"));
    const boost::optional<qov::InertialData> record = sample();
    for (auto _ : state) {
        orientation.applyRecord(record);
        // Reading the text keeps it in the measured work together with applying the record.
        benchmark::DoNotOptimize(orientation.asString());
    }
}
BENCHMARK(BM_OrientationFrameUpdate);

void BM_QuaternionJsonAlone(benchmark::State& state) {
    const qov::Quaternion q = *sample().orientation;
    for (auto _ : state) {
        // Rebuilt in every iteration, so the baseline covers building the object as well as
        // writing it out.
        const QJsonObject object{
            {QStringLiteral("type"), QStringLiteral("quaternion_orientation")},
            {QStringLiteral("payload"), QJsonObject{{QStringLiteral("q0"), q.q0},
                                                    {QStringLiteral("q1"), q.q1},
                                                    {QStringLiteral("q2"), q.q2},
                                                    {QStringLiteral("q3"), q.q3}}}};
        QString text = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_QuaternionJsonAlone);

} // namespace
