#pragma once
// QToast: a short message that fades in over its parent (or, without one,
// as a frameless tool window over the primary screen), stays for a given
// time, fades out and hides, deleting itself when asked to. The frames show
// their notices through QToast::showToast.

#include <QDialog>

class QPropertyAnimation;

class QToast : public QDialog {
    Q_OBJECT
public:
    explicit QToast(QWidget *parent = nullptr);
    ~QToast() override;

    // The widget shown inside; a null widget changes nothing.
    void setContent(QWidget *widget);
    QWidget *content() const { return m_content; }
    // Time from showing until the toast starts to hide; 0 or less: never.
    void setDuration(int ms) { m_duration = ms; }
    void setHideAnimated(bool animated) { m_hideAnimated = animated; }
    void setDeleteOnHide(bool deleteOnHide) { m_deleteOnHide = deleteOnHide; }
    // The toast's centre as fractions of the parent's (or the screen's)
    // size. A value below 0 leaves it unset (the toast is not moved); a
    // value above 1 counts as 1.
    void setRelativePosition(double x, double y);
    void setCentered() { setRelativePosition(0.5, 0.5); }
    double relativeX() const { return m_relativeX; }
    double relativeY() const { return m_relativeY; }
    void startHideTimer(int ms);

    // Shows `text` in a self-deleting toast for durationMs milliseconds.
    static void showToast(const QString &text, int durationMs, double relativeX, double relativeY, QWidget *parent);

public slots:
    void StartShowAnimation();
    void StartHideAnimation();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void hideNow();

    QWidget *m_content = nullptr;
    double m_relativeX = -1.0;
    double m_relativeY = -1.0;
    int m_duration = -1;
    bool m_hideAnimated = true;
    bool m_deleteOnHide = false;
    QPropertyAnimation *m_hideAnimation = nullptr;
    QPropertyAnimation *m_showAnimation = nullptr;
};
