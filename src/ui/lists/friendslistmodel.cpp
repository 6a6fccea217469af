/*
 * Keeps the friends as display rows whose order and colours are worked out when they are built,
 * not when they are drawn. rebuild() replaces all rows through arrange(), while friendOnOff()
 * changes one row and moves it to its place. m_grouped links the two: as long as the rows stand
 * online first and sorted by name, the place is found by halving, otherwise by a scan from the
 * top. Colours are copied into the rows, so setColors() shows only after a rebuild or on a friend
 * who changes state.
 */
#include "ui/lists/friendslistmodel.h"

#include "ui/chat/chatcolor.h"
#include "ui/lists/listsupport.h"

#include <algorithm>
#include <QBrush>

FriendsListModel::FriendsListModel(QObject* parent) : QAbstractListModel(parent) {
    m_fonts[1].setItalic(true);
}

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
    case Qt::FontRole:
        return m_fonts[r.away ? 1 : 0];
    case Qt::DecorationRole: {
        const int bullet = r.online ? 1 : 0;
        // Until setBullets() has supplied enough pictures, the row simply has no decoration.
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

// Holds every role that data() answers. A new role that depends on the row's state belongs here
// too, or friendOnOff() would not announce its change.
const QList<int>& FriendsListModel::rowRoles() {
    static const QList<int> roles{Qt::DisplayRole, Qt::ForegroundRole, Qt::FontRole, Qt::DecorationRole,
                                  NickRole,        OnlineRole,         AwayRole,     ColorRole};
    return roles;
}

void FriendsListModel::setListFont(const QFont& font) {
    m_fonts = {font, font};
    m_fonts[1].setItalic(true);
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(count() - 1), {Qt::FontRole});
}

void FriendsListModel::setBullets(const QList<QPixmap>& bullets) {
    m_bullets = bullets;
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(count() - 1), {Qt::DecorationRole});
}

// With neither flag all friends land in `first` and online and offline ones mix by name; with
// onlineOnly the offline ones land in no group. The groups hold pointers into `friends`, which
// stays unchanged during the call. Names equal but for letter case keep the order they have in
// `friends`.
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
    // An onlineOnly list counts as grouped too: it has online rows only, in order of names.
    m_grouped = sortFriends || onlineOnly;
    endResetModel();
}

// Scans every row from the top, so it also works while the rows are not grouped. With Anna and
// Carl online and Ben offline, an online Bob goes to 1, before Carl, and an offline Bob to 3, the
// end.
int FriendsListModel::insertPosition(const QList<Row>& rows, const QString& nick, bool online, int skip) {
    for (int i = 0; i < rows.size(); ++i) {
        if (i == skip)
            continue;
        const Row& r = rows.at(i);
        // Names are compared only where they decide: online before any offline row, offline
        // among the offline rows.
        if (online ? (!r.online || r.nick.compare(nick, Qt::CaseInsensitive) >= 0)
                   : (!r.online && r.nick.compare(nick, Qt::CaseInsensitive) >= 0))
            return i;
    }
    return int(rows.size());
}

bool FriendsListModel::friendOnOff(const QString& nick, bool online, bool sortFriends) {
    const int row = indexOf(nick);
    if (row < 0)
        return false;
    Row& changed = m_rows[row];
    changed.online = online;
    changed.away = false;
    changed.color = online ? m_colors.online : m_colors.offline;
    int now = row;
    if (sortFriends) {
        // The row already has its new state here, which groupedInsertPosition() reads from it.
        // Example: Anna (0) and Carl online, Ben and Dora offline. When Anna goes offline, the
        // place is 2, before Ben; without her own row that is 1, and the order becomes Carl, Anna,
        // Ben, Dora.
        now = m_grouped ? groupedInsertPosition(row) : insertPosition(m_rows, nick, online, row);
        // `now` counts the rows before the move, the row itself included.
        now = now > row ? now - 1 : now;
        if (now != row)
            moveRow(row, now);
    } else {
        // Changed in place, an online friend may stand among offline ones now.
        m_grouped = false;
    }
    emit dataChanged(index(qMin(row, now)), index(qMax(row, now)), rowRoles());
    return true;
}

int FriendsListModel::groupedInsertPosition(int row) const {
    // Where insertPosition() would find it: the place's condition is false for every row before
    // it and true from it on, so it is found by halving.
    const Row& r = m_rows.at(row);
    // The negation of the condition in insertPosition(); the two have to change together, or the
    // two searches would give different places.
    const auto before = [&r](const Row& other) {
        const bool notLess = other.nick.compare(r.nick, Qt::CaseInsensitive) >= 0;
        return r.online ? !(!other.online || notLess) : !(!other.online && notLess);
    };
    // Reads the list as if `row` were taken out: with row 2, places 0 and 1 are themselves and
    // place 2 is row 3. The changed row may stand out of order and would mislead the halving.
    const auto rowAt = [this, row](int i) -> const Row& { return m_rows.at(i < row ? i : i + 1); };
    int low = 0, high = int(m_rows.size()) - 1; // the other rows
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (before(rowAt(mid)))
            low = mid + 1;
        else
            high = mid;
    }
    // `low` counts the other rows before the place; as insertPosition() counts, with the row.
    return low < row ? low : low + 1;
}

// Emits nothing itself; friendOnOff() reports the whole range afterwards. Moving 0 to 3 shifts
// rows 1 to 3 up by one, so a persistent index on row 2 goes to 1 and one on row 0 to 3.
void FriendsListModel::moveRow(int from, int to) {
    m_rows.move(from, to);
    const int low = qMin(from, to), high = qMax(from, to);
    const int shift = from < to ? -1 : 1;
    QModelIndexList before, after;
    for (const QModelIndex& i : persistentIndexList()) {
        if (i.row() < low || i.row() > high)
            continue;
        before << i;
        after << index(i.row() == from ? to : i.row() + shift);
    }
    // Replaced in one call after all are collected, so no index is shifted twice.
    changePersistentIndexList(before, after);
}

int FriendsListModel::indexOf(const QString& nick) const {
    return IndexOfNick(m_rows, nick);
}

QString FriendsListModel::nickAt(int row) const {
    return NickAt(m_rows, row);
}
