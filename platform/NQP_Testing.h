// Access to the toolkit objects behind the platform's records, for tests that
// drive synthetic input. The engine never includes this file.
#pragma once

#include "NQP_Types.h"

class QWidget;
class QMenuBar;

QWidget* NQP_WindowContentWidget(NQPWindow* window);
QWidget* NQP_WindowFrameWidget(NQPWindow* window);
QMenuBar* NQP_WindowMenuBar(NQPWindow* window);
// The widget behind a dialog control (null for a stale one).
QWidget* NQP_ControlWidget(struct NQPControl* control);
// Stands for the desktop giving the program the focus or taking it away.
void NQP_TestSetApplicationActive(bool active);
