#pragma once
// Answers the modal message boxes a frame shows while a test drives it: a
// timer watches for a visible QMessageBox, records its title, text and
// button texts, and presses the button at the scripted index; or, for a
// single box, reads its text and closes it.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <deque>

namespace messageboxtesting {

struct SeenBox {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QStringList buttons; // in the order they were added
};

class BoxAnswerer : public QObject {
public:
    // Presses buttons[answers[i]] on the i-th box; boxes beyond the script
    // get their first button.
    explicit BoxAnswerer(std::deque<int> answers = {}) : m_answers(std::move(answers))
    {
        connect(&m_timer, &QTimer::timeout, this, &BoxAnswerer::poll);
        m_timer.start(10);
    }

    const QList<SeenBox> &seen() const { return m_seen; }

private:
    void poll()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (box == nullptr || !box->isVisible() || box == m_answered) {
                continue;
            }
            SeenBox seen;
            seen.icon = box->icon();
            seen.title = box->windowTitle();
            seen.text = box->text();
            QList<QAbstractButton *> buttons = box->buttons();
            // buttons() lists by role; the order of addition is the order of
            // the children.
            QList<QAbstractButton *> ordered;
            for (QObject *child : box->findChildren<QAbstractButton *>()) {
                auto *button = static_cast<QAbstractButton *>(child);
                if (buttons.contains(button)) {
                    ordered << button;
                }
            }
            for (QAbstractButton *button : ordered) {
                seen.buttons << button->text();
            }
            m_seen << seen;
            int index = 0;
            if (!m_answers.empty()) {
                index = m_answers.front();
                m_answers.pop_front();
            }
            m_answered = box;
            if (index >= 0 && index < ordered.size()) {
                ordered.at(index)->click();
            } else {
                box->reject();
            }
            return;
        }
    }

    QTimer m_timer;
    std::deque<int> m_answers;
    QList<SeenBox> m_seen;
    QPointer<QMessageBox> m_answered;
};

// Clicks `button` and answers the text of the modal message box the click
// shows (closed without an answer), or an empty string when none showed.
inline QString clickAndReadBox(QAbstractButton *button)
{
    QString shown;
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->close();
        }
    });
    closer.start();
    button->click();
    return shown;
}

} // namespace messageboxtesting
