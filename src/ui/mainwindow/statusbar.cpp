/*
 * Builds and paints the frame's status bar and the tips pane. The two small meters draw
 * themselves, while the bar and the pane arrange labels that their setters fill. A QLabel has no
 * click signal, so the bar and the pane install themselves as event filters on their labels and
 * turn mouse events into signals of their own. What a click leads to is left to whoever connects
 * to those signals.
 */
#include "ui/mainwindow/statusbar.h"

#include "support/formatting.h"
#include "ui/mainwindow/framelogic.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace {
// Length of the lag gradient from its green to its red end. It does not follow the panel's width;
// past this point the bar stays red.
constexpr int LagBarPixels = 126;
}

// ---------------------------------------------------------------------------------------------

LagMeter::LagMeter(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("lag"));
    setMinimumWidth(130);
    setToolTip(QStringLiteral("Lag (Doppelklick: messen)"));
}

void LagMeter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const float lag = Lag();
    // Written as a negation so that a NaN also ends here, which "lag <= 0" would let through. The
    // panel then stays plain black without text.
    if (!(lag > 0))
        return;
    const int w = frame::LagBarWidth(lag, width());
    // The bar image: green at no lag, through yellow, to red at five seconds.
    QLinearGradient g(0, 0, LagBarPixels, 0);
    // The colours are tied to panel positions, not to the bar's length: yellow lies at pixel 63,
    // so a short bar shows green alone and a longer one uncovers yellow and then red.
    g.setColorAt(0.0, QColor(0, 160, 0));
    g.setColorAt(0.5, QColor(220, 200, 0));
    g.setColorAt(1.0, QColor(200, 0, 0));
    // One pixel row above and below stays black as a border. The text is drawn afterwards so that
    // it lies on top of the bar.
    p.fillRect(QRect(0, 1, w, height() - 2), g);
    p.setPen(frame::LagIsHigh(lag) ? QColor(255, 24, 24) : Qt::white);
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, LagText());
}

// ---------------------------------------------------------------------------------------------

ActivityLight::ActivityLight(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ping"));
    setMinimumWidth(31);
    setToolTip(QStringLiteral("Datenverkehr"));
}

void ActivityLight::setFlags(bool sent, bool received) {
    // Unchanged flags return early, which saves a repaint when the same state is reported again.
    if (sent == m_sent && received == m_received)
        return;
    m_sent = sent;
    m_received = received;
    update();
}

void ActivityLight::paintEvent(QPaintEvent*) {
    // Two lights: sending (left, amber) and receiving (right, green), dark when idle.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pair is centred with a gap of 4. At the size hint of 31 x 18 this gives d = 10, y = 4
    // and x0 = 3, so the right light starts at 17 and four pixels remain beside it.
    const int d = qMin(10, height() - 4);
    const int y = (height() - d) / 2;
    const int x0 = (width() - 2 * d - 4) / 2;
    p.setPen(QColor(40, 40, 40));
    p.setBrush(m_sent ? QColor(255, 170, 0) : QColor(90, 70, 30));
    p.drawEllipse(QRect(x0, y, d, d));
    p.setBrush(m_received ? QColor(0, 220, 0) : QColor(30, 80, 30));
    p.drawEllipse(QRect(x0 + d + 4, y, d, d));
}

// ---------------------------------------------------------------------------------------------

FrameStatusBar::FrameStatusBar(std::function<QIcon(int)> icons, QWidget* parent)
    : QStatusBar(parent), m_icons(std::move(icons)) {
    setObjectName(QStringLiteral("sbrMain"));
    setSizeGripEnabled(true);

    // Icon and text share one holder widget, so that the status bar lays them out as a single
    // panel.
    auto* status = new QWidget(this);
    status->setObjectName(QStringLiteral("status"));
    auto* sl = new QHBoxLayout(status);
    sl->setContentsMargins(2, 0, 2, 0);
    sl->setSpacing(4);
    m_statusIcon = new QLabel(status);
    m_statusText = new QLabel(status);
    m_statusText->setTextFormat(Qt::PlainText);
    sl->addWidget(m_statusIcon);
    sl->addWidget(m_statusText, 1);
    status->setMinimumWidth(150);
    addWidget(status);

    m_lag = new LagMeter(this);
    addWidget(m_lag);

    m_notice = new QLabel(this);
    m_notice->setTextFormat(Qt::PlainText); // server text (nicknames) is never markup
    m_notice->setObjectName(QStringLiteral("notice"));
    // A label otherwise asks for the full width of its text, and a long notice would force the
    // frame wider. The value is 1 because a minimum of 0 counts as not set.
    m_notice->setMinimumWidth(1);
    m_notice->installEventFilter(this);
    addWidget(m_notice, 1);

    m_vip = new QLabel(this);
    m_vip->setObjectName(QStringLiteral("vip"));
    m_vip->setMinimumWidth(9);
    // Permanent widgets sit at the right end and are not covered by temporary status messages.
    addPermanentWidget(m_vip);

    m_activity = new ActivityLight(this);
    addPermanentWidget(m_activity);

    // These calls write to the labels and ask m_icons for pictures, so they have to follow the
    // creation of the panels, and the icon function must be callable.
    setStatus(53, frame::StateWord(0));
    setVipIcon(79);
}

