/*
 * Builds the user-facing text for damaged book data, and counts damage reports while notifying
 * only the first one of each operation.
 */
#include "Damage.h"

#include "Notifier.h"

namespace eb {

namespace {
constexpr int64_t kBlockBytes = 2048;
}  // namespace

std::string DamageText(const Damage& damage) {
    std::string text = std::string(damage.summary) + ": " + damage.file;
    // Blocks count from 1: byte 5000 gives block 3, offset 904.
    if (damage.position >= 0) {
        text += ", byte " + std::to_string(damage.position) + " (block " +
                std::to_string(damage.position / kBlockBytes + 1) + ", offset " +
                std::to_string(damage.position % kBlockBytes) + ")";
    }
    return text + ": " + damage.what;
}

void DamageReports::Report(const Damage& damage) {
    ++count_;
    last_ = damage;
    // Later damage is still counted and kept as the last report, but brings no new notice.
    if (toldInOperation_) return;
    toldInOperation_ = true;
    notifier_.NotifyDamage(damage);
}

}  // namespace eb
