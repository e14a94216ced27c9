#pragma once
// Routines the windows share: error messages, centring, waiting, parking the pointer.
#include "runtime/traps.h"

#include <QString>

class QWidget;

namespace pelorix {

// Turns the current error (Err()) into a message box; 380 shows nothing.
void ShowErrorMessage();
// The message text ShowErrorMessage shows for an error number and description.
QString ErrorMessageText(int number, const QString& description);

// Centres a form that is not yet visible; a visible form stays where it is.
void CenterForm(QWidget& form);

// Waits whole seconds while handling events; returns early on stopNow or endShow.
void Pause(int seconds);

// Moves the pointer to the bottom-right corner and remembers the requested twips.
void ParkMouseCursor();

// The report-and-resume trap whose report is ShowErrorMessage.
void ReportingTrap(std::initializer_list<Step> steps);

} // namespace pelorix
