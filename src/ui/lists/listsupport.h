#pragma once

#include <QList>
#include <QPixmap>
#include <QString>
#include <QtGlobal>

class Platform;
class QPushButton;
class QWidget;

// A button that acts at most once per interval on the platform's clock: every press is
// remembered, a press counts only when the previous one is longer ago than the interval.
class RefreshThrottle {
public:
    static constexpr qint64 DefaultMs = 2300;
    explicit RefreshThrottle(Platform& platform, qint64 intervalMs = DefaultMs)
        : m_platform(&platform), m_interval(intervalMs) {}
    // True when this press may act.
    bool press();

private:
    Platform* m_platform;
    qint64 m_interval;
    qint64 m_last = 0;
    bool m_pressed = false;
};

// The list models' rows carry a `nick`. The row of `nick` as spelt there, -1 when there is none.
template <class Row> int IndexOfNick(const QList<Row>& rows, const QString& nick) {
    for (int i = 0; i < rows.size(); ++i)
        if (rows.at(i).nick == nick)
            return i;
    return -1;
}

// The nick of a row, empty outside the list.
template <class Row> QString NickAt(const QList<Row>& rows, int row) {
    return row >= 0 && row < rows.size() ? rows.at(row).nick : QString();
}

// Bullets of 9x17 pixels for the lists, drawn as filled dots of these colours (an invalid
// colour gives an empty bullet).
QList<QPixmap> MakeBullets(const QList<QColor>& colors);

// A push button of the list windows: not a default button (Enter stays with the lists and
// fields), its caption bold when asked.
QPushButton* ListButton(const QString& caption, QWidget* parent, bool bold = false);

// The window's close button is its cancel button: Escape hides the window like a click on it.
void HideOnEscape(QWidget* window);

// Server text for a tooltip: shown as written, never as markup.
QString PlainToolTip(const QString& text);

// The ten-channel limit of the join buttons.
constexpr int MaxChannels = 10;
QString TooManyChannelsText();
