#pragma once

#include "app/norvorule.h"
#include "support/keyedlist.h"

#include <QList>
#include <QString>

// The pieces of the operator-rule editor that are not widgets.
namespace ruleediting {

// "R" followed by the smallest number n >= 0 that no rule of the list is named with.
QString NextRuleName(const KeyedList<NorvoRule>& rules);
// The conditions an action allows, in the order offered.
QList<int> ConditionsFor(int eAction);
// The rule's number as the list shows it: its name without the leading "R".
QString RuleNumber(const NorvoRule& rule);

} // namespace ruleediting
