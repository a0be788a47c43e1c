// The platform's alert: one message, a detail line and one button. Texts are UTF-8.
#pragma once

enum NQPAlertIcon { kNQPAlertStop = 0, kNQPAlertNote = 1, kNQPAlertCaution = 2 };

// Shows the alert and returns when its button ends it. Until the standard
// dialogs exist it writes the texts to standard error.
void NQP_Alert(const char* message, const char* detail, const char* button, int icon);

// The system alert sound; silent when the program has no running toolkit.
void NQP_Beep();
