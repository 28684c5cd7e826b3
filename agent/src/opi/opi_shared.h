#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/log_callback.h"
#include "common/thread_start.h"
#include "opi/device/answer_channel.h"
#include "opi/device/device_connections.h"

namespace brisko {

// A receipt that the terminal printed.
struct Bon {
    std::string doel;
    std::vector<std::string> regels;
};

// An open yes/no question of the terminal. Without a sending side it counts as no question.
struct Invoer {
    std::optional<AnswerSender> answer;
    std::string vraag;
    std::string commando;
};

// One card payment.
struct Betaling {
    std::string id;
    std::string bedrag;
    std::string referentie;
    std::string status = "bezig";
    std::string resultaat;
    std::string fout;
    std::string bericht;
    std::int64_t berichtNr = 0;
    // Kept receipts never change, so they are shared: a copy of the payment, as a status reply
    // takes one under the lock, copies no receipt text.
    std::vector<std::shared_ptr<const Bon>> bonnen;
    std::optional<Invoer> invoer;
    std::string terminalId;
    std::string kaartmerk;
    std::string kaartnummer;
    std::string autorisatie;
    bool afbrekenGevraagd = false;
    std::string gestart;
    std::string beeindigd = "0001-01-01T00:00:00Z";
    std::string terminal_addr;                      // where the payment and abort threads connect
    std::chrono::steady_clock::time_point started;  // orders the history for eviction
    bool abort_running = false;     // an abort exchange for this payment is under way
    std::size_t receipt_bytes = 0;  // what the kept receipts weigh, against their bound
    bool receipts_full = false;     // the receipts reached their bound; further ones are dropped
};

// The running device-port listener.
struct ListenerHandle {
    std::shared_ptr<std::atomic<bool>> stop;
    std::uint16_t port = 0;
    std::shared_future<void> closed;  // ready once the listener has let go of its port
};

// Everything the payment-terminal link keeps, guarded by OpiShared::mutex.
struct OpiState {
    std::optional<Betaling> current;
    std::string terminal_ip;
    std::string framing = "len4";
    std::unordered_map<std::string, Betaling> history;
    std::int64_t next_id = 0;
    std::optional<ListenerHandle> listener;
    int abort_exchanges = 0;  // abort exchanges running now, of every payment together
};

// How long the link waits for the terminal. Tests shorten them; the program uses the defaults.
struct OpiTimings {
    std::chrono::milliseconds connect{5000};
    std::chrono::milliseconds send{10000};
    std::chrono::milliseconds payment_reply{360'000};
    std::chrono::milliseconds abort_reply{15'000};
    std::chrono::milliseconds device_read{360'000};
    std::chrono::milliseconds question{120'000};
    std::chrono::milliseconds reachable{4000};
    std::chrono::milliseconds wake_up{300};
    // How long refusals on the device port beyond the first of each address are only counted.
    std::chrono::milliseconds refusal_count{60'000};
};

// The payment-terminal state shared by the /opi/ routes and the terminal threads. Every read and
// write of `state` happens with `mutex` held.
struct OpiShared {
    LogCallback log_callback;
    OpiTimings timings;
    std::mutex mutex;
    OpiState state;
    // One status reply is built at a time, taken before `mutex` and built without it: a payment's
    // receipts make a large reply, and pollers by the dozen must neither hold up the terminal's
    // answers nor each hold a tree of their own.
    std::mutex status_build;
    // Held for a whole switch of the device-port listener, taken before `mutex`: one switch at a
    // time, so that a listener being replaced has let go of its port before the next bind.
    std::mutex listener_switch;
    // How the payment, abort and device-port threads are started; tests make it fail.
    ThreadStarter start_thread = start_detached_thread;
    // Device-port connections being served now, by every listener together.
    DeviceConnections device_connections;
};

// A new state with the initial values; the id counter is seeded from the clock.
std::shared_ptr<OpiShared> create_opi_shared(LogCallback log, OpiTimings timings = {});

}  // namespace brisko
