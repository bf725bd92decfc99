// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The error kinds raised for misuse (of the display tree, mostly). Their what() is the
// exact message; name() is the kind as logs and dumps show it.
#include <stdexcept>
#include <string>

namespace platform {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message, int id = 0) : std::runtime_error(message), errorID(id) {}
    virtual const char* name() const noexcept { return "Error"; }
    std::string message() const { return what(); }
    // "Error: message" (or "Error #id: message" when an id is given)
    std::string toString() const {
        return std::string(name()) + (errorID ? " #" + std::to_string(errorID) : std::string()) + ": " + what();
    }
    int errorID;
};

class RangeError : public Error {
public:
    using Error::Error;
    const char* name() const noexcept override { return "RangeError"; }
};

class ArgumentError : public Error {
public:
    using Error::Error;
    const char* name() const noexcept override { return "ArgumentError"; }
};

class IOError : public Error {
public:
    using Error::Error;
    const char* name() const noexcept override { return "IOError"; }
};

} // namespace platform
