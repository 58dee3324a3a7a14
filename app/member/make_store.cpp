// Makes the shipped credential store: one record of two empty texts,
// keyed with the store password from the built-in settings.
#include <cstdio>

#include "app/member/credential_store.h"
#include "web/config/settings.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  std::remove(argv[1]);
  return vidorra::CredentialStore::create(argv[1], vidorra::defaultSettings().RecordStorePassword) ? 0 : 1;
}
