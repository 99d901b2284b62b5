#pragma once
// Exceptions the engine raises for script-visible faults. The frame loop and
// the Lua boundary catch them and log; they never end the program.
#include <stdexcept>
#include <string>

namespace engine {

// A checked handle was used after its object was destroyed (or never set).
class MissingReferenceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A call broke an argument's contract (index out of range, bad value).
class ArgumentError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

class KeyNotFoundError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

class DuplicateKeyError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

}  // namespace engine
