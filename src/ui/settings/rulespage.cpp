/*
 * Edits a working copy of a profile's operator rules, shown as a list with a small form below it.
 * load() copies the rules in, adding and removing change just the copy, and store() writes it to
 * the profile it is given. Switching a rule on or off is different: it also reaches the loaded
 * profile at once if the rule is already one of its own. List rows and m_rules share one order, so
 * a row index doubles as a rule index, and refill() restores this after the list has changed.
 */
#include "ui/settings/rulespage.h"

#include "app/norvoprofile.h"
#include "ui/settings/optiontable.h"
#include "ui/settings/optionwidgets.h"
#include "ui/settings/ruleediting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString& allChannels() {
    static const QString text = QStringLiteral("[Alle Channels]");
    return text;
}

} // namespace

RulesPage::RulesPage(std::function<QIcon(int)> icons, QWidget* parent)
    : QWidget(parent), m_icons(std::move(icons)) {
    chkApplyRules = new QCheckBox(QStringLiteral("&Auto-Opping aktiviert"), this);
    lstRules = new QTreeWidget(this);
    lstRules->setObjectName(QStringLiteral("lstRules"));
    lstRules->setColumnCount(2);
    lstRules->setHeaderHidden(true);
    lstRules->setRootIsDecorated(false);
    lstRules->setUniformRowHeights(true);
    lstRules->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    lstRules->setMinimumHeight(120);

    cboAction = new QComboBox(this);
    cboAction->setObjectName(QStringLiteral("cboAction"));
    // Each entry carries its action number as item data; actionChosen() and addRule() read that,
    // not the position.
    for (int a = NorvoRule::Greet; a <= NorvoRule::MuteUser; ++a)
        cboAction->addItem(NorvoRule::ActionCaption(a), a);
    cboCondition = new QComboBox(this);
    cboCondition->setObjectName(QStringLiteral("cboCondition"));
    txtParam = new QLineEdit(this);
    txtParam->setObjectName(QStringLiteral("txtParam"));
    cboChannel = new QComboBox(this);
    cboChannel->setObjectName(QStringLiteral("cboChannel"));
    cboChannel->setEditable(true);
    cboChannel->setInsertPolicy(QComboBox::NoInsert);
    cboChannel->addItem(allChannels());
    cmdAdd = new QPushButton(QStringLiteral("&Hinzufügen"), this);
    cmdRemove = new QPushButton(QStringLiteral("&Entfernen"), this);
    chkAntiFlood = new QCheckBox(QStringLiteral("Flood-Erkennung und Abwehr&maßnahmen aktivieren"), this);

    auto* form = new QGridLayout;
    const std::initializer_list<std::pair<const char*, QWidget*>> rows{{"&Aktion:", cboAction},
                                                                       {"&Bedingung:", cboCondition},
                                                                       {"&Parameter:", txtParam},
                                                                       {"In &Channel:", cboChannel}};
    int r = 0;
    for (const auto& [text, field] : rows) {
        auto* label = new QLabel(QString::fromUtf8(text), this);
        label->setBuddy(field);
        form->addWidget(label, r, 0);
        form->addWidget(field, r, 1);
        ++r;
    }
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdAdd);
    buttons->addWidget(cmdRemove);
    buttons->addStretch(1);
    // r has reached 4, the number of form rows, so the button column spans all of them.
    form->addLayout(buttons, 0, 2, r, 1);
    form->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(chkApplyRules);
    layout->addWidget(lstRules, 1);
    layout->addLayout(form);
    layout->addWidget(chkAntiFlood);

    connect(cboAction, &QComboBox::currentIndexChanged, this, &RulesPage::actionChosen);
    connect(cmdAdd, &QPushButton::clicked, this, &RulesPage::addRule);
    connect(cmdRemove, &QPushButton::clicked, this, &RulesPage::removeRule);
    connect(lstRules, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { rowClicked(item); });
    cboAction->setCurrentIndex(NorvoRule::Greet);
    // The index may not have changed just now, and then no signal came; this call fills the
    // conditions either way.
    actionChosen();
}

void RulesPage::actionChosen() {
    cboCondition->clear();
    for (int c : ruleediting::ConditionsFor(cboAction->currentData().toInt()))
        cboCondition->addItem(NorvoRule::ConditionCaption(c), c);
    cboCondition->setCurrentIndex(0);
    // With a single condition there is nothing to choose. addRule() still reads it from the
    // disabled box.
    cboCondition->setEnabled(cboCondition->count() > 1);
}

