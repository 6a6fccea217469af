#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class NorvoApplication;
class MainFrame;

// Asks for one or two texts, optionally with a colour, in one of six modes; the result goes to
// the application object's Request fields.
class frmRequest : public QDialog {
    Q_OBJECT
public:
    frmRequest(NorvoApplication& app, QWidget* owner);
    ~frmRequest() override;

    // The request window now open, if any.
    static frmRequest* pending() { return s_pending; }

    void Initialize(int eMode);
    void Cancel();
    int mode() const { return m_mode; }

    QLabel* lblFirst;
    QComboBox* cboFirstString;
    QLabel* lblSecond;
    QLineEdit* txtSecondString;
    QLabel* lblColor;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

protected:
    void done(int result) override;
    void showEvent(QShowEvent* event) override;

private:
    bool needMet() const;
    void updateOk();
    void pickColour();

    NorvoApplication& m_app;
    int m_mode = 0;
    quint32 m_colour = 0x808000; // RGB 008080 as 0x00BBGGRR
    static inline frmRequest* s_pending = nullptr;
};

// A non-modal question with "OK" and "Abbrechen"; the answer goes to MainFrame::MsgBoxCallback.
class frmMsgBox : public QDialog {
    Q_OBJECT
public:
    frmMsgBox(MainFrame* frame, QWidget* owner);
    ~frmMsgBox() override;
    void PopUp(int eMode, const QString& rstrMsg, const QString& rstrCaption);
    QLabel* lblText;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void answer(int result);
    MainFrame* m_frame;
    int m_mode = 0;
};

// The about box.
class frmCredits : public QDialog {
    Q_OBJECT
public:
    frmCredits(MainFrame* frame, QWidget* owner);
    QLabel* lblLink;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
