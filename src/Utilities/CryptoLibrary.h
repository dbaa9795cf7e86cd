#pragma once

#include <openssl/crypto.h>

namespace vantorel::CryptoLibrary {

// Starts OpenSSL without its clean-up at exit. That clean-up frees the
// per-thread state of threads that are still running (the pools live until
// the process ends), which those threads then free again as they end. Each
// thread's state is freed when it ends instead. Call before any other use.
inline void prepare() {
    static const bool prepared = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
    (void)prepared;
}

}  // namespace vantorel::CryptoLibrary
