/*
 * Holds the working copy of the highlight settings in widgets: load fills them from a profile,
 * store writes them back, and nothing reaches the profile in between. Each list entry carries its
 * pattern as text and its colour number under ColourRole, and setEntry keeps that number and the
 * visible colour in step. Adding and recolouring open dialogs during which the page may be
 * deleted, so both check a guarded pointer before touching a member again.
 */
#include "ui/settings/highlightpage.h"

#include "app/norvoapplication.h"
#include "ui/settings/optionwidgets.h"
#include "ui/settings/smalldialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The colour number is kept beside the foreground so that store returns exactly the number that
// was loaded or picked.
constexpr int ColourRole = Qt::UserRole + 1;

// The lists sort as the profile keys them: regardless of letter case.
class HighlightItem : public QListWidgetItem {
public:
    using QListWidgetItem::QListWidgetItem;
    bool operator<(const QListWidgetItem& other) const override {
        // "anna" goes before "Bernd", where a comparison by character code would put the capital
        // first.
        return text().compare(other.text(), Qt::CaseInsensitive) < 0;
    }
};

QListWidget* newList(QWidget* parent) {
    auto* list = new QListWidget(parent);
    // A new item moves straight to its sorted place, so a row number may mean another entry after
    // an insertion.
    list->setSortingEnabled(true);
    list->setMinimumHeight(90);
    return list;
}

} // namespace

// The widgets belong to the page through their Qt parents. `app` may be null; the two add buttons
// then do nothing.
HighlightPage::HighlightPage(NorvoApplication* app, QWidget* parent) : QWidget(parent), m_app(app) {
    auto* fraUsers = new QGroupBox(this);
    chkHighUsers = new QCheckBox(QStringLiteral("&Benutzer hervorheben"), fraUsers);
    lstHighUsers = newList(fraUsers);
    lstHighUsers->setObjectName(QStringLiteral("lstHighUsers"));
    cmdAddUser = new QPushButton(QStringLiteral("&Hinzufügen..."), fraUsers);
    cmdRemoveUser = new QPushButton(QStringLiteral("&Entfernen"), fraUsers);
    auto* fraWords = new QGroupBox(this);
    chkHighWords = new QCheckBox(QStringLiteral("&Wörter hervorheben"), fraWords);
    lstHighWords = newList(fraWords);
    lstHighWords->setObjectName(QStringLiteral("lstHighWords"));
    cmdAddWord = new QPushButton(QStringLiteral("&Hinzufügen..."), fraWords);
    cmdRemoveWord = new QPushButton(QStringLiteral("&Entfernen"), fraWords);
    // Both frames get the same grid: the check box and the list span two columns, with the buttons
    // side by side below.
    for (auto [frame, box, list, add, remove] :
         {std::tuple{fraUsers, chkHighUsers, lstHighUsers, cmdAddUser, cmdRemoveUser},
          std::tuple{fraWords, chkHighWords, lstHighWords, cmdAddWord, cmdRemoveWord}}) {
        auto* grid = new QGridLayout(frame);
        grid->addWidget(box, 0, 0, 1, 2);
        grid->addWidget(list, 1, 0, 1, 2);
        grid->addWidget(add, 2, 0);
        grid->addWidget(remove, 2, 1);
    }

    auto* fraOptions = new QGroupBox(QStringLiteral("Optionen"), this);
    chkHighLogin = new QCheckBox(QStringLiteral("&Loginname hervorheben:"), fraOptions);
    lblLoginColor = new ColourSwatch(fraOptions);
    lblLoginColor->setObjectName(QStringLiteral("lblLoginColor"));
    lblLoginColor->setFixedSize(22, 22);
    chkHighCase = new QCheckBox(QStringLiteral("&Groß-/Kleinschreibung beachten"), fraOptions);
    auto* options = new QGridLayout(fraOptions);
    options->addWidget(chkHighLogin, 0, 0);
    options->addWidget(lblLoginColor, 0, 1);
    options->addWidget(chkHighCase, 1, 0, 1, 2);
    options->setColumnStretch(2, 1);

    auto* lists = new QHBoxLayout;
    lists->addWidget(fraUsers);
    lists->addWidget(fraWords);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addWidget(fraOptions);

    connect(cmdAddUser, &QPushButton::clicked, this, [this] { add(2); });
    connect(cmdAddWord, &QPushButton::clicked, this, [this] { add(3); });
    connect(cmdRemoveUser, &QPushButton::clicked, this, [this] { remove(lstHighUsers, chkHighUsers); });
    connect(cmdRemoveWord, &QPushButton::clicked, this, [this] { remove(lstHighWords, chkHighWords); });
    for (QListWidget* list : {lstHighUsers, lstHighWords}) {
        // The chooser opens after the double click has been handled: the list goes on using
        // itself after reporting it, and a session end while the chooser is open deletes it.
        connect(list, &QListWidget::itemDoubleClicked, this, [this, list](QListWidgetItem* item) {
            // The row is passed on instead of the item, which may already be deleted when the
            // queued call runs.
            const int row = list->row(item);
            QMetaObject::invokeMethod(
                this, [this, list, row] { recolour(list, row); }, Qt::QueuedConnection);
        });
    }
    connect(lblLoginColor, &ColourSwatch::clicked, this, [this] {
        QPointer<HighlightPage> guard(this);
        quint32 colour = lblLoginColor->colour();
        // The guard is read after PickColour returns, so it tells whether the page outlived the
        // chooser.
        if (PickColour(colour) && guard)
            lblLoginColor->setColour(colour);
    });
}

