#pragma once

#include <QColor>
#include <QLabel>
#include <QMessageBox>

// Profile colours are 0x00BBGGRR.
inline QColor ProfileQColor(quint32 bgr) {
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}
inline quint32 ProfileColour(const QColor& c) {
    return quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16);
}

// A label that shows a colour (0x00BBGGRR) and reports left clicks.
class ColourSwatch : public QLabel {
    Q_OBJECT
public:
    explicit ColourSwatch(QWidget* parent = nullptr);
    quint32 colour() const { return m_colour; }
    void setColour(quint32 colour);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    quint32 m_colour = 0;
};

// A label that reports left clicks (the font sample).
class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// A modal message box of the options window. It may outlive `parent`: the frame can delete the
// options window while the box waits (session end), so callers check their own guard afterwards.
// Returns the button pressed (QMessageBox::NoButton when the box went away unanswered).
int OptionsMessage(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text,
                   QMessageBox::StandardButtons buttons = QMessageBox::Ok);

// The system colour chooser, not owned by any window; false when nothing was chosen.
bool PickColour(quint32& colour, const QString& title = QString());
