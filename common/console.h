#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

// Writes `text` and one LF to standard output at once.
void consoleLine(std::string_view text);

// First step of both programs: UTF-8 console, own path and directory on two
// lines, and that directory as the working directory. Returns exeDir.
std::string bootstrapConsole();

// Runs a child on this console and returns only when it ended with status 0;
// every other outcome is the fatal stop.
void runOnConsole(const std::string& program, const std::vector<std::string>& args,
                  const std::optional<std::string>& standardInput);

// Clears Quick Edit on the console input; reports failures and goes on.
void disableQuickEdit();

// The fatal stop: prints the error, waits for Enter, exits with status 2.
[[noreturn]] void doPanic(const Error& err);

// The fatal stop for a failed step; returns when the step succeeded.
void stopOnError(const Status& status);
