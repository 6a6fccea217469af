#pragma once

#include "support/keyedlist.h"

#include <QString>

// One HTTP header. The name is fixed once set: it is the record's key in HttpHeaders.
class HttpHeader {
public:
    HttpHeader() = default;

    QString Name() const { return m_name; }
    // Throws NorvoError (AppBase, "HttpHeader.Name") for an empty name or a second assignment.
    void setName(const QString& name);

    QString Value;

private:
    QString m_name;
};

// One cookie of the user agent's jar: name, value and the host it belongs to (no port).
class HttpCookie {
public:
    HttpCookie() = default;

    QString Name() const { return m_name; }
    // Throws NorvoError (AppBase, "HttpCookie.Name") for an empty name or a second assignment.
    void setName(const QString& name);

    QString Value;
    QString Host;

private:
    QString m_name;
};

// Ordered records keyed by name without regard to case. Adding a name that is present removes
// the old record first, so the new one (with its spelling) goes to the end.
template <typename Record> class HttpRecordList {
public:
    class const_iterator {
    public:
        explicit const_iterator(typename KeyedList<Record>::const_iterator it) : m_it(it) {}
        const Record& operator*() const { return m_it->value; }
        const Record* operator->() const { return &m_it->value; }
        const_iterator& operator++() {
            ++m_it;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return m_it == other.m_it; }
        bool operator!=(const const_iterator& other) const { return m_it != other.m_it; }

    private:
        typename KeyedList<Record>::const_iterator m_it;
    };

    // Throws NorvoError (AppBase, "<class>.Item", "Key not found") when absent.
    Record& Item(const QString& key);
    const Record& Item(const QString& key) const;
    bool IsElement(const QString& key) const { return m_items.contains(key); }
    // False when absent.
    bool Remove(const QString& key) { return m_items.remove(key); }
    void Clear() { m_items.clear(); }
    qsizetype Count() const { return m_items.count(); }
    // Position access in order, 0-based.
    const Record& at(qsizetype i) const { return m_items.at(i); }

    const_iterator begin() const { return const_iterator(m_items.begin()); }
    const_iterator end() const { return const_iterator(m_items.end()); }

protected:
    explicit HttpRecordList(const char* className) : m_className(className) {}
    Record* put(const QString& key, Record record);

    KeyedList<Record> m_items;
    const char* m_className;
};

class HttpHeaders : public HttpRecordList<HttpHeader> {
public:
    HttpHeaders() : HttpRecordList("HttpHeaders") {}

    // Throws NorvoError (AppBase, "HttpHeaders.Add", "Illegal key") for an empty key.
    HttpHeader& Add(const QString& key, const QString& value);
    // Every header as name + ": " + value + CR LF, in order.
    QString Text() const;
    // The value of a header, or `fallback` when it is absent.
    QString value(const QString& key, const QString& fallback = QString()) const;
};

class HttpCookies : public HttpRecordList<HttpCookie> {
public:
    HttpCookies() : HttpRecordList("HttpCookies") {}

    // Throws NorvoError (AppBase, "HttpCookies.Add", "Illegal key") for an empty key.
    HttpCookie& Add(const QString& key, const QString& value, const QString& rstrHost = QString());
    // One "Cookie: " + name + "=" + value + CR LF line per cookie, in order.
    QString Text() const;
};
