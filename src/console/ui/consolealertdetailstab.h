#pragma once

#include "console/richtextbox.h"

#include <QWidget>

struct AppState;
class ConsoleMediaToolbar;
class ConsoleReports;
class MediaPlayerWidget;
class QTextEdit;
struct MessageViewDecision;

// The "Alert Details" tab of the detail row: the message on show in rtfMessage, as plain text with
// its links marked, which follow the pointer and open on a click; the player wmp for a message
// with media; and the media toolbar tbrMedia, whose text buttons follow the text box. The console
// places the controls.
class ConsoleAlertDetailsTab final : public QWidget
{
public:
    ConsoleAlertDetailsTab(AppState& state, ConsoleReports& reports);

    // rtfMessage, wmp and tbrMedia.
    QTextEdit* messageText() const { return rtfMessage; }
    MediaPlayerWidget* player() const { return wmp; }
    ConsoleMediaToolbar* toolbar() const { return tbrMedia; }

    // Shows a message as decided; true when the player came or went, or the decision asks for
    // the detail row's layout again.
    bool showMessage(const MessageViewDecision& decision);
    // No message: the text, its links and the player go.
    void clear();
    // Whether a case is on show, for the buttons about its report.
    void setCaseChosen(bool chosen);
    void tbrMedia_ButtonClick(const QString& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The text, its links marked, in place of the one on show.
    void showText(const highlighted_text& content);
    // A hidden player is stopped too: no sound goes on without its controls.
    void hidePlayer();
    void enableTextButtons();

    ConsoleReports& m_reports;
    RichTextBox m_messageBox;
    QTextEdit* rtfMessage = nullptr;
    MediaPlayerWidget* wmp = nullptr;
    ConsoleMediaToolbar* tbrMedia = nullptr;
    bool m_caseChosen = false;
};
