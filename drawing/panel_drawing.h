#pragma once
// Three-dimensional panels: raised, sunken, groove, ridge, drop-shadow and flat frames drawn
// with a form's Line method.
#include "forms/line_target.h"

#include <QRgb>
#include <QtGlobal>

class QWidget;

namespace pelorix {

struct PanelRect {
    qint16 Left = 0;
    qint16 Top = 0;
    qint16 Right = 0;
    qint16 Bottom = 0;
};

enum PanelStyle : int {
    PanelRaised = 0,
    PanelSunken = 1,
    PanelGroove = 2,
    PanelRidge = 3,
    PanelDropShadow = 4,
    PanelFlat = 5
};

// Module state, readable for tests.
struct PanelDrawingState {
    QRgb bevelHighlight = 0; // &H00BBGGRR
    QRgb bevelFace = 0;
    QRgb bevelShadow = 0;
    qint16 pixelTwipsX = 0;
    qint16 pixelTwipsY = 0;
};
PanelDrawingState& PanelDrawing();

void InitPanelDrawing();
void DrawPanel(LineTarget& target, int style, int width, const PanelRect& rect);
// Draws on the control's parent form, which must be a LineTarget.
void FrameControl(QWidget& ctl, int margin, int style, int width);

} // namespace pelorix
