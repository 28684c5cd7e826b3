#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>

#include "src/native/box_content.h"

// The shell's Qt boxes take turns: one is on screen at a time. Two boxes open at once would
// block each other (both modal to the same window), and a box's own loop nested in another's
// holds the first answer back until the later box is gone.

namespace brisko {

// The button pressed; nothing when the box closed another way, its owner took it along or the
// program ended first.
using BoxAnswer = std::optional<BoxButton>;
using BoxAnswered = std::function<void(BoxAnswer)>;

// The application's line of boxes. Event-loop thread only.
class BoxLine : public QObject {
  public:
    // The line of the running application, made on first use.
    static BoxLine& of_application();

    // Answers the open box and every waiting one with nothing.
    ~BoxLine() override;
    BoxLine(const BoxLine&) = delete;
    BoxLine& operator=(const BoxLine&) = delete;

    // The box on screen, or null.
    QMessageBox* open_box() const { return open_.data(); }
    // How many boxes wait for their turn.
    std::size_t waiting() const { return waiting_.size(); }

    // Shows the box at once when none is open, else when those before it have been answered;
    // returns at once. `answered` gets the answer. An owner that has gone by then leaves an
    // ordinary box.
    void show_in_turn(const QPointer<QWidget>& owner, BoxContent content, BoxAnswered answered);

  private:
    explicit BoxLine(QObject* parent);

    struct Waiting {
        QPointer<QWidget> owner;
        BoxContent content;
        BoxAnswered answered;
    };

    void show(Waiting turn);
    // The open box is done with: its answer goes out and the next box comes.
    void close(BoxAnswer answer);

    std::deque<Waiting> waiting_;
    QPointer<QMessageBox> open_;
    const QObject* open_id_ = nullptr;  // the open box, also while it is being destroyed
    BoxAnswered open_answered_;
};

// Brings the box to the front and gives it the focus.
void bring_to_front(QMessageBox& box);

}  // namespace brisko
