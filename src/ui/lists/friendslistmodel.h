#pragma once

#include "engine/norvochatuser.h"

#include <array>
#include <QAbstractListModel>
#include <QFont>
#include <QList>
#include <QPixmap>
#include <QString>

// The friends list: one row per friend with an online bullet, a colour and italic for away.
// A rebuild replaces all rows in one reset; a friend coming online or going offline moves one
// row (removal and sorted insertion) or changes it in place. A move is told to views as a change
// of the data of the rows from the old place to the new one, which shift by one, and persistent
// indexes (the selected and current row) go along with their friends: a list view lays out all
// of its rows again after a move of rows, and repaints all it shows.
class FriendsListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles {
        NickRole = Qt::UserRole + 1,
        OnlineRole, // bullet 1
        AwayRole,
        ColorRole, // 0x00BBGGRR
    };

    struct Row {
        QString nick;
        bool online = false;
        bool away = false;
        quint32 color = 0;
    };

    struct Colors {
        quint32 online = 0;
        quint32 offline = 0;
        quint32 notWatched = 0; // offline and not on the server's watch list
    };

    explicit FriendsListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void setColors(const Colors& colors) { m_colors = colors; }
    void setListFont(const QFont& font);
    // Bullet 0 offline, 1 online.
    void setBullets(const QList<QPixmap>& bullets);

    // The order of a rebuild: with sortFriends (or onlineOnly) the online friends first, then the
    // offline ones unless onlineOnly; each group sorted by name, letter case ignored; with
    // neither all friends sorted together.
    static QList<Row> arrange(const NorvoChatUsers& friends, bool sortFriends, bool onlineOnly,
                              const Colors& colors);
    void rebuild(const NorvoChatUsers& friends, bool sortFriends, bool onlineOnly);

    // Where a friend who came online (or went offline) goes among the rows: before the first row
    // that is offline or not less than the nick (online), before the first offline row not less
    // than the nick (offline). Rows compare by text, letter case ignored; the row `skip` (the
    // friend's own) is passed over, the result counts it.
    static int insertPosition(const QList<Row>& rows, const QString& nick, bool online, int skip = -1);
    // False when no row has exactly that nick (the caller reloads the list). With sortFriends the
    // row moves to its sorted place, else it changes in place; either way it is upright now.
    bool friendOnOff(const QString& nick, bool online, bool sortFriends);

    // The roles the rows' looks come from (a row changes them all at once).
    static const QList<int>& rowRoles();

    int indexOf(const QString& nick) const;
    QString nickAt(int row) const;
    const QList<Row>& rows() const { return m_rows; }
    int count() const { return int(m_rows.size()); }

private:
    // Moves row `from` to `to` (both of the list as it is before and after).
    void moveRow(int from, int to);
    // insertPosition() for the row `row` (already changed) while the rows are grouped.
    int groupedInsertPosition(int row) const;

    QList<Row> m_rows;
    Colors m_colors;
    std::array<QFont, 2> m_fonts; // upright, italic (away)
    QList<QPixmap> m_bullets;
    // The rows stand as a sorted rebuild puts them: online friends first, each group in order
    // of names. Moves to sorted places keep that; changes in place may not.
    bool m_grouped = false;
};
