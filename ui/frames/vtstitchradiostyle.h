#pragma once
// The style of the stitch-mode radio buttons of both photo-selection frames:
// a 40 x 40 icon, highlighted when checked.

#include <QString>

inline QString stitchRadioStyle(const char *name)
{
    return QStringLiteral("QRadioButton::indicator {width:40px;height:40px;border-radius:0px}"
                          "QRadioButton::indicator:checked {image: url(:/sk/icon/ico_Stitch_%1_highlight.png);}"
                          "QRadioButton::indicator:unchecked {image: url(:/sk/icon/ico_Stitch_%1.png);}")
        .arg(QLatin1String(name));
}
