#pragma once

#include <QFrame>

class QLineEdit;
class QPlainTextEdit;
class QString;

// frDetails, the lone worker of the case on show: txtProfile(0) the name, txtProfile(1) and (2)
// the contact numbers, with cbPhone1 and cbPhone2 choosing the numbers an SMS goes to,
// txtProfile(3) the lone worker's id, txtProfile(4) the account information, and the SMS box
// txtSMSMessage with cmdSMSsend. The console's operations find the SMS controls by these names
// and drive them; the console places the account information.
class ConsoleDetailsFrame final : public QFrame
{
public:
    explicit ConsoleDetailsFrame(QWidget* parent);

    void setProfileText(int index, const QString& text);
    QString profileText(int index) const;
    // Empties txtProfile(0) to (4).
    void clearProfile();
    QPlainTextEdit* accountInfo() const { return txtProfile4; }

private:
    QLineEdit* txtProfile[4] = {};
    QPlainTextEdit* txtProfile4 = nullptr;
};
