#pragma once

// The record codec for the descriptor records. Each record's reader is instantiated once, in
// the record's own source; whoever includes this header (the tests among them) links to it.

#include "core/metaqt/QtCodec.h"
#include "gui/application/Application.h"

/// The explicit instantiation of one record's reader: prefix with `extern` to declare it.
#define QOV_APPLICATION_DECODER(R)                                                                 \
    template void qov::meta::decodeRecord<R>(R&, const YAML::Node&, qov::meta::Walker<R>*)

extern QOV_APPLICATION_DECODER(qov::application::Option);
extern QOV_APPLICATION_DECODER(qov::application::Script);
extern QOV_APPLICATION_DECODER(qov::application::Control);
extern QOV_APPLICATION_DECODER(qov::application::Stream);
extern QOV_APPLICATION_DECODER(qov::application::Probe);
extern QOV_APPLICATION_DECODER(qov::Application);
