#pragma once

#include <QLatin1String>
#include <QList>
#include <QString>
#include <QStringList>

// What a window's input logic asked for, as one comparable line: "Kind(arg|arg;type)" per action,
// joined by " ". `kindName` names an action's kind.
template <class Action, class KindName>
QString describeActions(const QList<Action>& actions, KindName kindName) {
    QStringList out;
    for (const Action& a : actions) {
        QString s = QLatin1String(kindName(a.kind)) + u'(' + a.args.join(u'|');
        if (a.type)
            s += u';' + QString::number(a.type);
        out << s + u')';
    }
    return out.join(u' ');
}
