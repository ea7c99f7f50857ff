/*
 * Declares the profile window, which owns its logic object and forwards activation and closing to
 * it through the two overridden event handlers.
 */
#pragma once

#include "settings/localprofile.h"

#include <QWidget>

class QCheckBox;
class QLineEdit;

// The dialog "User Profile": a thin view over LocalProfile.
class frmLocalProfile final : public QWidget
{
    Q_OBJECT
public:
    frmLocalProfile(AppState& state, LocalProfileHost& host, QWidget* parent = nullptr);

    LocalProfile& logic() { return m_logic; }

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Load();
    void Form_Activate();

    AppState& m_state;
    LocalProfile m_logic;
    // Indexed by the logic's box number, which differs from the order of the rows on screen.
    QLineEdit* m_profile[LocalProfile::kProfileBoxes] = {};
    QLineEdit* m_signature = nullptr;
    QLineEdit* m_footer = nullptr;
    QCheckBox* m_autosign = nullptr;
    QCheckBox* m_syncTime = nullptr;
};
