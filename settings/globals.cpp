#include "settings/globals.h"

#include "settings/settings.h"

namespace pelorix {

QString appPath;
QString imageDir;
PasswordRecord password;
QString pwdEnabled;
QString pwdMessage1;
QString pwdMessage2;
qint16 tmrSpeed = 0;
qint16 effectNum = 0;
qint16 effSpeed = 0;
qint16 effGrain = 0;
QString randomEffect;
bool imageDirChanged = false;
QString fitScreen;
QString loginPassword;
QString panZoom;

bool FitScreenOn() {
    return fitScreen.compare(QLatin1String("False"), Qt::CaseInsensitive) != 0;
}

bool LoginPasswordOn() {
    return loginPassword.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

bool PanZoomOn() {
    return panZoom.compare(QLatin1String("False"), Qt::CaseInsensitive) != 0;
}

bool endShow = false;
bool stopNow = false;
bool ignoreFirstMove = false;
bool pauseBusy = false;
float lastMouseX = 0;
float lastMouseY = 0;
QString pwdAccepted;

void ResetGlobals() {
    appPath.clear();
    imageDir.clear();
    password = PasswordRecord::empty();
    pwdEnabled.clear();
    pwdMessage1.clear();
    pwdMessage2.clear();
    fitScreen.clear();
    loginPassword.clear();
    panZoom.clear();
    tmrSpeed = effectNum = effSpeed = effGrain = 0;
    randomEffect.clear();
    imageDirChanged = false;
    endShow = stopNow = ignoreFirstMove = pauseBusy = false;
    lastMouseX = lastMouseY = 0;
    pwdAccepted.clear();
    ForgetLoadedFile();
}

} // namespace pelorix
