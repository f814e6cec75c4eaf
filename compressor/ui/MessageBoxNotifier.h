#pragma once
#include "Notifier.h"

class QWidget;

namespace compressor {

// Shows each notice as a modal message box with its caption, text and icon.
class MessageBoxNotifier final : public eb::Notifier {
public:
    explicit MessageBoxNotifier(QWidget* owner) : owner_(owner) {}
    void Notify(std::string_view caption, std::string_view text, eb::NoticeIcon icon) override;

private:
    QWidget* owner_;
};

}  // namespace compressor
