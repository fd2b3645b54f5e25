#pragma once
// PixmapButton: a push button painted from a pixmap instead of the style's
// button look, with a hover and checked look, a grey copy of the pixmap for
// the disabled state and optional fading while inactive. Pictures are drawn
// at twice the density of an ordinary screen: a 48 × 48 picture fills a
// 24 × 24 button.

#include <QPixmap>
#include <QPushButton>

#include <memory>

class PixmapButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(QSize fixedSize READ fixedSize WRITE setFixedSize)
    Q_PROPERTY(QPixmap pixmap READ pixmap WRITE setPixmap)
    Q_PROPERTY(bool fadeInactive READ fadeInactive WRITE setFadeInactive)
public:
    explicit PixmapButton(QWidget *parent = nullptr);
    ~PixmapButton() override;

    QSize fixedSize() const { return m_fixedSize; }
    void setFixedSize(const QSize &size);
    void setFixedSize(int w, int h) { setFixedSize(QSize(w, h)); }
    QPixmap pixmap() const;
    void setPixmap(const QPixmap &pixmap);
    bool fadeInactive() const { return m_fadeInactive; }
    void setFadeInactive(bool fade);

    // The grey copy drawn while disabled (null before a pixmap is set).
    QPixmap inactivePixmap() const;
    double pixmapRatio() const { return m_pixmapRatio; }
    // The device pixel ratio a pixmap gets on a screen of `screenRatio`;
    // 0 means it keeps its own.
    static double pixmapRatioFor(double screenRatio);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QSize m_fixedSize = QSize(32, 32);
    std::unique_ptr<QPixmap> m_pixmap;
    std::unique_ptr<QPixmap> m_inactivePixmap;
    bool m_fadeInactive = false;
    bool m_hovered = false;
    double m_screenRatio = 1.0;
    double m_pixmapRatio = 0.0;
    bool m_highDensity = false;
};