void FrameStatusBar::setStatus(int icon, const QString& text) {
    m_statusIcon->setPixmap(m_icons(icon).pixmap(16, 16));
    m_statusText->setText(text);
}

void FrameStatusBar::setVipIcon(int icon) {
    // The index is stored because it cannot be read back from the pixmap.
    m_vipIconIndex = icon;
    m_vip->setPixmap(m_icons(icon).pixmap(16, 16));
}

// Handled events return true and go no further. A double click counts with any button, a release
// only with the right one; other events pass on to QStatusBar. The cast is sound because the event
// type has been checked first.
bool FrameStatusBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_notice) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            emit noticeDoubleClicked();
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::RightButton) {
                emit noticeRightClicked(me->globalPosition().toPoint());
                return true;
            }
        }
    }
    return QStatusBar::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------

TipsPane::TipsPane(std::function<QIcon(int)> icons, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("picTip"));
    setFrameShape(QFrame::StyledPanel);
    // A child widget does not paint its own background by default; without this the yellow set
    // below would not fill the pane.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 225));
    pal.setColor(QPalette::WindowText, Qt::black);
    // The close button too: with a dark desktop palette its light text vanished on the pane.
    pal.setColor(QPalette::ButtonText, Qt::black);
    setPalette(pal);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(6);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("btnClose"));
    m_close->setText(QStringLiteral("×"));
    m_close->setAutoRaise(true);
    m_close->setToolTip(QStringLiteral("Tipps ausblenden"));
    row->addWidget(m_close, 0, Qt::AlignTop);
    m_tipIcon = new QLabel(this);
    m_tipIcon->setPixmap(icons(64).pixmap(32, 32));
    m_warnIcon = new QLabel(this);
    m_warnIcon->setPixmap(icons(53).pixmap(32, 32));
    // Both icons have a place in the row, and one at a time is shown. Without an explicit hide()
    // this one would appear together with the pane.
    m_warnIcon->hide();
    row->addWidget(m_tipIcon, 0, Qt::AlignTop);
    row->addWidget(m_warnIcon, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_heading = new QLabel(this);
    QFont bold = m_heading->font();
    bold.setBold(true);
    m_heading->setFont(bold);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText); // a "WARN:" text from the server shows as sent
    m_text->setWordWrap(true);
    texts->addWidget(m_heading);
    texts->addWidget(m_text);
    row->addLayout(texts, 1);

    m_next = new QLabel(QStringLiteral("Nächster Tipp"), this);
    m_next->setObjectName(QStringLiteral("lblNext"));
    QFont link = m_next->font();
    link.setUnderline(true);
    m_next->setFont(link);
    QPalette lp = m_next->palette();
    lp.setColor(QPalette::WindowText, QColor(0, 0, 128));
    m_next->setPalette(lp);
    m_next->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_next, 0, Qt::AlignTop);

    // The two icons are left out, so clicks on them raise no signal. The close button reports
    // through its own clicked().
    for (QLabel* l : {m_heading, m_text, m_next})
        l->installEventFilter(this);
    connect(m_close, &QToolButton::clicked, this, &TipsPane::closeClicked);
}

// Sets both icons and the heading, as showWarning does, so that either may follow the other.
// Neither makes the pane itself visible; that is up to the caller.
void TipsPane::showTip(const QString& text) {
    m_heading->setText(QStringLiteral("Wusstest Du schon..."));
    m_tipIcon->show();
    m_warnIcon->hide();
    m_text->setText(text);
}

void TipsPane::showWarning(const QString& text) {
    m_tipIcon->hide();
    m_warnIcon->show();
    m_heading->setText(QStringLiteral("Wichtige Information"));
    m_text->setText(text);
}

bool TipsPane::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The filter sits on three labels: the link asks for the next tip, and the heading and the
        // text share labelClicked().
        if (watched == m_next)
            emit nextClicked();
        else
            emit labelClicked();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}
