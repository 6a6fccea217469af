/*
 * Keeps the users of a channel as a sorted list of heap entries and presents them to Qt views.
 * Each row is ordered by its case-folded nick and then by exact text, and lookups, insertions and
 * prefix searches rely on that order through lowerBound(). Single changes first find the row, then
 * alter the entry and announce just the affected roles, while setUsers() swaps the whole content
 * in a reset. A method that changes rows has to keep both the order and the matching model
 * signals, or searches miss rows and views show stale ones.
 */
#include "ui/channel/userlistmodel.h"

#include "ui/chat/chatcolor.h"

#include <algorithm>
#include <memory>
#include <QBrush>

UserListModel::UserListModel(QObject* parent) : QAbstractListModel(parent) {}

// A QList of pointers does not delete what they point to, so the entries must be freed here.
UserListModel::~UserListModel() {
    deleteRows();
}

// Sends no model signals: setUsers() and clear() call it inside a reset. The list is cleared at
// once because qDeleteAll leaves the dead pointers in it.
void UserListModel::deleteRows() {
    qDeleteAll(m_rows);
    m_rows.clear();
}

// A valid parent means a row is being asked for children, and rows of a flat list have none.
int UserListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant UserListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const Entry& e = *m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: // the column is narrow: long nicknames are read in the tooltip
    case NickRole:
        return e.nick;
    case Qt::ForegroundRole:
        return QBrush(ToQColor(e.registered ? m_regColor : m_unregColor));
    case Qt::FontRole: {
        // Starts from the list font, then sets strike-out and italic from the entry, so these two
        // always follow the user's state and not the font that was set.
        QFont f = m_font;
        f.setStrikeOut(e.struck);
        f.setItalic(e.away);
        return f;
    }
    case Qt::DecorationRole:
        // A number without a picture, as before setBullets() is called, gives no decoration;
        // BulletRole still reports the number.
        if (e.bullet >= 0 && e.bullet < m_bullets.size())
            return m_bullets.at(e.bullet);
        return {};
    case BulletRole:
        return e.bullet;
    case RegisteredRole:
        return e.registered;
    case StruckRole:
        return e.struck;
    case AwayRole:
        return e.away;
    case ColorRole:
        return e.registered ? m_regColor : m_unregColor;
    default:
        return {};
    }
}

QHash<int, QByteArray> UserListModel::roleNames() const {
    // Starting from the inherited names keeps Qt's standard roles reachable by name.
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(NickRole, "nick");
    names.insert(BulletRole, "bullet");
    names.insert(RegisteredRole, "registered");
    names.insert(StruckRole, "struck");
    names.insert(AwayRole, "away");
    names.insert(ColorRole, "color");
    return names;
}

void UserListModel::setColors(quint32 registered, quint32 unregistered) {
    // Keeps the lower 24 bits, so 0xFF123456 is stored as 0x123456 and ColorRole never returns a
    // top byte.
    m_regColor = registered & 0xFFFFFF;
    m_unregColor = unregistered & 0xFFFFFF;
    // An empty list has no first or last index to announce, hence the test; the font and bullet
    // setters do the same.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {Qt::ForegroundRole, ColorRole});
}

void UserListModel::setListFont(const QFont& font) {
    m_font = font;
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {Qt::FontRole});
}

void UserListModel::setBullets(const QList<QPixmap>& bullets) {
    m_bullets = bullets;
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {Qt::DecorationRole});
}

// Bit 8 wins over bit 4 for the picture, and a missing bit 1 strikes the name out. Rights 7 (4 + 2
// + 1) give bullet 1, registered, not struck; rights 14 (8 + 4 + 2) give bullet 2, registered,
// struck.
UserListModel::Entry UserListModel::makeEntry(const QString& nick, qint32 chnRights, bool away) {
    Entry e;
    e.nick = nick;
    e.key = nick.toCaseFolded();
    e.bullet = (chnRights & 8) ? 2 : (chnRights & 4) ? 1 : 0;
    e.registered = (chnRights & 2) != 0;
    e.struck = (chnRights & 1) == 0;
    e.away = away;
    return e;
}

// The exact text breaks ties, so "Bob" and "bob" share a key but have a fixed order, "Bob" first.
// Without it the binary search could not tell them apart.
bool UserListModel::lessThan(const Entry& a, const Entry& b) {
    const int c = a.key.compare(b.key);
    return c < 0 || (c == 0 && a.nick < b.nick);
}

void UserListModel::setUsers(const NorvoChatUsers& users) {
    QList<Entry*> rows;
    rows.reserve(users.count());
    for (const auto& item : users)
        rows.append(new Entry(makeEntry(item.value.Name, item.value.ChnRights, item.value.Away)));
    // The sort must be stable: it leaves equal nicks in collection order, and the loop below
    // relies on that to keep the last record.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Entry* a, const Entry* b) { return lessThan(*a, *b); });
    // Equal nicks (the engine's collection is keyed case-insensitively, but be safe): keep the last.
    QList<Entry*> unique;
    unique.reserve(rows.size());
    for (Entry* e : rows) {
        if (!unique.isEmpty() && unique.last()->nick == e->nick) {
            delete unique.last();
            unique.last() = e;
        } else {
            unique.append(e);
        }
    }
    // The new rows are complete before the reset begins, and the old entries are freed inside it,
    // so views are told before the rows they know disappear.
    beginResetModel();
    deleteRows();
    m_rows = std::move(unique);
    endResetModel();
}

