// The built-in resources: every path the program opens exists, has the size
// its users lay out for, and the style sheet's first rule and images hold.

#include "support_widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImageReader>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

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
        // The reader is kept in a variable so that its errorString can explain a failed read.
        QImageReader reader(QString::fromLatin1(c.path));
        const QImage image = reader.read();
        // A null image means the path is missing or not decodable; the size check then catches
        // icons redrawn at another size.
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
    // Offset 20 is where the colour begins after "QPalette{background:" (9 + 11 characters), and
    // it runs for 7 characters. The warnings test slices the same range to build its palette.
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
    // Each listed psblack image must load as a non-null QImage.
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
    // Requiring more than ten matches stops a regex that matched nothing from passing the loop
    // above vacuously.
    EXPECT_GT(referenced, 10);
}

// Global because a Qt message handler is a plain function with no context pointer.
QStringList g_warnings;

void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Keeps warning, critical and fatal messages and drops debug and info output.
    if (type != QtDebugMsg && type != QtInfoMsg) {
        g_warnings << message;
    }
}

// The sheet parses as a whole and styles the standard widgets without a
// complaint from the toolkit, and the window takes its ground colour.
TEST(Resources, StyleSheetAppliesWithoutWarnings)
{
    QApplication *app = widgettesting::application();
    QFile file(QStringLiteral(":/qss/psblack.css"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString sheet = QString::fromLatin1(file.readAll());
    // Cleared first, because the global keeps messages from earlier tests in the same process.
    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    // The palette is built from the colour slice of the sheet, so the window's ground colour
    // matches the sheet's first rule.
    app->setPalette(QPalette(QColor(sheet.mid(20, 7))));
    app->setStyleSheet(sheet);
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *check = new QCheckBox(QStringLiteral("check"));
        check->setChecked(true);
        layout->addWidget(check);
        auto *partial = new QCheckBox(QStringLiteral("partial"));
        partial->setTristate(true);
        partial->setCheckState(Qt::PartiallyChecked);
        layout->addWidget(partial);
        layout->addWidget(new QRadioButton(QStringLiteral("radio")));
        layout->addWidget(new QPushButton(QStringLiteral("button")));
        layout->addWidget(new QSlider(Qt::Horizontal));
        layout->addWidget(new QSpinBox);
        auto *combo = new QComboBox;
        combo->addItems({QStringLiteral("one"), QStringLiteral("two")});
        layout->addWidget(combo);
        auto *tree = new QTreeWidget;
        auto *top = new QTreeWidgetItem(tree, {QStringLiteral("folder")});
        new QTreeWidgetItem(top, {QStringLiteral("photo")});
        layout->addWidget(tree);
        window.resize(240, 360);
        // grab renders the window without showing it. Pixel (1,1) must be the sheet's #222222
        // ground colour.
        const QImage shot = window.grab().toImage();
        EXPECT_EQ(shot.pixelColor(1, 1), QColor(0x22, 0x22, 0x22));
    }
    // The sheet and the message handler are restored, so that later tests in the same application
    // inherit neither.
    app->setStyleSheet(QString());
    qInstallMessageHandler(previous);
    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join(QLatin1Char('\n')).toStdString();
}

} // namespace
