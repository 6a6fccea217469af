#pragma once

#include "app/norvorule.h"
#include "support/keyedlist.h"

#include <functional>
#include <memory>
#include <QIcon>
#include <QSet>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class NorvoProfile;

// The "Operator-Tools" tab of the options window: automatic operator rules and flood defence.
class RulesPage : public QWidget {
    Q_OBJECT
public:
    // `icons` maps an icon number of the program's icon set to its image.
    explicit RulesPage(std::function<QIcon(int)> icons, QWidget* parent = nullptr);

    void load(const std::shared_ptr<NorvoProfile>& profile);
    // ApplyRules, AntiFlood and the rules of the working list, under their names. The working
    // rules are then the profile's own.
    void store(NorvoProfile& profile);
    const KeyedList<NorvoRule>& rules() const { return m_rules; }

    QCheckBox* chkApplyRules;
    QTreeWidget* lstRules;
    QComboBox* cboAction;
    QComboBox* cboCondition;
    QLineEdit* txtParam;
    QComboBox* cboChannel;
    QPushButton* cmdAdd;
    QPushButton* cmdRemove;
    QCheckBox* chkAntiFlood;

signals:
    // A rule was switched on or off in the profile itself (no apply needed).
    void ruleToggled();

private:
    void actionChosen();
    void addRule();
    void removeRule();
    void rowClicked(QTreeWidgetItem* item);
    void refill();

    std::function<QIcon(int)> m_icons;
    std::shared_ptr<NorvoProfile> m_profile;
    KeyedList<NorvoRule> m_rules;
    // Folded names of the working rules that stand for the profile's rule of that name; a rule
    // added here is not among them until applied, even when it takes a removed rule's name.
    QSet<QString> m_inProfile;
    int m_lastRow = -1;
};
