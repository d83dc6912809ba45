#pragma once

// Every record the notifier and producer factories are overloaded on: overload resolution
// needs them complete.

#include "core/display/DisplayControls.h"
#include "core/display/GateInfo.h"
#include "core/display/Rect.h"
#include "core/display/ScanConvert.h"
#include "core/display/TimeFrame.h"
#include "core/display/ViewPort.h"
#include "core/display/Zoom.h"
#include "core/parameter/MakeNotifier.h"
#include "core/parameter/MakeProducer.h"
#include "core/parameter/ScanOptions.h"
#include "core/parameter/UserControlsScript.h"
#include "core/prescan/GateSize.h"
#include "core/prescan/Metrics.h"
#include "core/prescan/ROI.h"
#include "core/prescan/Steer.h"
