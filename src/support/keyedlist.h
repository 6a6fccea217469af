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
        if (!m_free) {
            // 8, 16, 32, ... nodes a block, at most 1024.
            const std::size_t count = std::min<std::size_t>(std::size_t(8) << m_blocks.size(), 1024);
            char* block = static_cast<char*>(::operator new(count* m_size));
            m_blocks.push_back(block);
            for (std::size_t i = count; i-- > 0;)
                give(block + i * m_size);
        }
        void* node = m_free;
        m_free = *static_cast<void**>(m_free);
        return node;
    }
    void give(void* node) {
        *static_cast<void**>(node) = m_free;
        m_free = node;
    }
    std::size_t nodeSize() const { return m_size; }

private:
    std::size_t m_size;
    void* m_free = nullptr;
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
template <typename T> class KeyedList {
public:
    struct Entry {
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
            for (const Entry& e : other.m_items)
                add(e.key, e.value);
        }
        return *this;
    }
    KeyedList(KeyedList&&) noexcept = default;
    KeyedList& operator=(KeyedList&&) noexcept = default;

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

    // Appends; false (and nothing changed) when the key is already present.
    bool add(const QString& key, T value) {
        // One hash lookup: the index slot is made first and filled once the item is in the list.
        // The key is held here: `key` may live in the value, which a failed append destroys.
        const Key k = Key::of(key);
        const qsizetype before = m_index.size();
        iterator& slot = m_index[k];
        if (m_index.size() == before)
            return false;
        try {
            m_items.push_back(Entry{key, std::move(value)});
        } catch (...) {
            m_index.remove(k);
            throw;
        }
        slot = std::prev(m_items.end());
        return true;
    }
    // Inserts before position `before` (0-based; clamped to the end); false when the key exists.
    bool insert(qsizetype before, const QString& key, T value) {
        Key folded = Key::of(key);
        if (m_index.contains(folded))
            return false;
        auto pos = m_items.begin();
        for (qsizetype i = 0; i < before && pos != m_items.end(); ++i)
            ++pos;
        auto it = m_items.insert(pos, Entry{key, std::move(value)});
        m_index.insert(folded, it);
        return true;
    }

    bool contains(const QString& key) const { return m_index.contains(Key::of(key)); }
    // Room for `n` keys, so that filling a big collection does not grow the index step by step.
    void reserve(qsizetype n) { m_index.reserve(n); }
    qsizetype count() const { return qsizetype(m_items.size()); }
    qsizetype size() const { return count(); }
    bool isEmpty() const { return m_items.empty(); }

    // Null when the key is absent.
    T* find(const QString& key) {
        auto it = m_index.find(Key::of(key));
        return it == m_index.end() ? nullptr : &it.value()->value;
    }
    const T* find(const QString& key) const {
        auto it = m_index.constFind(Key::of(key));
        return it == m_index.cend() ? nullptr : &it.value()->value;
    }
    // The stored spelling of a key, or an empty text when absent.
    QString storedKey(const QString& key) const {
        auto it = m_index.constFind(Key::of(key));
        return it == m_index.cend() ? QString() : it.value()->key;
    }
    T value(const QString& key, const T& fallback = T()) const {
        const T* v = find(key);
        return v ? *v : fallback;
    }

    bool remove(const QString& key) {
        auto it = m_index.find(Key::of(key));
        if (it == m_index.end())
            return false;
        m_items.erase(it.value());
        m_index.erase(it);
        return true;
    }
    // Removes the items from the last to the first.
    void clear() {
        while (!m_items.empty()) {
            m_index.remove(Key::of(m_items.back().key));
            m_items.pop_back();
        }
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
    // The index key: an ASCII key as given (shared with the item, no copy), any other key case
    // folded. Both then compare and hash with A-Z lowered, which is the folding of the ASCII
    // ones, so "Anna" and "ANNA" meet without a folded copy of either.
    struct Key {
        QString text;

        static Key of(const QString& key) {
            const char16_t* s = reinterpret_cast<const char16_t*>(key.constData());
            for (qsizetype i = 0, n = key.size(); i < n; ++i)
                if (s[i] >= 0x80)
                    return Key{key.toCaseFolded()};
            return Key{key};
        }
        static char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; }
        friend bool operator==(const Key& a, const Key& b) {
            const qsizetype n = a.text.size();
            if (n != b.text.size())
                return false;
            const char16_t* x = reinterpret_cast<const char16_t*>(a.text.constData());
            const char16_t* y = reinterpret_cast<const char16_t*>(b.text.constData());
            for (qsizetype i = 0; i < n; ++i)
                if (x[i] != y[i] && lower(x[i]) != lower(y[i]))
                    return false;
            return true;
        }
        friend size_t qHash(const Key& k, size_t seed) {
            // Four characters at a time with the 0x20 bit set in each: "A" and "a" hash alike
            // (so do a few other pairs, which then only share a bucket; equality decides).
            constexpr quint64 mul = 0x9E3779B97F4A7C15ULL, lowerBits = 0x0020002000200020ULL;
            const char* p = reinterpret_cast<const char*>(k.text.constData());
            qsizetype n = k.text.size();
            quint64 h = (quint64(seed) ^ quint64(n)) * mul;
            for (; n >= 4; n -= 4, p += 8) {
                quint64 w;
                memcpy(&w, p, 8);
                h = (h ^ (w | lowerBits)) * mul;
                h ^= h >> 29;
            }
            if (n > 0) {
                quint64 w = 0;
                memcpy(&w, p, size_t(n) * 2);
                h = (h ^ (w | lowerBits)) * mul;
            }
            h = (h ^ (h >> 32)) * mul;
            return size_t(h ^ (h >> 29));
        }
    };

    Items m_items;
    QHash<Key, iterator> m_index;
};
