#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class FormTranslator;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class SipEngine;
struct AppState;

// The SIP settings window "Configuration". The operator sees the devices, OK and Cancel; the
// other frames lie below the visible area and pass their settings through unchanged. OK saves
// every setting on its own, in order, then applies the configuration, starts the engine and
// stores "phoneConfig.ini"; Cancel writes nothing.
class frmSIPSettings final : public QDialog
{
    Q_OBJECT
public:
    // translator may be null: the captions then stay as built.
    frmSIPSettings(AppState& state, SipEngine& engine, QString configPath, FormTranslator* translator,
                   QWidget* parent = nullptr);

    bool IsOkPressed() const { return m_okPressed; }
    void OkCommand_Click();
    void CancelCommand_Click();
    void MoveUpCommand_Click();
    void MoveDownCommand_Click();

    // The settings of a port or a count as the window reads them: the number at the start of the
    // text (leading blanks skipped, 0 when there is none), to the nearest whole number. Empty
    // when it does not fit between low and high.
    static std::optional<qint64> leadingNumber(const QString& text, qint64 low, qint64 high);
    // " 5060": a number that is not negative has a blank in front.
    static QString numberText(qint64 value);

private:
    void load_sip_settings();
    void save_sip_settings();
    QString get_selected_codecs() const;
    void move_codec_item(int from, int to);
    void log(const QString& text);

    AppState& m_state;
    SipEngine& m_engine;
    QString m_configPath;
    bool m_okPressed = false;

    QComboBox* SoundDeviceCombo = nullptr;
    QComboBox* RecordDeviceCombo = nullptr;
    QComboBox* NetworkInterfaceCombo = nullptr;
    QComboBox* VideoDeviceCombo = nullptr;
    QLineEdit* StunText = nullptr;
    QLineEdit* SipPortText = nullptr;
    QListWidget* CodecsList = nullptr;
    QLineEdit* UserAgentText = nullptr;
    QLineEdit* CallerIdText = nullptr;
    QCheckBox* EchoCancelationCheck = nullptr;
    QCheckBox* AutoGainControlCheck = nullptr;
    QCheckBox* NoiseReductionCheck = nullptr;
    QLineEdit* RegistrarProxyDomainText = nullptr;
    QLineEdit* RegistrarUserText = nullptr;
    QLineEdit* RegistrarPasswordText = nullptr;
    QLineEdit* RegistrarAuthIdText = nullptr;
    QLineEdit* RegistrarExpireTimeText = nullptr;
    QLineEdit* OutboundProxyProxyText = nullptr;
    QLineEdit* OutboundProxyUserText = nullptr;
    QLineEdit* OutboundProxyPasswordText = nullptr;
};
