/*
 * Passes calls on unchanged to the message handler and the responders, which must outlive this
 * object.
 */
#include "app/handlersink.h"

#include "cases/responders.h"
#include "cases/storemessage.h"

void HandlerSink::store_message(qint16 index, const QString& packet)
{
    m_handler.store_message(index, packet);
}

void HandlerSink::validate_open_case_responders()
{
    m_responders.validate_open_case_responders();
}
