/*
 * Provides the options window's small helpers: a colour field and a text label that report left
 * clicks, a modal message box and a colour chooser. Both labels queue their clicked signal, so a
 * connected slot starts only after the mouse event has been handled. Colours are kept as
 * 0x00BBGGRR numbers and become a QColor just for painting or for the chooser.
 */
#include "ui/settings/optionwidgets.h"

#include <QColorDialog>
#include <QMouseEvent>
#include <QPointer>

ColourSwatch::ColourSwatch(QWidget* parent) : QLabel(parent) {
    setAutoFillBackground(true);
    setFrameShape(QFrame::Box);
    setMinimumSize(22, 22);
    setCursor(Qt::PointingHandCursor);
    setColour(0);
}

void ColourSwatch::setColour(quint32 colour) {
    // Drops the top byte, so colour() stays a plain 0x00BBGGRR value: 0xFF0000FF is kept as
    // 0x0000FF, which is red.
    m_colour = colour & 0xFFFFFF;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ProfileQColor(m_colour));
    setPalette(pal);
}

void ColourSwatch::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // Reported after the event has been handled: what the click opens is modal, and this label
    // may be gone (with its window) when that returns.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        QMetaObject::invokeMethod(this, &ColourSwatch::clicked, Qt::QueuedConnection);
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        QMetaObject::invokeMethod(this, &ClickableLabel::clicked, Qt::QueuedConnection);
}

int OptionsMessage(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text,
                   QMessageBox::StandardButtons buttons) {
    // On the heap with a guard: a parent deleted while exec() waits takes the box along, the
    // pointer turns null and NoButton is returned.
    QPointer<QMessageBox> box = new QMessageBox(icon, caption, text, buttons, parent);
    box->setTextFormat(Qt::PlainText);
    box->exec();
    if (!box)
        return QMessageBox::NoButton;
    const int pressed = box->standardButton(box->clickedButton());
    box->deleteLater();
    return pressed;
}

bool PickColour(quint32& colour, const QString& title) {
    QColorDialog dialog(ProfileQColor(colour));
    if (!title.isEmpty())
        dialog.setWindowTitle(title);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    colour = ProfileColour(dialog.selectedColor());
    return true;
}
