#pragma once

#include <QObject>

#include <array>

class ConsoleCompose;
class LocateCommands;
class OperatorMessages;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QTableView;
class QTreeWidget;
class QWidget;

namespace localdb {
class TreeState;
}

// The console window's controls for operator messages, the responders' compose, the SMS and
// the two user trees, found by their names and handed to the commands that act for them: the
// mouse buttons of the grids and trees, hover selection on the lone-worker tree, the phone
// boxes, the SMS text's limit and its send button. Tree labels cannot be edited.
class ConsoleOpsControls final : public QObject
{
public:
    ConsoleOpsControls(QWidget& window, OperatorMessages& messages, ConsoleCompose& compose,
                       LocateCommands& locate);

    // The tree as it is shown, every node with its key; the index of an item's node.
    static localdb::TreeState treeOf(const QTreeWidget& view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void phoneClicked(int box);
    void sendSms();
    void limitSms();

    OperatorMessages& m_messages;
    ConsoleCompose& m_compose;
    LocateCommands& m_locate;
    QTableView* m_wemb = nullptr;
    QTableView* m_responders = nullptr;
    QTreeWidget* m_treeLw = nullptr;
    QTreeWidget* m_treeAssets = nullptr;
    QCheckBox* m_phone1 = nullptr;
    QCheckBox* m_phone2 = nullptr;
    QPlainTextEdit* m_sms = nullptr;
    std::array<QLineEdit*, 4> m_profile{};
};
