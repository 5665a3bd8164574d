/*
 * Arms the deadline on a detached thread that sleeps out the grace, flushes stdio and ends the
 * process with the set code; in sanitizer builds arm() does nothing.
 */
#include "core/ExitDeadline.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VK_SANITIZED 1
#endif
#endif

bool ExitDeadline::armable() {
#ifdef VK_SANITIZED
    return false;
#else
    return true;
#endif
}

void ExitDeadline::arm() {
#ifdef VK_SANITIZED
    return;
#else
    if (armed_) return;
    armed_ = true;
    std::thread([grace = grace_, code = code_] {
        std::this_thread::sleep_for(grace);
        std::fflush(nullptr);
        // _Exit runs no destructors or atexit handlers, so Qt's teardown still under way cannot
        // delay it.
        std::_Exit(code);
    }).detach();
#endif
}
