/*
 * Connects the pairing page's QWebChannel calls to activate. invoke answers app_info and bad calls
 * at once through settled, and queues each activate call in waiting_. start_next_activation takes
 * the front of the queue and runs it on a detached thread, while activating_ keeps the others
 * waiting. The thread posts its outcome back to the application's event loop. There,
 * finish_activation reports it, clears activating_ and starts the next call. A QPointer tells
 * whether the bridge still exists when the outcome arrives.
 */
#include "main/pairing/pairing_bridge.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QPointer>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>

#ifndef BRISKO_VERSION
#error "BRISKO_VERSION must be set by the build"
#endif

namespace brisko {

namespace {

// The bridge's own refusals, before any of the pairing's code runs.
constexpr const char* kBadActivateArgs =
    "ongeldige argumenten voor commando activate: code moet een tekst zijn";
// The offending command name is appended to this text.
constexpr const char* kUnknownCommand = "onbekend commando: ";

}  // namespace

// The version comes from the BRISKO_VERSION build macro; the #error above makes a build without it
// fail.
PairingSettings built_in_pairing_settings(std::function<bool()> is_french) {
    return {BRISKO_VERSION, std::move(is_french), built_in_pairing_target()};
}

QVariantMap app_info_answer(const std::string& version, bool french) {
    return {{"version", QString::fromStdString(version)}, {"fr", french}};
}

PairingBridge::PairingBridge(PairingSettings settings, std::function<void()> on_paired,
                             QObject* parent)
    : QObject(parent), settings_(std::move(settings)), on_paired_(std::move(on_paired)) {}

void PairingBridge::invoke(int call_id, const QString& command, const QJsonValue& args) {
    // Command names are compared case-sensitively, so "App_info" is an unknown command.
    if (command == QLatin1String("app_info")) {
        emit settled(call_id, true, app_info_answer(settings_.version, is_french()));
        return;
    }
    if (command == QLatin1String("activate")) {
        // Arguments that are not an object, or that have no code, give an undefined value and are
        // refused like a non-string code.
        const QJsonValue code = args.isObject() ? args.toObject().value("code") : QJsonValue();
        if (!code.isString()) {
            emit settled(call_id, false, QString::fromUtf8(kBadActivateArgs));
            return;
        }
        // The code is copied into the queue as UTF-8, so the page's QJsonValue is not needed after
        // this call.
        waiting_.push_back({call_id, code.toString().toStdString()});
        start_next_activation();
        return;
    }
    emit settled(call_id, false, QString::fromUtf8(kUnknownCommand) + command);
}

bool PairingBridge::is_french() const {
    // A null language function counts as not French.
    return settings_.is_french && settings_.is_french();
}

void PairingBridge::start_next_activation() {
    // Only one activation runs at a time. finish_activation calls this again, so the queue drains
    // in the order calls arrived.
    if (activating_ || waiting_.empty()) return;
    PendingActivation next = std::move(waiting_.front());
    waiting_.pop_front();
    activating_ = true;

    // The language is read here on the event loop, so the worker thread never calls into
    // settings_.
    const bool french = is_french();
    // Everything the thread needs is captured by value, because the bridge may be destroyed while
    // the thread runs.
    auto work = [self = QPointer<PairingBridge>(this), on_paired = on_paired_,
                 call_id = next.call_id, code = std::move(next.code), french,
                 target = settings_.target]() mutable {
        Expected<Config> outcome = activate(code, french, target);
        // The continuation is queued on the application object, so it runs on that object's
        // thread, not on the worker thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self = std::move(self), on_paired = std::move(on_paired), call_id,
             outcome = std::move(outcome)] {
                // self is null once the bridge has been destroyed.
                if (self) {
                    self->finish_activation(call_id, outcome);
                } else if (outcome && on_paired) {
                    // The pairing window closed while the service answered: nobody hears the
                    // answer, but the pairing is stored, so the till opens all the same.
                    on_paired();
                }
            },
            Qt::QueuedConnection);
    };
    try {
        // Detached: nothing waits for the thread, and its only way back is the queued call above.
        std::thread(std::move(work)).detach();
    } catch (const std::system_error&) {
        // Without a thread the shell cannot go on at all.
        std::abort();
    }
}

void PairingBridge::finish_activation(int call_id, const Expected<Config>& outcome) {
    // Cleared first so that the start_next_activation call at the end can begin the next queued
    // code. on_paired_ runs before settled is emitted, as the header promises.
    activating_ = false;
    if (outcome) {
        if (on_paired_) on_paired_();
        emit settled(call_id, true, QVariant());
    } else {
        emit settled(call_id, false, QString::fromStdString(outcome.error()));
    }
    start_next_activation();
}

}  // namespace brisko
