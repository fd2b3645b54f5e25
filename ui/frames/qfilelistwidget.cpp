/*
 * Implements a list widget whose mouse press override passes each press unchanged to QListWidget's
 * own handling.
 */
#include "qfilelistwidget.h"

QFileListWidget::QFileListWidget(QWidget *parent) : QListWidget(parent) {}

QFileListWidget::~QFileListWidget() = default;

void QFileListWidget::mousePressEvent(QMouseEvent *event)
{
    QListWidget::mousePressEvent(event);
}