// A null profile gives an empty list and two cleared boxes. Right after loading, the names of all
// working rules are in m_inProfile.
void RulesPage::load(const std::shared_ptr<NorvoProfile>& profile) {
    m_profile = profile;
    m_rules = profile ? profile->Rules : KeyedList<NorvoRule>();
    m_inProfile.clear();
    for (const auto& e : m_rules)
        m_inProfile.insert(KeyedList<NorvoRule>::fold(e.key));
    chkApplyRules->setChecked(profile && profile->ApplyRules);
    chkAntiFlood->setChecked(profile && profile->AntiFlood);
    m_lastRow = -1;
    refill();
}

void RulesPage::store(NorvoProfile& profile) {
    profile.ApplyRules = chkApplyRules->isChecked();
    profile.AntiFlood = chkAntiFlood->isChecked();
    // Rebuilt from nothing, so that rules removed from the working list disappear from the profile
    // too.
    profile.Rules.clear();
    for (const auto& e : m_rules)
        profile.Rules.add(e.value.Name(), e.value);
    // Rules added since load() count as the profile's own from now on, but only if it was the
    // loaded profile that received them.
    if (&profile == m_profile.get()) {
        m_inProfile.clear();
        for (const auto& e : m_rules)
            m_inProfile.insert(KeyedList<NorvoRule>::fold(e.key));
    }
}

void RulesPage::refill() {
    lstRules->clear();
    for (const auto& e : m_rules) {
        auto* item = new QTreeWidgetItem(lstRules);
        if (m_icons)
            item->setIcon(0, m_icons(e.value.Enabled ? options::CheckedIcon : options::UncheckedIcon));
        item->setText(0, ruleediting::RuleNumber(e.value));
        item->setText(1, e.value.Description(false));
    }
    // The rows are new, so the next click on one only selects it.
    m_lastRow = -1;
}

void RulesPage::addRule() {
    NorvoRule rule;
    // The entry for all channels is passed on as an empty name, other text as typed.
    const QString channel =
        cboChannel->currentText() == allChannels() ? QString() : cboChannel->currentText();
    if (!rule.Initialize(ruleediting::NextRuleName(m_rules), cboAction->currentData().toInt(),
                         cboCondition->currentData().toInt(), txtParam->text(), channel)) {
        OptionsMessage(window(), QMessageBox::Warning, QStringLiteral("Problem"),
                       QStringLiteral("Parameter (Begrüßungstext, Nickname oder Suchwort) fehlt"));
        return;
    }
    rule.Enabled = true;
    // The name is not entered in m_inProfile, so switching the new rule before store() changes
    // just the working copy.
    m_rules.add(rule.Name(), rule);
    refill();
}

void RulesPage::removeRule() {
    QTreeWidgetItem* item = lstRules->currentItem();
    const int row = item ? lstRules->indexOfTopLevelItem(item) : -1;
    if (row < 0 || row >= m_rules.count())
        return;
    // A copy, because remove() takes away the entry that holds the key.
    const QString key = m_rules.entryAt(row).key;
    m_rules.remove(key);
    // NextRuleName() can hand out this name again: after R0 is removed, the next rule is R0 too. A
    // click on that one must not switch the profile's old R0.
    m_inProfile.remove(KeyedList<NorvoRule>::fold(key));
    refill();
    if (m_rules.isEmpty())
        chkApplyRules->setChecked(false);
}

void RulesPage::rowClicked(QTreeWidgetItem* item) {
    const int row = item ? lstRules->indexOfTopLevelItem(item) : -1;
    if (row < 0 || row >= m_rules.count())
        return;
    // The first click on a row selects it, and each further click on the same row switches the
    // rule. Clicks on rows 2, 2, 2, 3 give: nothing, switch, switch, nothing.
    const bool again = row == m_lastRow;
    m_lastRow = row;
    if (!again)
        return;
    NorvoRule& rule = m_rules.at(row);
    rule.Enabled = !rule.Enabled;
    if (m_icons)
        item->setIcon(0, m_icons(rule.Enabled ? options::CheckedIcon : options::UncheckedIcon));
    // The switch acts at once, also without applying: the profile's own rule follows.
    if (m_profile && m_inProfile.contains(KeyedList<NorvoRule>::fold(rule.Name()))) {
        if (NorvoRule* own = m_profile->Rules.find(rule.Name())) {
            own->Enabled = rule.Enabled;
            emit ruleToggled();
        }
    }
}
