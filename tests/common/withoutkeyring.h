#pragma once

// The main() of a keyring test: a session bus that does not exist, so the keyring backends fail
// (or time out) instead of reaching a real keyring of the machine running the tests.
#include <QCoreApplication>
#include <QtTest>

#define NORVO_TEST_MAIN_WITHOUT_KEYRING(TestClass)                                                           \
    int main(int argc, char** argv) {                                                                        \
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/norvo-test-bus");                        \
        qunsetenv("DISPLAY");                                                                                \
        QCoreApplication app(argc, argv);                                                                    \
        TestClass test;                                                                                      \
        return QTest::qExec(&test, argc, argv);                                                              \
    }
