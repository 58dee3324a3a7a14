// A named pipe that tells whether anything opened it for reading. A
// program that reads a file named by a page would block on it for good;
// the probe notices the read, answers it and lets the reader go on.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace vidorra::test {

class FifoProbe {
 public:
  FifoProbe() : path_("/tmp/vidorra-probe-" + std::to_string(::getpid()) + "-" + std::to_string(next()++) + ".png") {
    ::unlink(path_.c_str());
    ::mkfifo(path_.c_str(), 0600);
    watcher_ = std::thread([this] {
      while (!stop_) {
        const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {  // a reader has it open
          read_ = true;
          ::close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  ~FifoProbe() {
    stop_ = true;
    watcher_.join();
    ::unlink(path_.c_str());
  }
  FifoProbe(const FifoProbe&) = delete;
  FifoProbe& operator=(const FifoProbe&) = delete;

  const std::string& path() const { return path_; }
  // Markup that makes a rich-text widget load the probe as a picture.
  // No quotation marks in it: it fits into an attribute of a page too.
  std::string markup() const { return "<img src=file://" + path_ + " width=200 height=200><b>bold</b>"; }
  bool wasRead() const { return read_; }

 private:
  static std::atomic<int>& next() {
    static std::atomic<int> n{0};
    return n;
  }
  std::string path_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> read_{false};
  std::thread watcher_;
};

}  // namespace vidorra::test
