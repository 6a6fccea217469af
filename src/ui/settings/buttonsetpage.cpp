/*
 * Settings page for editing a profile's named button sets. The combo box text is the key: a change
 * runs nameChanged(), which shows the set of that name and updates the delete button. Edits stay
 * in the line edits until save() copies them into the profile and writes it. Code that changes the
 * combo box itself mostly blocks its signals and then calls the needed updates directly, so that
 * rows are not refilled halfway through.
 */
#include "ui/settings/buttonsetpage.h"

#include "app/norvoprofile.h"
#include "support/norvoerror.h"
#include "ui/settings/optionwidgets.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

ButtonSetPage::ButtonSetPage(QWidget* parent) : QWidget(parent) {
    auto* lblSet = new QLabel(QStringLiteral("Button-Set:"), this);
    cboButtonSet = new QComboBox(this);
    cboButtonSet->setObjectName(QStringLiteral("cboButtonSet"));
    cboButtonSet->setEditable(true);
    // Pressing Enter must not add an entry; save() adds the name once the profile has accepted the
    // set.
    cboButtonSet->setInsertPolicy(QComboBox::NoInsert);
    // Completion would turn a new name that starts like an existing one into that one.
    cboButtonSet->setCompleter(nullptr);
    cboButtonSet->setMinimumWidth(160);
    lblSet->setBuddy(cboButtonSet);
    cmdSave = new QPushButton(QStringLiteral("&Speichern"), this);
    cmdDelete = new QPushButton(QStringLiteral("&Löschen"), this);
    cmdNew = new QPushButton(QStringLiteral("&Neu"), this);
    auto* top = new QHBoxLayout;
    top->addWidget(lblSet);
    top->addWidget(cboButtonSet, 1);
    top->addWidget(cmdSave);
    top->addWidget(cmdDelete);
    top->addWidget(cmdNew);

    fraButtons = new QGroupBox(QStringLiteral("Buttons"), this);
    // As high as its shown rows: shorter for a level set.
    fraButtons->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* grid = new QGridLayout(fraButtons);
    for (int i = 0; i < Rows; ++i) {
        txtCaption[i] = new QLineEdit(fraButtons);
        txtCaption[i]->setMaxLength(20);
        txtCaption[i]->setFixedWidth(90);
        // One line of text; a paste arrives as plain text.
        txtMsg[i] = new QLineEdit(fraButtons);
        txtMsg[i]->setMaxLength(900);
        lblSlash[i] = new QLabel(QStringLiteral("/"), fraButtons);
        txtCmd[i] = new QLineEdit(fraButtons);
        txtCmd[i]->setMaxLength(10);
        txtCmd[i]->setFixedWidth(70);
        grid->addWidget(txtCaption[i], i, 0);
        grid->addWidget(txtMsg[i], i, 1);
        grid->addWidget(lblSlash[i], i, 2);
        grid->addWidget(txtCmd[i], i, 3);
        // textEdited reports typing but not setText(), so filling the rows from a set does not
        // mark the page as modified.
        for (QLineEdit* e : {txtCaption[i], txtMsg[i], txtCmd[i]})
            connect(e, &QLineEdit::textEdited, this, [this] { m_modified = true; });
    }
    grid->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(fraButtons);
    layout->addStretch(1);

    connect(cboButtonSet, &QComboBox::editTextChanged, this, &ButtonSetPage::nameChanged);
    connect(cmdSave, &QPushButton::clicked, this, [this] { save(); });
    connect(cmdDelete, &QPushButton::clicked, this, &ButtonSetPage::deleteSet);
    connect(cmdNew, &QPushButton::clicked, this, &ButtonSetPage::newSet);
}

void ButtonSetPage::load(const std::shared_ptr<NorvoProfile>& profile) {
    m_profile = profile;
    // clear() and addItems() would otherwise run nameChanged() for passing states. It is called
    // once below, when the selection is final; with no sets the index is -1 and the name is empty.
    const QSignalBlocker block(cboButtonSet);
    cboButtonSet->clear();
    if (m_profile)
        cboButtonSet->addItems(m_profile->ButtonSets.keys());
    cboButtonSet->setCurrentIndex(cboButtonSet->count() > 0 ? 0 : -1);
    nameChanged(cboButtonSet->currentText());
    m_modified = false;
}

// Runs on every change of the text while typing. A name that matches no set leaves the rows alone,
// which lets a set be copied: with "Chat" shown, typing on to "Chat2" keeps its rows, and save()
// stores them under the new name.
void ButtonSetPage::nameChanged(const QString& name) {
    if (m_profile) {
        if (const NorvoButtonSet* set = m_profile->ButtonSets.find(name))
            showSet(*set);
    }
    updateDelete();
}

void ButtonSetPage::showSet(const NorvoButtonSet& set) {
    for (int i = 0; i < Rows; ++i) {
        txtCaption[i]->setText(set.GetCaption(i));
        txtMsg[i]->setText(set.GetMsg(i));
        txtCmd[i]->setText(set.GetCmd(i));
    }
    setLevelLayout(set.System);
}

