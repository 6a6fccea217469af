// norvo-cli's standard input through its line framing into the JSON-line bridge and an engine
// on a fake platform.
//
// Input: a byte that cuts the rest into reads, a byte that sets the line cap (1 to 256 bytes, so
// that over-long lines happen), then the bytes of standard input.
//
// Oracles:
//  - every output line is one JSON object of one of three forms, {"result":value},
//    {"error":{"number":n,"source":text,"description":text}} or {"event":name,"args":[...]},
//    and holds no line feed;
//  - every line handed to the bridge gets exactly one result or error line, every over-long
//    line one error line, an unfinished one too once it passes the cap (as a plain reading of
//    the input counts them);
//  - the output is the same however the input is cut into reads;
//  - the output stays in proportion to the input.
#include "clibridge.h"
#include "cliinput.h"
#include "engine/norvoengine.h"
#include "platform/testing/fakeplatform.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

[[noreturn]] void fail(const char* what, const QByteArray& detail = QByteArray()) {
    std::fprintf(stderr, "oracle failed: %s\n%s\n", what, detail.constData());
    std::abort();
}

// Runs the input through a fresh engine and bridge; `cuts` 0 feeds it in one read.
QList<QByteArray> run(const QByteArray& input, qsizetype cap, quint8 cuts) {
    QList<QByteArray> out;
    {
        FakePlatform platform;
        NorvoEngine engine(platform);
        CliBridge bridge(engine, [&out](const QByteArray& line) { out << line; });
        CliInput lines(bridge, cap);
        qsizetype at = 0;
        quint32 seed = cuts;
        while (at < input.size()) {
            seed = seed * 1103515245u + 12345u;
            const qsizetype take = cuts == 0 ? input.size() : qsizetype(1 + (seed >> 16) % (2 * cap + 3));
            lines.feed(QByteArrayView(input).sliced(at, qMin(take, input.size() - at)));
            at += take;
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return out;
}

// Result and error lines a plain reading of the input expects.
qsizetype expectedAnswers(const QByteArray& input, qsizetype cap) {
    qsizetype answers = 0;
    QList<QByteArray> lines = input.split('\n');
    // Not ended by a line feed: never handled, but refused as soon as it passes the cap.
    if (lines.takeLast().size() > cap)
        ++answers;
    for (QByteArray& line : lines) {
        if (line.size() > cap) {
            ++answers;
            continue;
        }
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.trimmed().isEmpty())
            ++answers;
    }
    return answers;
}

bool isAnswer(const QByteArray& line) {
    if (line.contains('\n'))
        fail("line feed inside an output line", line);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        fail("output line is not a JSON object", line);
    const QJsonObject o = doc.object();
    if (o.size() == 1 && o.contains(u"result"))
        return true;
    if (o.size() == 1 && o.value(u"error").isObject()) {
        const QJsonObject e = o.value(u"error").toObject();
        if (e.size() != 3 || !e.value(u"number").isDouble() || !e.value(u"source").isString() ||
            !e.value(u"description").isString())
            fail("malformed error line", line);
        return true;
    }
    if (o.size() == 2 && o.value(u"event").isString() && o.value(u"args").isArray())
        return false;
    fail("output line of no known form", line);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static int qtArgc = 1;
    static char* qtArgv[] = {(*argc > 0) ? (*argv)[0] : const_cast<char*>("fuzz_cli_bridge"), nullptr};
    static QCoreApplication app(qtArgc, qtArgv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const quint8 cuts = data[0];
    const qsizetype cap = 1 + data[1];
    const QByteArray input(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

    const QList<QByteArray> whole = run(input, cap, 0);
    qsizetype answers = 0;
    qsizetype bytes = 0;
    for (const QByteArray& line : whole) {
        answers += isAnswer(line);
        bytes += line.size() + 1;
    }
    if (answers != expectedAnswers(input, cap))
        fail("not one answer per input line", QByteArray::number(answers) + " answers, expected " +
                                                  QByteArray::number(expectedAnswers(input, cap)));
    if (bytes > 16 * input.size() + 4096 * (answers + 1))
        fail("output out of proportion to the input", QByteArray::number(bytes));
    if (cuts != 0 && run(input, cap, cuts) != whole)
        fail("output depends on how the input is cut into reads");
    return 0;
}
