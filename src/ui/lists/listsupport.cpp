/*
 * Holds the small helpers the list windows share: a press throttle on the platform's clock, bullet
 * drawing, button and Escape set-up, and two text helpers.
 */
#include "ui/lists/listsupport.h"

#include "platform/platform.h"

#include <QColor>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>

bool RefreshThrottle::press() {
    const qint64 now = m_platform->tickCount();
    // Refused presses move m_last too, so steady pressing keeps the button blocked. With 2300 ms,
    // presses at 0, 2000 and 4000 let only the first act; one at 6301 acts again, being 2301 after
    // the last. m_pressed lets the very first press through whatever the clock says.
    const bool acts = !m_pressed || now - m_last > m_interval;
    m_pressed = true;
    m_last = now;
    return acts;
}

QList<QPixmap> MakeBullets(const QList<QColor>& colors) {
    QList<QPixmap> out;
    for (const QColor& c : colors) {
        QPixmap bullet(9, 17);
        // A new pixmap has undefined contents, so it is cleared even when no dot follows.
        bullet.fill(Qt::transparent);
        if (c.isValid()) {
            QPainter paint(&bullet);
            paint.setRenderHint(QPainter::Antialiasing);
            paint.setBrush(c);
            paint.setPen(Qt::NoPen);
            paint.drawEllipse(QRectF(1, 5, 7, 7));
        }
        out << bullet;
    }
    return out;
}

QPushButton* ListButton(const QString& caption, QWidget* parent, bool bold) {
    auto* b = new QPushButton(caption, parent);
    b->setAutoDefault(false);
    if (bold) {
        QFont f = b->font();
        f.setBold(true);
        b->setFont(f);
    }
    return b;
}

void HideOnEscape(QWidget* window) {
    auto* cancel = new QShortcut(QKeySequence::Cancel, window);
    QObject::connect(cancel, &QShortcut::activated, window, &QWidget::hide);
}

QString PlainToolTip(const QString& text) {
    if (text.isEmpty())
        return QString();
    // Rich text with every character escaped: the tooltip never guesses markup in the text.
    return QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>");
}

QString TooManyChannelsText() {
    return QStringLiteral("Es sind maximal %1 Channels pro Benutzer erlaubt")
        .replace(QStringLiteral("%1"), QString::number(MaxChannels));
}
