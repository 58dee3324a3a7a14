// Records the message boxes the code under test asks for and answers them,
// for as long as it lives.
#pragma once

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "app/gui/toolkit/ui.h"

namespace vidorra::test {

class MessageBoxRecorder {
 public:
  // answer: the button to answer a Yes/No box with; OK boxes get OK.
  explicit MessageBoxRecorder(ui::MessageBoxResult yesNoAnswer = ui::kIdYes) {
    ui::setMessageBoxHook([this, yesNoAnswer](const ui::MessageBoxRequest& r) {
      std::function<void()> shown;
      {
        std::lock_guard lock(m_);
        boxes_.push_back(r);
        shown = std::exchange(whileShown_, nullptr);
      }
      if (shown) shown();
      return r.buttons == ui::kYesNo ? yesNoAnswer : ui::kIdOk;
    });
  }
  ~MessageBoxRecorder() { ui::setMessageBoxHook(nullptr); }
  MessageBoxRecorder(const MessageBoxRecorder&) = delete;
  MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

  std::vector<ui::MessageBoxRequest> boxes() const {
    std::lock_guard lock(m_);
    return boxes_;
  }
  void clear() {
    std::lock_guard lock(m_);
    boxes_.clear();
  }
  // Runs `shown` inside the next box, before it is answered: what happens
  // while a person has a modal box open, when events go on being handled
  // (`shown` handles them, as the box's own event loop would).
  void whileNextShown(std::function<void()> shown) {
    std::lock_guard lock(m_);
    whileShown_ = std::move(shown);
  }

 private:
  mutable std::mutex m_;
  std::vector<ui::MessageBoxRequest> boxes_;
  std::function<void()> whileShown_;
};

}  // namespace vidorra::test
