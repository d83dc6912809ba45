/*
 * Holds the one instantiation of the Stream reader declared extern in Decode.h.
 */
#include "gui/application/Decode.h"

QOV_APPLICATION_DECODER(qov::application::Stream);
