/*
 * Collects a nickname, password and server, then turns them into a current, saved profile and a
 * running engine connection. The constructor builds the form and prefills it from the current
 * profile; after that nicknameChanged keeps password, server and tick box in step with the name,
 * and a late PasswordRead can still fill an empty password field. Connect checks the name, finds
 * or creates the profile, stores the form in it, initialises the engine, closes the window and
 * starts the connection last. A refusal along the way leaves the window open.
 */
#include "ui/settings/frmlogin.h"

#include "app/norvoapplication.h"
#include "app/norvoprofile.h"
#include "engine/norvoengine.h"
#include "support/norvoerror.h"
#include "support/serveraddress.h"
#include "ui/mainwindow/childwindows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

// The box belongs to the login window and goes with it: the session may end and the frame close
// this window while the box is open (a box on the stack would then be freed twice). Nothing of
// the window may be used after this returns.
void showBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
    auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->exec();
}

} // namespace

frmLogin::frmLogin(MainFrame* frame, QWidget* owner) : QDialog(owner), m_frame(frame) {
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("Verbinden"));
    setAttribute(Qt::WA_DeleteOnClose);
    if (m_frame)
        setWindowIcon(m_frame->App().Icon(33));

    auto* tab = new QTabBar(this);
    tab->addTab(QStringLiteral("Verbinden"));
    tab->setDrawBase(true);
    tab->setFocusPolicy(Qt::NoFocus); // a frame only: the nickname is what the user types first

    auto* fraUser = new QGroupBox(QStringLiteral("Benutzer"), this);
    cboNickname = new QComboBox(fraUser);
    cboNickname->setObjectName(QStringLiteral("cboNickname"));
    cboNickname->setEditable(true);
    // No completion: it would turn a typed prefix into another profile's name (and fill in that
    // profile's password), and its case-blind matching would replace the typed spelling on Enter.
    cboNickname->setCompleter(nullptr);
    cboNickname->setInsertPolicy(QComboBox::NoInsert);
    cboNickname->setMinimumWidth(180);
    txtPassword = new QLineEdit(fraUser);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    txtPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42")); // '*'
    chkSavePassword = new QCheckBox(QStringLiteral("Passwort &speichern"), fraUser);
    chkInvisible = new QCheckBox(QStringLiteral("nur Mail und Foren"), fraUser);
    auto* lblNick = new QLabel(QStringLiteral("&Nickname:"), fraUser);
    lblNick->setBuddy(cboNickname);
    auto* lblPass = new QLabel(QStringLiteral("&Passwort:"), fraUser);
    lblPass->setBuddy(txtPassword);
    auto* form = new QFormLayout(fraUser);
    form->addRow(lblNick, cboNickname);
    form->addRow(lblPass, txtPassword);
    form->addRow(QString(), chkSavePassword);
    form->addRow(QString(), chkInvisible);

    auto* fraServer = new QGroupBox(QStringLiteral("S&erver"), this);
    cboServer = new QComboBox(fraServer);
    cboServer->setObjectName(QStringLiteral("cboServer"));
    cboServer->addItems(
        {QStringLiteral(" Deutsch"), QStringLiteral(" International"), QStringLiteral(" Erotic")});
    cboServer->setCurrentIndex(0);
    auto* sl = new QVBoxLayout(fraServer);
    sl->addWidget(cboServer);

    chkAutoShow = new QCheckBox(QStringLiteral("beim Starten &anzeigen"), this);
    chkAutoShow->setObjectName(QStringLiteral("chkAutoShow"));
    cmdConnect = new QPushButton(QStringLiteral("mit Chatserver verbinden"), this);
    cmdConnect->setObjectName(QStringLiteral("cmdConnect"));
    cmdConnect->setDefault(true);
    // Stays disabled until there is a nickname, from the prefill below or from typing.
    cmdConnect->setEnabled(false);
    cmdClose = new QPushButton(QStringLiteral("Abbrechen"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(chkAutoShow);
    buttons->addStretch(1);
    buttons->addWidget(cmdConnect);
    buttons->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tab);
    layout->addWidget(fraUser);
    layout->addWidget(fraServer);
    layout->addLayout(buttons);
    setLayout(layout);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    if (m_frame) {
        NorvoApplication& app = m_frame->App();
        chkAutoShow->setChecked(app.AutoShowLogin);
        for (const auto& e : app.Profiles)
            cboNickname->addItem(e.value->Name());
        // Adding the first item to an empty combo box selects it, so selection and text are
        // cleared; otherwise the first profile would look chosen even with no current one.
        cboNickname->setCurrentIndex(-1);
        cboNickname->setEditText(QString());
        // Runs before the nickname signals are connected, so nicknameChanged does not fire here
        // and password, tick box, server and button are all set by hand.
        if (auto current = app.CurrentProfile(); current && !current->Name().isEmpty()) {
            cboNickname->setEditText(current->Name());
            if (!current->Password.isEmpty()) {
                txtPassword->setText(current->Password);
                chkSavePassword->setChecked(true);
            }
            // Clamps the stored server to the three entries: 5 would select index 2, -1 index 0.
            cboServer->setCurrentIndex(qBound(0, int(current->Server()), 2));
            cmdConnect->setEnabled(true);
        }
        connect(chkAutoShow, &QCheckBox::toggled, this,
                [this](bool on) { m_frame->App().AutoShowLogin = on; });
        // A password kept in the keyring may come after the window opened; it fills an empty
        // field of the profile shown.
        connect(&app, &NorvoApplication::PasswordRead, this, [this](const QString& name) {
            // A password already typed, or one that belongs to another nickname, leaves the field
            // alone.
            if (cboNickname->currentText().compare(name, Qt::CaseInsensitive) != 0 ||
                !txtPassword->text().isEmpty())
                return;
            const std::shared_ptr<NorvoProfile>* p = m_frame->App().Profiles.find(name);
            if (p && *p && !(*p)->Password.isEmpty()) {
                txtPassword->setText((*p)->Password);
                chkSavePassword->setChecked(true);
            }
        });
        if (QWidget* main = m_frame->frameWidget(); main && main->isVisible()) {
            // The size must be settled first, since rect().center() is half the dialog's size and
            // is subtracted to centre it on the main window.
            adjustSize();
            move(main->geometry().center() - rect().center());
        }
    }
    connect(cboNickname, &QComboBox::editTextChanged, this, &frmLogin::nicknameChanged);
    // Picking the entry already shown changes no text, so editTextChanged stays silent; this
    // signal still reloads that profile's password and server.
    connect(cboNickname, &QComboBox::textActivated, this, &frmLogin::nicknameChanged);
    connect(cmdConnect, &QPushButton::clicked, this, &frmLogin::Connect);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::close);
    cboNickname->setFocus();
}

