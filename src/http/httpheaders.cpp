/*
 * Holds the named records from which a request's header text is written and into which a
 * response's headers are read. Add builds a record, gives it its name and passes it to put, which
 * stores it under the same text as key. Text later writes the records out in list order.
 */
#include "http/httpheaders.h"

#include "support/norvoerror.h"

namespace {

const QString IllegalName = QStringLiteral("Illegal name or name already set");

} // namespace

void HttpHeader::setName(const QString& name) {
    // A second name is refused because the list keeps the record under its first one; renaming it
    // through the reference from Add or Item would leave the key behind.
    if (name.isEmpty() || !m_name.isEmpty())
        throw NorvoError(NorvoError::AppBase, QStringLiteral("HttpHeader.Name"), IllegalName);
    m_name = name;
}

void HttpCookie::setName(const QString& name) {
    if (name.isEmpty() || !m_name.isEmpty())
        throw NorvoError(NorvoError::AppBase, QStringLiteral("HttpCookie.Name"), IllegalName);
    m_name = name;
}

template <typename Record> Record& HttpRecordList<Record>::Item(const QString& key) {
    Record* record = m_items.find(key);
    if (!record)
        throw NorvoError(NorvoError::AppBase, QLatin1String(m_className) + QLatin1String(".Item"),
                         QStringLiteral("Key not found"));
    return *record;
}

template <typename Record> const Record& HttpRecordList<Record>::Item(const QString& key) const {
    return const_cast<HttpRecordList*>(this)->Item(key);
}

template <typename Record> Record* HttpRecordList<Record>::put(const QString& key, Record record) {
    if (key.isEmpty())
        throw NorvoError(NorvoError::AppBase, QLatin1String(m_className) + QLatin1String(".Add"),
                         QStringLiteral("Illegal key"));
    m_items.remove(key);
    m_items.add(key, std::move(record));
    return m_items.find(key);
}

// Item and put are defined in this source file, so another record type needs its own line here to
// link.
template class HttpRecordList<HttpHeader>;
template class HttpRecordList<HttpCookie>;

HttpHeader& HttpHeaders::Add(const QString& key, const QString& value) {
    HttpHeader header;
    // An empty key skips setName, so the error comes from put and names the list's Add, not the
    // record.
    if (!key.isEmpty())
        header.setName(key);
    header.Value = value;
    return *put(key, std::move(header));
}

QString HttpHeaders::Text() const {
    QString out;
    for (const HttpHeader& h : *this)
        out += h.Name() + QLatin1String(": ") + h.Value + QLatin1String("\r\n");
    return out;
}

QString HttpHeaders::value(const QString& key, const QString& fallback) const {
    const HttpHeader* h = m_items.find(key);
    // A header that is present with an empty value gives that empty text, not the fallback.
    return h ? h->Value : fallback;
}

HttpCookie& HttpCookies::Add(const QString& key, const QString& value, const QString& rstrHost) {
    HttpCookie cookie;
    if (!key.isEmpty())
        cookie.setName(key);
    cookie.Value = value;
    cookie.Host = rstrHost;
    return *put(key, std::move(cookie));
}

QString HttpCookies::Text() const {
    QString out;
    for (const HttpCookie& c : *this)
        out += QLatin1String("Cookie: ") + c.Name() + QLatin1Char('=') + c.Value + QLatin1String("\r\n");
    return out;
}
