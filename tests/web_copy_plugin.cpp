// A second copy of the web layer in a shared object of its own, as the
// sign-in library carries one: loaded with dlopen by web_copies_test.
#include <cstring>
#include <string>

#include "web/http/visit_page.h"

extern "C" {

// Fetches `url` through this copy's visitPage; the body is copied into
// `out` (at most `capacity` - 1 bytes, zero-terminated).
__attribute__((visibility("default"))) void webCopyVisit(const char* url, char* out, int capacity) {
  const std::string body = vidorra::visitPage(std::string(url));
  const std::size_t n = std::min<std::size_t>(body.size(), static_cast<std::size_t>(capacity - 1));
  std::memcpy(out, body.data(), n);
  out[n] = '\0';
}

// This copy's visitPage, to show it is not the caller's.
__attribute__((visibility("default"))) const void* webCopyVisitPageAddress() {
  return reinterpret_cast<const void*>(static_cast<std::string (*)(const std::string&)>(&vidorra::visitPage));
}
}
