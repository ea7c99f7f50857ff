#pragma once

#include "messages/msgrecord.h"

#include <QtGlobal>

class QAbstractItemModel;

// What the composer asks of the host window's side: its outbox grid, its users grid (whose
// on-line marks decide whether a user is reached at once) and the host form it hides while a
// message is composed from it.
class ComposerHost
{
public:
    virtual ~ComposerHost() = default;
    // Appends the row of a sent message to the outbox grid; outbox_sort orders it afterwards.
    virtual void outbox_add_sent_row(const msg_record& record) = 0;
    virtual void outbox_sort() = 0;
    virtual const QAbstractItemModel& users_grid() const = 0;
    // The host form's window state (0 normal, 1 minimised, 2 maximised); the composer's openers
    // keep it in main_window_state and hand it back.
    virtual qint16 mainWindowState() const = 0;
    virtual void setMainWindowState(qint16 state) = 0;
    virtual void hideMain() = 0;
    virtual void showMain() = 0;
};
