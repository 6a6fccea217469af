#pragma once

#include <functional>
#include <memory>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

// Runs `action` on the next modal window of type T once it is up (the test's own code is then
// blocked inside the exec() that opened it). What it saw is kept for the checks after. When no
// such window comes within 5 s, that is noted in `seen` together with the modal window that is
// up instead, which is closed so that the test goes on and fails with it.
class ModalHandler : public QObject {
public:
    QStringList seen;
    template <typename T> void on(std::function<void(T*)> action) {
        auto started = std::make_shared<QElapsedTimer>();
        started->start();
        poll<T>(std::move(action), started);
    }
    // Answers the next message box with `button`.
    void answer(QMessageBox::StandardButton button) {
        on<QMessageBox>([button](QMessageBox* box) { box->button(button)->click(); });
    }

private:
    template <typename T> void poll(std::function<void(T*)> action, std::shared_ptr<QElapsedTimer> started) {
        QTimer::singleShot(0, this, [this, action, started] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* w = qobject_cast<T*>(modal)) {
                if (auto* box = qobject_cast<QMessageBox*>(w))
                    seen << box->windowTitle() + u": " + box->text();
                action(w);
            } else if (started->elapsed() > 5000) {
                seen << QStringLiteral("no %1 came up; modal: %2")
                            .arg(QLatin1String(T::staticMetaObject.className()),
                                 modal ? QLatin1String(modal->metaObject()->className()) + u' ' +
                                             modal->windowTitle()
                                       : QStringLiteral("none"));
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
            } else {
                poll<T>(action, started);
            }
        });
    }
};
