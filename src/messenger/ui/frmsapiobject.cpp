/*
 * Sets up the tool window and passes on the state changes of the voice it owns.
 */
#include "messenger/ui/frmsapiobject.h"

frmSAPIObject::frmSAPIObject(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("frmSAPIObject"));
    setWindowTitle(QStringLiteral("Form1"));
    // Closing deletes the object, so it must be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    // The size a new form has on a 96 dpi screen.
    resize(320, 240);
}

frmSAPIObject::~frmSAPIObject() = default;

void frmSAPIObject::setVoice(std::unique_ptr<SpeechVoice> voice)
{
    m_voice = std::move(voice);
    if (!m_voice)
        return;
    // Read at once, because the signal reports later changes only.
    m_lastState = m_voice->state();
    connect(m_voice.get(), &SpeechVoice::stateChanged, this, [this](SpeechVoice::State state) {
        m_lastState = state;
        emit voiceStateChanged(state);
    });
}
