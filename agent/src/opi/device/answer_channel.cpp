#include "opi/device/answer_channel.h"

namespace brisko {

namespace detail {

// Counts one group of sending sides; the receiver sees the channel closed when none is left.
struct SenderToken {
    explicit SenderToken(std::shared_ptr<AnswerSlot> s) : slot(std::move(s)) {
        const std::lock_guard lock(slot->mutex);
        ++slot->senders;
    }
    ~SenderToken() {
        {
            const std::lock_guard lock(slot->mutex);
            --slot->senders;
        }
        slot->changed.notify_all();
    }
    SenderToken(const SenderToken&) = delete;
    SenderToken& operator=(const SenderToken&) = delete;

    std::shared_ptr<AnswerSlot> slot;
};

}  // namespace detail

AnswerSender::AnswerSender(std::shared_ptr<detail::AnswerSlot> slot)
    : slot_(slot), token_(std::make_shared<detail::SenderToken>(std::move(slot))) {}

bool AnswerSender::try_send(bool answer) const {
    {
        const std::lock_guard lock(slot_->mutex);
        if (slot_->value || !slot_->receiver_waiting) return false;
        slot_->value = answer;
    }
    slot_->changed.notify_all();
    return true;
}

AnswerReceiver::AnswerReceiver() : slot_(std::make_shared<detail::AnswerSlot>()) {}

AnswerReceiver::~AnswerReceiver() {
    const std::lock_guard lock(slot_->mutex);
    slot_->receiver_waiting = false;
}

AnswerSender AnswerReceiver::sender() const {
    return AnswerSender(slot_);
}

std::optional<bool> AnswerReceiver::wait_for(std::chrono::milliseconds limit) {
    std::unique_lock lock(slot_->mutex);
    slot_->changed.wait_for(lock, limit, [&] { return slot_->value || slot_->senders == 0; });
    auto value = slot_->value;
    // Once the wait is over the question is closed: later answers are refused.
    slot_->receiver_waiting = false;
    return value;
}

}  // namespace brisko
