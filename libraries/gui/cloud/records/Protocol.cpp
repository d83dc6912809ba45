/*
 * Instantiates the JSON conversion of the protocol record.
 */
#include "gui/cloud/records/Protocol.h"

#include "gui/cloud/records/CloudJsonImpl.h"

QOV_CLOUD_INSTANTIATE_JSON(qov::cloud::Protocol)
