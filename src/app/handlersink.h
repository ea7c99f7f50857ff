#pragma once

#include "connection/hostservices.h"

class MessageHandler;
class Responders;

// The host window's way into the message handler and the login check.
class HandlerSink final : public MessageSink
{
public:
    HandlerSink(MessageHandler& handler, Responders& responders)
        : m_handler(handler), m_responders(responders)
    {
    }
    void store_message(qint16 index, const QString& packet) override;
    void validate_open_case_responders() override;

private:
    MessageHandler& m_handler;
    Responders& m_responders;
};
