#pragma once
// QFileListWidget: a list widget whose mouse press is the item view's
// standard one. No form places it.

#include <QListWidget>

class QFileListWidget : public QListWidget {
    Q_OBJECT
public:
    explicit QFileListWidget(QWidget *parent = nullptr);
    ~QFileListWidget() override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
};
