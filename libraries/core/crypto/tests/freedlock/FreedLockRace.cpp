// Frees a TLS context on the main thread just after another thread took the lock of its
// certificate store, with nothing that ThreadSanitizer can see ordering the two: it must
// report the race on the lock that the free destroys, under the project's suppressions too.
// Only the exit handler of OpenSSL may go unreported, never a free that the project makes.

#include <openssl/ssl.h>

#include <atomic>
#include <thread>

int main() {
    SSL_CTX* context = SSL_CTX_new(TLS_method());
    if (context == nullptr) {
        return 2;
    }
    X509_STORE* store = SSL_CTX_get_cert_store(context);
    std::atomic<bool> used{false};
    std::thread user([store, &used] {
        X509_STORE_lock(store);
        X509_STORE_unlock(store);
        used.store(true, std::memory_order_relaxed);
    });
    // A relaxed flag puts the free after the use in fact, yet orders nothing for the sanitizer
    // (a real use-after-free could crash instead of being reported).
    while (!used.load(std::memory_order_relaxed)) {
        std::this_thread::yield();
    }
    SSL_CTX_free(context);
    user.join();
    return 0;
}
