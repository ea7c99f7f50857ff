#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM and SIGINT as an event of the event loop, so that the program ends through its own
// exit path instead of where the signal found it. The handler itself only writes the signal's
// number to a pipe, the one thing a signal handler may safely do. One instance at a time;
// when it is gone the signals take their default action again.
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
