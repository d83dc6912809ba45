#pragma once

// The record codec's entry points for a whole workflow description, compiled once in
// Workflow.cpp: include this to decode or encode a Workflow with a walker tree.

#include "core/metaqt/QtCodec.h"
#include "gui/workflow/Workflow.h"

namespace qov::meta {

extern template void decodeRecord<workflow::Workflow>(workflow::Workflow&, const YAML::Node&,
                                                      NoDeduce<Walker<workflow::Workflow>>*);
extern template bool encodeRecord<workflow::Workflow>(YAML::Node&, const workflow::Workflow&,
                                                      const FetchNode*);

} // namespace qov::meta
