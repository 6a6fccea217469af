/*
 * Lets the user edit a profile's settings in a tabbed window. The constructor only builds the
 * pages; Initialize must then choose the profile and fill them. Apply writes colours, font,
 * options, highlights and rules back, saves the profile and refreshes the open windows. Button
 * sets stay outside Apply and are saved by their own page or on OK. OK and Cancel delete the
 * window, while the close box only hides it and the next showing reloads it from the profile.
 */
#include "ui/settings/frmoptions.h"

#include "app/norvoapplication.h"
#include "platform/platform.h"
#include "support/norvoerror.h"
#include "support/windowtitle.h"
#include "ui/chat/chatwidgets.h"
#include "ui/settings/buttonsetpage.h"
#include "ui/settings/colourschemes.h"
#include "ui/settings/highlightpage.h"
#include "ui/settings/optiondelegate.h"
#include "ui/settings/optionlistmodel.h"
#include "ui/settings/optionwidgets.h"
#include "ui/settings/rulespage.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// SchemeBack is not tested for by name in applyScheme: it is the final branch there, so a further
// value would be treated as "Zurück" until it gets its own test.
enum Scheme { SchemeNorvo, SchemeRoyal, SchemeBack };

} // namespace

frmOptions::frmOptions(MainFrame* frame, QWidget* owner, Platform* platform)
    : QDialog(owner), m_frame(frame), m_platform(platform) {
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Optionen"));
    if (m_frame)
        setWindowIcon(m_frame->App().Icon(35));

    // Must exist before buildGeneralTab, which hands it to the list view.
    m_options = new OptionListModel(this);
    tabOptions = new QTabWidget(this);
    tabOptions->addTab(buildGeneralTab(), QStringLiteral("Allgemein"));
    tabOptions->addTab(buildLookTab(), QStringLiteral("Darstellung"));
    buttonSets = new ButtonSetPage(this);
    tabOptions->addTab(buttonSets, QStringLiteral("Buttons"));
    highlights = new HighlightPage(m_frame ? &m_frame->App() : nullptr, this);
    tabOptions->addTab(highlights, QStringLiteral("Hervorhebung"));
    rules = new RulesPage([this](int icon) { return m_frame ? m_frame->App().Icon(icon) : QIcon(); }, this);
    tabOptions->addTab(rules, QStringLiteral("Operator-Tools"));
    // A toggled rule refreshes the open windows at once, without waiting for Apply.
    connect(rules, &RulesPage::ruleToggled, this, &frmOptions::updateOpenWindows);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cmdApply = new QPushButton(QStringLiteral("Ü&bernehmen"), this);
    cmdHelp = new QPushButton(QStringLiteral("&Hilfe"), this);
    cmdHelp->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Enter means OK, unless a button of the pages has the focus.
    for (QPushButton* b : {cmdOK, cmdCancel, cmdApply, cmdHelp}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    cmdOK->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabOptions, 1);
    layout->addLayout(buttons);
    resize(520, 500);

    connect(cmdOK, &QPushButton::clicked, this, &frmOptions::ok);
    connect(cmdCancel, &QPushButton::clicked, this, &frmOptions::cancel);
    connect(cmdApply, &QPushButton::clicked, this, [this] { Apply(); });
}

frmOptions::~frmOptions() = default;

