#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// A desktop session's manager of the tests' own, speaking X session management as a desktop's does:
// a program started with address() in SESSION_MANAGER joins the session, and endSession() ends it
// as a logout does, asking each program to save itself for the shutdown and telling it to die once
// it has. It runs on this process's event loop; one at a time.
class SessionManager final : public QObject
{
    Q_OBJECT
public:
    SessionManager();
    ~SessionManager() override;

    // Empty when it could not listen; error() then says why.
    const QString& address() const { return m_address; }
    const QString& error() const { return m_error; }
    // Programs that have joined the session and not left it.
    int members() const;
    // Programs told to die.
    int diesSent() const { return m_diesSent; }
    void endSession();

    // One program's connection, for the session protocol's callbacks.
    struct Client;
    void joined(Client& client);
    void saved(Client& client);
    void left(Client& client);

private:
    void accept(void* listener);
    void watch(Client& client);

    QString m_address;
    QString m_error;
    bool m_ending = false;
    int m_diesSent = 0;
    int m_listenerCount = 0;
    void* m_listeners = nullptr;
    std::vector<std::unique_ptr<Client>> m_clients;
};
