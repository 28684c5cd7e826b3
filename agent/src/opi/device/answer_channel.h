#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace brisko {

namespace detail {
struct AnswerSlot {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<bool> value;
    int senders = 0;
    bool receiver_waiting = true;
};
struct SenderToken;
}  // namespace detail

// The sending side of a channel with room for one yes/no answer. Copies are further sending sides
// of the same channel; the receiver sees the channel closed once the last one is gone.
class AnswerSender {
  public:
    // Puts the answer in without waiting: false when the slot is full or the receiver is gone.
    bool try_send(bool answer) const;

  private:
    friend class AnswerReceiver;
    AnswerSender(std::shared_ptr<detail::AnswerSlot> slot);
    std::shared_ptr<detail::AnswerSlot> slot_;
    std::shared_ptr<detail::SenderToken> token_;
};

// The receiving side: the device connection that asked the question waits on it.
class AnswerReceiver {
  public:
    AnswerReceiver();
    ~AnswerReceiver();
    AnswerReceiver(const AnswerReceiver&) = delete;
    AnswerReceiver& operator=(const AnswerReceiver&) = delete;

    AnswerSender sender() const;

    // Whether the sending side belongs to this channel.
    bool owns(const AnswerSender& sender) const { return sender.slot_ == slot_; }

    // The answer, or nothing when the wait ran out or every sending side was dropped.
    std::optional<bool> wait_for(std::chrono::milliseconds limit);

  private:
    std::shared_ptr<detail::AnswerSlot> slot_;
};

}  // namespace brisko
