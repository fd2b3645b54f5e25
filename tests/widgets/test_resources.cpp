// The built-in resources: every path the program opens exists, has the size
// its users lay out for, and the style sheet's first rule and images hold.

#include "widgettesting.h"

#include <QFile>
#include <QImageReader>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

TEST(Resources, EveryPictureOpensAtItsSize)
{
    widgettesting::application();
    struct Case {
        const char *path;
        QSize size;
    };
    const Case cases[] = {
        {":/sk/icon/cur_Arrow.png", QSize(32, 32)},
        {":/sk/icon/cur_Blend_valid.png", QSize(32, 32)},
        {":/sk/icon/cur_Blend_invalid.png", QSize(32, 32)},
        {":/sk/icon/icon_restore.png", QSize(32, 32)},
        {":/sk/icon/ico_Point1.png", QSize(46, 46)},
        {":/sk/icon/ico_Point2.png", QSize(46, 46)},
        {":/sk/icon/ico_Point3.png", QSize(46, 46)},
        {":/sk/icon/ico_Stitch_H.png", QSize(40, 40)},
        {":/sk/icon/ico_Stitch_H_highlight.png", QSize(40, 40)},
        {":/sk/icon/ico_Stitch_V.png", QSize(40, 40)},
        {":/sk/icon/ico_Stitch_V_highlight.png", QSize(40, 40)},
        {":/sk/icon/ico_Stitch_360.png", QSize(40, 40)},
        {":/sk/icon/ico_Stitch_360_highlight.png", QSize(40, 40)},
        {":/sk/icon/ico_Stitch_Tile.png", QSize(40, 40)},
        {":/sk/icon/ico_Stitch_Tile_highlight.png", QSize(40, 40)},
        {":/sk/icon/home12.png", QSize(48, 48)},
        {":/sk/icon/refresh.png", QSize(48, 48)},
        {":/sk/icon/icon_loading.png", QSize(64, 64)},
        {":/sk/icon/icon_loading_error.png", QSize(64, 64)},
        {":/icons/update.png", QSize(96, 96)},
    };
    for (const Case &c : cases) {
        QImageReader reader(QString::fromLatin1(c.path));
        const QImage image = reader.read();
        EXPECT_FALSE(image.isNull()) << c.path << ": " << reader.errorString().toStdString();
        EXPECT_EQ(image.size(), c.size) << c.path;
    }
}

TEST(Resources, StyleSheetBeginsWithItsPaletteRuleAndItsImagesOpen)
{
    widgettesting::application();
    QFile file(QStringLiteral(":/qss/psblack.css"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString sheet = QString::fromLatin1(file.readAll());
    EXPECT_TRUE(sheet.startsWith(QLatin1String("QPalette{background:#222222;}")));
    EXPECT_EQ(sheet.mid(20, 7), QLatin1String("#222222"));

    const char *names[] = {"add_bottom",
                           "add_left",
                           "add_right",
                           "add_top",
                           "branch_close",
                           "branch_open",
                           "calendar_nextmonth",
                           "calendar_prevmonth",
                           "checkbox_checked",
                           "checkbox_checked_disable",
                           "checkbox_parcial",
                           "checkbox_parcial_disable",
                           "checkbox_unchecked",
                           "checkbox_unchecked_disable",
                           "radiobutton_checked",
                           "radiobutton_checked_disable",
                           "radiobutton_unchecked",
                           "radiobutton_unchecked_disable"};
    for (const char *name : names) {
        const QString path = QStringLiteral(":/qss/psblack/%1.png").arg(QLatin1String(name));
        EXPECT_FALSE(QImage(path).isNull()) << name;
    }
    // Every image the sheet names is there.
    static const QRegularExpression url(QStringLiteral("url\\((:/[^)]+)\\)"));
    int referenced = 0;
    for (const QRegularExpressionMatch &m : url.globalMatch(sheet)) {
        ++referenced;
        EXPECT_TRUE(QFile::exists(m.captured(1))) << m.captured(1).toStdString();
    }
    EXPECT_GT(referenced, 10);
}

} // namespace
