#pragma once

#include "support/testsupport.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <functional>
#include <utility>

// The turns of the real event loop, each a fixed step of the fake clock, or at the real pace.
// A loop run within a turn (as a message box, a menu or a dialog runs one) takes the turns while it
// runs; the turns of the loops around it wait for it.
class Turns
{
public:
    // The clock runs on by itself at the real pace, as a window system's does, whose time stamps
    // are real; the turns move it no further.
    static constexpr int kRealPace = 0;

    // beforeEach, when given, runs at the start of every turn, before the clock moves.
    Turns(testing_support::FakeClock& clock, int stepMs, std::function<void()> beforeEach = {})
        : m_clock(clock), m_stepMs(stepMs), m_beforeEach(std::move(beforeEach))
    {
        if (stepMs == kRealPace)
            clock.runAtRealPace();
    }

    // At the real pace, the clock and the event loop stand still for `ms` of real time: a window
    // system's clock, which runs on meanwhile, goes ahead of it.
    void standStill(int ms)
    {
        const qint64 from = m_clock.monotonicMs();
        QThread::msleep(ms);
        m_clock.advanceMs(from - m_clock.monotonicMs());
    }

    // While it lives, each turn of whichever event loop runs moves the clock a step and calls each
    // with the turn's number, until each returns false. A turn is a call queued to the event loop:
    // it comes round with what was queued before it, and with each slice of received packets that
    // the dispatcher queues in its turn, one by one, however the loop takes its timers.
    class Taken final
    {
    public:
        Taken(Turns& turns, std::function<bool(int)> each)
            : m_turns(turns), m_depth(++turns.m_depth), m_each(std::move(each))
        {
            next();
        }
        ~Taken() { --m_turns.m_depth; }
        Taken(const Taken&) = delete;
        Taken& operator=(const Taken&) = delete;

    private:
        void next()
        {
            QMetaObject::invokeMethod(
                &m_queue, [this] { turn(); }, Qt::QueuedConnection);
        }
        void turn()
        {
            if (m_turns.m_depth == m_depth) {
                if (m_turns.m_beforeEach)
                    m_turns.m_beforeEach();
                m_turns.m_clock.advanceMs(m_turns.m_stepMs);
                if (!m_each(++m_turn))
                    return;
            }
            next();
        }

        Turns& m_turns;
        const int m_depth;
        std::function<bool(int)> m_each;
        // Its calls queued go with it.
        QObject m_queue;
        int m_turn = 0;
    };

    // While it lives, the event loop runs without turns: the clock stands still.
    class Held final
    {
    public:
        explicit Held(Turns& turns) : m_turns(turns) { ++turns.m_depth; }
        ~Held() { --m_turns.m_depth; }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;

    private:
        Turns& m_turns;
    };

    // Runs an event loop of its own, each turn calling each with the turn's number until it
    // returns false; the number of turns.
    int run(const std::function<bool(int)>& each)
    {
        QEventLoop loop;
        int turns = 0;
        const Taken taken(*this, [&](int turn) {
            turns = turn;
            if (each(turn))
                return true;
            loop.quit();
            return false;
        });
        loop.exec();
        return turns;
    }

private:
    testing_support::FakeClock& m_clock;
    const int m_stepMs;
    std::function<void()> m_beforeEach;
    int m_depth = 0;
};
