// Records the message boxes the code under test asks for and answers them,
// for as long as it lives.
#pragma once

#include <mutex>
#include <vector>

#include "app/gui/toolkit/ui.h"

namespace vidorra::test {

class MessageBoxRecorder {
 public:
  // answer: the button to answer a Yes/No box with; OK boxes get OK.
  explicit MessageBoxRecorder(int yesNoAnswer = ui::kIdYes) {
    ui::setMessageBoxHook([this, yesNoAnswer](const ui::MessageBoxRequest& r) {
      std::lock_guard lock(m_);
      boxes_.push_back(r);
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

 private:
  mutable std::mutex m_;
  std::vector<ui::MessageBoxRequest> boxes_;
};

}  // namespace vidorra::test
