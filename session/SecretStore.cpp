/*
 * Stores and reads server passwords either through QtKeychain or in an in-memory map, with the
 * same callback interface for both. DesktopKeyring starts a self-deleting keychain job for each
 * call and turns the result into a SecretFault through FaultOf. MemoryKeyring answers from kept_.
 * Its answering_ flag decides whether calls succeed or report NoKeyring, and writes_ counts
 * writes. Both always answer through a callback run later in the given context object's thread.
 */
#include "session/SecretStore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMetaObject>
#include <qt6keychain/keychain.h>

namespace trevolin {
namespace {

// Every entry lives under this one service name; ServerPasswordKey tells entries apart.
const QString kService = QStringLiteral("trevolin");

// Whether a keyring service is on the session bus or would start when called.
// QtKeychain's own answer without one is only "unknown error" where neither
// libsecret nor a running wallet tells it more.
bool KeyringOnTheBus() {
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (bus == nullptr) return false;
    // Both running and activatable names count, so a keyring that would start on demand is treated
    // as present.
    const QStringList names = bus->registeredServiceNames().value() +
                              bus->activatableServiceNames().value();
    for (const char* service : {"org.freedesktop.secrets", "org.kde.kwalletd5", "org.kde.kwalletd6",
                                "org.kde.kwalletd"}) {
        if (names.contains(QLatin1StringView(service))) return true;
    }
    return false;
}

SecretFault FaultOf(const QKeychain::Job& job) {
    switch (job.error()) {
        case QKeychain::NoError:
        case QKeychain::EntryNotFound:
            // A missing entry is not a fault: the caller gets no password and an empty fault.
            return {};
        case QKeychain::NoBackendAvailable:
        case QKeychain::NotImplemented:
            return {SecretFault::Kind::NoKeyring, job.errorString()};
        default:
            break;
    }
    // Generic errors are reclassified as NoKeyring when no keyring service can be found on the
    // bus.
    if (!KeyringOnTheBus()) return {SecretFault::Kind::NoKeyring, job.errorString()};
    return {SecretFault::Kind::Other, job.errorString()};
}

// A job that deletes itself once it has answered; never a plain-file fallback.
template <class Job>
Job* NewJob(const QString& key) {
    auto* job = new Job(kService);
    // With auto-delete on, the job frees itself after finished is emitted, so nothing here keeps
    // or deletes it.
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Answers in `context`'s thread after the caller returns, as the keyring does.
void Later(QObject* context, std::function<void()> answer) {
    QMetaObject::invokeMethod(context, std::move(answer), Qt::QueuedConnection);
}

const SecretFault kNoKeyring{SecretFault::Kind::NoKeyring, QStringLiteral("no keyring")};

}  // namespace

QString ServerPasswordKey(const ServerSetting& server) {
    // User "bob" at url "u" gives the key "server u bob", so each url and user pair gets its own
    // entry.
    return QStringLiteral("server ") + server.url + QLatin1Char(' ') + server.user;
}

void DesktopKeyring::Read(const QString& key, QObject* context, SecretRead done) {
    auto* job = NewJob<QKeychain::ReadPasswordJob>(key);
    // Passing context as the receiver runs the lambda in context's thread, and Qt drops the call
    // if context is destroyed first.
    QObject::connect(job, &QKeychain::Job::finished, context,
                     [done = std::move(done)](QKeychain::Job* finished) {
                         const SecretFault fault = FaultOf(*finished);
                         std::optional<QString> password;
                         // The text is read only on success, so EntryNotFound gives nullopt
                         // together with an empty fault.
                         if (finished->error() == QKeychain::NoError) {
                             password = static_cast<QKeychain::ReadPasswordJob*>(finished)->textData();
                         }
                         done(std::move(password), fault);
                     });
    job->start();
}

void DesktopKeyring::Write(const QString& key, const QString& password, QObject* context,
                           SecretDone done) {
    auto* job = NewJob<QKeychain::WritePasswordJob>(key);
    job->setTextData(password);
    QObject::connect(job, &QKeychain::Job::finished, context,
                     [done = std::move(done)](QKeychain::Job* finished) {
                         done(FaultOf(*finished));
                     });
    job->start();
}

void DesktopKeyring::Remove(const QString& key, QObject* context, SecretDone done) {
    auto* job = NewJob<QKeychain::DeletePasswordJob>(key);
    QObject::connect(job, &QKeychain::Job::finished, context,
                     [done = std::move(done)](QKeychain::Job* finished) {
                         done(FaultOf(*finished));
                     });
    job->start();
}

void MemoryKeyring::Read(const QString& key, QObject* context, SecretRead done) {
    std::optional<QString> password;
    if (const auto kept = kept_.find(key); answering_ && kept != kept_.end()) {
        password = kept->second;
    }
    const SecretFault fault = answering_ ? SecretFault{} : kNoKeyring;
    // Queued through Later so that even an immediate answer arrives after Read returns, as it
    // would from the desktop keyring.
    Later(context, [done = std::move(done), password, fault] { done(password, fault); });
}

void MemoryKeyring::Write(const QString& key, const QString& password, QObject* context,
                          SecretDone done) {
    // Counted even when not answering, so failed writes are counted too.
    ++writes_;
    if (answering_) kept_[key] = password;
    const SecretFault fault = answering_ ? SecretFault{} : kNoKeyring;
    Later(context, [done = std::move(done), fault] { done(fault); });
}

void MemoryKeyring::Remove(const QString& key, QObject* context, SecretDone done) {
    if (answering_) kept_.erase(key);
    const SecretFault fault = answering_ ? SecretFault{} : kNoKeyring;
    Later(context, [done = std::move(done), fault] { done(fault); });
}

}  // namespace trevolin
