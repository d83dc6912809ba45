#pragma once

// A workflow description: how an exam under one clinical application is documented and
// measured. Read from YAML strictly (required keys, no unknown keys, enumerations by name)
// and written back by the record codec; see WorkflowCodec.h for the codec's entry points.
//
//   Workflow workflow = parseWorkflow(text);   // throws with the failing key path
//   saveWorkflow(workflow, path);              // the old file survives every failure

#include "core/meta/Record.h"
#include "gui/workflow/FormFields.h"
#include "gui/workflow/Measurement.h"
#include "gui/workflow/PictogramRecords.h"
#include "gui/workflow/Steps.h"

#include <QString>
#include <QUuid>

#include <memory>
#include <string>
#include <vector>

namespace YAML {
class Node;
} // namespace YAML

namespace qov::meta {
template <class T>
class Walker;
} // namespace qov::meta

namespace qov::workflow {

struct Workflow {
    QUuid id;
    QString title;
    /// The application's identifier; descriptions give it empty and the loader sets it.
    QString application;
    bool actOne = false;
    bool defaultGeneric = true;
    std::vector<Measurement> measurements;
    std::vector<PatientField> patient;
    std::vector<Field> indications;
    std::vector<Step> steps;
    std::vector<Field> impressions;
    std::vector<Group> groups;
    std::vector<Placement> placements;
    std::vector<Question> questions;
    std::vector<Pictogram> pictograms;
    std::vector<CombinedPictogram> combinedPictograms;
    /// Names of calculation tables (":/tables/<name>.yml"), carried as read.
    std::vector<QString> authors;
    /// Needle identifiers of the needle catalogue, carried as read.
    std::vector<QString> needles;
};

inline auto qovFields(const Workflow*) {
    return meta::fields(
        meta::field("id", &Workflow::id).required(),
        meta::field("title", &Workflow::title).required(),
        meta::field("application", &Workflow::application).required(),
        meta::field("actOne", &Workflow::actOne),
        meta::field("defaultGeneric", &Workflow::defaultGeneric),
        meta::field("measurements", &Workflow::measurements),
        meta::field("patient", &Workflow::patient),
        meta::field("indications", &Workflow::indications), meta::field("steps", &Workflow::steps),
        meta::field("impressions", &Workflow::impressions),
        meta::field("groups", &Workflow::groups), meta::field("placements", &Workflow::placements),
        meta::field("questions", &Workflow::questions),
        meta::field("pictograms", &Workflow::pictograms),
        meta::field("combined pictograms", &Workflow::combinedPictograms),
        meta::field("authors", &Workflow::authors), meta::field("needles", &Workflow::needles));
}

QOV_RECORD_EQUALITY(Workflow)

/// A loaded description, shared read-only.
using WorkflowPtr = std::shared_ptr<const Workflow>;

/// Reads a document. With a walker tree, text in braces in a flag or enumeration (and in a
/// byte-string text) is kept on the tree as an equation; without one it is refused.
Workflow parseWorkflow(const YAML::Node& document, meta::Walker<Workflow>* walker = nullptr);
/// Parses UTF-8 YAML text (the bytes of a description file).
Workflow parseWorkflow(const char* text);
Workflow parseWorkflow(const std::string& text);
/// Opens and parses the file at `path`, taken as given.
Workflow parseWorkflowFile(const std::string& path);

/// Writes the description to `path` through a temporary file renamed over it. A null id is
/// refused before anything is written, with the text the reader would give for the file.
void saveWorkflow(const Workflow& workflow, const std::string& path);

} // namespace qov::workflow
