/*
 * Stands in for the messaging side and the case dialogs, storing what the console's commands pass
 * so that a test can compare it afterwards. A compose hands its callback to the test, while outbox
 * rows and sorts share one call list that preserves their order.
 */
#pragma once

#include "console/caseproperties.h"
#include "console/consoleservices.h"

#include <QStringList>

#include <functional>
#include <vector>

namespace console_test {

// The messaging side as the console's commands reach it, recorded; a compose stays open until
// the test closes it.
class RecordingMessaging final : public ConsoleMessaging
{
public:
    void compose_modal(const QString& recipientText, std::function<void()> onClosed) override
    {
        composes << recipientText;
        closeCompose = std::move(onClosed);
        if (onCompose)
            onCompose();
    }
    void outbox_add_sent_row(const msg_record& record) override
    {
        outboxRows.push_back(record);
        calls << "row";
    }
    void outbox_sort() override { calls << "sort"; }
    void users_tree_popmenu(const localdb::TreeState& tree, int node, int button) override
    {
        // A negative node index is kept with an empty key, because the tree has no such node to
        // read.
        popmenus.push_back({node < 0 ? QString() : tree.node(node).key, button});
    }

    struct Popmenu
    {
        QString key;
        int button;
    };
    QStringList composes;
    std::function<void()> closeCompose;
    // Runs while the composer is up.
    std::function<void()> onCompose;
    std::vector<msg_record> outboxRows;
    QStringList calls;
    std::vector<Popmenu> popmenus;
};

class RecordingDialogs final : public CaseDialogOpener
{
public:
    void openClose(const CaseDialogContent& content, std::function<void(bool)>) override
    {
        // The callback is dropped, so no close is reported back.
        opened.push_back(content);
    }
    void openModeless(const CaseDialogContent& content) override { opened.push_back(content); }
    std::vector<CaseDialogContent> opened;
};

} // namespace console_test
