/*
 * Lays out the panel of a lone worker's details at fixed places and gives access to its texts by
 * index. Indexes 0 to 3 are single-line boxes in an array and 4 is a separate multi-line box, so
 * the setter and the getter both split on the index. The SMS controls are not kept as members:
 * they are reached only through their object names, which therefore must not change.
 */
#include "console/ui/consoledetailsframe.h"

#include "common/shownpart.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

ConsoleDetailsFrame::ConsoleDetailsFrame(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("frDetails"));
    setFrameShape(QFrame::StyledPanel);
    const struct
    {
        const char* caption;
        QRect place;
    } labels[] = {{"Name", {8, 4, 200, 14}},
                  {"Contact Numbers", {8, 42, 200, 14}},
                  {"Lone Worker I.D", {8, 102, 200, 14}}};
    for (const auto& label : labels)
        (new QLabel(QLatin1String(label.caption), this))->setGeometry(label.place);
    // Each caption ends where its box begins, as with 4 + 14 = 18 for the name. The two number
    // boxes are 204 wide, ending at 212, to leave room for the check boxes at 214.
    const QRect boxes[] = {{8, 18, 224, 20}, {8, 56, 204, 20}, {8, 80, 204, 20}, {8, 116, 224, 20}};
    for (int i = 0; i < 4; ++i) {
        txtProfile[i] = new QLineEdit(this);
        txtProfile[i]->setObjectName(QStringLiteral("txtProfile_%1").arg(i));
        txtProfile[i]->setReadOnly(true);
        txtProfile[i]->setGeometry(boxes[i]);
    }
    txtProfile[3]->setAlignment(Qt::AlignCenter);
    // It gets no geometry here, unlike the other controls.
    txtProfile4 = new QPlainTextEdit(this);
    txtProfile4->setObjectName(QStringLiteral("txtProfile_4"));
    txtProfile4->setReadOnly(true);
    auto* cbPhone1 = new QCheckBox(this);
    cbPhone1->setObjectName(QStringLiteral("cbPhone1"));
    cbPhone1->setChecked(true);
    cbPhone1->setGeometry(214, 56, 20, 20);
    auto* cbPhone2 = new QCheckBox(this);
    cbPhone2->setObjectName(QStringLiteral("cbPhone2"));
    cbPhone2->setGeometry(214, 80, 20, 20);
    // Room for the 150 characters an SMS may hold, every one in sight.
    auto* txtSMSMessage = new QPlainTextEdit(this);
    txtSMSMessage->setObjectName(QStringLiteral("txtSMSMessage"));
    txtSMSMessage->setGeometry(8, 142, 190, 76);
    auto* cmdSMSsend = new QPushButton(QStringLiteral("Send"), this);
    cmdSMSsend->setObjectName(QStringLiteral("cmdSMSsend"));
    cmdSMSsend->setGeometry(200, 194, 32, 24);
}

// An index outside 0 to 4 is ignored. The text passes through shownText() first, so profileText()
// gives back what the box shows, which may differ from what was handed in.
void ConsoleDetailsFrame::setProfileText(int index, const QString& text)
{
    if (index >= 0 && index < 4)
        txtProfile[index]->setText(shownText(text));
    else if (index == 4)
        txtProfile4->setPlainText(shownText(text));
}

// An index outside 0 to 4 gives an empty string.
QString ConsoleDetailsFrame::profileText(int index) const
{
    if (index >= 0 && index < 4)
        return txtProfile[index]->text();
    return index == 4 ? txtProfile4->toPlainText() : QString();
}

// The SMS text and the two phone check boxes are left as they are.
void ConsoleDetailsFrame::clearProfile()
{
    for (QLineEdit* box : txtProfile)
        box->clear();
    txtProfile4->clear();
}
