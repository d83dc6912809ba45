#pragma once

// The fixture tables (":/tables") and workflows (":/fixtures") of the measure tests.

#include "gui/measure/calculation/Author.h"
#include "gui/workflow/Workflow.h"

#include <QFile>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

namespace qov::test {}

namespace qov::measure::test {

// The shared helpers of qov::test stay reachable as test:: beside this area's own.
using namespace ::qov::test;

/// The only equation of the table file with that label.
inline Equation tableEquation(const char* table, const char* label) {
    const Author author = loadAuthor(QString::fromLatin1(table));
    const auto found =
        std::find_if(author.equations.begin(), author.equations.end(),
                     [label](const Equation& e) { return e.label == QLatin1String(label); });
    if (found == author.equations.end()) {
        throw std::logic_error(std::string("No fixture equation ") + label);
    }
    return *found;
}

inline std::shared_ptr<const workflow::Workflow> fixtureWorkflow(const char* name) {
    QFile file(QStringLiteral(":/fixtures/%1-workflow.yml").arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::logic_error(std::string("No fixture workflow ") + name);
    }
    return std::make_shared<const workflow::Workflow>(
        workflow::parseWorkflow(file.readAll().toStdString()));
}

} // namespace qov::measure::test
