/*
 * Compiles the JSON functions of both annotation records, once, here.
 */
#include "gui/cloud/records/AnnotationBundle.h"

#include "gui/cloud/records/CloudJsonImpl.h"

QOV_CLOUD_INSTANTIATE_JSON(qov::cloud::AnnotationBundleCategory)
QOV_CLOUD_INSTANTIATE_JSON(qov::cloud::AnnotationBundle)
