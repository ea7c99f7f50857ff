#pragma once

#include "settings/localprofile.h"

#include <QWidget>

class FormTranslator;
class QCheckBox;
class QLineEdit;

// The user profile dialog "User Profile", a view of LocalProfile. It loads when it is built
// and saves every setting as it unloads (deletes itself) on closing.
class frmLocalProfile final : public QWidget
{
    Q_OBJECT
public:
    // translator may be null: the captions then stay as built.
    frmLocalProfile(AppState& state, ProfileHost& host, FormTranslator* translator,
                    QWidget* parent = nullptr);

    LocalProfile& logic() { return m_logic; }
    void Form_Activate();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    LocalProfile m_logic;
    FormTranslator* m_translator;
    QLineEdit* m_signature = nullptr;
    QLineEdit* m_footer = nullptr;
};
