#pragma once

#include "engine/norvochannel.h"
#include "support/keyedlist.h"

#include <array>
#include <QAbstractListModel>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>

// The server's channel list as rows of a model: one row per channel, sorted by name (letter case
// ignored) once when the list arrives; the view shows them filtered through ChannelFilterProxy,
// so a filter change never rebuilds or re-sorts rows. While a request is on its way the model
// holds one placeholder row instead.
class ChannelListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles {
        NameRole = Qt::UserRole + 1,
        CategoryRole,
        UsersRole,
        PlaceholderRole, // the "wird geladen..." row
        StruckRole,      // the server said the channel does not exist
        ColorRole,       // 0x00BBGGRR
    };
    static constexpr quint32 RegisteredColor = 0x000000;
    static constexpr quint32 TemporaryColor = 0x909090;
    static constexpr quint32 PlaceholderColor = 0x707070;

    struct Row {
        QString name;
        qint32 category = 0;
        qint32 users = 0;
        bool struck = false;
        QString folded; // the name with letter case folded, for the typed search
    };

    explicit ChannelListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Replaces every row in one reset.
    void setChannels(const KeyedList<NorvoChannel>& channels);
    // One placeholder row "wird geladen...".
    void setLoading();
    bool loading() const { return m_loading; }
    // Draws the row of exactly that name struck through; false when it is not listed.
    bool strike(const QString& name);

    int count() const { return int(m_rows.size()); }
    const Row* row(int i) const { return i >= 0 && i < m_rows.size() ? &m_rows.at(i) : nullptr; }
    const QList<Row>& rows() const { return m_rows; }
    // The row of exactly that name, or -1.
    int indexOf(const QString& name) const;

private:
    QList<Row> m_rows;
    bool m_loading = false;
};

// Which channels are listed: a category entry of the category box (index 0 all, 1 registered,
// 2 temporary, i >= 3 category i - 2), or a text typed into the box (listed when the name
// contains it, letter case ignored), and a minimum number of users.
struct ChannelFilter {
    int entry = 0;  // the chosen entry; -1 when a text was typed instead
    QString search; // the typed text (only when entry is -1)
    int minUsers = 1;

    // The category number the entry stands for: -2 all, -1 registered, 0..16 that category.
    int selection() const { return entry < 0 ? -2 : entry - 2; }
    bool accepts(const ChannelListModel::Row& row) const { return accepts(row, FoldedSearch(search)); }
    // With the search text folded once for all rows.
    bool accepts(const ChannelListModel::Row& row, const QString& foldedSearch) const;
    // Letter case folded as the keyed lists fold their keys.
    static QString FoldedSearch(const QString& text);
};

// The caption of the category box and their counts after a rebuild.
class ChannelCategories {
public:
    static constexpr int EntryCount = 19;
    // The captions with their trailing space ("alle Channels ").
    static const std::array<QString, EntryCount>& baseCaptions();
    // Counts per entry over the channels with at least minUsers users; entry 0 all, 1 registered,
    // 2 temporary, i the category i - 2. Channels of categories outside 0-16 count as registered
    // and under "alle Channels" only.
    static std::array<int, EntryCount> count(const QList<ChannelListModel::Row>& rows, int minUsers);
    // `caption` without its last space-separated word, then " (" + count + ")".
    static QString withCount(const QString& caption, int count);
};

// The view's side of the channel list, filtered by a ChannelFilter in the model's order. The
// placeholder row always passes.
class ChannelFilterProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit ChannelFilterProxy(QObject* parent = nullptr);
    void setFilter(const ChannelFilter& filter);
    const ChannelFilter& filter() const { return m_filter; }
    QString nameAt(int row) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    ChannelFilter m_filter;
    QString m_foldedSearch;
};