QWidget* frmOptions::buildGeneralTab() {
    auto* page = new QWidget(this);
    auto* frame = new QGroupBox(QStringLiteral("Allgemeine Optionen"), page);
    odcOpts = new QListView(frame);
    odcOpts->setObjectName(QStringLiteral("odcOpts"));
    odcOpts->setModel(m_options);
    m_delegate = new OptionDelegate(
        [this](int icon) { return m_frame ? m_frame->App().Icon(icon) : QIcon(); }, odcOpts);
    odcOpts->setItemDelegate(m_delegate);
    odcOpts->setSelectionMode(QAbstractItemView::SingleSelection);
    // The view opens no editor by itself; optionClicked does so when the model asks for one.
    odcOpts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    odcOpts->setUniformItemSizes(true);
    odcOpts->installEventFilter(this);
    connect(odcOpts, &QListView::clicked, this, &frmOptions::optionClicked);
    // The model is given the time of a click and of an editor closing, so both must come from the
    // same tickCount().
    connect(m_delegate, &QAbstractItemDelegate::closeEditor, this,
            [this] { m_options->editorClosed(tickCount()); });
    auto* inner = new QVBoxLayout(frame);
    inner->addWidget(odcOpts);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(frame);
    return page;
}

QWidget* frmOptions::buildLookTab() {
    auto* page = new QWidget(this);
    auto* fraFont = new QGroupBox(QStringLiteral("&Schriftart für Chatfenster"), page);
    lblFontSample = new ClickableLabel(fraFont);
    lblFontSample->setObjectName(QStringLiteral("lblFontSample"));
    lblFontSample->setTextFormat(Qt::PlainText);
    lblFontSample->setAlignment(Qt::AlignCenter);
    lblFontSample->setAutoFillBackground(true);
    lblFontSample->setFrameShape(QFrame::Box);
    lblFontSample->setMinimumHeight(48);
    lblFontSample->setCursor(Qt::PointingHandCursor);
    // Fixed black on white, so the sample does not follow a dark desktop theme.
    QPalette white = lblFontSample->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    lblFontSample->setPalette(white);
    connect(lblFontSample, &ClickableLabel::clicked, this, &frmOptions::pickFont);
    auto* fontLayout = new QVBoxLayout(fraFont);
    fontLayout->addWidget(lblFontSample);

    auto* fraColors = new QGroupBox(QStringLiteral("Farben"), page);
    cboColors = new QComboBox(fraColors);
    cboColors->setObjectName(QStringLiteral("cboColors"));
    // Colour numbers start at 1 and combo positions at 0, so colour 24 sits at position 23. The 0
    // is a placeholder until Initialize stores the profile's value as item data.
    for (int id = 1; id <= colourschemes::Count; ++id)
        cboColors->addItem(NorvoProfile::ColorCaption(id), 0u);
    lblColor = new ColourSwatch(fraColors);
    lblColor->setObjectName(QStringLiteral("lblColor"));
    lblColor->setFixedSize(40, 22);
    cmdSchemeNorvo = new QPushButton(QStringLiteral("Norvo"), fraColors);
    cmdSchemeRoyal = new QPushButton(QStringLiteral("Royal"), fraColors);
    cmdSchemeBack = new QPushButton(QStringLiteral("Zurück"), fraColors);
    auto* colorGrid = new QGridLayout(fraColors);
    colorGrid->addWidget(cboColors, 0, 0, 1, 3);
    colorGrid->addWidget(lblColor, 0, 3);
    colorGrid->addWidget(cmdSchemeNorvo, 1, 0);
    colorGrid->addWidget(cmdSchemeRoyal, 1, 1);
    colorGrid->addWidget(cmdSchemeBack, 1, 2);
    // Connected after the items are added: the first addItem changes the current index, and
    // colourChosen would then use lblColor before it exists.
    connect(cboColors, &QComboBox::currentIndexChanged, this, &frmOptions::colourChosen);
    connect(lblColor, &ColourSwatch::clicked, this, &frmOptions::pickEntryColour);
    connect(cmdSchemeNorvo, &QPushButton::clicked, this, [this] { applyScheme(SchemeNorvo); });
    connect(cmdSchemeRoyal, &QPushButton::clicked, this, [this] { applyScheme(SchemeRoyal); });
    connect(cmdSchemeBack, &QPushButton::clicked, this, [this] { applyScheme(SchemeBack); });

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(fraFont);
    layout->addWidget(fraColors);
    layout->addStretch(1);
    return page;
}

