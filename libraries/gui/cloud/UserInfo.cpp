/*
 * Instantiates the JSON support for users, their institutions and features.
 */
#include "gui/cloud/UserInfo.h"

#include "gui/cloud/CloudJsonImpl.h"

QOV_CLOUD_INSTANTIATE_JSON(qov::cloud::InstitutionInfo)
QOV_CLOUD_INSTANTIATE_JSON(qov::cloud::FeatureInfo)
QOV_CLOUD_INSTANTIATE_JSON(qov::cloud::UserInfo)
