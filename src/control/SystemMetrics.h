#pragma once

#include <cstdint>

class BaseControl;

// The figures of the system's windows and screen that a page asks for by their
// numbers (the system-metric indexes; 0 asks for the height of a window caption):
// the screen, work area and monitors as the display has them, the drawn parts of
// windows as this system draws them. An index the system does not know answers 0.
int32_t SystemMetric(int index, const BaseControl& control);