qint64 frmOptions::tickCount() const {
    return (m_platform ? *m_platform : Platform::system()).tickCount();
}

// Takes the current profile if it has a name, else the default profile, and reloads the pages from
// it, dropping edits not yet applied. Returns false without touching the pages when there is no
// frame or no profile.
bool frmOptions::Initialize() {
    if (!m_frame)
        return false;
    NorvoApplication& app = m_frame->App();
    std::shared_ptr<NorvoProfile> current = app.CurrentProfile();
    const bool named = current && !current->Name().isEmpty();
    m_profile = named ? current : app.DefaultProfile;
    if (!m_profile)
        return false;
    setWindowTitle(named ? LiteralWindowTitle(QStringLiteral("Optionen für ") + current->Name())
                         : QStringLiteral("Optionen"));
    m_hiddenByCloseBox = false;

    m_options->load(*m_profile);
    for (int id = 1; id <= colourschemes::Count; ++id)
        cboColors->setItemData(id - 1, m_profile->Color(id));
    // Position 2 is colour number 3. If it was already selected, no index signal is sent, and new
    // item data does not trigger that signal either, so the swatch is refreshed by hand.
    cboColors->setCurrentIndex(2);
    colourChosen();
    showFont(m_profile->Font());
    buttonSets->load(m_profile);
    highlights->load(*m_profile);
    rules->load(m_profile);
    tabOptions->setCurrentIndex(0);
    return true;
}

// ---------------------------------------------------------------------------------------------
// General options

void frmOptions::optionClicked(const QModelIndex& index) {
    if (m_options->click(index.row(), tickCount()) == OptionListModel::OpenEditor)
        odcOpts->edit(index);
}

