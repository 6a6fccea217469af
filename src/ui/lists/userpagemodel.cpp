/*
 * Turns user records into sorted rows and serves them to a view through the model's roles.
 * setUsers and setChannelUsers build a row per record with makeRow or makeChannelRow, and both end
 * in setRows, which sorts and swaps the rows in one reset. After that, removeNick takes out single
 * rows.
 */
#include "ui/lists/userpagemodel.h"

#include "ui/chat/chatcolor.h"
#include "ui/lists/listsupport.h"

#include <algorithm>
#include <QBrush>
#include <QFont>

UserPageModel::UserPageModel(QObject* parent) : QAbstractListModel(parent) {}

int UserPageModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant UserPageModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const Row& r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NickRole:
        return r.nick;
    case Qt::ForegroundRole:
        // Rows that are not grey give no colour, which leaves the choice to the view's palette.
        return r.grey ? QVariant(QBrush(ToQColor(GreyColor))) : QVariant();
    case Qt::DecorationRole:
        // A bullet number without an image, such as -1 or 4 with four images set, shows none,
        // though BulletRole still reports it.
        return r.bullet >= 0 && r.bullet < m_bullets.size() ? QVariant(m_bullets.at(r.bullet)) : QVariant();
    case Qt::FontRole:
        if (r.struck || r.away) {
            QFont f;
            f.setStrikeOut(r.struck);
            f.setItalic(r.away);
            return f;
        }
        return {};
    case BulletRole:
        return r.bullet;
    case GreyRole:
        return r.grey;
    case StruckRole:
        return r.struck;
    case AwayRole:
        return r.away;
    default:
        return {};
    }
}

UserPageModel::Row UserPageModel::makeRow(int eList, const NorvoChatUser& user) {
    Row r;
    r.nick = user.Name;
    switch (eList) {
    case 1:
        r.bullet = user.Gender == 1 ? 2 : user.Gender == 2 ? 3 : 0;
        break;
    case 3:
        r.bullet = 0;
        r.grey = (user.ChnRights & 2) == 0;
        break;
    case 5:
        r.bullet = user.IsOn ? 1 : 0;
        break;
    default:
        break;
    }
    return r;
}

UserPageModel::Row UserPageModel::makeChannelRow(const NorvoChatUser& user) {
    Row r;
    r.nick = user.Name;
    r.bullet = user.Level();
    // Rights of 2 strike the name through but leave it ungreyed; rights of 1 do the reverse.
    r.struck = (user.ChnRights & 1) == 0;
    r.away = user.Away;
    r.grey = (user.ChnRights & 2) == 0;
    return r;
}

void UserPageModel::setChannelUsers(const NorvoChatUsers& users) {
    QList<Row> rows;
    rows.reserve(users.count());
    for (const auto& e : users)
        rows.append(makeChannelRow(e.value));
    setRows(std::move(rows));
}

void UserPageModel::setUsers(int eList, const NorvoChatUsers& users) {
    QList<Row> rows;
    rows.reserve(users.count());
    for (const auto& e : users)
        rows.append(makeRow(eList, e.value));
    setRows(std::move(rows));
}

void UserPageModel::setRows(QList<Row> rows) {
    // Names equal but for case keep the order they came in. The comparison ignores the locale, so
    // "Ärger" sorts after "Zoo".
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return a.nick.compare(b.nick, Qt::CaseInsensitive) < 0;
    });
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

bool UserPageModel::removeNick(const QString& nick) {
    const int row = indexOf(nick);
    if (row < 0)
        return false;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.removeAt(row);
    endRemoveRows();
    return true;
}

int UserPageModel::indexOf(const QString& nick) const {
    return IndexOfNick(m_rows, nick);
}

QString UserPageModel::nickAt(int row) const {
    return NickAt(m_rows, row);
}

// -1 means either no such row or a row without a bullet.
int UserPageModel::bulletAt(int row) const {
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).bullet : -1;
}

// Changes the caller's list in place and also returns it; with any other bullet, -1 included, or
// an empty nick it comes back unchanged.
NorvoChatUsers RemoveLocalReject(NorvoChatUsers& rejectUsers, const QString& nick, int bullet) {
    if (bullet == 0 && !nick.isEmpty())
        rejectUsers.Remove(nick);
    return rejectUsers;
}

QString UserCountCaption(int rows) {
    return QString::number(rows) + QStringLiteral(" Benutzer");
}
