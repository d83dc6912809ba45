/*
 * Fills a default-built Application from a YAML node through the generic record decoder, so absent
 * optional keys keep their defaults.
 */
#include "gui/application/Application.h"

#include "gui/application/Decode.h"

#include <yaml-cpp/yaml.h>

QOV_APPLICATION_DECODER(qov::application::Probe);
QOV_APPLICATION_DECODER(qov::Application);

namespace qov::application {

Application parseDescriptor(const YAML::Node& node) {
    Application application;
    meta::decodeRecord(application, node);
    return application;
}

} // namespace qov::application
