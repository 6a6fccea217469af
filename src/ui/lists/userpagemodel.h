#pragma once

#include "engine/norvochatuser.h"

#include <QAbstractListModel>
#include <QList>
#include <QPixmap>
#include <QString>

// One user list of the users window (chat partners, search result, users of this client,
// ignore list, reject list): rows sorted by name with a bullet and a grey mark, filled in one
// reset.
class UserPageModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles {
        NickRole = Qt::UserRole + 1,
        BulletRole, // -1 none
        GreyRole,
        StruckRole,
        AwayRole,
    };
    static constexpr quint32 GreyColor = 0x808080;

    struct Row {
        QString nick;
        int bullet = -1;
        bool grey = false;
        bool struck = false;
        bool away = false;
    };

    explicit UserPageModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void setBullets(const QList<QPixmap>& bullets) { m_bullets = bullets; }

    // The row a record gives on list eList (1-5): list 1 bullets by gender (2 for 1, 3 for 2,
    // else 0), list 3 bullet 0 and grey when not a registered member, list 5 bullet 1 when the
    // entry is on the server's list, else 0; lists 2 and 4 no bullet.
    static Row makeRow(int eList, const NorvoChatUser& user);
    void setUsers(int eList, const NorvoChatUsers& users);
    // A channel's users (the channel list's user pane): bullet = level, struck through when the
    // user may not speak, italic when away, grey when not a registered member.
    static Row makeChannelRow(const NorvoChatUser& user);
    void setChannelUsers(const NorvoChatUsers& users);
    // False when no row has exactly that nick.
    bool removeNick(const QString& nick);

    QString nickAt(int row) const;
    int bulletAt(int row) const;
    int indexOf(const QString& nick) const;
    int count() const { return int(m_rows.size()); }

private:
    void setRows(QList<Row> rows);

    QList<Row> m_rows;
    QList<QPixmap> m_bullets;
};

// The local part of the reject list: "Entfernen" drops a local entry (bullet 0) from the
// profile's list; the page then shows the profile's list alone until the next refresh merges
// the server's list in again.
NorvoChatUsers RemoveLocalReject(NorvoChatUsers& rejectUsers, const QString& nick, int bullet);

// "n Benutzer".
QString UserCountCaption(int rows);
