#pragma once

#include <functional>
#include <map>
#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>
#include <QObject>
#include <QString>

class NorvoEngine;

// Drives a NorvoEngine by JSON lines: each input line names an operation or property with its
// arguments; each call answers one "result" or "error" line, and every engine event becomes an
// "event" line as it happens. Output goes through the writer given, one line at a time.
class CliBridge : public QObject {
    Q_OBJECT
public:
    using Writer = std::function<void(const QByteArray& line)>;
    CliBridge(NorvoEngine& engine, Writer writer, QObject* parent = nullptr);

    // One input line (without its line feed).
    void handleLine(const QByteArray& line);
    // An input problem found before a line could be read (source "norvo-cli").
    void reportInputError(const QString& description);

signals:
    void quitRequested();

private:
    struct Op {
        QString kinds; // one letter per argument: s text, b Boolean, i integer, p port
        std::function<QJsonValue(const QJsonArray&)> run;
    };
    void addOps();
    void connectEvents();
    void writeEvent(const char* name, const QJsonArray& args);
    void error(qint32 number, const QString& source, const QString& description);
    QJsonValue getProperty(const QString& name, bool& known) const;
    bool setProperty(const QString& name, const QJsonValue& value, QString& problem);

    NorvoEngine& m_engine;
    Writer m_write;
    std::map<QString, Op> m_ops;
};