frmLogin::~frmLogin() {
    // Deleting a visible window takes the focus from the nickname box, which then reports its
    // text again; by then this object is only half there.
    cboNickname->disconnect(this);
}

// Looks the text up on each change. A known name brings its profile's password and server; an
// unknown one clears the password but keeps the chosen server. Without a frame only the button and
// the tick box follow.
void frmLogin::nicknameChanged(const QString& text) {
    cmdConnect->setEnabled(!text.isEmpty());
    if (m_frame) {
        const std::shared_ptr<NorvoProfile>* p = m_frame->App().Profiles.find(text);
        if (p && *p) {
            txtPassword->setText((*p)->Password);
            cboServer->setCurrentIndex(qBound(0, int((*p)->Server()), 2));
        } else {
            txtPassword->clear();
        }
    }
    // Ticked when the field now holds a password; Connect would erase the stored one if the box
    // were left clear.
    chkSavePassword->setChecked(!txtPassword->text().isEmpty());
}

// Runs in order: checks, profile, engine, close, connect. Changes made before a failing step stay,
// so a profile already added survives an engine failure and a retry finds it again.
bool frmLogin::Connect() {
    const QString nick = cboNickname->currentText();
    if (!NorvoEngine::IsLegalNick(nick)) {
        showBox(this, QMessageBox::Warning, QStringLiteral("Sorry..."),
                QStringLiteral("Name enthält verbotenes Zeichen"));
        // The window may be gone once showBox returns, so only a constant is returned and no
        // member is touched.
        return false;
    }
    if (!m_frame)
        return false;
    NorvoApplication& app = m_frame->App();
    const int server = cboServer->currentIndex();
    const ServerAddressResult addr = ServerAddress(server);

    std::shared_ptr<NorvoProfile> profile = app.Profiles.value(nick);
    if (!profile) {
        // A new profile joins the application's list only after Initialize succeeds; a thrown
        // NorvoError counts the same as false, and the profile is then not added.
        profile = app.NewProfile();
        bool ok = false;
        try {
            ok = profile->Initialize(nick, QString());
        } catch (const NorvoError&) {
            ok = false;
        }
        if (!ok) {
            showBox(this, QMessageBox::Critical, QStringLiteral("Fehler"),
                    QStringLiteral("Initialisieren des Benutzerprofils fehlgeschlagen. Bitte wende dich "
                                   "an den Support, wenn dieses Problem wiederholt auftritt."));
            return false;
        }
        app.AddProfile(profile);
    }
    // Leaving the box clear also wipes a password stored earlier; the engine still gets the typed
    // one below.
    profile->Password = chkSavePassword->isChecked() ? txtPassword->text() : QString();
    profile->SetServer(server);
    // A NorvoError here is swallowed: the profile is still saved and the connection attempt goes
    // on.
    try {
        app.SetCurrentProfile(profile);
    } catch (const NorvoError&) {
    }
    profile->Save();

    NorvoEngine& engine = m_frame->Norvo();
    const bool ok = engine.Initialize(nick, txtPassword->text(), addr.chatHost, addr.webHost, addr.chatPort,
                                      profile->ChnSendJoinAutoMsg ? profile->ChnJoinAutoMsg : QString(),
                                      profile->ChnSendLeaveAutoMsg ? profile->ChnLeaveAutoMsg : QString());
    if (!ok) {
        showBox(this, QMessageBox::Critical, QStringLiteral("Fehler"),
                QStringLiteral("Initialisieren der Norvo-Engine fehlgeschlagen"));
        return false;
    }
    cmdConnect->setEnabled(false);
    // What is needed later is copied out before close(), which schedules this window's deletion;
    // afterwards only locals and the engine reference are used.
    const bool invisible = chkInvisible->isChecked();
    MainFrame* frame = m_frame;
    frame->SetControlState(1);
    close();
    try {
        engine.Connect(invisible);
    } catch (const NorvoError&) {
        // Raised only before Initialize, which succeeded above.
    }
    return true;
}
