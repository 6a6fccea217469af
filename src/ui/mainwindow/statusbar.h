/*
 * Declares the widgets of the frame's status bar and the tips pane. Values go in through setters
 * and clicks come out as signals, so the widgets need no knowledge of the frame. Text getters read
 * straight from the labels, which hold the only copy. Child widgets are raw pointers set in the
 * constructors and deleted by their Qt parent.
 */
#pragma once

#include <functional>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QStatusBar>

class QToolButton;

// Panel 2: black, with the lag bar growing left to right and the lag in seconds.
class LagMeter : public QWidget {
    Q_OBJECT
public:
    // Stores no lag value: paintEvent fetches it, so the widget needs an update() when the lag
    // changes.
    explicit LagMeter(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {130, 18}; }
signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override { emit doubleClicked(); }
};

// Panel 5: the socket-activity light (idle, sending, receiving, both).
class ActivityLight : public QWidget {
    Q_OBJECT
public:
    explicit ActivityLight(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {31, 18}; }
    // Sets both lights at once. No timer turns them off; the caller has to clear the flags.
    void setFlags(bool sent, bool received);
    bool sent() const { return m_sent; }
    bool received() const { return m_received; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool m_sent = false;
    bool m_received = false;
};

// sbrMain: connection state, lag, notice, VIP mark, activity light.
class FrameStatusBar : public QStatusBar {
    Q_OBJECT
public:
    // icons maps an icon index to a picture. It is kept for later setStatus and setVipIcon calls,
    // so whatever it captures must outlive the bar.
    explicit FrameStatusBar(std::function<QIcon(int)> icons, QWidget* parent = nullptr);

    void setStatus(int icon, const QString& text);
    QString statusText() const { return m_statusText->text(); }
    void setNotice(const QString& text) { m_notice->setText(text); }
    QString noticeText() const { return m_notice->text(); }
    void setVipIcon(int icon);
    int vipIcon() const { return m_vipIconIndex; }
    LagMeter* lag() const { return m_lag; }
    ActivityLight* activity() const { return m_activity; }
    QLabel* noticeLabel() const { return m_notice; }

signals:
    void noticeDoubleClicked();
    // Carries screen coordinates, ready for placing a popup menu.
    void noticeRightClicked(const QPoint& globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<QIcon(int)> m_icons;
    QLabel* m_statusIcon;
    QLabel* m_statusText;
    LagMeter* m_lag;
    QLabel* m_notice;
    QLabel* m_vip;
    int m_vipIconIndex = 79;
    ActivityLight* m_activity;
};

// picTip: one tip at a time, or an important message from the server.
class TipsPane : public QFrame {
    Q_OBJECT
public:
    explicit TipsPane(std::function<QIcon(int)> icons, QWidget* parent = nullptr);

    void showTip(const QString& text);
    void showWarning(const QString& text);
    QString heading() const { return m_heading->text(); }
    QString text() const { return m_text->text(); }
    // Asks for the icon's own hidden flag, because isVisible() would also be false whenever the
    // pane itself is not on screen.
    bool warningShown() const { return !m_warnIcon->isHidden(); }
    QLabel* nextLink() const { return m_next; }

signals:
    void nextClicked();
    void labelClicked();
    // The pane does not hide itself; the receiver decides.
    void closeClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* m_tipIcon;
    QLabel* m_warnIcon;
    QLabel* m_heading;
    QLabel* m_text;
    QLabel* m_next;
    QToolButton* m_close;
};
