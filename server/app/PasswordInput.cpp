/*
 * Reads a new account's password from standard input. On a terminal it prompts twice on standard
 * error with echo off and requires the two entries to match. Otherwise it takes the first line as
 * it stands, so a password can be piped in.
 */
#include "PasswordInput.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace brivane::server {

namespace {

std::string withoutLineEnd(std::string line)
{
    // Drops any run of trailing '\n' and '\r', so a piped line ending in "\r\n" leaves no stray
    // carriage return in the password.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

Expected<std::string> askWithoutEcho(const char *prompt)
{
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    termios saved {};
    // When stdin is not a terminal, tcgetattr fails and echo is left untouched.
    const bool terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    const bool read = static_cast<bool>(std::getline(std::cin, line));
    // The saved settings come back even when the read failed, so the shell is not left without
    // echo.
    if (terminal)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // The user's Enter was not echoed, so this newline ends the prompt line.
    std::fputs("\n", stderr);
    if (!read)
        return failure(codes::InvalidArgument, "no password was given");
    return withoutLineEnd(std::move(line));
}

} // namespace

Expected<std::string> readNewPassword()
{
    if (isatty(STDIN_FILENO)) {
        auto first = askWithoutEcho("Password: ");
        if (!first)
            return first;
        auto second = askWithoutEcho("Repeat the password: ");
        if (!second)
            return second;
        if (*first != *second)
            return failure(codes::InvalidArgument, "the two passwords differ");
        return first;
    }
    std::string line;
    if (!std::getline(std::cin, line))
        return failure(codes::InvalidArgument, "no password on standard input");
    return withoutLineEnd(std::move(line));
}

} // namespace brivane::server
