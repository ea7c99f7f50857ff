#pragma once

#include <QDialog>

class cls_language;
class LoginForm;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

// frmLogin: the controls of the login and registration faces over a LoginForm.
class LoginWindow : public QDialog
{
    Q_OBJECT
public:
    // `pack` is the chosen language (appSettings.language) for the load's translation pass;
    // without a language component the captions stay as built.
    explicit LoginWindow(LoginForm& form, cls_language* language = nullptr, const QString& pack = {},
                         QWidget* parent = nullptr);

    // The language packs in folder as the two language lists hold them: display names and
    // pack names, entry for entry.
    static void load_language_files(cls_language& language, const QString& folder, QStringList& names,
                                    QStringList& packs);

    QLineEdit* userName() const { return m_userName; }
    QLineEdit* password() const { return m_password; }
    QPushButton* okButton() const { return m_cmdOK; }

signals:
    // The host window is to be loaded.
    void loginConfirmed();
    // The program ends.
    void cancelled();

protected:
    void showEvent(QShowEvent* event) override;
    // Esc is the registration frame's Cancel.
    void reject() override;

private:
    QWidget* loginFace();
    QWidget* registrationFace();
    void pushFields();
    void pullFields();
    void confirmIf(bool confirmed);
    void cboLPK_Click(int position);

    LoginForm& m_form;
    cls_language* m_language;
    QStackedWidget* m_faces;
    QComboBox* m_cboServers;
    QLineEdit* m_userName;
    QLineEdit* m_password;
    QComboBox* m_cboLPK;
    QCheckBox* m_chkRememberMe;
    QPushButton* m_cmdManual;
    QPushButton* m_cmdCancel;
    QPushButton* m_cmdOK;
    QLineEdit* m_regServerIP;
    QLineEdit* m_regPort;
    QLineEdit* m_regUserName;
    QLineEdit* m_regPassword;
    QCheckBox* m_chkSSHenabled;
    QLabel* m_lblSSHpassword;
    QLineEdit* m_txtSSHpassword;
    QPushButton* m_regOk;
    QPushButton* m_regCancel;
    bool m_activatedOnce = false;
};
