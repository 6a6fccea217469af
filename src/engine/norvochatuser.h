#pragma once

#include "support/keyedlist.h"

#include <QMetaType>
#include <QString>

// A person the engine reports: channel member, ban-list entry (Name = address, ChnRights = ban
// time in seconds since 1970), ignore-list entry, friend or user of this client.
struct NorvoChatUser {
    QString Name;
    qint32 ChnRights = 0; // 1 may speak, 2 registered, 4 temporary operator, 8 permanent operator
    bool IsOn = false;
    bool Away = false;
    QString AwayMsg;
    qint32 Gender = 0;
    QString ImageUrl;

    // 2 permanent operator, 1 temporary operator, 0 everyone else.
    int Level() const { return (ChnRights & 8) ? 2 : (ChnRights & 4) ? 1 : 0; }

    friend bool operator==(const NorvoChatUser&, const NorvoChatUser&) = default;
};

// Users keyed by name, case-insensitively, in insertion order.
class NorvoChatUsers : public KeyedList<NorvoChatUser> {
public:
    // Appends a record built from the values under its name; false when the name is present.
    bool AddBy(const QString& name, qint32 chnRights = 0, bool isOn = false, bool away = false,
               const QString& awayMsg = QString(), qint32 gender = 0, const QString& imageUrl = QString()) {
        return add(name, NorvoChatUser{name, chnRights, isOn, away, awayMsg, gender, imageUrl});
    }
    bool Add(const NorvoChatUser& user, const QString& key) { return add(key, user); }

    qsizetype Count() const { return count(); }
    // By key; null when absent.
    const NorvoChatUser* Item(const QString& key) const { return find(key); }
    NorvoChatUser* Item(const QString& key) { return find(key); }
    // By position from 1; null when out of range.
    const NorvoChatUser* Item(qsizetype position) const {
        return position >= 1 && position <= count() ? &at(position - 1) : nullptr;
    }
    NorvoChatUser* Item(qsizetype position) {
        return position >= 1 && position <= count() ? &at(position - 1) : nullptr;
    }
    bool Remove(const QString& key) { return remove(key); }
    bool Remove(qsizetype position) { return removeAt(position - 1); }
    // Removes the records from the last to the first.
    void Clear() { clear(); }
};

Q_DECLARE_METATYPE(NorvoChatUsers)
