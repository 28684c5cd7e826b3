#pragma once

#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <deque>
#include <functional>
#include <string>

#include "main/pairing/activation.h"

namespace brisko {

// What the pairing page's commands need from the rest of the shell.
struct PairingSettings {
    std::string version;              // shown on the page
    std::function<bool()> is_french;  // asked at every call: the operator's UI language
    PairingTarget target;             // the maker's API and the base URLs the record gets
};

// This build's version and pairing target with the given language test.
PairingSettings built_in_pairing_settings(std::function<bool()> is_french);

// The answer of `app_info`: {"version": ..., "fr": ...}.
QVariantMap app_info_answer(const std::string& version, bool french);

// The pairing page's way into the shell, published on the pairing window's QWebChannel as
// "pairing". The page calls invoke(call_id, command, args) and hears the outcome as
// settled(call_id, ok, value): for `app_info` the object above, for `activate` null on success
// and the operator's text on failure. Activations run one after another, in the order they came.
class PairingBridge : public QObject {
    Q_OBJECT

  public:
    // `on_paired` runs on the event loop after a pairing is stored and logged, before the page
    // hears of it, and also when the bridge has gone meanwhile (its window closed): it starts
    // what follows a pairing (the remote-support set-up and the thread that opens the till and
    // closes the pairing window). It must not destroy the bridge itself.
    PairingBridge(PairingSettings settings, std::function<void()> on_paired,
                  QObject* parent = nullptr);

    // Runs the command `command` ("app_info" or "activate") with its argument object.
    Q_INVOKABLE void invoke(int call_id, const QString& command, const QJsonValue& args);

  signals:
    // `value` is a QVariant: QWebChannel (Qt 6.4) hands a QJsonValue signal argument to the
    // page as an empty array.
    void settled(int call_id, bool ok, const QVariant& value);

  private:
    struct PendingActivation {
        int call_id;
        std::string code;
    };

    bool is_french() const;
    void start_next_activation();
    void finish_activation(int call_id, const Expected<Config>& outcome);

    PairingSettings settings_;
    std::function<void()> on_paired_;
    // Activations run one at a time off the event loop, so windows keep painting while the
    // service answers; later ones wait here.
    std::deque<PendingActivation> waiting_;
    bool activating_ = false;
};

}  // namespace brisko
