/*
 * Instantiates the JSON support for links to user pictures.
 */
#include "gui/cloud/UserPictureLink.h"

#include "gui/cloud/CloudJsonImpl.h"

QOV_CLOUD_INSTANTIATE_JSON(qov::cloud::UserPictureLink)
