#pragma once

// CS: how many dialogs and transfers are holding back the supervisor's deltas, deliveries and
// stored messages. It reads as set while anyone holds it, so holders may let go in any order.
class CsCount
{
public:
    bool isSet() const { return m_holders > 0; }
    explicit operator bool() const { return isSet(); }
    int holders() const { return m_holders; }

private:
    friend class CsHold;
    int m_holders = 0;
};

// One holder of CS: holds it from hold() (or construction) until release() or destruction.
// Holding twice counts once, and releasing what is not held does nothing, so a holder can
// never take another's share.
class CsHold
{
public:
    CsHold() = default;
    explicit CsHold(CsCount& count) { hold(count); }
    ~CsHold() { release(); }
    CsHold(const CsHold&) = delete;
    CsHold& operator=(const CsHold&) = delete;

    void hold(CsCount& count);
    void release();
    bool held() const { return m_count != nullptr; }

private:
    CsCount* m_count = nullptr;
};