// Only visibility changes here. Hidden fields keep their texts, and save() still writes all the
// rows, so the values of a level set's hidden fields are carried through.
void ButtonSetPage::setLevelLayout(bool level) {
    // A level set has four buttons and no command words; the message boxes take the room.
    for (int i = 0; i < Rows; ++i) {
        const bool rowShown = !level || i < 4;
        txtCaption[i]->setVisible(rowShown);
        txtMsg[i]->setVisible(rowShown);
        lblSlash[i]->setVisible(!level);
        txtCmd[i]->setVisible(!level);
    }
}

void ButtonSetPage::updateDelete() {
    const bool exists = m_profile && m_profile->ButtonSets.contains(cboButtonSet->currentText());
    // The count check keeps the last remaining set from being deleted through the button.
    cmdDelete->setEnabled(exists && cboButtonSet->count() > 1);
}

void ButtonSetPage::newSet() {
    {
        // Emptying the name must not trigger nameChanged(); the rows, the layout and the delete
        // button are set explicitly below. Nothing reaches the profile before save().
        const QSignalBlocker block(cboButtonSet);
        cboButtonSet->setEditText(QString());
    }
    for (int i = 0; i < Rows; ++i) {
        txtCaption[i]->clear();
        txtMsg[i]->clear();
        txtCmd[i]->clear();
    }
    setLevelLayout(false);
    updateDelete();
    cboButtonSet->setFocus();
}

NorvoButtonSet ButtonSetPage::rowsAsSet(const QString& name) const {
    NorvoButtonSet set;
    set.Initialize(name);
    for (int i = 0; i < Rows; ++i)
        set.SetButton(i, txtCaption[i]->text(), txtMsg[i]->text(), txtCmd[i]->text());
    return set;
}

// Returns true once the rows are in the profile's set, and false for an empty name, a page without
// a profile or a set the profile refuses.
bool ButtonSetPage::save() {
    const QString name = cboButtonSet->currentText();
    if (name.isEmpty()) {
        OptionsMessage(window(), QMessageBox::Warning, QStringLiteral("Sorry..."),
                       QStringLiteral("Du musst einen Buttonset-Namen angeben"));
        return false;
    }
    if (!m_profile)
        return false;
    // An existing set is changed in place, so what SetButton does not touch stays as it was. A new
    // name gets a freshly initialised set instead.
    if (NorvoButtonSet* set = m_profile->ButtonSets.find(name)) {
        for (int i = 0; i < Rows; ++i)
            set->SetButton(i, txtCaption[i]->text(), txtMsg[i]->text(), txtCmd[i]->text());
    } else {
        if (!m_profile->AddButtonSet(rowsAsSet(name))) {
            OptionsMessage(window(), QMessageBox::Critical, QStringLiteral("Fehler"),
                           QStringLiteral("Hinzufügen des Buttonsets fehlgeschlagen"));
            return false;
        }
        // Adding and selecting the entry changes the combo box, which would otherwise run
        // nameChanged() and reload the rows.
        const QSignalBlocker block(cboButtonSet);
        cboButtonSet->addItem(name);
        cboButtonSet->setCurrentIndex(cboButtonSet->count() - 1);
    }
    try {
        m_profile->Save();
    } catch (const NorvoError&) {
        // An uninitialised profile is not written; the set stays in memory.
    }
    // Cleared even if Save() threw, because the rows already match the set in memory.
    m_modified = false;
    updateDelete();
    return true;
}

void ButtonSetPage::deleteSet() {
    const QString name = cboButtonSet->currentText();
    if (name.isEmpty() || !m_profile)
        return;
    // The question may run an event loop in which this page is deleted or given another profile.
    // The guard detects the first; the local copy keeps the profile that was asked about alive and
    // in use.
    QPointer<ButtonSetPage> guard(this);
    const std::shared_ptr<NorvoProfile> profile = m_profile;
    const int answer =
        OptionsMessage(window(), QMessageBox::Question, QStringLiteral("Vorsicht"),
                       QStringLiteral("Willst du das ausgewählte Button-Set wirklich löschen?"),
                       QMessageBox::Yes | QMessageBox::No);
    if (!guard || answer != QMessageBox::Yes)
        return;
    profile->ButtonSets.remove(name);
    // MatchFixedString ignores case, so a name typed as "chat" also finds the entry "Chat".
    const int index = cboButtonSet->findText(name, Qt::MatchFixedString);
    if (index >= 0)
        cboButtonSet->removeItem(index);
    if (cboButtonSet->count() > 0) {
        cboButtonSet->setCurrentIndex(0);
        // Called directly because setCurrentIndex(0) emits nothing if entry 0 is already current.
        nameChanged(cboButtonSet->currentText());
    }
    // As in save(), a failed write is tolerated: the set stays removed in memory.
    try {
        profile->Save();
    } catch (const NorvoError&) {
    }
    // Also covers an emptied list, where the block above is skipped.
    updateDelete();
}
