// The only place where the workflow description's codec is instantiated: the templates of
// its fourteen records compile once here.

#include "gui/workflow/WorkflowCodec.h"

#include "core/meta/SaveFile.h"

#include <yaml-cpp/yaml.h>

#include <stdexcept>

namespace qov::meta {

template void decodeRecord<workflow::Workflow>(workflow::Workflow&, const YAML::Node&,
                                               NoDeduce<Walker<workflow::Workflow>>*);
template bool encodeRecord<workflow::Workflow>(YAML::Node&, const workflow::Workflow&,
                                               const FetchNode*);

} // namespace qov::meta

namespace qov::workflow {

Workflow parseWorkflow(const YAML::Node& document, meta::Walker<Workflow>* walker) {
    Workflow workflow;
    meta::decodeRecord(workflow, document, walker);
    return workflow;
}

Workflow parseWorkflow(const char* text) {
    return parseWorkflow(YAML::Load(text));
}

Workflow parseWorkflow(const std::string& text) {
    return parseWorkflow(YAML::Load(text));
}

Workflow parseWorkflowFile(const std::string& path) {
    return parseWorkflow(YAML::LoadFile(path));
}

void saveWorkflow(const Workflow& workflow, const std::string& path) {
    if (workflow.id.isNull()) {
        // What reading the saved file would report.
        throw std::runtime_error("Node 'id': Invalid UUID: " +
                                 workflow.id.toByteArray().toStdString());
    }
    YAML::Node node;
    meta::encodeRecord(node, workflow, nullptr);
    meta::saveYaml(path, node);
}

} // namespace qov::workflow
