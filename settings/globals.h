#pragma once
// The program's global settings and show flags. They are plain globals by design: one
// user-interface thread, and the show's handlers talk to the show loop only through them.
#include "settings/password_record.h"

#include <QString>
#include <QtGlobal>

namespace pelorix {

// Settings (read by LoadSettings, written by SaveSettings).
extern QString appPath;  // program folder, ends in "/"
extern QString imageDir; // picture folder, ends in "/" after start-up
extern PasswordRecord password;
extern QString pwdEnabled; // "True" switches protection on
extern QString pwdMessage1;
extern QString pwdMessage2;
extern qint16 tmrSpeed;
extern qint16 effectNum;
extern qint16 effSpeed;
extern qint16 effGrain;
extern QString randomEffect; // "True": every transition of the pictures takes a random effect
// The setup dialog has chosen another picture folder: only then is `ImageDir` written.
extern bool imageDirChanged;
// "False" (in any letter case) shows the show's stage at its design size; anything else fits it
// to the screen.
extern QString fitScreen;
bool FitScreenOn();
// "True" (in any letter case) checks the lock's password against the user's login password
// instead of the show's own record.
extern QString loginPassword;
bool LoginPasswordOn();
// "False" (in any letter case) keeps a resting photo still; anything else pans and zooms it.
extern QString panZoom;
bool PanZoomOn();

// Show flags.
extern bool endShow;
extern bool stopNow;
extern bool ignoreFirstMove;
extern bool pauseBusy;
extern float lastMouseX;
extern float lastMouseY;
extern QString pwdAccepted; // "True" or "False"

// Every text empty, every number 0, the record empty, every flag false: the state before
// LoadSettings runs. For tests.
void ResetGlobals();

} // namespace pelorix
