#include "ui/settings/ruleediting.h"

namespace ruleediting {

QString NextRuleName(const KeyedList<NorvoRule>& rules) {
    // Names are looked up regardless of letter case, so "r0" also takes "R0". At most count()
    // numbers can be taken, so the search ends there.
    for (qsizetype n = 0;; ++n) {
        const QString name = u'R' + QString::number(n);
        if (!rules.contains(name))
            return name;
    }
}

QList<int> ConditionsFor(int eAction) {
    QList<int> out;
    for (int c = NorvoRule::Always; c <= NorvoRule::MsgLongerThan; ++c) {
        if (NorvoRule::IsAllowed(eAction, c))
            out << c;
    }
    return out;
}

QString RuleNumber(const NorvoRule& rule) {
    const QString name = rule.Name();
    return name.startsWith(u'R', Qt::CaseInsensitive) ? name.mid(1) : name;
}

} // namespace ruleediting
