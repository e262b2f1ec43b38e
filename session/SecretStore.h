#pragma once

// The search servers' passwords in the desktop's keyring. Every call answers
// later, on the caller's thread, through a callback that is dropped when its
// context object is gone. Where no keyring answers, nothing is saved
// anywhere else: no password ever goes to the settings, a file or a log.

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "session/ServerList.h"

namespace trevolin {

// The name a server's password has in the keyring; also the key of
// SettingsValues::passwords.
[[nodiscard]] QString ServerPasswordKey(const ServerSetting& server);

// What went wrong with a keyring call; a key that holds nothing is no fault.
struct SecretFault {
    enum class Kind { None, NoKeyring, Other };
    Kind kind = Kind::None;
    QString text;  // the keyring's own words, for Other

    [[nodiscard]] bool ok() const { return kind == Kind::None; }
};

// The password, or nullopt when none is kept under the key or on a fault.
using SecretRead = std::function<void(std::optional<QString> password, SecretFault fault)>;
using SecretDone = std::function<void(SecretFault fault)>;

class SecretKeeper {
  public:
    virtual ~SecretKeeper() = default;
    // Each answers once, in `context`'s thread, unless `context` is gone by then.
    virtual void Read(const QString& key, QObject* context, SecretRead done) = 0;
    virtual void Write(const QString& key, const QString& password, QObject* context,
                       SecretDone done) = 0;
    // Removing a key that holds nothing succeeds.
    virtual void Remove(const QString& key, QObject* context, SecretDone done) = 0;
};

// The desktop's keyring (Secret Service, KWallet) through QtKeychain, under
// the service "trevolin". Never falls back to a plain file.
class DesktopKeyring final : public SecretKeeper {
  public:
    void Read(const QString& key, QObject* context, SecretRead done) override;
    void Write(const QString& key, const QString& password, QObject* context,
               SecretDone done) override;
    void Remove(const QString& key, QObject* context, SecretDone done) override;
};

// A keyring in memory, for tests: answers through the event loop as the
// real one does, or, switched off, as a desktop without a keyring.
class MemoryKeyring final : public SecretKeeper {
  public:
    void Read(const QString& key, QObject* context, SecretRead done) override;
    void Write(const QString& key, const QString& password, QObject* context,
               SecretDone done) override;
    void Remove(const QString& key, QObject* context, SecretDone done) override;

    void SetAnswering(bool answering) { answering_ = answering; }
    [[nodiscard]] const std::map<QString, QString>& Kept() const { return kept_; }
    [[nodiscard]] int Writes() const { return writes_; }

  private:
    bool answering_ = true;
    int writes_ = 0;
    std::map<QString, QString> kept_;
};

}  // namespace trevolin
