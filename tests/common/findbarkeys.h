#pragma once

#include "ui/chat/chatfindbar.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

// Shows a chat window as the active one, puts the focus into its input line and presses Ctrl+F
// there, as a user opens the find bar. The window's find bar once it is open with the focus in
// its text, else null.
inline ChatFindBar* OpenFindBarByKey(QWidget* window) {
    window->show();
    QApplication::setActiveWindow(window);
    if (!QTest::qWaitForWindowActive(window))
        return nullptr;
    auto* input = window->findChild<QComboBox*>();
    if (!input || !input->lineEdit())
        return nullptr;
    input->lineEdit()->setFocus();
    QTest::keyClick(input->lineEdit(), Qt::Key_F, Qt::ControlModifier);
    auto* bar = window->findChild<ChatFindBar*>();
    return bar && bar->isVisible() && bar->textField()->hasFocus() ? bar : nullptr;
}