void UserListModel::clear() {
    if (m_rows.isEmpty())
        return;
    beginResetModel();
    deleteRows();
    endResetModel();
}

// Needs m_rows sorted by lessThan. The result can equal the row count, so check it before using it
// as an index.
int UserListModel::lowerBound(const QString& key, const QString& nick) const {
    Entry probe;
    probe.key = key;
    probe.nick = nick;
    auto it = std::lower_bound(m_rows.cbegin(), m_rows.cend(), probe,
                               [](const Entry* row, const Entry& p) { return lessThan(*row, p); });
    return int(it - m_rows.cbegin());
}

int UserListModel::indexOf(const QString& nick) const {
    if (nick.isEmpty())
        return -1;
    const int row = lowerBound(nick.toCaseFolded(), nick);
    // The search only finds where the nick would stand, so the text is compared as well: with just
    // "Bob" listed, "Bo" lands on row 0 but yields -1.
    return row < m_rows.size() && m_rows.at(row)->nick == nick ? row : -1;
}

QString UserListModel::nickAt(int row) const {
    return row >= 0 && row < m_rows.size() ? m_rows.at(row)->nick : QString();
}

// The entry stays owned by the model; the pointer is valid only until that row is removed or the
// list is reset.
const UserListModel::Entry* UserListModel::entry(int row) const {
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : nullptr;
}

int UserListModel::addUser(const QString& nick, qint32 chnRights, bool away) {
    // Removal comes first because it can shift the insertion row. Views see a replaced user as a
    // removal and an insertion, so the old row's index does not carry over.
    removeUser(nick);
    auto e = std::make_unique<Entry>(makeEntry(nick, chnRights, away));
    const int row = lowerBound(e->key, e->nick);
    beginInsertRows(QModelIndex(), row, row);
    // release() hands ownership to m_rows; from here on removeUser() or deleteRows() frees the
    // entry.
    m_rows.insert(row, e.release());
    endInsertRows();
    return row;
}

bool UserListModel::removeUser(const QString& nick) {
    const int row = indexOf(nick);
    if (row < 0)
        return false;
    beginRemoveRows(QModelIndex(), row, row);
    // Takes ownership back from the list, so the entry is freed when the function returns.
    const std::unique_ptr<Entry> gone(m_rows.takeAt(row));
    endRemoveRows();
    return true;
}

// `roles` must name each role whose data() result changes, including the Qt roles derived from a
// field, since a view may skip a repaint for roles not listed.
void UserListModel::changed(int row, const QList<int>& roles) {
    const QModelIndex i = index(row);
    emit dataChanged(i, i, roles);
}

bool UserListModel::setRights(const QString& nick, qint32 chnRights) {
    const int row = indexOf(nick);
    if (row < 0)
        return false;
    Entry& e = *m_rows[row];
    // The away state is passed through because the rights do not contain it. Nick and key stay as
    // they are, so the row keeps its place and needs no sorting.
    const Entry fresh = makeEntry(nick, chnRights, e.away);
    e.bullet = fresh.bullet;
    e.registered = fresh.registered;
    e.struck = fresh.struck;
    changed(row, {Qt::DecorationRole, Qt::ForegroundRole, Qt::FontRole, BulletRole, RegisteredRole,
                  StruckRole, ColorRole});
    return true;
}

bool UserListModel::setBullet(const QString& nick, int bullet) {
    const int row = indexOf(nick);
    if (row < 0)
        return false;
    m_rows[row]->bullet = bullet;
    changed(row, {Qt::DecorationRole, BulletRole});
    return true;
}

// Holds until the rights are applied again: setRights() recomputes the mark from bit 1 and
// overwrites what was set here. The same goes for setBullet() and its picture.
bool UserListModel::setStruck(const QString& nick, bool struck) {
    const int row = indexOf(nick);
    if (row < 0)
        return false;
    m_rows[row]->struck = struck;
    changed(row, {Qt::FontRole, StruckRole});
    return true;
}

bool UserListModel::setAway(const QString& nick, bool away) {
    const int row = indexOf(nick);
    if (row < 0)
        return false;
    m_rows[row]->away = away;
    changed(row, {Qt::FontRole, AwayRole});
    return true;
}

int UserListModel::findPrefix(const QString& prefix) const {
    const QString key = prefix.toCaseFolded();
    // The empty nick sorts before any real one with the same key, so the search lands on the first
    // candidate. With Anna, Bernd and Bob, "b" gives row 1.
    const int row = lowerBound(key, QString());
    return row < m_rows.size() && m_rows.at(row)->key.startsWith(key) ? row : -1;
}

int UserListModel::countPrefix(const QString& prefix) const {
    const QString key = prefix.toCaseFolded();
    int n = 0;
    // Sorting by key puts the matches side by side, so counting can stop at the first row that
    // differs: "b" in the list above gives 2. Without a match the result is 0.
    for (int row = lowerBound(key, QString()); row < m_rows.size() && m_rows.at(row)->key.startsWith(key);
         ++row)
        ++n;
    return n;
}
