/*
 * Holds the server's channels as rows sorted once, filters them and counts them per category.
 * setChannels() copies the channels into rows, each with its case-folded name, and the proxy tests
 * these rows against a ChannelFilter while keeping their order. The loading state concerns both
 * classes: setLoading() empties the rows while rowCount() reports one, so data() and the proxy
 * check for it before they touch a row. Finding a channel by name is a binary search and relies on
 * the order that nameLess() gives.
 */
#include "ui/lists/channellistmodel.h"

#include "ui/chat/chatcolor.h"
#include "ui/lists/listsupport.h"

#include <algorithm>
#include <QBrush>
#include <QFont>

namespace {

const QString kPlaceholder = QStringLiteral("wird geladen...");

// Names that differ only in letter case are ordered by a plain comparison, "Flirt" before "flirt",
// so two different names never tie. indexOf() needs this to land on the exact name.
bool nameLess(const ChannelListModel::Row& a, const ChannelListModel::Row& b) {
    const int c = a.name.compare(b.name, Qt::CaseInsensitive);
    return c < 0 || (c == 0 && a.name < b.name);
}

} // namespace

ChannelListModel::ChannelListModel(QObject* parent) : QAbstractListModel(parent) {}

int ChannelListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    // The placeholder counts as a row although m_rows is empty, so rowCount() is 1 and count() is
    // 0 while loading.
    return m_loading ? 1 : int(m_rows.size());
}

QVariant ChannelListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return {};
    // Has to come before m_rows.at(): row 0 passes the range check above while m_rows is empty.
    if (m_loading) {
        switch (role) {
        case Qt::DisplayRole:
            return kPlaceholder;
        case Qt::ForegroundRole:
            return QBrush(ToQColor(PlaceholderColor));
        case PlaceholderRole:
            return true;
        case ColorRole:
            return PlaceholderColor;
        default:
            return {};
        }
    }
    const Row& r = m_rows.at(index.row());
    const quint32 color = r.category == 0 ? TemporaryColor : RegisteredColor;
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return r.name;
    case Qt::ToolTipRole:
        return PlainToolTip(r.name); // a name can hold anything, markup too
    case Qt::ForegroundRole:
        return QBrush(ToQColor(color));
    case Qt::FontRole:
        if (r.struck) {
            // Only the strike-out is set, so the standard delegate takes family and size from the
            // view's font.
            QFont f;
            f.setStrikeOut(true);
            return f;
        }
        return {};
    case CategoryRole:
        return r.category;
    case UsersRole:
        return r.users;
    case PlaceholderRole:
        return false;
    case StruckRole:
        return r.struck;
    case ColorRole:
        return color;
    default:
        return {};
    }
}

void ChannelListModel::setChannels(const KeyedList<NorvoChannel>& channels) {
    QList<Row> rows;
    rows.reserve(channels.count());
    for (const auto& e : channels)
        rows.append(Row{e.value.Name, e.value.Category, e.value.CurUsers, false,
                        ChannelFilter::FoldedSearch(e.value.Name)});
    // Sorted before the reset begins, while the old rows still stand. Strike marks do not survive
    // a new list, since its rows start unstruck.
    std::stable_sort(rows.begin(), rows.end(), nameLess);
    beginResetModel();
    m_rows = std::move(rows);
    m_loading = false;
    endResetModel();
}

void ChannelListModel::setLoading() {
    beginResetModel();
    m_rows.clear();
    m_loading = true;
    endResetModel();
}

int ChannelListModel::indexOf(const QString& name) const {
    if (m_loading || name.isEmpty())
        return -1;
    Row probe{name, 0, 0, false, QString()};
    auto it = std::lower_bound(m_rows.cbegin(), m_rows.cend(), probe, nameLess);
    // The search stops at the first row not less than the probe, which is some other channel when
    // the name is missing, hence the exact comparison.
    return it != m_rows.cend() && it->name == name ? int(it - m_rows.cbegin()) : -1;
}

bool ChannelListModel::strike(const QString& name) {
    const int i = indexOf(name);
    if (i < 0)
        return false;
    m_rows[i].struck = true;
    const QModelIndex at = index(i);
    emit dataChanged(at, at, {Qt::FontRole, StruckRole});
    return true;
}

// ---------------------------------------------------------------------------------------------

QString ChannelFilter::FoldedSearch(const QString& text) {
    return KeyedList<NorvoChannel>::fold(text);
}

