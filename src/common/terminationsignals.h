#pragma once

#include <QObject>

#include <functional>

class QCoreApplication;
class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP (the terminal or the session that started the program has gone) as
// an event of the event loop, so that the program ends through its own exit path instead of where
// the signal found it. The handler itself only writes the signal's number to a pipe, the one thing
// a signal handler may safely do. SIGINT and SIGHUP that the program was started with ignored stay
// ignored. One instance at a time; when it is gone the signals it took take their default action
// again.
class TerminationSignals final : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // False when the pipe or the handlers could not be set up: the signals then end the
    // process at once, as without this object.
    bool active() const { return m_notifier != nullptr; }

signals:
    void received(int signalNumber);

private:
    void readPipe();

    QSocketNotifier* m_notifier = nullptr;
};

// The application told to quit from outside (a desktop session's end tells it through Qt's session
// management) as a call of the program's own, so that it can end through its exit path instead of
// Qt closing its windows. `take` answers whether the program took the request; one it leaves goes
// on to Qt.
class QuitRequests final : public QObject
{
    Q_OBJECT
public:
    QuitRequests(QCoreApplication& app, std::function<bool()> take);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoreApplication& m_app;
    std::function<bool()> m_take;
};
