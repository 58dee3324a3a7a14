// A form body (it holds the password) is overwritten in every copy the web
// layer makes before that copy's memory is given back. Every block freed
// through operator delete while a post runs is searched for the body.
#include <malloc.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

#include "tests/support/raw_http_server.h"
#include "web/http/visit_page.h"

namespace {

constexpr char kSecret[] = "name=a&word=Secret-Password-7Q2x9&cooktime=0";
std::atomic<bool> searching{false};
std::atomic<int> leftBehind{0};

void search(void* p) {
  if (!p || !searching) return;
  const std::size_t n = malloc_usable_size(p);
  if (::memmem(p, n, "Secret-Password-7Q2x9", 21) != nullptr) ++leftBehind;
}

void* allocate(std::size_t n) {
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
void operator delete(void* p) noexcept {
  search(p);
  std::free(p);
}
void operator delete[](void* p) noexcept {
  search(p);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete[](p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete[](p); }

namespace {

TEST(FormBody, IsWipedInEveryCopyOfTheWebLayer) {
  // The server runs in a process of its own: its copies of what it
  // receives are not the web layer's.
  int ports[2];
  ASSERT_EQ(::pipe(ports), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    vidorra::test::RawHttpServer server;
    server.otherwise(vidorra::test::respond("ok"));
    const int port = server.port();
    [[maybe_unused]] ssize_t n = ::write(ports[1], &port, sizeof port);
    std::this_thread::sleep_for(std::chrono::seconds(60));
    std::_Exit(0);
  }
  int port = 0;
  ASSERT_EQ(::read(ports[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/home/index.php?r=member/index/login";
  vidorra::VisitOptions post;
  post.method = 1;
  post.body = kSecret;
  searching = true;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(vidorra::visitPage(url, post), "ok");
  // The caller wipes its own copy, as the sign-in library does.
  ::explicit_bzero(post.body.data(), post.body.size());
  post.body.clear();
  // The exchange's last pieces are released on the network thread.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  searching = false;
  EXPECT_EQ(leftBehind.load(), 0);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
