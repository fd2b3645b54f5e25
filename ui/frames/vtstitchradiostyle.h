#pragma once
// The stitch-mode radio buttons of both photo-selection frames: their style
// (a 40 x 40 icon, highlighted when checked) and their button group.

#include "vtstitchoptions.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QString>

inline QString stitchRadioStyle(const char *name)
{
    return QStringLiteral("QRadioButton::indicator {width:40px;height:40px;border-radius:0px}"
                          "QRadioButton::indicator:checked {image: url(:/sk/icon/ico_Stitch_%1_highlight.png);}"
                          "QRadioButton::indicator:unchecked {image: url(:/sk/icon/ico_Stitch_%1.png);}")
        .arg(QLatin1String(name));
}

// Styles the four buttons and puts them in a new exclusive group owned by
// `owner`, each with its VtStitch::Mode as id. Nothing is checked or connected.
inline QButtonGroup *makeStitchGroup(QObject *owner, QAbstractButton *horizontal, QAbstractButton *vertical,
                                     QAbstractButton *tile, QAbstractButton *full)
{
    horizontal->setStyleSheet(stitchRadioStyle("H"));
    vertical->setStyleSheet(stitchRadioStyle("V"));
    tile->setStyleSheet(stitchRadioStyle("Tile"));
    full->setStyleSheet(stitchRadioStyle("360"));
    auto *group = new QButtonGroup(owner);
    group->setExclusive(true);
    group->addButton(horizontal, VtStitch::Horizontal);
    group->addButton(vertical, VtStitch::Vertical);
    group->addButton(tile, VtStitch::Tiles);
    group->addButton(full, VtStitch::Full360);
    return group;
}
