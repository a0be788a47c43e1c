// The platform's alert: one message, a detail line and one button. Texts are UTF-8.
#pragma once

enum NQPAlertIcon { kNQPAlertStop = 0, kNQPAlertNote = 1, kNQPAlertCaution = 2 };

// Writes the alert's texts to standard error: the alerts' form when the
// program has no toolkit application (engine tests); with one, the engine
// shows its standard dialog windows instead.
void NQP_Alert(const char* message, const char* detail, const char* button, int icon);

// The system alert sound; silent when the program has no running toolkit.
void NQP_Beep();
// How many beeps were asked for since the start (tests).
int NQP_BeepCount();
