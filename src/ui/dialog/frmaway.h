#pragma once

#include "ui/mainwindow/childwindows.h"

#include <array>
#include <QWidget>

class AwayTimers;
class NorvoProfile;
class QCheckBox;
class QComboBox;
class QPushButton;
class QTextEdit;

// The away window: the four away and return messages with their switches, stored in the profile
// as they change, the timers that keep the away text current, and the dialog messages received
// meanwhile. It exists exactly while the frame's away mode is on; closing it in any way ends the
// mode.
class frmAway : public QWidget, public AwayWindow {
    Q_OBJECT
public:
    // Lines the received-messages pane keeps.
    static constexpr int MaxReceivedLines = 5000;

    explicit frmAway(MainFrame* frame = MainFrame::instance(), QWidget* owner = nullptr);
    ~frmAway() override;

    QWidget* widget() override { return this; }
    void DiaMsg(const QString& strNick, const QString& strMsg, qint32 eMsgType) override;

    // For tests.
    QString awayText() const;
    QString received() const;
    QCheckBox* checkBox(int row) const { return m_chk[row]; }
    QComboBox* comboBox(int row) const { return m_cbo[row]; }
    QPushButton* closeButton() const { return m_close; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::shared_ptr<NorvoProfile> profile() const;
    void load();
    void edited(int row, const QString& text);
    void ticked(int row, bool on);

    MainFrame* m_frame;
    AwayTimers* m_timers = nullptr;
    std::array<QCheckBox*, 4> m_chk{};
    std::array<QComboBox*, 4> m_cbo{};
    QTextEdit* m_rtfMsg = nullptr;
    QPushButton* m_close = nullptr;
    bool m_loading = false;
};
