#pragma once

#include "engine/norvochatuser.h"

#include <QAbstractListModel>
#include <QFont>
#include <QList>
#include <QPixmap>
#include <QString>

// One row of the user list.
struct UserListEntry {
    QString nick;
    QString key; // nick case-folded: the sort key
    int bullet = 0;
    bool registered = false;
    bool struck = false;
    bool away = false;
};
// The user list of one channel window: one row per user, kept sorted by nickname (letter case
// ignored, then exact text), so that a join or leave in a crowded channel costs one binary search
// and one row insertion or removal; only the full list replaces the rows in one reset.
class UserListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles {
        NickRole = Qt::UserRole + 1,
        BulletRole,     // picture number 0-2
        RegisteredRole, // rights bit 2: shown in the registered colour
        StruckRole,     // may not speak, or muted
        AwayRole,       // shown italic
        ColorRole,      // the entry's colour as 0x00BBGGRR
    };

    using Entry = UserListEntry;

    explicit UserListModel(QObject* parent = nullptr);
    ~UserListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Colours 0x00BBGGRR of registered and unregistered users, the list font, the bullets.
    void setColors(quint32 registered, quint32 unregistered);
    quint32 registeredColor() const { return m_regColor; }
    quint32 unregisteredColor() const { return m_unregColor; }
    void setListFont(const QFont& font);
    void setBullets(const QList<QPixmap>& bullets);

    // Replaces every row in one reset; a name repeated in the collection keeps its last record.
    void setUsers(const NorvoChatUsers& users);
    void clear();

    // Adds a user from its rights (a listed user is replaced); returns the new row.
    int addUser(const QString& nick, qint32 chnRights, bool away = false);
    // False when the nick is not listed.
    bool removeUser(const QString& nick);

    // Changes of one listed user; false (and nothing changed) when the nick is not listed.
    bool setRights(const QString& nick, qint32 chnRights);
    bool setBullet(const QString& nick, int bullet);
    bool setStruck(const QString& nick, bool struck);
    bool setAway(const QString& nick, bool away);

    // Row of the nick (exact text), or -1.
    int indexOf(const QString& nick) const;
    bool contains(const QString& nick) const { return indexOf(nick) >= 0; }
    QString nickAt(int row) const;
    const Entry* entry(int row) const;
    int count() const { return int(m_rows.size()); }
    // First row whose nick begins with the prefix (letter case ignored), or -1.
    int findPrefix(const QString& prefix) const;
    // Rows from findPrefix() on that begin with the prefix.
    int countPrefix(const QString& prefix) const;

    static Entry makeEntry(const QString& nick, qint32 chnRights, bool away);
    static bool lessThan(const Entry& a, const Entry& b);

private:
    // First row not sorting before (key, nick).
    int lowerBound(const QString& key, const QString& nick) const;
    void changed(int row, const QList<int>& roles);

    void deleteRows();

    // The rows own their entries. Inserting or removing a row in a crowded channel then moves
    // the later rows' pointers as plain memory (8 bytes a row), not their strings.
    QList<Entry*> m_rows;
    quint32 m_regColor = 0x000000;
    quint32 m_unregColor = 0x808080;
    QFont m_font;
    QList<QPixmap> m_bullets;
};
