#include "ui/lists/friendslistmodel.h"

#include "ui/chat/chatcolor.h"
#include "ui/lists/listsupport.h"

#include <algorithm>
#include <QBrush>

FriendsListModel::FriendsListModel(QObject* parent) : QAbstractListModel(parent) {}

int FriendsListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant FriendsListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const Row& r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NickRole:
        return r.nick;
    case Qt::ForegroundRole:
        return QBrush(ToQColor(r.color));
    case Qt::FontRole: {
        QFont f = m_font;
        f.setItalic(r.away);
        return f;
    }
    case Qt::DecorationRole: {
        const int bullet = r.online ? 1 : 0;
        return bullet < m_bullets.size() ? QVariant(m_bullets.at(bullet)) : QVariant();
    }
    case OnlineRole:
        return r.online;
    case AwayRole:
        return r.away;
    case ColorRole:
        return r.color;
    default:
        return {};
    }
}

void FriendsListModel::setListFont(const QFont& font) {
    m_font = font;
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(count() - 1), {Qt::FontRole});
}

void FriendsListModel::setBullets(const QList<QPixmap>& bullets) {
    m_bullets = bullets;
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(count() - 1), {Qt::DecorationRole});
}

QList<FriendsListModel::Row> FriendsListModel::arrange(const NorvoChatUsers& friends, bool sortFriends,
                                                       bool onlineOnly, const Colors& colors) {
    QList<const NorvoChatUser*> first, second;
    for (const auto& e : friends) {
        const NorvoChatUser& f = e.value;
        if (f.IsOn || (!sortFriends && !onlineOnly))
            first.append(&f);
        else if (!onlineOnly)
            second.append(&f);
    }
    const auto byName = [](const NorvoChatUser* a, const NorvoChatUser* b) {
        return a->Name.compare(b->Name, Qt::CaseInsensitive) < 0;
    };
    std::stable_sort(first.begin(), first.end(), byName);
    std::stable_sort(second.begin(), second.end(), byName);
    QList<Row> rows;
    rows.reserve(first.size() + second.size());
    for (const QList<const NorvoChatUser*>* group : {&first, &second}) {
        for (const NorvoChatUser* f : *group) {
            Row r;
            r.nick = f->Name;
            r.online = f->IsOn;
            r.away = f->Away;
            r.color = f->IsOn ? colors.online : (f->ChnRights & 2) ? colors.offline : colors.notWatched;
            rows.append(r);
        }
    }
    return rows;
}

void FriendsListModel::rebuild(const NorvoChatUsers& friends, bool sortFriends, bool onlineOnly) {
    QList<Row> rows = arrange(friends, sortFriends, onlineOnly, m_colors);
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int FriendsListModel::insertPosition(const QList<Row>& rows, const QString& nick, bool online, int skip) {
    for (int i = 0; i < rows.size(); ++i) {
        if (i == skip)
            continue;
        const Row& r = rows.at(i);
        const bool notLess = r.nick.compare(nick, Qt::CaseInsensitive) >= 0;
        if (online ? (!r.online || notLess) : (!r.online && notLess))
            return i;
    }
    return int(rows.size());
}

bool FriendsListModel::friendOnOff(const QString& nick, bool online, bool sortFriends) {
    const int row = indexOf(nick);
    if (row < 0)
        return false;
    Row changed = m_rows.at(row);
    changed.online = online;
    changed.away = false;
    changed.color = online ? m_colors.online : m_colors.offline;
    if (!sortFriends) {
        m_rows[row] = changed;
        emit dataChanged(index(row), index(row));
        return true;
    }
    // One move keeps the view's selection and scroll position; `dest` counts the rows before the
    // move, the row itself included.
    const int dest = insertPosition(m_rows, nick, online, row);
    m_rows[row] = changed;
    if (dest != row && dest != row + 1 && beginMoveRows(QModelIndex(), row, row, QModelIndex(), dest)) {
        m_rows.move(row, dest > row ? dest - 1 : dest);
        endMoveRows();
        const int now = dest > row ? dest - 1 : dest;
        emit dataChanged(index(now), index(now));
    } else {
        emit dataChanged(index(row), index(row));
    }
    return true;
}

int FriendsListModel::indexOf(const QString& nick) const {
    return IndexOfNick(m_rows, nick);
}

QString FriendsListModel::nickAt(int row) const {
    return NickAt(m_rows, row);
}
