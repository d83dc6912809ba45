/*
 * Instantiates the JSON support for annotation bundles and their categories.
 */
#include "gui/cloud/AnnotationBundle.h"

#include "gui/cloud/CloudJsonImpl.h"

QOV_CLOUD_INSTANTIATE_JSON(qov::cloud::AnnotationBundleCategory)
QOV_CLOUD_INSTANTIATE_JSON(qov::cloud::AnnotationBundle)
