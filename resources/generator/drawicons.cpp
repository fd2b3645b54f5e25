// Draws every picture under resources/ (icons, cursors, the style sheet's
// images). It is not part of the build: run it by hand after a change and
// commit the PNG files it writes beside the style sheet and the icons.
//
//   g++ -std=c++17 -fPIC resources/generator/drawicons.cpp \
//       $(pkg-config --cflags --libs Qt6Gui) -o /tmp/drawicons
//   QT_QPA_PLATFORM=offscreen /tmp/drawicons resources
//
// Everything is drawn from lines, rectangles and arcs (no fonts), so the
// output does not depend on the fonts of the machine.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// Palette shared by the pictures: white and grey for ordinary strokes, teal for highlighted and
// checked states, dark for disabled outlines, red and green for the blend cursors and blue for the
// update icon.
const QColor kWhite(0xDC, 0xDC, 0xDC);
const QColor kGrey(0x9A, 0x9A, 0x9A);
const QColor kDark(0x48, 0x48, 0x48);
const QColor kTeal(0x00, 0xBB, 0x9E);
const QColor kBlue(0x43, 0x9C, 0xF3);
const QColor kRed(0xE0, 0x40, 0x40);
const QColor kGreen(0x30, 0xC0, 0x50);

// Folder given on the command line; every path passed to save is relative to it.
QString g_root;
// Number of pictures written so far, printed by main at the end.
int g_count = 0;

// Draws one picture through the callback onto a transparent w×h ARGB canvas, then writes it as PNG
// under g_root. Any write failure ends the program with status 1 rather than going on.
void save(const QString &path, int w, int h, const std::function<void(QPainter &)> &draw)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is saved, so every stroke is in the
        // image when it is written.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
    }
    const QString file = g_root + QLatin1Char('/') + path;
    // Creates missing parent folders such as sk/icon or qss/psblack.
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (!image.save(file, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        std::exit(1);
    }
    ++g_count;
}

