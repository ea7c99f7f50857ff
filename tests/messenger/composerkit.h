#pragma once

#include "cases/caseskit.h"
#include "messenger/composeentries.h"
#include "messenger/composerhost.h"
#include "schema/rules.h"

#include <QStandardItemModel>
#include <QStringList>

#include <gtest/gtest.h>
#include <vector>

namespace messenger_test {

// The host window's side as the composer sees it: a users grid to mark users on line, and a
// record of every outbox row, sort and window change asked for.
class FakeComposerHost final : public ComposerHost
{
public:
    FakeComposerHost() : grid(0, 5) {}
    void outbox_add_sent_row(const msg_record& record) override { rows.push_back(record); }
    void outbox_sort() override { events << "sort"; }
    const QAbstractItemModel& users_grid() const override { return grid; }
    qint16 mainWindowState() const override { return windowState; }
    void setMainWindowState(qint16 state) override
    {
        windowState = state;
        events << QStringLiteral("state %1").arg(state);
    }
    void hideMain() override { events << "hide"; }
    void showMain() override { events << "show"; }

    // Marks the user on line in the users grid (public id in column 1, "True" in column 4).
    void setOnline(const QString& publicId)
    {
        const int row = grid.rowCount();
        grid.insertRow(row);
        grid.setData(grid.index(row, 1), publicId);
        grid.setData(grid.index(row, 4), QStringLiteral("True"));
    }

    QStandardItemModel grid;
    std::vector<msg_record> rows;
    QStringList events;
    qint16 windowState = 0;
};

// Counts the composers opened.
class OpenedComposers final : public ComposerWindows
{
public:
    void showShared() override { ++opened; }
    void openModal(const QString&, std::function<void()>) override { ++opened; }
    int opened = 0;
};

// A logged-in operator (OP01, "Operator One") on server "01" with the SMS gateway "GW01", the
// message type "Normal" (01) loaded, and the connection up.
struct ComposerKit
{
    ComposerKit()
    {
        state.servers = {server_record{}};
        state.servers[0].server_id = "01";
        state.server_index = 0;
        state.sms_gateway.public_id = "GW01";
        state.lUser.found = true;
        state.wsConn[0].connected = true;
        schema::TableWriter types(k.core(), "messagetype");
        EXPECT_TRUE(
            types.insert({{"message_type", "01"}, {"message_type_text", "Normal"}, {"message_default", true}})
                .written);
        state.default_msg_type.message_type = "01";
        state.default_msg_type.message_type_text = "Normal";
        state.msg_type = state.default_msg_type;
        state.msg_type.found = true;
        state.msg_type.message_style = "1";
    }

    void addUser(const QString& publicId, const QString& name, const QString& phone, int profileType,
                 bool sms)
    {
        schema::TableWriter users(k.system(), "c_users");
        EXPECT_TRUE(users
                        .insert({{"public_id", publicId},
                                 {"account_name", name},
                                 {"phone_1", phone},
                                 {"profile_type", profileType},
                                 {"sms_service", sms}})
                        .written);
    }

    void addMobileContact(const QString& name, const QString& number)
    {
        schema::TableWriter contacts(k.core(), "c_users_mobile");
        EXPECT_TRUE(
            contacts.insert({{"mobile_name", name}, {"mobile_number", number}, {"public_id", ""}}).written);
    }

    QStringList queued() const { return state.msgStackOutbox[0]; }
    // The outbox rows as "<to> <style> <text>", in the order written.
    QStringList outboxRows()
    {
        QStringList rows;
        SQLite::Statement q(k.message(),
                            "SELECT message_to || ' ' || message_style || ' ' || message_text FROM outbox "
                            "ORDER BY rowid");
        while (q.executeStep())
            rows << QString::fromStdString(q.getColumn(0).getString());
        return rows;
    }

    cases_test::CasesKit k;
    AppState& state = k.state;
    OutgoingRecords& records = k.cases.outgoing;
    FakeComposerHost host;
};

} // namespace messenger_test
