#include "GlobalDebugTimer.h"

#include "GlobalTimer.h"

CGlobalDebugTimer::~CGlobalDebugTimer() { ForgetGlobalTimer(this); }
