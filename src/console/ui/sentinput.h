#pragma once

#include <QAbstractNativeEventFilter>

// Input that another program sent the console's window. Any program on the display may send an X
// client a key, a button or a pointer move of its own making (X's SendEvent), with whatever time it
// likes on it. The console reads the window system's time on an input as the moment the operator
// made it, and relates the display's clock to its own by those times: a time from the future would
// move that relation for good, and every later press would act on a case the operator saw long
// before. Such an input is taken as made when it came, as one without a time is.
class SentInput final : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
};
