#pragma once

#include <algorithm>
#include <cstring>
#include <list>
#include <memory>
#include <QHash>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace keyedlist_detail {

// The list's nodes come from blocks that grow with the collection, and a removed node is kept
// for the next one: filling a user list of thousands does not call the allocator per user. The
// blocks go with the collection (its copies and moved-to lists share them).
class NodePool {
public:
    explicit NodePool(std::size_t nodeSize) : m_size(std::max(nodeSize, sizeof(void*))) {}
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;
    ~NodePool() {
        for (void* b : m_blocks)
            ::operator delete(b);
    }
    void* take() {
        if (m_free) {
            void* node = m_free;
            m_free = *static_cast<void**>(m_free);
            return node;
        }
        if (m_next == m_blockEnd) {
            // 8, 16, 32, ... nodes a block, at most 1024; handed out in order, so a block is
            // not walked before its nodes are used.
            const std::size_t count = std::min<std::size_t>(std::size_t(8) << m_blocks.size(), 1024);
            m_blocks.reserve(m_blocks.size() + 1); // so that keeping the block cannot throw
            m_next = static_cast<char*>(::operator new(count* m_size));
            m_blocks.push_back(m_next);
            m_blockEnd = m_next + count * m_size;
        }
        void* node = m_next;
        m_next += m_size;
        return node;
    }
    void give(void* node) {
        *static_cast<void**>(node) = m_free;
        m_free = node;
    }
    std::size_t nodeSize() const { return m_size; }

private:
    std::size_t m_size;
    void* m_free = nullptr; // nodes given back, the next one at their start
    char* m_next = nullptr; // the first node of the last block never handed out
    char* m_blockEnd = nullptr;
    std::vector<void*> m_blocks;
};

template <typename T> class PoolAllocator {
public:
    using value_type = T;
    using propagate_on_container_copy_assignment = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;

    PoolAllocator() = default;
    template <typename U> PoolAllocator(const PoolAllocator<U>& other) noexcept : m_pool(other.m_pool) {}

    T* allocate(std::size_t n) {
        if (n != 1)
            return static_cast<T*>(::operator new(n * sizeof(T)));
        if (!m_pool || m_pool->nodeSize() != std::max(sizeof(T), sizeof(void*)))
            m_pool = std::make_shared<NodePool>(sizeof(T));
        return static_cast<T*>(m_pool->take());
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n != 1 || !m_pool || m_pool->nodeSize() != std::max(sizeof(T), sizeof(void*))) {
            ::operator delete(p);
            return;
        }
        m_pool->give(p);
    }
    template <typename U> friend bool operator==(const PoolAllocator& a, const PoolAllocator<U>& b) {
        return a.m_pool == b.m_pool;
    }

private:
    template <typename U> friend class PoolAllocator;
    std::shared_ptr<NodePool> m_pool;
};

} // namespace keyedlist_detail