// Every stroke in this file uses round caps and joins.
QPen pen(const QColor &c, double width)
{
    return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A digit 1, 2 or 3 as strokes inside the box (x, y, w, h).
QPainterPath digit(int n, double x, double y, double w, double h)
{
    QPainterPath path;
    // Any n other than 1 or 2 draws the 3. Coordinates are fractions of the box, and some control
    // points lie outside it (for example y − h·0.05 or y + h·1.1), so the curves may slightly
    // overshoot the box.
    if (n == 1) {
        path.moveTo(x + w * 0.25, y + h * 0.2);
        path.lineTo(x + w * 0.55, y);
        path.lineTo(x + w * 0.55, y + h);
        path.moveTo(x + w * 0.25, y + h);
        path.lineTo(x + w * 0.85, y + h);
    } else if (n == 2) {
        path.moveTo(x + w * 0.05, y + h * 0.25);
        path.cubicTo(x + w * 0.1, y - h * 0.05, x + w * 0.95, y - h * 0.05, x + w * 0.9, y + h * 0.3);
        path.cubicTo(x + w * 0.85, y + h * 0.55, x + w * 0.2, y + h * 0.75, x + w * 0.05, y + h);
        path.lineTo(x + w * 0.95, y + h);
    } else {
        path.moveTo(x + w * 0.1, y + h * 0.1);
        path.cubicTo(x + w * 0.5, y - h * 0.1, x + w * 1.05, y + h * 0.1, x + w * 0.8, y + h * 0.38);
        path.quadTo(x + w * 0.65, y + h * 0.48, x + w * 0.4, y + h * 0.48);
        path.moveTo(x + w * 0.4, y + h * 0.48);
        path.quadTo(x + w * 1.05, y + h * 0.5, x + w * 0.9, y + h * 0.8);
        path.cubicTo(x + w * 0.75, y + h * 1.1, x + w * 0.2, y + h * 1.05, x + w * 0.05, y + h * 0.85);
    }
    return path;
}

// A pointer arrow with its tip at (x, y) and the given height.
QPainterPath pointer(double x, double y, double h)
{
    // The outline runs down the left edge to h, out along the tail, which reaches 1.08·h, and back
    // through the wing at 0.75·h across before closing at the tip.
    QPainterPath path;
    path.moveTo(x, y);
    path.lineTo(x, y + h);
    path.lineTo(x + h * 0.28, y + h * 0.74);
    path.lineTo(x + h * 0.46, y + h * 1.08);
    path.lineTo(x + h * 0.6, y + h * 1.0);
    path.lineTo(x + h * 0.42, y + h * 0.68);
    path.lineTo(x + h * 0.75, y + h * 0.68);
    path.closeSubpath();
    return path;
}

// A circular arrow of radius r around (cx, cy), open at the top right, with
// its head at the end of the arc.
void circularArrow(QPainter &p, double cx, double cy, double r, double width, const QColor &c)
{
    p.setPen(pen(c, width));
    p.setBrush(Qt::NoBrush);
    const QRectF box(cx - r, cy - r, 2 * r, 2 * r);
    // Qt arc angles are in sixteenths of a degree, counter-clockwise from three o'clock. The arc
    // starts at 60° and sweeps 280° to 340°, leaving an 80° gap from 340° round to 60°.
    p.drawArc(box, 60 * 16, 280 * 16);
    // The head sits at the arc's start point, 60° up from the right. The sine is subtracted
    // because image y grows downward.
    const double a = 60.0 * M_PI / 180.0;
    const QPointF end(cx + r * std::cos(a), cy - r * std::sin(a));
    QPainterPath head;
    // The head size follows the stroke width: a 4.5 pen gives s = 9.9, a 2.6 pen gives s = 5.72.
    const double s = width * 2.2;
    head.moveTo(end + QPointF(s * 1.1, -s * 0.2));
    head.lineTo(end + QPointF(-s * 0.5, -s * 0.9));
    head.lineTo(end + QPointF(-s * 0.1, s * 0.9));
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(head);
}

// Draws a 40×40 icon under sk/icon with a rounded frame in colour c. It then leaves the pen off
// and the brush set to c, so shape only has to fill its parts.
void stitchIcon(const QString &name, const QColor &c, const std::function<void(QPainter &)> &shape)
{
    save(QStringLiteral("sk/icon/%1.png").arg(name), 40, 40, [&](QPainter &p) {
        p.setPen(pen(c, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(1.5, 1.5, 37, 37), 5, 5);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        shape(p);
    });
}

// Writes the four stitch-layout icons with the given name suffix. drawAll calls it once plain in
// grey and once with _highlight in teal.
void stitchIcons(const QString &suffix, const QColor &c)
{
    stitchIcon(QStringLiteral("ico_Stitch_H") + suffix, c, [](QPainter &p) {
        // Three 8-wide columns 9 apart at x = 7, 16 and 25; the last ends at 33, inside the frame
        // that spans 1.5 to 38.5.
        for (int i = 0; i < 3; ++i) {
            p.drawRect(QRectF(7 + i * 9, 13, 8, 14));
        }
    });
    stitchIcon(QStringLiteral("ico_Stitch_V") + suffix, c, [](QPainter &p) {
        for (int i = 0; i < 3; ++i) {
            p.drawRect(QRectF(13, 7 + i * 9, 14, 8));
        }
    });
    stitchIcon(QStringLiteral("ico_Stitch_Tile") + suffix, c, [](QPainter &p) {
        for (int i = 0; i < 2; ++i) {
            for (int j = 0; j < 2; ++j) {
                p.drawRect(QRectF(9 + i * 12, 9 + j * 12, 10, 10));
            }
        }
    });
    // Captures c because this shape switches to a stroked ellipse and must set the fill again for
    // the arrow head.
    stitchIcon(QStringLiteral("ico_Stitch_360") + suffix, c, [c](QPainter &p) {
        p.setBrush(Qt::NoBrush);
        p.setPen(pen(c, 3.0));
        p.drawEllipse(QRectF(8, 13, 24, 14));
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        QPainterPath head;
        head.moveTo(27, 24);
        head.lineTo(34, 28);
        head.lineTo(26, 31);
        head.closeSubpath();
        p.drawPath(head);
    });
}

// n is 1, 2 or 3. It indexes the colour table as n − 1 and selects the digit drawn in the badge.
void pointMarker(int n)
{
    static const QColor colours[] = {QColor(0xF0, 0x50, 0x50), QColor(0x50, 0xD0, 0x60), QColor(0x50, 0x90, 0xF0)};
    const QColor c = colours[n - 1];
    save(QStringLiteral("sk/icon/ico_Point%1.png").arg(n), 46, 46, [&](QPainter &p) {
        // Crosshair through the centre, a ring around it and the number
        // in the upper right quarter.
        p.setPen(pen(Qt::black, 3.0));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(23, 23), 10, 10);
        // Each ring and line is drawn twice, a wider black stroke first and a narrower coloured
        // one on top, so the coloured mark has a dark outline.
        p.setPen(pen(c, 1.6));
        p.drawEllipse(QPointF(23, 23), 10, 10);
        p.setPen(pen(Qt::black, 2.6));
        p.drawLine(QPointF(23, 8), QPointF(23, 38));
        p.drawLine(QPointF(8, 23), QPointF(38, 23));
        p.setPen(pen(c, 1.2));
        p.drawLine(QPointF(23, 8), QPointF(23, 38));
        p.drawLine(QPointF(8, 23), QPointF(38, 23));
        p.setPen(Qt::NoPen);
        // A semi-transparent dark badge of radius 8 centred at (37, 9); the digit box at (34, 5),
        // 6.5 wide and 8 high, sits inside it.
        p.setBrush(QColor(0, 0, 0, 170));
        p.drawEllipse(QPointF(37, 9), 8, 8);
        const QPainterPath d = digit(n, 34, 5, 6.5, 8);
        p.setBrush(Qt::NoBrush);
        p.setPen(pen(Qt::white, 1.6));
        p.drawPath(d);
    });
}

// mark 0 draws an empty box, 1 a tick and 2 a bar for the partial state. Disabled boxes get a
// darker outline and fill and a muted teal mark.
void checkbox(const QString &name, bool enabled, int mark)
{
    save(QStringLiteral("qss/psblack/%1.png").arg(name), 16, 16, [&](QPainter &p) {
        p.setPen(pen(enabled ? kGrey : kDark, 1.0));
        p.setBrush(enabled ? QColor(0x2E, 0x2E, 0x2E) : QColor(0x28, 0x28, 0x28));
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
        const QColor c = enabled ? kTeal : QColor(0x5A, 0x6E, 0x6A);
        if (mark == 1) {
            p.setPen(pen(c, 2.0));
            p.setBrush(Qt::NoBrush);
            QPainterPath tick;
            tick.moveTo(4.5, 8.2);
            tick.lineTo(7, 10.8);
            tick.lineTo(11.5, 5.2);
            p.drawPath(tick);
        } else if (mark == 2) {
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawRect(QRectF(4.5, 7, 7, 2));
        }
    });
}

// Same scheme as checkbox: a grey or dark ring, with a filled teal or muted centre dot only when
// checked.
void radio(const QString &name, bool enabled, bool checked)
{
    save(QStringLiteral("qss/psblack/%1.png").arg(name), 16, 16, [&](QPainter &p) {
        p.setPen(pen(enabled ? kGrey : kDark, 1.0));
        p.setBrush(enabled ? QColor(0x2E, 0x2E, 0x2E) : QColor(0x28, 0x28, 0x28));
        p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
        if (checked) {
            p.setPen(Qt::NoPen);
            p.setBrush(enabled ? kTeal : QColor(0x5A, 0x6E, 0x6A));
            p.drawEllipse(QPointF(8, 8), 3.5, 3.5);
        }
    });
}

// A small solid triangle pointing in `degrees` (0 = right, 90 = down).
void triangle(const QString &name, int size, double degrees, const QColor &c)
{
    save(QStringLiteral("qss/psblack/%1.png").arg(name), size, size, [&](QPainter &p) {
        // The painter is moved to the centre and rotated, so one right-pointing shape serves every
        // direction. With size 10, r = 3.2: the tip is 3.2 px from the centre and the base 1.92 px
        // behind it.
        p.translate(size / 2.0, size / 2.0);
        p.rotate(degrees);
        const double r = size * 0.32;
        QPainterPath t;
        t.moveTo(r, 0);
        t.lineTo(-r * 0.6, -r);
        t.lineTo(-r * 0.6, r);
        t.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPath(t);
    });
}

void drawAll()
{
    // Cursors. The fine-tune area cursor has its hot spot at the centre:
    // a four-way arrow. The blend cursors have it at (0, 0): a pointer.
    save(QStringLiteral("sk/icon/cur_Arrow.png"), 32, 32, [](QPainter &p) {
        QPainterPath arrows;
        // c is the centre, a the distance to each arrow tip, w the shaft half-width and hw the
        // head half-width. Each arm is built pointing up and then rotated into place.
        const double c = 16, a = 13, w = 2, hw = 5;
        for (int i = 0; i < 4; ++i) {
            QTransform t;
            t.translate(c, c);
            t.rotate(90 * i);
            QPainterPath one;
            one.moveTo(-w, 0);
            one.lineTo(-w, -a + hw);
            one.lineTo(-hw, -a + hw);
            one.lineTo(0, -a);
            one.lineTo(hw, -a + hw);
            one.lineTo(w, -a + hw);
            one.lineTo(w, 0);
            one.closeSubpath();
            // united merges the four arms into one outline, so the black stroke does not draw the
            // arms' edges where they overlap at the centre.
            arrows = arrows.united(t.map(one));
        }
        p.setPen(pen(Qt::black, 2.0));
        p.setBrush(Qt::white);
        p.drawPath(arrows);
    });
    // Both blend cursors share the white pointer: a green badge with a plus when valid, a red
    // badge with a cross when not.
    for (bool valid : {true, false}) {
        save(valid ? QStringLiteral("sk/icon/cur_Blend_valid.png") : QStringLiteral("sk/icon/cur_Blend_invalid.png"),
             32, 32, [valid](QPainter &p) {
                 p.setPen(pen(Qt::black, 1.5));
                 p.setBrush(Qt::white);
                 // Tip at (1, 1) puts the pointer at the image corner, one pixel in so the 1.5
                 // stroke is not cut off.
                 p.drawPath(pointer(1, 1, 18));
                 const QPointF c(23, 23);
                 p.setPen(pen(Qt::black, 1.0));
                 p.setBrush(valid ? kGreen : kRed);
                 p.drawEllipse(c, 7.5, 7.5);
                 p.setPen(pen(Qt::white, 2.0));
                 if (valid) {
                     p.drawLine(c + QPointF(-4, 0), c + QPointF(4, 0));
                     p.drawLine(c + QPointF(0, -4), c + QPointF(0, 4));
                 } else {
                     p.drawLine(c + QPointF(-3.5, -3.5), c + QPointF(3.5, 3.5));
                     p.drawLine(c + QPointF(-3.5, 3.5), c + QPointF(3.5, -3.5));
                 }
             });
    }

    save(QStringLiteral("sk/icon/icon_restore.png"), 32, 32, [](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 150));
        p.drawEllipse(QPointF(16, 16), 15.5, 15.5);
        QTransform mirror;
        // Translating by the width and then scaling x by −1 mirrors the painter, so the circular
        // arrow runs the other way round.
        p.translate(32, 0);
        p.scale(-1, 1);
        circularArrow(p, 16, 16, 9, 2.6, Qt::white);
    });
    // One marker each for points 1, 2 and 3.
    for (int n = 1; n <= 3; ++n) {
        pointMarker(n);
    }
    stitchIcons(QString(), kGrey);
    stitchIcons(QStringLiteral("_highlight"), kTeal);

    // 48 × 48 pictures that the buttons draw at half size.
    save(QStringLiteral("sk/icon/home12.png"), 48, 48, [](QPainter &p) {
        // The roof is an open stroke and the body an open outline with a door gap between x = 20
        // and 28; both use the same 4.5 white pen.
        QPainterPath house;
        house.moveTo(6, 24);
        house.lineTo(24, 7);
        house.lineTo(42, 24);
        p.setPen(pen(kWhite, 4.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(house);
        QPainterPath body;
        body.moveTo(12, 22);
        body.lineTo(12, 41);
        body.lineTo(20, 41);
        body.lineTo(20, 30);
        body.lineTo(28, 30);
        body.lineTo(28, 41);
        body.lineTo(36, 41);
        body.lineTo(36, 22);
        p.drawPath(body);
    });
    save(QStringLiteral("sk/icon/refresh.png"), 48, 48, [](QPainter &p) { circularArrow(p, 24, 25, 15, 4.5, kWhite); });

    // Thumbnail placeholders.
    for (bool error : {false, true}) {
        // Both variants share the framed placeholder: the error one crosses it out in red, the
        // other shows a hill and a sun.
        save(error ? QStringLiteral("sk/icon/icon_loading_error.png") : QStringLiteral("sk/icon/icon_loading.png"), 64,
             64, [error](QPainter &p) {
                 p.setPen(pen(kGrey, 2.0));
                 p.setBrush(QColor(0x33, 0x33, 0x33));
                 p.drawRoundedRect(QRectF(6, 12, 52, 40), 4, 4);
                 if (error) {
                     p.setPen(pen(kRed, 4.0));
                     p.drawLine(QPointF(22, 22), QPointF(42, 42));
                     p.drawLine(QPointF(22, 42), QPointF(42, 22));
                 } else {
                     // A mountain and a sun: a photo still on its way.
                     p.setPen(Qt::NoPen);
                     p.setBrush(kGrey);
                     QPainterPath hill;
                     hill.moveTo(10, 48);
                     hill.lineTo(26, 28);
                     hill.lineTo(36, 40);
                     hill.lineTo(42, 33);
                     hill.lineTo(54, 48);
                     hill.closeSubpath();
                     p.drawPath(hill);
                     p.drawEllipse(QPointF(44, 22), 4, 4);
                 }
             });
    }

    save(QStringLiteral("icons/update.png"), 96, 96, [](QPainter &p) {
        // A vertical gradient from lighter to darker blue fills the circle behind a white down
        // arrow over a bar.
        QLinearGradient g(0, 0, 0, 96);
        g.setColorAt(0, kBlue.lighter(120));
        g.setColorAt(1, kBlue.darker(130));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(QPointF(48, 48), 44, 44);
        QPainterPath arrow;
        arrow.moveTo(40, 20);
        arrow.lineTo(56, 20);
        arrow.lineTo(56, 48);
        arrow.lineTo(68, 48);
        arrow.lineTo(48, 70);
        arrow.lineTo(28, 48);
        arrow.lineTo(40, 48);
        arrow.closeSubpath();
        p.setBrush(Qt::white);
        p.drawPath(arrow);
        p.setPen(pen(Qt::white, 5));
        p.drawLine(QPointF(28, 77), QPointF(68, 77));
    });

    // The style sheet's images.
    triangle(QStringLiteral("add_top"), 10, -90, kWhite);
    // Angles follow triangle's rule (0 = right, 90 = down): −90 points up and 180 left.
    triangle(QStringLiteral("add_bottom"), 10, 90, kWhite);
    triangle(QStringLiteral("add_left"), 10, 180, kWhite);
    triangle(QStringLiteral("add_right"), 10, 0, kWhite);
    // Tree branches point right when closed and down when open, in grey and slightly larger.
    triangle(QStringLiteral("branch_close"), 12, 0, kGrey);
    triangle(QStringLiteral("branch_open"), 12, 90, kGrey);
    triangle(QStringLiteral("calendar_prevmonth"), 16, 180, kWhite);
    triangle(QStringLiteral("calendar_nextmonth"), 16, 0, kWhite);
    // Each checkbox state has an enabled file and a _disable file; mark 0 is none, 1 a tick, 2 the
    // partial bar.
    checkbox(QStringLiteral("checkbox_unchecked"), true, 0);
    checkbox(QStringLiteral("checkbox_unchecked_disable"), false, 0);
    checkbox(QStringLiteral("checkbox_checked"), true, 1);
    checkbox(QStringLiteral("checkbox_checked_disable"), false, 1);
    checkbox(QStringLiteral("checkbox_parcial"), true, 2);
    checkbox(QStringLiteral("checkbox_parcial_disable"), false, 2);
    radio(QStringLiteral("radiobutton_unchecked"), true, false);
    radio(QStringLiteral("radiobutton_unchecked_disable"), false, false);
    radio(QStringLiteral("radiobutton_checked"), true, true);
    radio(QStringLiteral("radiobutton_checked_disable"), false, true);
}

} // namespace

int main(int argc, char **argv)
{
    // The application object is created first so that QtGui is set up before any painting.
    QGuiApplication app(argc, argv);
    // Exactly one argument, the resources folder, is accepted; anything else prints usage and
    // exits with status 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: drawicons RESOURCE_FOLDER\n");
        return 2;
    }
    g_root = QString::fromLocal8Bit(argv[1]);
    drawAll();
    std::printf("%d pictures written under %s\n", g_count, argv[1]);
    return 0;
}
