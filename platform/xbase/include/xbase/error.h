#pragma once
#include <stdexcept>
#include <string>

namespace xb {

// Every failure of the engine that reaches a caller is an Error (or a subclass): catchable, with a
// message that names the file and what is wrong.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& what) : std::runtime_error(what) {}
};

// A memo that cannot be read (pointer past the end, bad block header).
class MemoError : public Error {
public:
    using Error::Error;
};

// An expression that does not compile or fails on a record; pos is the 0-based offset in the text.
class ExprError : public Error {
public:
    ExprError(const std::string& what, std::size_t pos) : Error(what), pos_(pos) {}
    std::size_t pos() const { return pos_; }

private:
    std::size_t pos_;
};

}  // namespace xb