// Hands Space on the list to the model and swallows the key, so the view does not react to it as
// well. With no current entry the row passed is -1.
bool frmOptions::eventFilter(QObject* watched, QEvent* event) {
    if (watched == odcOpts && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        m_options->space(odcOpts->currentIndex().row());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Colours and font

void frmOptions::colourChosen() {
    lblColor->setColour(cboColors->currentData().toUInt());
}

// The new colour lives only in the combo box's item data until Apply. The guard is needed because
// the window can be deleted while PickColour runs.
void frmOptions::pickEntryColour() {
    const int entry = cboColors->currentIndex();
    if (entry < 0)
        return;
    QPointer<frmOptions> guard(this);
    quint32 colour = cboColors->currentData().toUInt();
    if (!PickColour(colour) || !guard)
        return;
    cboColors->setItemData(entry, colour);
    colourChosen();
}

// Starts from the values in the combo box, applied or not, because a scheme sets only positions
// 0-22; position 23 goes through unchanged. Without a profile, "Zurück" alters nothing.
void frmOptions::applyScheme(int scheme) {
    colourschemes::Colours colours{};
    for (int i = 0; i < colourschemes::Count; ++i)
        colours[i] = cboColors->itemData(i).toUInt();
    if (scheme == SchemeNorvo)
        colourschemes::ApplyNorvo(colours);
    else if (scheme == SchemeRoyal)
        colourschemes::ApplyRoyal(colours);
    else if (m_profile)
        colourschemes::ApplyProfile(colours, *m_profile);
    for (int i = 0; i < colourschemes::Count; ++i)
        cboColors->setItemData(i, colours[i]);
    colourChosen();
}

// m_font is what Apply stores, and it keeps the exact size; only the caption rounds, so 9.75 shows
// as 10pt.
void frmOptions::showFont(const NorvoFont& font) {
    m_font = font;
    lblFontSample->setFont(ChatFont(font));
    lblFontSample->setText(font.Name + u' ' + QString::number(qRound(font.Size)) + QStringLiteral("pt"));
}

void frmOptions::pickFont() {
    QPointer<frmOptions> guard(this);
    // Not owned by this window: the frame may delete it while the chooser is open.
    QFontDialog dialog(ChatFont(m_font));
    if (dialog.exec() != QDialog::Accepted || !guard)
        return;
    QFont chosen = dialog.selectedFont();
    chosen.setUnderline(false);
    chosen.setStrikeOut(false);
    NorvoFont font;
    font.Name = chosen.family();
    // pointSizeF() is -1 for a font sized in pixels; the earlier size is kept then.
    font.Size = chosen.pointSizeF() > 0 ? chosen.pointSizeF() : m_font.Size;
    font.Bold = chosen.bold();
    font.Italic = chosen.italic();
    showFont(font);
}

// ---------------------------------------------------------------------------------------------
// Apply, OK, cancel

bool frmOptions::Apply() {
    if (!m_frame || !m_profile)
        return false;
    // An editor still open holds a value not yet in the list.
    if (QWidget* editor = odcOpts->indexWidget(odcOpts->currentIndex()))
        emit m_delegate->commitData(editor);
    // The default profile can be shown but not changed by Apply: the refusal comes before the
    // first write to it. ok() ignores this result, so the window can still close after the
    // message.
    if (m_profile == m_frame->App().DefaultProfile || m_profile->IsDefault()) {
        OptionsMessage(
            this, QMessageBox::Warning, QStringLiteral("Vorsicht"),
            QStringLiteral("Kein aktives Profil ausgewählt. Änderungen werden nicht gespeichert."));
        return false;
    }
    NorvoProfile& p = *m_profile;
    for (int id = 1; id <= colourschemes::Count; ++id)
        p.SetColor(id, cboColors->itemData(id - 1).toUInt());
    p.SetFont(m_font);
    m_options->store(p);
    highlights->store(p);
    rules->store(p);
    // The windows are refreshed afterwards even if Save throws, since the profile object already
    // holds the new values.
    try {
        p.Save();
    } catch (const NorvoError&) {
        // Not initialised: nothing to write; the settings stay in memory.
    }
    updateOpenWindows();
    return true;
}

void frmOptions::updateOpenWindows() {
    if (!m_frame)
        return;
    try {
        m_frame->UpdateSettings();
    } catch (const NorvoError&) {
        // A window that cannot take the settings keeps its old ones.
    }
}

void frmOptions::ok() {
    // The window may be deleted while Apply shows its message, so the guard is tested before a
    // member is used again.
    QPointer<frmOptions> guard(this);
    Apply();
    if (!guard)
        return;
    // Button-set edits would be lost with the window: a refused save keeps it open.
    if (buttonSets->modified() && (!buttonSets->save() || !guard))
        return;
    // deleteLater waits for the event loop, so the click handler still running on this window can
    // finish.
    hide();
    deleteLater();
}

// Discards edits made since the last Apply; what was already applied, or saved by the button page,
// stays.
void frmOptions::cancel() {
    hide();
    deleteLater();
}

void frmOptions::reject() {
    // Escape is "Abbrechen".
    cancel();
}

// QDialog's own handler is not called: it would go through reject(), which here deletes the
// window.
void frmOptions::closeEvent(QCloseEvent* event) {
    // The close box only hides the window; the next showing starts from the profile again.
    event->ignore();
    m_hiddenByCloseBox = true;
    hide();
}

void frmOptions::showEvent(QShowEvent* event) {
    // Initialize clears the flag only when it succeeds, so a failed reload is tried again at the
    // next showing.
    if (m_hiddenByCloseBox)
        Initialize();
    // Centres on the main window at the first showing only; later ones keep the place the user
    // moved the window to. If the main window is hidden at that first showing, no centring follows
    // later.
    if (!m_placed) {
        m_placed = true;
        QWidget* main = m_frame ? m_frame->frameWidget() : nullptr;
        if (main && main->isVisible())
            move(main->geometry().center() - rect().center());
    }
    QDialog::showEvent(event);
}
