// Reading the largest sample descriptor (file, YAML and strict decoding) beside the YAML
// library's bare parse of the same text: the reading should stay within twice the parse.

#include "gui/application/Catalogue.h"
#include "resources/Resources.h"

#include <QFile>

#include <benchmark/benchmark.h>
#include <yaml-cpp/yaml.h>

#include <string>

namespace {

const QString largest = QStringLiteral("sample");

std::string descriptorText() {
    qov::resources::initialise();
    QFile file(QStringLiteral(":/applications/sample/description.yml"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll().toStdString();
}

void bareParse(benchmark::State& state) {
    const std::string text = descriptorText();
    for (auto _ : state) {
        benchmark::DoNotOptimize(YAML::Load(text));
    }
}
BENCHMARK(bareParse);

void loadDescriptor(benchmark::State& state) {
    qov::resources::initialise();
    const QDir root(QStringLiteral(":"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(qov::application::loadDescriptor(root, largest));
    }
}
BENCHMARK(loadDescriptor);

} // namespace