// The one keyed collection of the system: keys compare without regard to letter case,
// items keep their insertion order, and adding an existing key fails (add() returns false,
// the collection is unchanged). Lookups, additions and removals by key cost O(1); access by
// position walks the list and is meant for small collections and for iteration in order.
//
// The index is an open-addressed table of the items' hashes and list positions (twelve bytes a
// place, at most three quarters full): filling a user list of thousands costs one probe and one
// store a user, not a hash node with its own copy of the key.
template <typename T> class KeyedList {
public:
    struct Entry {
        // Built in place in its list node from what add() or insert() took over (a constructor,
        // not aggregate initialisation, which emplacing needs from some compilers).
        Entry(QString&& k, T&& v) : key(std::move(k)), value(std::move(v)) {}

        QString key;
        T value;
    };
    using Items = std::list<Entry, keyedlist_detail::PoolAllocator<Entry>>;
    using const_iterator = typename Items::const_iterator;
    using iterator = typename Items::iterator;

    KeyedList() = default;
    KeyedList(const KeyedList& other) { *this = other; }
    KeyedList& operator=(const KeyedList& other) {
        if (this != &other) {
            clear();
            reserve(other.count());
            for (const Entry& e : other.m_items)
                add(e.key, e.value);
        }
        return *this;
    }
    // The moved-to list takes the items with their nodes, so the index stays right.
    KeyedList(KeyedList&& other) noexcept
        : m_items(std::move(other.m_items)), m_hashes(std::move(other.m_hashes)),
          m_places(std::move(other.m_places)), m_capacity(std::exchange(other.m_capacity, 0)) {
        other.m_items.clear();
    }
    KeyedList& operator=(KeyedList&& other) noexcept {
        if (this != &other) {
            m_items = std::move(other.m_items);
            other.m_items.clear();
            m_hashes = std::move(other.m_hashes);
            m_places = std::move(other.m_places);
            m_capacity = std::exchange(other.m_capacity, 0);
        }
        return *this;
    }

    // Nearly every key is ASCII: folding it is lowering A-Z, and a key without capitals comes
    // back shared as it is (no allocation). Other keys take the full Unicode folding.
    static QString fold(const QString& key) {
        const QChar* s = key.constData();
        const qsizetype n = key.size();
        qsizetype firstUpper = -1;
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = s[i].unicode();
            if (c >= 0x80)
                return key.toCaseFolded();
            if (firstUpper < 0 && c >= u'A' && c <= u'Z')
                firstUpper = i;
        }
        if (firstUpper < 0)
            return key;
        QString out = key;
        QChar* d = out.data();
        for (qsizetype i = firstUpper; i < n; ++i) {
            const char16_t c = d[i].unicode();
            if (c >= u'A' && c <= u'Z')
                d[i] = QChar(char16_t(c + (u'a' - u'A')));
        }
        return out;
    }

    // Appends; false (and nothing changed) when the key is already present. The key is taken
    // by value, so that a caller done with its text hands it over instead of sharing it.
    bool add(QString key, T value) {
        quint32 hash;
        const qsizetype place = freePlace(key, hash);
        if (place < 0)
            return false;
        m_items.emplace_back(std::move(key), std::move(value));
        m_places[place] = std::prev(m_items.end());
        m_hashes[place] = hash;
        return true;
    }
    // Inserts before position `before` (0-based; clamped to the end); false when the key exists.
    bool insert(qsizetype before, QString key, T value) {
        quint32 hash;
        const qsizetype place = freePlace(key, hash);
        if (place < 0)
            return false;
        auto pos = m_items.begin();
        for (qsizetype i = 0; i < before && pos != m_items.end(); ++i)
            ++pos;
        m_places[place] = m_items.emplace(pos, std::move(key), std::move(value));
        m_hashes[place] = hash;
        return true;
    }

    bool contains(const QString& key) const { return lookUp(key) >= 0; }
    // Room for `n` keys, so that filling a big collection does not grow the index step by step.
    void reserve(qsizetype n) { grow(n); }
    qsizetype count() const { return qsizetype(m_items.size()); }
    qsizetype size() const { return count(); }
    bool isEmpty() const { return m_items.empty(); }

    // Null when the key is absent.
    T* find(const QString& key) {
        const qsizetype place = lookUp(key);
        return place < 0 ? nullptr : &m_places[place]->value;
    }
    const T* find(const QString& key) const {
        const qsizetype place = lookUp(key);
        return place < 0 ? nullptr : &m_places[place]->value;
    }
    // The stored spelling of a key, or an empty text when absent.
    QString storedKey(const QString& key) const {
        const qsizetype place = lookUp(key);
        return place < 0 ? QString() : m_places[place]->key;
    }
    T value(const QString& key, const T& fallback = T()) const {
        const T* v = find(key);
        return v ? *v : fallback;
    }

    bool remove(const QString& key) {
        const qsizetype place = lookUp(key);
        if (place < 0)
            return false;
        m_items.erase(m_places[place]);
        vacate(place);
        return true;
    }
    // Removes the items from the last to the first.
    void clear() {
        while (!m_items.empty())
            m_items.pop_back();
        if (m_capacity)
            std::fill_n(m_hashes.get(), m_capacity, quint32(0));
    }

    // Position access, 0-based.
    const Entry& entryAt(qsizetype i) const { return *std::next(m_items.begin(), i); }
    Entry& entryAt(qsizetype i) { return *std::next(m_items.begin(), i); }
    const T& at(qsizetype i) const { return entryAt(i).value; }
    T& at(qsizetype i) { return entryAt(i).value; }
    bool removeAt(qsizetype i) {
        if (i < 0 || i >= count())
            return false;
        return remove(entryAt(i).key);
    }

    QStringList keys() const {
        QStringList out;
        out.reserve(count());
        for (const Entry& e : m_items)
            out << e.key;
        return out;
    }

    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }
    iterator begin() { return m_items.begin(); }
    iterator end() { return m_items.end(); }