void HighlightPage::setEntry(QListWidgetItem* item, quint32 colour) {
    item->setData(ColourRole, colour);
    item->setForeground(ProfileQColor(colour));
}

// Clearing first lets load run repeatedly. Passing the list to the constructor inserts the item
// and makes the list its owner.
void HighlightPage::fill(QListWidget* list, const KeyedList<NorvoHighlight>& entries) {
    list->clear();
    for (const auto& e : entries) {
        auto* item = new HighlightItem(e.value.Pattern, list);
        setEntry(item, e.value.Color);
    }
}

void HighlightPage::load(const NorvoProfile& profile) {
    fill(lstHighUsers, profile.HighUsers);
    fill(lstHighWords, profile.HighWords);
    chkHighUsers->setChecked(profile.HighUsersEnabled);
    chkHighWords->setChecked(profile.HighWordsEnabled);
    chkHighLogin->setChecked(profile.HighLoginEnabled);
    chkHighCase->setChecked(profile.HighCase);
    lblLoginColor->setColour(profile.HighLoginColor());
}

// The profile's list is rebuilt from nothing, so entries removed on the page vanish there too. The
// pattern serves as key and as part of the value.
void HighlightPage::storeList(const QListWidget* list, KeyedList<NorvoHighlight>& entries) {
    entries.clear();
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem* item = list->item(i);
        const NorvoHighlight h{item->text(), item->data(ColourRole).toUInt()};
        entries.add(h.Pattern, h);
    }
}

void HighlightPage::store(NorvoProfile& profile) const {
    profile.HighLoginEnabled = chkHighLogin->isChecked();
    profile.HighUsersEnabled = chkHighUsers->isChecked();
    profile.HighWordsEnabled = chkHighWords->isChecked();
    profile.HighCase = chkHighCase->isChecked();
    profile.SetHighLoginColor(lblLoginColor->colour());
    storeList(lstHighUsers, profile.HighUsers);
    storeList(lstHighWords, profile.HighWords);
}

// The dialog leaves its answer in the application object, which is read once exec has returned.
void HighlightPage::add(int eMode) {
    if (!m_app)
        return;
    QPointer<HighlightPage> guard(this);
    NorvoApplication* app = m_app;
    // On the heap and guarded: the frame may delete the options window while the request waits.
    QPointer<frmRequest> request = new frmRequest(*app, window());
    request->Initialize(eMode);
    request->exec();
    // The dialog is a child of the window, so it is already gone if the window was deleted during
    // exec.
    if (request)
        request->deleteLater();
    if (!guard || !app->RequestOK || app->RequestFirstString.isEmpty())
        return;
    const QString text = app->RequestFirstString;
    // Only the low 24 bits are kept: 0x1FF8000 becomes 0xFF8000.
    const quint32 colour = quint32(app->RequestLong) & 0xFFFFFF;
    QListWidget* list = eMode == 2 ? lstHighUsers : lstHighWords;
    // The profile keys its highlights regardless of letter case, so the list does too.
    const QList<QListWidgetItem*> same = list->findItems(text, Qt::MatchFixedString);
    // Adding "ANNA" when "anna" is listed only recolours the entry: the old spelling stays and the
    // check box is left alone.
    if (!same.isEmpty()) {
        setEntry(same.first(), colour);
        return;
    }
    setEntry(new HighlightItem(text, list), colour);
    (eMode == 2 ? chkHighUsers : chkHighWords)->setChecked(true);
}

void HighlightPage::remove(QListWidget* list, QCheckBox* box) {
    QListWidgetItem* item = list->currentItem();
    if (!item)
        return;
    // Deleting the item also takes it out of the list, so the count below is already the new one.
    // Removing the last entry switches the highlighting off.
    delete item;
    if (list->count() == 0)
        box->setChecked(false);
}

void HighlightPage::recolour(QListWidget* list, int row) {
    QListWidgetItem* item = list->item(row);
    if (!item)
        return;
    QPointer<HighlightPage> guard(this);
    // A copy of the text identifies the entry afterwards, since the item itself may be deleted
    // while the chooser is open.
    const QString text = item->text();
    quint32 colour = item->data(ColourRole).toUInt();
    if (!PickColour(colour) || !guard)
        return;
    // Look the entry up again: the list may have changed while the chooser was open.
    item = list->item(row);
    // With "Carl" and "Dora" listed, recolouring row 1 means "Dora". If "Anna" is inserted
    // meanwhile, row 1 holds "Carl" and the colour is dropped.
    if (item && item->text() == text)
        setEntry(item, colour);
}
