#pragma once

// Steps, measurement groups, automatic placements and questions of a workflow.

#include "core/enums/types/WorkflowEnums.h"
#include "core/meta/Record.h"
#include "gui/workflow/FormFields.h"

#include <QString>

#include <boost/optional/optional.hpp>

#include <string>
#include <vector>

namespace qov::workflow {

struct Step {
    StepType type = static_cast<StepType>(-1);
    QString tag;
};

inline auto qovFields(const Step*) {
    return meta::fields(meta::field("type", &Step::type).required(),
                        meta::field("tag", &Step::tag).required())
        .flow();
}

QOV_RECORD_EQUALITY(Step)

/// A measurement group. "text" and "short text" are translation source texts (context
/// "workflow group"); a group that names a placement is measured automatically.
struct Group {
    std::string text;
    std::string shortText;
    QString icon;
    QString tag;
    boost::optional<QString> placement;
    bool cascade = false;
};

inline auto qovFields(const Group*) {
    return meta::fields(
        meta::field("text", &Group::text).required(),
        meta::field("short text", &Group::shortText).required(),
        meta::field("icon", &Group::icon).required(), meta::field("tag", &Group::tag).required(),
        meta::field("placement", &Group::placement), meta::field("cascade", &Group::cascade));
}

QOV_RECORD_EQUALITY(Group)

/// An automatic placement method that groups may name.
struct Placement {
    QString tag;
};

inline auto qovFields(const Placement*) {
    return meta::fields(meta::field("tag", &Placement::tag).required()).flow();
}

QOV_RECORD_EQUALITY(Placement)

struct Question {
    QString text;
    std::vector<Choice> choices;
};

inline auto qovFields(const Question*) {
    return meta::fields(meta::field("text", &Question::text).required(),
                        meta::field("choices", &Question::choices));
}

QOV_RECORD_EQUALITY(Question)

} // namespace qov::workflow
