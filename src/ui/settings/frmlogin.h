#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class MainFrame;

// The login window: nickname (with the profiles to pick from), password, server, and the
// connection start. Connecting makes the nickname's profile current, creating it first.
class frmLogin : public QDialog {
    Q_OBJECT
public:
    frmLogin(MainFrame* frame, QWidget* owner);
    ~frmLogin() override;

    QComboBox* cboNickname;
    QLineEdit* txtPassword;
    QCheckBox* chkSavePassword;
    QCheckBox* chkInvisible;
    QPushButton* cmdConnect;
    QComboBox* cboServer;
    QCheckBox* chkAutoShow;
    QPushButton* cmdClose;

    // What cmdConnect does; false when the window stayed open with a message.
    bool Connect();

private:
    void nicknameChanged(const QString& text);

    MainFrame* m_frame;
};
