/*
 * Instantiates the JSON conversions of the probe and device records.
 */
#include "gui/cloud/records/ProbeInfo.h"

#include "gui/cloud/records/CloudJsonImpl.h"

QOV_CLOUD_INSTANTIATE_JSON(qov::cloud::ProbeDevice)
QOV_CLOUD_INSTANTIATE_JSON(qov::cloud::ProbeInfo)