private:
    // A key as the index sees it: an ASCII key as given (a view, no copy), any other key case
    // folded. Both then compare and hash with A-Z lowered, which is the folding of the ASCII
    // ones, so "Anna" and "ANNA" meet without a folded copy of either.
    struct Key {
        QStringView text;
        QString folded;   // held only for a key beyond ASCII
        quint32 hash = 0; // never 0, which marks a free place

        explicit Key(const QString& key) : text(key) {
            if (!hashOf<true>(text, hash)) {
                folded = key.toCaseFolded();
                text = folded;
                hashOf<false>(text, hash);
            }
        }
        Key(const Key&) = delete; // `text` may point into `folded`
        Key& operator=(const Key&) = delete;

        static char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; }
        // A stored key (as given) against this one. While the stored characters are ASCII they
        // fold in place, so a difference there decides; from the first other one on, the stored
        // key is folded whole.
        bool matches(const QString& stored) const {
            const char16_t* x = text.utf16();
            const char16_t* y = reinterpret_cast<const char16_t*>(stored.constData());
            const qsizetype n = stored.size();
            if (n == text.size()) {
                for (qsizetype i = 0; i < n; ++i) {
                    if (y[i] >= 0x80)
                        return matchesFolded(stored);
                    if (x[i] != y[i] && lower(x[i]) != lower(y[i]))
                        return false;
                }
                return true;
            }
            for (qsizetype i = 0; i < n; ++i)
                if (y[i] >= 0x80)
                    return matchesFolded(stored);
            return false;
        }
        bool matchesFolded(const QString& stored) const {
            const QString f = stored.toCaseFolded();
            const qsizetype n = f.size();
            if (n != text.size())
                return false;
            const char16_t* x = text.utf16();
            const char16_t* y = reinterpret_cast<const char16_t*>(f.constData());
            for (qsizetype i = 0; i < n; ++i)
                if (x[i] != y[i] && lower(x[i]) != lower(y[i]))
                    return false;
            return true;
        }
        // Four characters at a time with the 0x20 bit set in each: "A" and "a" hash alike (so do
        // a few other pairs, which then only share a place; equality decides). With `asciiOnly`
        // false (nothing hashed) at the first character beyond ASCII.
        template <bool asciiOnly> static bool hashOf(QStringView text, quint32& out) {
            constexpr quint64 mul = 0x9E3779B97F4A7C15ULL, lowerBits = 0x0020002000200020ULL,
                              highBits = 0xFF80FF80FF80FF80ULL;
            const char16_t* p = text.utf16();
            const qsizetype size = text.size();
            // Seeded per process like Qt's own hashes, so that names chosen by others cannot be
            // made to pile up in one run of places.
            static const quint64 seed = QHashSeed::globalSeed();
            quint64 h = (seed ^ quint64(size)) * mul;
            qsizetype n = size;
            for (; n >= 4; n -= 4, p += 4) {
                quint64 w;
                memcpy(&w, p, 8);
                if (asciiOnly && (w & highBits))
                    return false;
                h = (h ^ (w | lowerBits)) * mul;
                h ^= h >> 29;
            }
            if (n > 0) {
                // The last four characters again when there are four (one load, no piecing
                // together in memory); else the one to three there are.
                quint64 w;
                if (size >= 4) {
                    memcpy(&w, p + n - 4, 8);
                } else {
                    w = quint64(p[0]) | (n > 1 ? quint64(p[1]) << 16 : 0) | (n > 2 ? quint64(p[2]) << 32 : 0);
                }
                if (asciiOnly && (w & highBits))
                    return false;
                h = (h ^ (w | lowerBits)) * mul;
            }
            h = (h ^ (h >> 32)) * mul;
            // The top bit keeps a hash from being 0; the low bits pick the home place.
            out = quint32(h >> 32) | 0x80000000u;
            return true;
        }
    };

    qsizetype mask() const { return m_capacity - 1; }

    // The place of the key, or the free place where it would go (the table is never full).
    qsizetype probe(const Key& k) const {
        qsizetype i = qsizetype(k.hash) & mask();
        for (; m_hashes[i] != 0; i = (i + 1) & mask())
            if (m_hashes[i] == k.hash && k.matches(m_places[i]->key))
                return i;
        return i;
    }
    qsizetype lookUp(const QString& key) const {
        if (m_items.empty())
            return -1;
        const qsizetype place = probe(Key(key));
        return m_hashes[place] != 0 ? place : -1;
    }

    // The free place for a new key and its hash; -1 when the key is present.
    qsizetype freePlace(const QString& key, quint32& hash) {
        const Key k(key);
        grow(count() + 1);
        const qsizetype place = probe(k);
        hash = k.hash;
        return m_hashes[place] != 0 ? -1 : place;
    }

    // Room for n keys at most three quarters full.
    void grow(qsizetype n) {
        if (n * 4 <= m_capacity * 3)
            return;
        qsizetype capacity = 16;
        while (n * 4 > capacity * 3)
            capacity *= 2;
        auto hashes = std::make_unique<quint32[]>(size_t(capacity));
        auto places = std::make_unique<iterator[]>(size_t(capacity));
        for (qsizetype i = 0; i < m_capacity; ++i) {
            if (!m_hashes[i])
                continue;
            qsizetype j = qsizetype(m_hashes[i]) & (capacity - 1);
            while (hashes[j])
                j = (j + 1) & (capacity - 1);
            hashes[j] = m_hashes[i];
            places[j] = m_places[i];
        }
        m_hashes = std::move(hashes);
        m_places = std::move(places);
        m_capacity = capacity;
    }

    // Frees a place, moving later ones of the same run back so that no probe stops short.
    void vacate(qsizetype free) {
        for (qsizetype next = free;;) {
            m_hashes[free] = 0;
            for (;;) {
                next = (next + 1) & mask();
                if (!m_hashes[next])
                    return;
                const qsizetype home = qsizetype(m_hashes[next]) & mask();
                // The entry at `next` may move to `free` unless its home lies in (free, next].
                const bool stays =
                    free <= next ? (free < home && home <= next) : (free < home || home <= next);
                if (!stays)
                    break;
            }
            m_hashes[free] = m_hashes[next];
            m_places[free] = m_places[next];
            free = next;
        }
    }

    Items m_items;
    std::unique_ptr<quint32[]> m_hashes; // 0: a free place
    std::unique_ptr<iterator[]> m_places;
    qsizetype m_capacity = 0; // places, a power of two (or none yet)
};
