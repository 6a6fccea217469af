#pragma once

#include <QObject>

// A timer with a millisecond interval and a tag. A positive interval (re)starts it and it then
// expires once per interval until stopped; 0 stops it. The tag is read back on expiry to know
// what the wait meant.
class TaggedTimer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void setInterval(int ms) = 0;
    virtual int interval() const = 0;

    void setTag(int tag) { m_tag = tag; }
    int tag() const { return m_tag; }

    void start(int ms, int tag) {
        setTag(tag);
        setInterval(ms);
    }
    void stop() { setInterval(0); }
    bool isActive() const { return interval() > 0; }

signals:
    void timeout();

private:
    int m_tag = 0;
};
