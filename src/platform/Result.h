// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Outcomes of calls that can fail for reasons outside the program (files, stores, windows,
// bytes from elsewhere): a value or a message, never an exception.
//
// The one error shape below the app: whatever can fail for an outside reason returns Status
// or Result<T>, with a message naming what and why; no error out-parameters, no optional
// that loses the reason, no exception for outside data. Exceptions are for misuse only (the
// display tree's Error, RangeError, ArgumentError; a GPU call out of order), and none
// crosses a subsystem: its handlers catch and log. A plain bool is fine for an answer that
// has no reason to give (found, looks like a PNG).
#include <optional>
#include <string>
#include <utility>

namespace platform {

// Success, or a failure with a message that names what went wrong.
class Status {
public:
    Status() = default;
    static Status success() { return Status(); }
    // code: the system's error number where there is one (ENOSPC), so that a caller can
    // tell the user what to do; 0 otherwise.
    static Status failure(std::string message, int code = 0) {
        Status s;
        s.ok_ = false;
        s.error_ = std::move(message);
        s.code_ = code;
        return s;
    }
    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const std::string& error() const { return error_; }
    int code() const { return code_; }

private:
    bool ok_ = true;
    std::string error_;
    int code_ = 0;
};

// A value, or a failure message.
template <class T>
class Result {
public:
    Result(T value) : value_(std::move(value)) {}
    static Result failure(std::string message, int code = 0) {
        Result r;
        r.error_ = std::move(message);
        r.code_ = code;
        return r;
    }
    static Result failure(const Status& status) { return failure(status.error(), status.code()); }
    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return error_; }
    int code() const { return code_; }
    // Only valid when ok().
    T& value() { return *value_; }
    const T& value() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T valueOr(T fallback) const { return value_ ? *value_ : std::move(fallback); }
    Status status() const { return ok() ? Status::success() : Status::failure(error_, code_); }

private:
    Result() = default;
    std::optional<T> value_;
    std::string error_;
    int code_ = 0;
};

} // namespace platform
