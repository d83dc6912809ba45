/*
 * Instantiates the JSON support for the cloud's protocol records.
 */
#include "gui/cloud/Protocol.h"

#include "gui/cloud/CloudJsonImpl.h"

QOV_CLOUD_INSTANTIATE_JSON(qov::cloud::Protocol)
