/*
 * Instantiates the JSON conversion of the picture link record.
 */
#include "gui/cloud/records/UserPictureLink.h"

#include "gui/cloud/records/CloudJsonImpl.h"

QOV_CLOUD_INSTANTIATE_JSON(qov::cloud::UserPictureLink)
