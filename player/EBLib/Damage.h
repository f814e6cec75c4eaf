#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

namespace eb {

// The text the user sees for book data that cannot be read.
inline constexpr const char* kReadErrorText = "読み込みｴﾗｰ";

// A book file that failed one of its checks: which file, where, and what
// was wrong.
struct Damage {
    std::string file;       // as opened, ".ebz" included
    int64_t position = -1;  // byte offset in the data the file serves; -1: the file as a whole
    std::string what;
    const char* summary = kReadErrorText;
};

// "読み込みｴﾗｰ: FILE, byte N (block B, offset O): WHAT".
std::string DamageText(const Damage& damage);

// Thrown where book data fails a check. Whoever runs the current operation
// catches it, reports the damage and fails that operation; the program goes on.
class BookDataError : public std::runtime_error {
public:
    explicit BookDataError(Damage damage) : std::runtime_error(DamageText(damage)), damage_(std::move(damage)) {}
    const Damage& damage() const { return damage_; }

private:
    Damage damage_;
};

}  // namespace eb
