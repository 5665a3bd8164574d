#pragma once
// Ends the process a short grace after the program's own teardown, should Qt's
// still be going on then.
//
// Qt's teardown waits for every host-name lookup under way (the version check
// starts one at launch), and a lookup whose resolver does not answer keeps the
// process alive for seconds after its last window has gone. By the time the
// deadline is armed, everything of the program's own is saved and closed, so
// nothing is lost by not waiting.
//
// Builds with a sanitizer never arm it: their reports come at the very end.
#include <chrono>

class ExitDeadline {
public:
    explicit ExitDeadline(std::chrono::milliseconds grace) : grace_(grace) {}
    // Arms the deadline: the object is declared right after the application
    // object, so this runs once everything declared after it has gone.
    ~ExitDeadline() { arm(); }
    ExitDeadline(const ExitDeadline&) = delete;
    ExitDeadline& operator=(const ExitDeadline&) = delete;

    // The status the process ends with, should the deadline pass.
    void setExitCode(int code) { code_ = code; }
    // Starts the countdown (once); the process ends when it runs out.
    void arm();
    // False in sanitizer builds, where arm() does nothing.
    static bool armable();

private:
    std::chrono::milliseconds grace_;
    int code_ = 0;
    bool armed_ = false;
};
