/*
 * Instantiates the JSON support for probe devices and probe records.
 */
#include "gui/cloud/ProbeInfo.h"

#include "gui/cloud/CloudJsonImpl.h"

QOV_CLOUD_INSTANTIATE_JSON(qov::cloud::ProbeDevice)
QOV_CLOUD_INSTANTIATE_JSON(qov::cloud::ProbeInfo)
