/*
 * Decides web logins and answers which rights and which address belong to a name. webLogin()
 * checks the name against the accounts and stores a session under a random ID, by which session()
 * and endSession() find it later. The configuration is held by reference, so it must outlive the
 * Directory.
 */
#include "server/directory.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

Directory::Directory(const ServerConfig& config) : m_config(config) {
    for (const AccountConfig& a : config.accounts)
        m_accounts.add(a.name, a);
}

// Accepts 1 to 30 Latin-1 characters without control characters, spaces or "#", the field
// separator of the chat lines.
bool Directory::isLegalName(const QString& name) {
    if (name.isEmpty() || name.size() > 30)
        return false;
    for (QChar c : name) {
        if (c.unicode() > 255 || c.unicode() <= 32 || c == QLatin1Char('#') || c == QChar(127))
            return false;
    }
    return true;
}

// The password is compared before the bans and server limits, so only someone who knows it learns
// about those.
WebLoginResult Directory::webLogin(const QString& name, const QString& password, int serverNumber) {
    if (!isLegalName(name))
        return {QByteArrayLiteral("ILLEGAL NAME"), nullptr};
    const AccountConfig* a = m_accounts.find(name);
    QString spelling = name;
    bool guest = false;
    if (a) {
        if (password.isEmpty())
            return {QByteArrayLiteral("NAME USED"), nullptr};
        if (a->password != password)
            return {QByteArrayLiteral("WRONG LOGIN"), nullptr};
        if (a->webBanned)
            return {QByteArrayLiteral("LOGIN BANNED"), nullptr};
        if (a->only == QLatin1String("erotic") && serverNumber != 4)
            return {QByteArrayLiteral("EROTICONLY"), nullptr};
        if (a->only == QLatin1String("normal") && serverNumber == 4)
            return {QByteArrayLiteral("NORMALONLY"), nullptr};
        spelling = a->name;
    } else {
        if (!password.isEmpty() || !m_config.allowGuests)
            return {QByteArrayLiteral("WRONG LOGIN"), nullptr};
        guest = true;
    }
    QString sid;
    // Each half is padded to 16 hex digits; otherwise small numbers would make the ID shorter than
    // 32 characters.
    do {
        const quint64 a1 = QRandomGenerator::system()->generate64();
        const quint64 a2 = QRandomGenerator::system()->generate64();
        sid = QString::number(a1, 16).rightJustified(16, QLatin1Char('0')) +
              QString::number(a2, 16).rightJustified(16, QLatin1Char('0'));
    } while (m_sessions.contains(sid));
    m_sessions.add(sid, WebSession{sid, spelling, guest, false});
    return {QByteArray(), m_sessions.find(sid)};
}

quint32 Directory::serverRights(const QString& name) const {
    const AccountConfig* a = m_accounts.find(name);
    if (!a)
        return RightUnregistered;
    // An account never counts as unregistered, whatever its configured bits: 0x801 with VIP gives
    // 0x101.
    return (a->rights & ~RightUnregistered) | (a->vip ? RightVip : 0);
}

QString Directory::addressOf(const QString& name) const {
    const AccountConfig* a = m_accounts.find(name);
    if (a && !a->address.isEmpty())
        return a->address;
    const QByteArray h =
        QCryptographicHash::hash(KeyedList<int>::fold(name).toUtf8(), QCryptographicHash::Sha1);
    // The last part stays within 1-254: a byte of 254 gives 1, and 255 gives 2.
    return QStringLiteral("10.%1.%2.%3").arg(uchar(h[0])).arg(uchar(h[1])).arg(uchar(h[2]) % 254 + 1);
}

QStringList Directory::accountsListing(const QString& name) const {
    QStringList out;
    const QString folded = KeyedList<int>::fold(name);
    for (const auto& e : m_accounts) {
        for (const QString& f : e.value.friends) {
            // Stops at the first match, so an account that lists the name twice appears once.
            if (KeyedList<int>::fold(f) == folded) {
                out << e.value.name;
                break;
            }
        }
    }
    return out;
}
