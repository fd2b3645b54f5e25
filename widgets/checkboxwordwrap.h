#pragma once
// CheckBoxWordWrap: a check box whose text is a separate word-wrapping
// label, so that long texts wrap inside the available width; clicking the
// text toggles the box.

#include <QCheckBox>

class ClickableLabel;
class QHBoxLayout;

class CheckBoxWordWrap : public QCheckBox {
    Q_OBJECT
    Q_PROPERTY(bool wordwrap READ wordWrap WRITE setWordWrap)
    Q_PROPERTY(QString text READ text WRITE setText)
public:
    explicit CheckBoxWordWrap(QWidget *parent = nullptr);
    explicit CheckBoxWordWrap(const QString &text, QWidget *parent = nullptr);
    ~CheckBoxWordWrap() override;

    bool wordWrap() const;
    void setWordWrap(bool wrap);
    QString text() const;
    void setText(const QString &text);
    ClickableLabel *label() const { return m_label; }

    QSize sizeHint() const override;

public slots:
    void labelIsClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void setUp();

    int m_spacing = 5;
    QHBoxLayout *m_layout = nullptr;
    ClickableLabel *m_label = nullptr;
};
