#pragma once

#include <QDialog>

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
    explicit LoginWindow(LoginForm& form, QWidget* parent = nullptr);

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
    void pushFields();
    void pullFields();
    void confirmIf(bool confirmed);

    LoginForm& m_form;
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
