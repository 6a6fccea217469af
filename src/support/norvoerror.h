#pragma once

#include <QString>
#include <exception>

// An error raised to the caller (misuse of an object, an illegal argument, a call out of order).
// Failures inside the engine never take this road: they become its Error and StatusMsg events.
// Never let one escape a slot or the event loop: catch it where the call is made.
class NorvoError : public std::exception {
public:
    // The application's own error numbers start here.
    static constexpr qint32 AppBase = static_cast<qint32>(0x80040000u);

    NorvoError(qint32 number, QString source, QString description)
        : m_number(number), m_source(std::move(source)), m_description(std::move(description)),
          m_what(m_description.toUtf8()) {}

    qint32 number() const { return m_number; }
    const QString& source() const { return m_source; }
    const QString& description() const { return m_description; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    qint32 m_number;
    QString m_source;
    QString m_description;
    QByteArray m_what;
};
