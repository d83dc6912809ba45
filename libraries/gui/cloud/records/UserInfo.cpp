/*
 * Instantiates the JSON conversions of the user, institution and feature records.
 */
#include "gui/cloud/records/UserInfo.h"

#include "gui/cloud/records/CloudJsonImpl.h"

QOV_CLOUD_INSTANTIATE_JSON(qov::cloud::InstitutionInfo)
QOV_CLOUD_INSTANTIATE_JSON(qov::cloud::FeatureInfo)
QOV_CLOUD_INSTANTIATE_JSON(qov::cloud::UserInfo)