// The minimum of users holds for typed searches too. Entry 5 gives selection 3 and accepts
// category 3; a typed text gives selection -2 and is left to the search in the folded name. The
// caller passes foldedSearch already folded, as row.folded is, or the two would not match.
bool ChannelFilter::accepts(const ChannelListModel::Row& row, const QString& foldedSearch) const {
    if (row.users < minUsers)
        return false;
    const int sel = selection();
    if (sel == -2 && search.isEmpty())
        return true;
    if (sel == -1 && row.category != 0)
        return true;
    if (sel == row.category)
        return true;
    // Folded once per row and once per change: a case-insensitive search of 20 000 names folded
    // every character of every name on each typed letter.
    return !foldedSearch.isEmpty() && row.folded.contains(foldedSearch);
}

const std::array<QString, ChannelCategories::EntryCount>& ChannelCategories::baseCaptions() {
    // The position is the entry number: index 3, "Allgemein ", stands for category 1 and index 18
    // for category 16. The trailing space is what withCount() cuts at.
    static const std::array<QString, EntryCount> captions{
        QStringLiteral("alle Channels "),
        QStringLiteral("registrierte Channels "),
        QStringLiteral("temporäre Channels "),
        QStringLiteral("Allgemein "),
        QStringLiteral("Deutschland "),
        QStringLiteral("International "),
        QStringLiteral("Holland "),
        QStringLiteral("Österreich "),
        QStringLiteral("Schweiz "),
        QStringLiteral("Flirt "),
        QStringLiteral("Spiele "),
        QStringLiteral("Computer, Technik "),
        QStringLiteral("Musik "),
        QStringLiteral("Film, TV, Medien "),
        QStringLiteral("Altersgruppen "),
        QStringLiteral("Sport "),
        QStringLiteral("LesBiGay "),
        QStringLiteral("Religion "),
        QStringLiteral("Sonstige "),
    };
    return captions;
}

// With minUsers 1 and used channels of categories 0, 0, 3 and 20, entry 2 gets 2, entry 5 gets 1,
// entry 1 gets 2 (categories 3 and 20) and entry 0 gets 4.
std::array<int, ChannelCategories::EntryCount>
ChannelCategories::count(const QList<ChannelListModel::Row>& rows, int minUsers) {
    std::array<int, EntryCount> counts{};
    int registered = 0;
    for (const ChannelListModel::Row& r : rows) {
        if (r.users < minUsers)
            continue;
        const int entry = r.category + 2;
        // A negative category must not reach entries 0 and 1, which are totals set below, and 17
        // or more would write past the array.
        if (entry >= 2 && entry < EntryCount)
            ++counts[entry];
        if (r.category != 0)
            ++registered;
    }
    counts[0] = registered + counts[2];
    counts[1] = registered;
    return counts;
}

// "alle Channels " with 12 becomes "alle Channels (12)". Without the trailing space the word
// "Channels" would be cut off; a caption without a space loses all its text.
QString ChannelCategories::withCount(const QString& caption, int count) {
    const int space = int(caption.lastIndexOf(u' '));
    const QString stem = space >= 0 ? caption.left(space) : QString();
    return stem + u" (" + QString::number(count) + u')';
}

// ---------------------------------------------------------------------------------------------

ChannelFilterProxy::ChannelFilterProxy(QObject* parent) : QSortFilterProxyModel(parent) {
    // Changed data of a source row does not filter again, so striking a channel through costs only
    // a repaint; setFilter() invalidates explicitly.
    setDynamicSortFilter(false);
}

void ChannelFilterProxy::setFilter(const ChannelFilter& filter) {
    m_filter = filter;
    // Has to be set before invalidate(), because filterAcceptsRow() reads it for each row it
    // tests.
    m_foldedSearch = ChannelFilter::FoldedSearch(filter.search);
    // One layout change: cheaper than the row-by-row removals and insertions of
    // invalidateFilter() when thousands of rows come or go (a view keeps its selection).
    invalidate();
}

QString ChannelFilterProxy::nameAt(int row) const {
    const QModelIndex i = index(row, 0);
    // `row` counts the filtered rows. The placeholder gives an empty name, so its text is not
    // taken for a channel.
    if (!i.isValid() || i.data(ChannelListModel::PlaceholderRole).toBool())
        return QString();
    return i.data(ChannelListModel::NameRole).toString();
}

bool ChannelFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    const auto* model = qobject_cast<const ChannelListModel*>(sourceModel());
    if (!model)
        return true;
    // While loading, row() finds nothing in the empty list, and the placeholder would be filtered
    // out.
    if (model->loading())
        return true;
    const ChannelListModel::Row* r = model->row(sourceRow);
    return r && m_filter.accepts(*r, m_foldedSearch);
}
